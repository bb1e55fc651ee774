/*
 * Checks styling changes through the predefined colours, backgrounds and styles: how they change a
 * 64-bit state, print, compare and combine, and which escapes lead from one state to another.
 * Tables of before and after states drive the transform and escape tests, each row labelled for
 * its failure message. States are built by or-ing apply masks, which works because the categories
 * occupy separate bits.
 */
#include "ansi/attr.h"

#include <gtest/gtest.h>

#include "ansi/category.h"
#include "base/error.h"

namespace tintra {
namespace {

// Doubles as a whole state: applied to plain state 0, an attribute leaves exactly its apply mask.
std::int64_t mask(const AttrPtr& a) { return a->applyMask(); }

TEST(Attr, TransformChangesOnlyItsField) {
  const std::int64_t blueBold = mask(Back().Blue) | mask(Bold().On);
  const std::int64_t trueBack = Back().True(0x123456)->applyMask() | mask(Underlined().On);
  // Several rows start with bits of other fields set, so a reset mask that is too wide fails as
  // well as one too narrow. Underline off, for example, must turn its own bit plus 4 into 4. The
  // state -1 has all 64 bits set, so resetting it shows that none is left over.
  const struct {
    const char* what;
    AttrPtr attr;
    std::int64_t before;
    std::int64_t after;
  } cases[] = {
      {"red over blue back and bold", Color().Red, blueBold, blueBold | mask(Color().Red)},
      {"red over green", Color().Red, mask(Color().Green), mask(Color().Red)},
      {"reset over true-colour back", Attr::Reset(), trueBack, 0},
      {"reset over everything", Attr::Reset(), -1, 0},
      {"bold off clears bits 0-1", Bold().Off, 3 | mask(Color().Red), mask(Color().Red)},
      {"faint over bold", Bold().Faint, mask(Bold().On), 2},
      {"underline off", Underlined().Off, mask(Underlined().On) | 4, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.attr->transform(c.before), c.after) << c.what;
  }
  EXPECT_EQ(Attr::Reset()->resetMask(), -1);
  EXPECT_EQ(Attr::Reset()->applyMask(), 0);
  EXPECT_EQ(Bold().Off->escapeOpt(), std::nullopt);
}

TEST(Attr, TextForms) {
  EXPECT_EQ(Color().Red->toString(), "\x1b[31mColor.Red\x1b[0m");
  EXPECT_EQ(Back().Full[196]->toString(), "\x1b[48;5;196mBack.Full(196)\x1b[0m");
  EXPECT_EQ(Attr::Reset()->toString(), "\x1b[0mReset\x1b[0m");
  EXPECT_EQ(Bold().Off->toString(), "Bold.Off");
}

TEST(Attr, RecordEqualityIgnoresName) {
  const EscapeAttr a("\x1b[31m", 1, 2, "first");
  const EscapeAttr sameButName("\x1b[31m", 1, 2, "second");
  const EscapeAttr otherEscape("\x1b[32m", 1, 2, "first");
  const EscapeAttr otherMask("\x1b[31m", 1, 3, "first");
  const ResetAttr resetSameMasks(1, 2, "first");
  EXPECT_EQ(a, sameButName);
  EXPECT_EQ(a.hashCode(), sameButName.hashCode());
  EXPECT_FALSE(a == otherEscape);
  EXPECT_FALSE(a == otherMask);
  EXPECT_FALSE(a == resetSameMasks);
  // Both directions are tried because equals dispatches on the left operand's class.
  EXPECT_FALSE(resetSameMasks == a);
  EXPECT_EQ(resetSameMasks, ResetAttr(1, 2, "other"));
  EXPECT_FALSE(resetSameMasks == ResetAttr(1, 0, "first"));
}

TEST(Attr, RecordElements) {
  const EscapeAttr& red = dynamic_cast<const EscapeAttr&>(*Color().Red);
  EXPECT_EQ(std::get<std::string>(red.productElement(0)), "\x1b[31m");
  EXPECT_EQ(std::get<std::int64_t>(red.productElement(1)), Color().mask());
  // Red applies value 2 shifted past the four lowest bits, which is 32.
  EXPECT_EQ(std::get<std::int64_t>(red.productElement(2)), 2 << 4);
  const ResetAttr& off = dynamic_cast<const ResetAttr&>(*Bold().Off);
  EXPECT_EQ(std::get<std::int64_t>(off.productElement(0)), 3);
  EXPECT_EQ(std::get<std::int64_t>(off.productElement(1)), 0);

  const struct {
    const Attr* attr;
    int index;
  } bad[] = {{&red, 3}, {&red, -1}, {&off, 2}};
  for (const auto& b : bad) {
    try {
      // productElement is not virtual and each class declares its own, so the attribute is cast to
      // its real class before the call.
      if (const auto* e = dynamic_cast<const EscapeAttr*>(b.attr)) {
        (void)e->productElement(b.index);
      } else {
        (void)dynamic_cast<const ResetAttr&>(*b.attr).productElement(b.index);
      }
      ADD_FAILURE() << b.index;
    } catch (const vantle::base::IndexOutOfBoundsException& e) {
      EXPECT_EQ(e.messageOrEmpty(), std::to_string(b.index));
    }
  }
}

TEST(Attrs, Combining) {
  // A later attribute of the same field replaces an earlier one entirely.
  EXPECT_EQ(Attrs::apply({Color().Red, Color().Blue}), Color().Blue);
  EXPECT_EQ(Attrs::apply({Color().Red, Attr::Reset()}), Attr::Reset());

  const AttrsPtr boldRed = Attrs::apply({Bold().On, Color().Red});
  EXPECT_EQ(boldRed->toString(),
            "Attrs(" + Color().Red->toString() + "," + Bold().On->toString() + ")");
  EXPECT_EQ(boldRed->resetMask(), Bold().mask() | Color().mask());
  EXPECT_EQ(boldRed->applyMask(), mask(Bold().On) | mask(Color().Red));

  const AttrsPtr dropped = Attrs::apply({Color().Red, Bold().On, Color().Blue});
  EXPECT_EQ(dropped->toString(),
            "Attrs(" + Color().Blue->toString() + "," + Bold().On->toString() + ")");
  EXPECT_EQ(dropped->transform(mask(Underlined().On)),
            mask(Underlined().On) | mask(Bold().On) | mask(Color().Blue));

  // A colour after a reset survives it: the combination clears all, then sets red.
  const AttrsPtr resetThenRed = Attrs::apply({Attr::Reset(), Color().Red});
  // Red is met first and sets its bits; the reset then widens the reset mask to all bits but
  // applies none, so even -1 comes out as plain red.
  EXPECT_EQ(resetThenRed->transform(-1), mask(Color().Red));

  const AttrsPtr none = Attrs::apply({});
  EXPECT_EQ(none->toString(), "Attrs()");
  EXPECT_EQ(none->transform(12345), 12345);
}

TEST(Attrs, MultipleEqualityAndAssertion) {
  auto members =
      std::make_shared<const std::vector<AttrPtr>>(std::vector<AttrPtr>{Color().Red, Bold().On});
  const Attrs::Multiple a(1, 2, members);
  const Attrs::Multiple sameList(1, 2, members);
  // Same elements in a second vector: member lists count by identity, so this one must differ from
  // a.
  const Attrs::Multiple equalList(1, 2, std::make_shared<const std::vector<AttrPtr>>(*members));
  EXPECT_EQ(a, sameList);
  EXPECT_EQ(a.hashCode(), sameList.hashCode());
  EXPECT_FALSE(a == equalList);
  try {
    Attrs::Multiple one(
        0, 0, std::make_shared<const std::vector<AttrPtr>>(std::vector<AttrPtr>{Color().Red}));
    FAIL();
  } catch (const vantle::base::AssertionError& e) {
    EXPECT_EQ(e.toString(), "java.lang.AssertionError: assertion failed");
  }
}

TEST(Attrs, EmitAnsiCodes) {
  const std::int64_t red = mask(Color().Red);
  const std::int64_t bold = mask(Bold().On);
  const std::int64_t all =
      red | mask(Back().Blue) | bold | mask(Underlined().On) | mask(Reversed().On);
  // Bold.Off has no escape of its own, so losing a bold or faint bit needs a full reset, which
  // also wipes the other fields; what the target still has must then be emitted again. Faint to
  // bold swaps one bit for another and so loses one too, while underline off has its own escape,
  // 24. The palette row expects an escape for entry 0, so that entry must differ from the default
  // background. 0xFF8000 splits into the bytes 255, 128 and 0.
  const struct {
    const char* what;
    std::int64_t from;
    std::int64_t to;
    const char* escapes;
  } cases[] = {
      {"equal", red | bold, red | bold, ""},
      {"underline off", mask(Underlined().On), 0, "\x1b[24m"},
      {"faint to bold", mask(Bold().Faint), bold, "\x1b[0m\x1b[1m"},
      {"bold to faint", bold, mask(Bold().Faint), "\x1b[0m\x1b[2m"},
      {"bold red to red", bold | red, red, "\x1b[0m\x1b[31m"},
      {"red to plain", red, 0, "\x1b[39m"},
      {"plain to all, in category order", 0, all, "\x1b[31m\x1b[44m\x1b[1m\x1b[4m\x1b[7m"},
      {"all to plain", all, 0, "\x1b[0m"},
      {"losing bold re-emits the rest", all, all & ~bold, "\x1b[0m\x1b[31m\x1b[44m\x1b[4m\x1b[7m"},
      {"reversed off", mask(Reversed().On) | red, red, "\x1b[27m"},
      {"palette", 0, mask(Back().Full[0]), "\x1b[48;5;0m"},
      {"true colour", red, Color().True(0xFF8000)->applyMask(), "\x1b[38;2;255;128;0m"},
  };
  for (const auto& c : cases) {
    // The leading x shows that escapes are appended and earlier text is kept.
    std::string out = "x";
    Attrs::emitAnsiCodes0(c.from, c.to, out, Attr::categories());
    EXPECT_EQ(out, std::string("x") + c.escapes) << c.what;
  }
}

}  // namespace
}  // namespace tintra
