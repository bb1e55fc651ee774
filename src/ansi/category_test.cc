/*
 * Checks the bit layout of the categories, the escapes and values of their attributes, and the way
 * back from a field value to its attribute. The tests share the category instances and only read
 * them, so they can run in any order. Table rows carry a name or message that is printed on
 * failure, which tells the rows apart. True colours are tested separately because they are
 * computed and do not appear in all().
 */
#include "ansi/category.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/error.h"

namespace tintra {
namespace {

TEST(Category, FieldsAndMasks) {
  const struct {
    const Category* category;
    const char* name;
    int offset;
    int width;
    // Unsigned, because the mask of Back does not fit a positive 64-bit signed value.
    std::uint64_t mask;
    int tableWidth;
    // Differs from the table width only for Bold, where three attributes share four slots.
    std::size_t count;
  } cases[] = {
      {&Bold(), "Bold", 0, 2, 0x3, 4, 3},
      {&Reversed(), "Reversed", 2, 1, 0x4, 2, 2},
      {&Underlined(), "Underlined", 3, 1, 0x8, 2, 2},
      {&Color(), "Color", 4, 25, 0x1FFFFFF0, 273, 273},
      // The 32-bit mask is sign-extended: Back covers bits 29 to 63.
      {&Back(), "Back", 29, 25, 0xFFFFFFFFE0000000, 273, 273},
  };
  std::int64_t all = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(c.category->name(), c.name);
    EXPECT_EQ(c.category->offset(), c.offset) << c.name;
    EXPECT_EQ(c.category->width(), c.width) << c.name;
    EXPECT_EQ(static_cast<std::uint64_t>(c.category->mask()), c.mask) << c.name;
    EXPECT_EQ(c.category->lookupTableWidth(), c.tableWidth) << c.name;
    EXPECT_EQ(c.category->all().size(), c.count) << c.name;
    all |= c.category->mask();
  }
  // All 64 bits set means that no bit of the state is without a category.
  EXPECT_EQ(all, -1);
  const auto order = Attr::categories();
  ASSERT_EQ(order.size(), 5u);
  // The order is checked because render passes this list on, and escapes are written in its order.
  EXPECT_EQ(order[0], &Color());
  EXPECT_EQ(order[1], &Back());
  EXPECT_EQ(order[2], &Bold());
  EXPECT_EQ(order[3], &Underlined());
  EXPECT_EQ(order[4], &Reversed());
}

TEST(Category, MembersNamesAndEscapes) {
  const struct {
    AttrPtr attr;
    const char* name;
    const char* escape;
    // The field value already shifted into place: White is value 16, so 16 << 4 in Color.
    std::int64_t apply;
  } cases[] = {
      {Bold().On, "Bold.On", "\x1b[1m", 1},
      {Bold().Faint, "Bold.Faint", "\x1b[2m", 2},
      {Reversed().On, "Reversed.On", "\x1b[7m", 4},
      {Reversed().Off, "Reversed.Off", "\x1b[27m", 0},
      {Underlined().On, "Underlined.On", "\x1b[4m", 8},
      {Underlined().Off, "Underlined.Off", "\x1b[24m", 0},
      {Color().Reset, "Color.Reset", "\x1b[39m", 0},
      {Color().Black, "Color.Black", "\x1b[30m", 1 << 4},
      {Color().LightGray, "Color.LightGray", "\x1b[37m", 8 << 4},
      {Color().DarkGray, "Color.DarkGray", "\x1b[90m", 9 << 4},
      {Color().White, "Color.White", "\x1b[97m", 16 << 4},
      {Color().Full[0], "Color.Full(0)", "\x1b[38;5;0m", 17 << 4},
      {Color().Full[255], "Color.Full(255)", "\x1b[38;5;255m", 272 << 4},
      {Back().Reset, "Back.Reset", "\x1b[49m", 0},
      {Back().Black, "Back.Black", "\x1b[40m", std::int64_t{1} << 29},
      {Back().LightGray, "Back.LightGray", "\x1b[47m", std::int64_t{8} << 29},
      {Back().DarkGray, "Back.DarkGray", "\x1b[100m", std::int64_t{9} << 29},
      {Back().LightCyan, "Back.LightCyan", "\x1b[106m", std::int64_t{15} << 29},
      {Back().Full[196], "Back.Full(196)", "\x1b[48;5;196m", std::int64_t{213} << 29},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.attr->name(), c.name);
    EXPECT_EQ(c.attr->escapeOpt(), std::optional<std::string>(c.escape)) << c.name;
    EXPECT_EQ(c.attr->applyMask(), c.apply) << c.name;
  }
  // The order is that of the setAll call, not of the field values, which run 1, 0, 2 here.
  EXPECT_EQ(Bold().all(), (std::vector<AttrPtr>{Bold().On, Bold().Off, Bold().Faint}));
  EXPECT_EQ(Color().all()[2], Color().Red);
  // Seventeen named entries, Reset included, come before the palette.
  EXPECT_EQ(Color().all()[17], Color().Full[0]);
}

