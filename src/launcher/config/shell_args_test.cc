/*
 * Feeds the splitter tables of inputs and compares whole results: the word list on success, the
 * full exception text on failure. The last test uses inputs large enough to exhaust the call stack
 * of a splitter that recursed per word, piece or character.
 */
#include "launcher/config/shell_args.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace vantle::api::internal {
namespace {

using Words = std::vector<std::string>;

TEST(ParseShellArgs, SplitsWords) {
  const struct {
    const char* input;
    Words expected;
  } cases[] = {
      {"", {}},
      {" \t  ", {}},
      {" a  b ", {"a", "b"}},
      {"a\tb", {"a", "b"}},
      {"a\nb", {"a\nb"}},
      {" \r ", {"\r"}},
      {"''", {""}},
      {"\"\"", {""}},
      {"a ''", {"a", ""}},
      {"a\"b c\"d", {"ab cd"}},
      {"-Dx='a b' -Xmx1g", {"-Dx=a b", "-Xmx1g"}},
      {"'a\\b'", {"a\\b"}},
      {"\"\\\"\"", {"\""}},
      {"\"\\\\\"", {"\\"}},
      {"\"\\n\"", {"\\n"}},
      {"\"\\$x\"", {"\\$x"}},
      {"a\\ b", {"a b"}},
      {"\\\" \\' \\\\", {"\"", "'", "\\"}},
      {"\\n", {"n"}},
      {"a\\\nb", {"a\nb"}},
      {"a\\\tb", {"a\tb"}},
      {"é 😀x \"€\\😀\" \\😀", {"é", "😀x", "€\\😀", "😀"}},
      {"$HOME ~ *.c #no", {"$HOME", "~", "*.c", "#no"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseArgs::parseShellArgs(c.input), c.expected) << c.input;
  }
}

// Lines and columns count from 1, and columns are UTF-16 units, so 😀 takes two: in `😀 '` the quote
// is column 4 and the end of the text column 5. An unclosed quote is reported at the end of the
// text, a dangling backslash at the backslash itself, as in `a \` at 1:3.
TEST(ParseShellArgs, Failures) {
  const struct {
    const char* input;
    const char* message;
  } cases[] = {
      {"it's", "Position 1:5, found \"\""},      {"'", "Position 1:2, found \"\""},
      {"\"", "Position 1:2, found \"\""},        {"\\", "Position 1:1, found \"\\\\\""},
      {"a \\", "Position 1:3, found \"\\\\\""},  {"\"abc\\", "Position 1:5, found \"\\\\\""},
      {"x \"a\\\"", "Position 1:7, found \"\""}, {"a\n'b", "Position 2:3, found \"\""},
      {"a\r\n'b", "Position 2:3, found \"\""},   {"😀 '", "Position 1:5, found \"\""},
  };
  for (const auto& c : cases) {
    try {
      ParseArgs::parseShellArgs(c.input);
      // Reached when nothing was thrown; without it a wrongly accepted input would pass unnoticed.
      ADD_FAILURE() << c.input;
    } catch (const base::IllegalArgumentException& e) {
      EXPECT_EQ(e.toString(), std::string("java.lang.IllegalArgumentException: Failed to parse "
                                          "shell args: ") +
                                  c.message)
          << c.input;
    }
  }
}

TEST(ParseShellArgs, LongInputsNeedNoStack) {
  std::string many;
  // Three touching pieces and a blank, so each round adds exactly one word.
  for (int i = 0; i < 100000; ++i) many += "'a'\"b\"c ";
  EXPECT_EQ(ParseArgs::parseShellArgs(many).size(), 100000u);
  EXPECT_EQ(ParseArgs::parseShellArgs(std::string(1000000, 'x'))[0].size(), 1000000u);
}

}  // namespace
}  // namespace vantle::api::internal
