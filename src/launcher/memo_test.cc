/*
 * Exercises the memo keys, the cache directory, the class-path codec and, through MemoTest, the
 * whole round of reading, checking, computing and writing a memo. The fixture's computation
 * returns a numbered value, so a result tells whether it came from the file or from a new
 * computation. The file's exact text is compared as well, because a later launcher has to find the
 * same key and value in it.
 */
#include "launcher/memo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/error.h"
#include "testsupport/test_support.h"

namespace vantle::launcher {
namespace {

using testing::ScopedTempDir;
using Strings = std::vector<std::string>;

// Traced for "a||b||": the pieces a, "", b reverse to b, "", a, which join to b||a, and the fixed
// "|" before the repositories ends the key.
TEST(MemoKeys, ClassPath) {
  const struct {
    const char* what;
    std::optional<std::string> coursierRepositories;
    Strings repositories;
    const char* want;
  } cases[] = {
      {"nothing", std::nullopt, {}, "1.2 |"},
      {"empty variable", "", {}, "1.2 |"},
      {"variable reversed", "a|b|c", {}, "1.2 c|b|a|"},
      {"trailing empty pieces dropped, inner kept", "a||b||", {}, "1.2 b||a|"},
      {"leading empty piece kept", "|a", {}, "1.2 a||"},
      {"separators only", "||", {}, "1.2 |"},
      {"repositories sorted", "x", {"m", "B", "a"}, "1.2 x|B|a|m"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classPathMemoKey("1.2", c.coursierRepositories, c.repositories), c.want) << c.what;
  }
}

TEST(MemoKeys, JavaHomeSortsTheRepositories) {
  EXPECT_EQ(javaHomeMemoKey("zulu:25", "0.4", {"b", "a"}), "zulu:25:0.4:a:b");
  EXPECT_EQ(javaHomeMemoKey("zulu:25", "0.4", {"a", "b"}),
            javaHomeMemoKey("zulu:25", "0.4", {"b", "a"}));
  EXPECT_EQ(javaHomeMemoKey("system", "i", {}), "system:i:");
}

// In UTF-16 the emoji is a pair starting with D83D, which is below FF5E; comparing the UTF-8 bytes
// would put it last.
TEST(MemoKeys, SortingByUtf16Units) {
  // U+FF5E sorts after U+1F600 by code points but before it by UTF-16 units.
  EXPECT_EQ(sortedByText({"\xF0\x9F\x98\x80", "\xEF\xBD\x9E", "z"}),
            (Strings{"z", "\xF0\x9F\x98\x80", "\xEF\xBD\x9E"}));
}

TEST(CacheDir, ResolvedAgainstTheWorkingDirectory) {
  EXPECT_EQ(cacheDir("/abs/out").toString(), "/abs/out/vantle-daemon/cache");
  EXPECT_EQ(cacheDir("rel").toString(),
            std::filesystem::current_path().string() + "/rel/vantle-daemon/cache");
}

// Each test gets a new fixture, hence an empty directory and a count of zero. `dir` has to stay
// ahead of `file`, whose initializer uses it.
struct MemoTest : ::testing::Test {
  ScopedTempDir dir;
  fylo::Path file{dir.file("cache/memo")};
  int computations = 0;

  // `valid` is the fixed answer of the validity check, so a test can reject a memo whose key
  // matches.
  Strings run(const std::string& key, bool valid = true) {
    return cached<Strings>(
        file, key, [valid](const Strings&) { return valid; },
        [this] {
          ++computations;
          return Strings{"v" + std::to_string(computations)};
        },
        quarlo::join(quarlo::SeqLikeReader(quarlo::StringReader()),
                     quarlo::SeqLikeWriter(quarlo::StringWriter())));
  }
  std::string content() { return testing::readFile(file.toString()); }
};

TEST_F(MemoTest, ComputesOnceWritesCompactJsonAndReuses) {
  EXPECT_EQ(run("k"), Strings{"v1"});
  EXPECT_EQ(content(), "[\"k\",[\"v1\"]]");
  EXPECT_EQ(run("k"), Strings{"v1"});
  EXPECT_EQ(computations, 1);
  EXPECT_EQ(run("other"), Strings{"v2"});
  EXPECT_EQ(content(), "[\"other\",[\"v2\"]]");
  // The key matches now, so only the failed validity check can cause the third computation.
  EXPECT_EQ(run("other", /*valid=*/false), Strings{"v3"});
  EXPECT_EQ(computations, 3);
}

TEST_F(MemoTest, UnusableMemosAreRecomputed) {
  for (const char* stored : {"not json", "[\"k\"]", "[\"k\",[1,{}]]", "{\"k\":1}",
                             "[\"k\",[\"a\"],3]", "", "[\"k\",[\"x\"]] trailing"}) {
    std::filesystem::create_directories(dir.file("cache"));
    testing::writeFile(file.toString(), stored);
    // Restarting the count makes v1 the mark of a fresh computation in each round, as none of the
    // stored texts contains it.
    computations = 0;
    EXPECT_EQ(run("k"), Strings{"v1"}) << stored;
    EXPECT_EQ(content(), "[\"k\",[\"v1\"]]") << stored;
  }
  // A directory where the memo should be cannot be read: a miss, then the
  // write's failure reaches the caller.
  std::filesystem::remove(file.toString());
  std::filesystem::create_directories(file.toString() + "/x");
  EXPECT_ANY_THROW(run("k"));
}

TEST_F(MemoTest, AFailedComputationLeavesTheMemo) {
  run("k");
  // The key "new" misses, and the throw comes before cached gets to writeFileAtomically, so the
  // old memo is not touched.
  EXPECT_THROW(cached<Strings>(
                   file, "new", [](const Strings&) { return true; },
                   []() -> Strings { throw base::IOException("offline"); },
                   quarlo::join(quarlo::SeqLikeReader(quarlo::StringReader()),
                                quarlo::SeqLikeWriter(quarlo::StringWriter()))),
               base::IOException);
  EXPECT_EQ(content(), "[\"k\",[\"v1\"]]");
}

TEST_F(MemoTest, RewritesReplaceTheFileInsteadOfTruncatingIt) {
  run("k");
  // A reader that opened the old memo keeps reading it whole while the memo
  // is rewritten: the new memo is a new file renamed into place.
  std::ifstream reader(file.toString(), std::ios::binary);
  run("other");
  // The stream is read only after the rewrite, so a file overwritten in place would not show the
  // old text here.
  const std::string seen{std::istreambuf_iterator<char>(reader), {}};
  EXPECT_EQ(seen, "[\"k\",[\"v1\"]]");
  EXPECT_EQ(content(), "[\"other\",[\"v2\"]]");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.file("cache"))) {
    ++entries;
  }
  EXPECT_EQ(entries, 1) << "no temporary file is left behind";
}

TEST(ClassPathRw, AbsolutePathTexts) {
  const std::vector<fylo::Path> paths{fylo::Path("/a/b.jar"), fylo::Path("/c d.jar")};
  EXPECT_EQ(quarlo::write(paths, classPathRw().writer), "[\"/a/b.jar\",\"/c d.jar\"]");
  EXPECT_EQ(quarlo::read("[\"/a/b.jar\",\"/c d.jar\"]", classPathRw().reader), paths);
  // A relative text is refused on reading, so a memo that holds one counts as unusable and is
  // recomputed.
  EXPECT_ANY_THROW(quarlo::read("[\"rel.jar\"]", classPathRw().reader));
}

}  // namespace
}  // namespace vantle::launcher
