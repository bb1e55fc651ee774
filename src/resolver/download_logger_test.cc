/*
 * Checks the exact text of both displays and the choice between them. Output is gathered in a
 * string through the callback, so cursor movements are compared byte for byte along with the
 * visible text.
 */
#include "resolver/download_logger.h"

#include <gtest/gtest.h>

namespace vantle::resolver {
namespace {

TEST(DownloadDisplay, ProgressLineAndSizes) {
  EXPECT_EQ(formatBytes(0), "0B");
  EXPECT_EQ(formatBytes(1023), "1023B");
  EXPECT_EQ(formatBytes(1536), "1.5 KiB");
  EXPECT_EQ(formatBytes(5 * 1024 * 1024), "5.0 MiB");
  // 430080 of 1024000 bytes is 42.0 %, which fills four of the ten cells.
  EXPECT_EQ(progressLine(430080, 1024000, std::nullopt), "   42.0% [####      ] 420.0 KiB");
  EXPECT_EQ(progressLine(100, 100, 2048.0), "  100.0% [##########] 100B (2.0 KiB / s)");
  // Without a total the percentage is blank, but the bracket keeps its column.
  EXPECT_EQ(progressLine(10, std::nullopt, std::nullopt), "         [          ] 10B");
}

TEST(DownloadDisplay, WhenTheProgressBarsAreUsed) {
  using Env = std::map<std::string, std::string>;
  const struct {
    bool terminal;
    Env env;
    bool expected;
  } cases[] = {
      {true, {}, true},
      {false, {}, false},
      {true, {{"CI", "true"}}, false},
      {true, {{"INSIDE_EMACS", "29"}}, false},
      {true, {{"COURSIER_PROGRESS", "false"}}, false},
      {true, {{"COURSIER_PROGRESS", "0"}}, false},
      {true, {{"COURSIER_NO_TERM", "1"}}, false},
      {true, {{"COURSIER_NO_TERM", "1"}, {"COURSIER_PROGRESS", "true"}}, true},
  };
  for (const auto& c : cases) {
    // The label names the failing case, since all cases share one expectation.
    std::string label = c.terminal ? "terminal" : "no terminal";
    for (const auto& [k, v] : c.env) label += " " + k + "=" + v;
    EXPECT_EQ(useProgressBars(c.terminal, c.env), c.expected) << label;
  }
}

TEST(DownloadDisplay, FallbackLinesAndRedrawnProgress) {
  std::string out;
  auto fallback = fallbackLogger([&](std::string_view t) { out += t; });
  fallback->downloadingArtifact("https://h/a.jar");
  fallback->downloadedArtifact("https://h/a.jar", true);
  fallback->downloadingArtifact("https://h/b.jar");
  fallback->downloadedArtifact("https://h/b.jar", false);
  EXPECT_EQ(out,
            "Downloading https://h/a.jar\nDownloaded https://h/a.jar\nDownloading https://h/b.jar\n"
            "Failed to download https://h/b.jar\n");

  out.clear();
  auto bars = progressBarLogger([&](std::string_view t) { out += t; }, 12);
  bars->downloadingArtifact("https://h/a.jar.sha1");  // checksum files are not shown
  EXPECT_EQ(out, "");
  bars->downloadingArtifact("https://h/a.jar");
  // Sets the total without drawing, so no second in-progress block appears in the expected text.
  bars->downloadLength("https://h/a.jar", 100, 0);
  bars->downloadedArtifact("https://h/a.jar", true);
  // No lines are left on screen by now, so this writes nothing.
  bars->stop();
  // The in-progress lines are drawn, then cleared (cursor up, clear line) and
  // replaced by the finished download, which stays.
  const std::string up = "\x1b[1A\x1b[2K";
  // The first block has no bytes yet and therefore no rate, which keeps the text independent of
  // the clock. Its two lines explain the two upward steps.
  EXPECT_EQ(out, "https://h/a\xE2\x80\xA6\n         [          ] 0B\n" + up + up + "\x1b[10000D" +
                     "https://h/a\xE2\x80\xA6\n  100.0% [##########] 100B\n");
}

}  // namespace
}  // namespace vantle::resolver
