// The plain-run scan: the stop bytes at every offset within and across words.
#include "serial/core/plain_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quarlo::core {
namespace {

std::size_t runEnd(const std::string& s, std::size_t from, bool asciiOnly) {
  return plainJsonRunEnd(reinterpret_cast<const unsigned char*>(s.data()), from, s.size(),
                         asciiOnly);
}

TEST(PlainJsonRun, StopsAtTheFirstStopByteAtAnyOffset) {
  const struct {
    char stop;
    bool asciiOnly;
    bool stops;
  } cases[] = {
      {'"', false, true},     {'\\', false, true},   {'\x00', false, true}, {'\x1f', false, true},
      {'\n', true, true},     {'\x80', true, true},  {'\xff', true, true},  {'\x80', false, false},
      {'\xff', false, false}, {'\x7f', true, false}, {' ', true, false},    {'!', false, false},
      {'#', false, false},    {'[', false, false},   {']', false, false},   {'~', true, false},
  };
  for (const auto& c : cases) {
    for (std::size_t at = 0; at < 21; ++at) {
      std::string s(21, 'a');
      s[at] = c.stop;
      EXPECT_EQ(runEnd(s, 0, c.asciiOnly), c.stops ? at : s.size())
          << int(static_cast<unsigned char>(c.stop)) << " at " << at;
      // A stop before the start is not seen.
      EXPECT_EQ(runEnd(s, at + 1, c.asciiOnly), s.size()) << at;
    }
  }
  // The first of several stops wins; an empty range ends where it starts.
  EXPECT_EQ(runEnd("abcdefghij\"k\\lmnop\x01", 0, true), 10u);
  EXPECT_EQ(runEnd("abc", 3, true), 3u);
  // Bytes just above a stop (which borrows reach) do not move the result.
  EXPECT_EQ(runEnd(std::string("ab\x00!#] \x21\x1f\x5d\x23zzzzzz", 17), 0, false), 2u);
  EXPECT_EQ(runEnd(std::string("abcdefg\x1f\x20\x21\x80zzzzzzzz", 19), 0, true), 7u);
}

TEST(PlainJsonRun, CopiesTheRunWhileScanning) {
  // Every length up to three words, a stop (or none) at every offset, from
  // two starts: the copy holds the run and the result is the scan's.
  for (std::size_t n = 0; n <= 24; ++n) {
    for (std::size_t at = 0; at <= n; ++at) {
      for (const bool asciiOnly : {false, true}) {
        std::string s;
        for (std::size_t k = 0; k < n; ++k) s += static_cast<char>('A' + k);
        if (at < n) s[at] = asciiOnly ? '\x80' : '"';
        const auto* p = reinterpret_cast<const unsigned char*>(s.data());
        const std::size_t later = n > 2 ? 2 : 0;
        for (const std::size_t from : {std::size_t{0}, later}) {
          std::string out(n - from, '?');
          const std::size_t end = copyPlainJsonRun(out.data(), p, from, n, asciiOnly);
          ASSERT_EQ(end, runEnd(s, from, asciiOnly)) << n << " " << at << " " << from;
          EXPECT_EQ(out.substr(0, end - from), s.substr(from, end - from)) << n << " " << at;
        }
      }
    }
  }
}

// Longer texts take wider steps: every length up to several of them, a stop
// of each kind (or none) at every offset, from several starts.
TEST(PlainJsonRun, LongerTextsCopyTheRunToTheFirstStop) {
  for (std::size_t n = 16; n <= 56; ++n) {
    for (std::size_t at = 0; at <= n; ++at) {
      for (const char stop : {'"', '\\', '\x01', '\x80'}) {
        for (const bool asciiOnly : {false, true}) {
          std::string s;
          for (std::size_t k = 0; k < n; ++k) s += static_cast<char>('!' + (k * 7) % 90 + 1);
          for (char& c : s) {
            if (c == '"' || c == '\\') c = 'x';
          }
          if (at < n) s[at] = stop;
          const auto* p = reinterpret_cast<const unsigned char*>(s.data());
          for (const std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{9}}) {
            const bool seen = at < n && at >= from && (stop != '\x80' || asciiOnly);
            std::string out(n - from, '?');
            const std::size_t end = copyPlainJsonRun(out.data(), p, from, n, asciiOnly);
            ASSERT_EQ(end, seen ? at : n) << n << " " << at << " " << from;
            ASSERT_EQ(end, runEnd(s, from, asciiOnly)) << n << " " << at << " " << from;
            EXPECT_EQ(out.substr(0, end - from), s.substr(from, end - from)) << n << " " << at;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quarlo::core
