// Tests of the conversion of number texts to 64-bit floats.
#include "serial/msgpack/text_to_double.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "base/error.h"

namespace quarmsg {
namespace {

// Runs textToDouble over tables of texts: one test compares the results, the other the messages of
// the exceptions. The values include both ends of the range, where results become infinity or
// zero, and 9007199254740993, which lies halfway between two doubles and goes to the even one,
// 9007199254740992.
TEST(TextToDouble, Values) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"12", 12.0},
      {"-2.5", -2.5},
      {"+2.5", 2.5},
      {"1e3", 1000.0},
      {"1E+3", 1000.0},
      {"15e-1", 1.5},
      {"1.", 1.0},
      {".5", 0.5},
      {"  7\n", 7.0},
      {"2.5f", 2.5},
      {"2.5D", 2.5},
      {"0.1", 0.1},
      {"4.9E-324", std::numeric_limits<double>::denorm_min()},
      {"2e-324", 0.0},
      {"1e-99999999999", 0.0},
      {"1.7976931348623157E308", std::numeric_limits<double>::max()},
      {"1e400", inf},
      {"-1e400", -inf},
      {"0.00000000000000000000000000001e99999", inf},
      {"Infinity", inf},
      {"-Infinity", -inf},
      {"9007199254740993", 9007199254740992.0},
  };
  for (const auto& c : cases) {
    const double v = textToDouble(c.text);
    // Compares bits, because == would take -0.0 for 0.0.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(c.value), std::bit_cast<std::uint64_t>(v)) << c.text;
  }
  EXPECT_TRUE(std::isnan(textToDouble("NaN")));
  // The sign is applied after the conversion, so a zero keeps it, even one left by a value too
  // small to represent.
  EXPECT_TRUE(std::signbit(textToDouble("-0")));
  EXPECT_TRUE(std::signbit(textToDouble("-1e-400")));
}

// The message quotes the text as it came in: " 1ff" keeps its blank, although blanks are skipped
// in parsing. It is refused for the second f, as one suffix letter is allowed.
TEST(TextToDouble, Refusals) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "empty String"},
      {"  ", "empty String"},
      {"1x", "For input string: \"1x\""},
      {".", "For input string: \".\""},
      {"-", "For input string: \"-\""},
      {"1e", "For input string: \"1e\""},
      {"1e+", "For input string: \"1e+\""},
      {"nan", "For input string: \"nan\""},
      {"inf", "For input string: \"inf\""},
      {"--1", "For input string: \"--1\""},
      {"1 2", "For input string: \"1 2\""},
      {"0x10", "For input string: \"0x10\""},
      {" 1ff", "For input string: \" 1ff\""},
  };
  for (const auto& c : cases) {
    try {
      textToDouble(c.text);
      // Reached only when the text was accepted.
      ADD_FAILURE() << c.text;
    } catch (const vantle::base::NumberFormatException& e) {
      EXPECT_EQ(c.message, e.messageOrEmpty()) << c.text;
    }
  }
}

}  // namespace
}  // namespace quarmsg
