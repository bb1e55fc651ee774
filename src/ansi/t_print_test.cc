/*
 * Checks how stored type names are recoloured for a setting, and how the setting behaves as a
 * one-field record. Names are parsed from escapes, stored through recolor and rendered under
 * several settings. The results are compared as rendered text and as states, so that lost
 * characters and wrong styles both show.
 */
#include "ansi/t_print.h"

#include <gtest/gtest.h>

#include "ansi/category.h"
#include "base/error.h"

namespace prismo {
namespace {

using tintra::Str;

// In the second row A is red and B is red and bold, so both turn plain; the full reset leaves C
// purely green, and it alone keeps its colour. Underline or a background added to green has the
// same effect in the third row.
TEST(TPrint, RecolorKeepsOnlyPlainGreen) {
  const std::int64_t green = tintra::Color().Green->applyMask();
  const struct {
    const char* what;
    std::string stored;
    std::string rendered;
  } cases[] = {
      {"type names green, punctuation plain", "\x1b[32mFoo\x1b[39m[\x1b[32mBar\x1b[39m]",
       "\x1b[32mFoo\x1b[39m[\x1b[32mBar\x1b[39m]"},
      {"red and bold parts become plain", "\x1b[31mA\x1b[1mB\x1b[0m\x1b[32mC",
       "AB\x1b[32mC\x1b[39m"},
      {"green with more styling becomes plain", "\x1b[32m\x1b[4mU\x1b[24m\x1b[44mV\x1b[49mW",
       "UV\x1b[32mW\x1b[39m"},
      {"plain stays plain", "Int", "Int"},
  };
  for (const auto& c : cases) {
    const Str stored = Str::implicitApply(c.stored);
    const auto print = TPrint::recolor(stored);
    const Str first = print->render(TPrintColors::Colors::Colored());
    EXPECT_EQ(first.render(), c.rendered) << c.what;
    EXPECT_EQ(first.getChars(), stored.getChars()) << c.what;
    // Rendering again must give an equal result, since the stored name is not modified.
    EXPECT_EQ(print->render(TPrintColors::Colors::Colored()), first) << c.what;
    EXPECT_EQ(print->render(TPrintColors(tintra::Color().Blue)).getColors().size(),
              stored.getColors().size())
        << c.what;
    // With green as the type colour, a result can hold just two states, plain and green.
    for (std::int64_t s : first.getColors()) EXPECT_TRUE(s == 0 || s == green) << c.what;
  }
}

TEST(TPrint, OtherSettings) {
  const auto print = TPrint::recolor(Str::implicitApply("\x1b[32mFoo\x1b[39m[Int]"));
  EXPECT_EQ(print->render(TPrintColors(tintra::Color().Blue)).render(), "\x1b[34mFoo\x1b[39m[Int]");
  // A setting whose colour changes nothing gives plain text.
  EXPECT_EQ(print->render(TPrintColors(tintra::Color().Reset)).render(), "Foo[Int]");
  // An empty attribute set contributes no bits, so even the green characters end up with state 0.
  EXPECT_EQ(print->render(TPrintColors(tintra::Attrs::apply({}))).render(), "Foo[Int]");
}

TEST(TPrint, Nothing) {
  const Str nothing = TPrint::NothingTPrint().render(TPrintColors::Colors::Colored());
  EXPECT_EQ(nothing.render(), "\x1b[32mNothing\x1b[39m");
  EXPECT_EQ(&TPrint::NothingTPrint(), &TPrint::NothingTPrint());
}

TEST(TPrintColors, RecordBehaviour) {
  const TPrintColors& colored = TPrintColors::Colors::Colored();
  EXPECT_EQ(&colored, &TPrintColors::Colors::Colored());
  // Compares pointers: the setting holds the shared green attribute itself.
  EXPECT_EQ(colored.typeColor(), tintra::Color().Green);
  // Attribute equality: the same escape and masks under another name.
  const TPrintColors renamed(std::make_shared<tintra::EscapeAttr>(
      "\x1b[32m", tintra::Color().mask(), tintra::Color().Green->applyMask(), "Other"));
  // The name Other plays no part in equality or in the hash.
  EXPECT_EQ(colored, renamed);
  EXPECT_EQ(colored.hashCode(), renamed.hashCode());
  EXPECT_EQ(std::hash<TPrintColors>()(colored), std::hash<TPrintColors>()(renamed));
  EXPECT_FALSE(colored == TPrintColors(tintra::Color().Red));
  EXPECT_EQ(colored.toString(), "TPrintColors(\x1b[32mColor.Green\x1b[0m)");
  EXPECT_EQ(TPrintColors::productArity(), 1);
  EXPECT_EQ(std::string(TPrintColors::productPrefix()), "TPrintColors");
  EXPECT_EQ(colored.productElement(0), tintra::Color().Green);
  // The valid index is 0 alone, so the nearest value on either side is tried.
  for (int index : {1, -1}) {
    try {
      (void)colored.productElement(index);
      ADD_FAILURE() << index;
    } catch (const vantle::base::IndexOutOfBoundsException& e) {
      EXPECT_EQ(e.messageOrEmpty(), std::to_string(index));
    }
  }
}

}  // namespace
}  // namespace prismo