TEST(Category, LookupFindsEveryMember) {
  for (const Category* c : Attr::categories()) {
    for (const AttrPtr& a : c->all()) {
      EXPECT_EQ(c->lookupAttr(a->applyMask()), a) << a->name();
      // Bold.Off has no escape, and the lookup reports that as an empty string.
      EXPECT_EQ(c->lookupEscape(a->applyMask()), a->escapeOpt().value_or("")) << a->name();
    }
  }
  // Both bits set is the one Bold value without an attribute, so its table slot stays null.
  EXPECT_EQ(Bold().lookupAttr(3), nullptr);
  EXPECT_EQ(Bold().lookupEscape(3), "");
  EXPECT_EQ(Bold().lookupEscape(0), "");
}

TEST(Category, TrueColours) {
  // The sum is 1193319, held in 64 bits so that the shift by 29 for Back does not overflow.
  const std::int64_t rgb = 273 + 18 * 65536 + 52 * 256 + 86;
  EXPECT_EQ(Color().lookupEscape(rgb << 4), "\x1b[38;2;18;52;86m");
  EXPECT_EQ(Back().lookupEscape(rgb << 29), "\x1b[48;2;18;52;86m");
  // 17 is the first palette value, so the lookup must use the table and the ;5; form here.
  EXPECT_EQ(Color().lookupEscape(std::int64_t{17} << 4), "\x1b[38;5;0m");
  EXPECT_EQ(Back().lookupEscape(std::int64_t{17} << 29), "\x1b[48;5;0m");

  // 273 is the first value past the table and stands for true colour 0, which is black.
  const AttrPtr black = Color().lookupAttr(std::int64_t{273} << 4);
  EXPECT_EQ(black->name(), "Color.True(0,0,0)");
  EXPECT_EQ(black->applyMask(), 273 * 16);
  EXPECT_EQ(black->resetMask(), Color().mask());

  const AttrPtr white = Back().True(16777215);
  EXPECT_EQ(white->name(), "Back.True(255,255,255)");
  EXPECT_EQ(white->escapeOpt(), std::optional<std::string>("\x1b[48;2;255;255;255m"));
  // The largest index, 16777215, plus 273 gives the field value 16777488.
  EXPECT_EQ(white->applyMask(), std::int64_t{16777488} << 29);
  EXPECT_EQ(Color().True(0xFF8000)->name(), "Color.True(255,128,0)");
  EXPECT_EQ(ColorCategory::trueIndex(1, 2, 3), 66051);
}

// Covers the first index past each end of the range, and the order of the component checks.
TEST(Category, TrueColourErrors) {
  const std::string prefix = "java.lang.IllegalArgumentException: requirement failed: ";
  const struct {
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {[] { Color().True(16777216); },
       "True parameter `index` must be 273 <= index <= 16777488, not 16777216"},
      {[] { Back().True(-1); }, "True parameter `index` must be 273 <= index <= 16777488, not -1"},
      {[] { ColorCategory::trueIndex(256, -1, 300); },
       "True parameter `r` must be 0 <= r < 256, not 256"},
      {[] { ColorCategory::trueIndex(0, -1, 300); },
       "True parameter `g` must be 0 <= g < 256, not -1"},
      {[] { ColorCategory::trueIndex(0, 0, 300); },
       "True parameter `b` must be 0 <= b < 256, not 300"},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      // Reached only if nothing was thrown; the failure is recorded and the loop goes on to the
      // next row.
      ADD_FAILURE() << c.message;
    } catch (const vantle::base::IllegalArgumentException& e) {
      EXPECT_EQ(e.toString(), prefix + c.message);
    }
  }
}

}  // namespace
}  // namespace tintra
