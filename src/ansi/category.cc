/*
 * Builds the attributes of the bit fields packed into one 64-bit style state, and turns the step
 * from one state to another into escape text. A constructor first fixes offset and mask in the
 * base, then makes its attributes from them, and last calls setAll, which fills the lookup table.
 * emitAnsiCodes0 compares two states field by field and asks a category for the escape of a field
 * that differs. Named and palette colours come from the table, while true colours are computed
 * from the index.
 */
#include "ansi/category.h"

#include <array>
#include <string>

#include "base/error.h"

namespace tintra {

namespace {

constexpr char kEsc = '\x1b';

// The mask is computed as the original 32-bit arithmetic does, shift counts
// taken modulo 32, then sign-extended.
std::int64_t maskOf(int offset, int width) {
  // For Back, width 25 gives 0x1FFFFFF; shifted left by 29 in 32 bits, only 0xE0000000 remains.
  // The signed cast makes that negative, so widening sets bits 32 to 63 too, without which the
  // upper bits of a Back value would fall outside its mask.
  const std::uint32_t field = (std::uint32_t{1} << (width % 32)) - 1;
  const std::uint32_t shifted = field << (offset % 32);
  return static_cast<std::int32_t>(shifted);
}

std::string sgr(int code) { return std::string(1, kEsc) + "[" + std::to_string(code) + "m"; }

void requireComponent(const char* name, int value) {
  if (value < 0 || value >= 256) {
    throw vantle::base::requirementFailed(std::string("True parameter `") + name +
                                          "` must be 0 <= " + name + " < 256, not " +
                                          std::to_string(value));
  }
}

}  // namespace

Category::Category(std::string name, int offset, int width)
    : name_(std::move(name)), offset_(offset), width_(width), mask_(maskOf(offset, width)) {}

AttrPtr Category::makeAttr(std::string escape, std::int64_t value,
                           std::string_view bareName) const {
  // The shift is done in 64 bits because the largest Back value, 16777488, needs 25 bits and
  // reaches bit 53.
  return std::make_shared<EscapeAttr>(std::move(escape), mask_, value << offset_,
                                      name_ + "." + std::string(bareName));
}

AttrPtr Category::makeNoneAttr(std::int64_t value, std::string_view bareName) const {
  return std::make_shared<ResetAttr>(mask_, value << offset_, name_ + "." + std::string(bareName));
}

void Category::setAll(std::vector<AttrPtr> all) {
  all_ = std::move(all);
  // This virtual call runs in a derived constructor's body, so it reaches the ColorCategory
  // override and gives 273 slots; from the Category constructor it would give 1 << 25. A value
  // without an attribute keeps a null slot.
  table_.assign(static_cast<std::size_t>(lookupTableWidth()), nullptr);
  for (const AttrPtr& a : all_) table_[static_cast<std::size_t>(indexOf(a->applyMask()))] = a;
}

AttrPtr Category::tableEntry(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= table_.size()) return nullptr;
  return table_[static_cast<std::size_t>(index)];
}

AttrPtr Category::lookupAttr(std::int64_t masked) const { return tableEntry(indexOf(masked)); }

std::string Category::lookupEscape(std::int64_t masked) const {
  const AttrPtr a = lookupAttr(masked);
  if (a == nullptr || !a->escapeOpt()) return "";
  return *a->escapeOpt();
}

// Off can do without an escape because emitAnsiCodes0 handles the loss of bold or faint with a
// full reset.
BoldCategory::BoldCategory()
    : Category("Bold", 0, 2),
      On(makeAttr(sgr(1), 1, "On")),
      Off(makeNoneAttr(0, "Off")),
      Faint(makeAttr(sgr(2), 2, "Faint")) {
  setAll({On, Off, Faint});
}

OnOffCategory::OnOffCategory(std::string name, int offset, const char* onEscape,
                             const char* offEscape)
    : Category(std::move(name), offset, 1),
      On(makeAttr(onEscape, 1, "On")),
      Off(makeAttr(offEscape, 0, "Off")) {
  setAll({On, Off});
}

ColorCategory::ColorCategory(std::string name, int offset, int colorCode)
    : Category(std::move(name), offset, 25),
      colorCode_(colorCode),
      Reset(makeAttr(sgr(colorCode + 1), 0, "Reset")),
      Black(named(1, "Black")),
      Red(named(2, "Red")),
      Green(named(3, "Green")),
      Yellow(named(4, "Yellow")),
      Blue(named(5, "Blue")),
      Magenta(named(6, "Magenta")),
      Cyan(named(7, "Cyan")),
      LightGray(named(8, "LightGray")),
      DarkGray(named(9, "DarkGray")),
      LightRed(named(10, "LightRed")),
      LightGreen(named(11, "LightGreen")),
      LightYellow(named(12, "LightYellow")),
      LightBlue(named(13, "LightBlue")),
      LightMagenta(named(14, "LightMagenta")),
      LightCyan(named(15, "LightCyan")),
      White(named(16, "White")),
      Full(makeFull()) {
  // Listed by rising field value, so all()[i] has value i: Red is at 2, White at 16, Full(0) at
  // 17.
  std::vector<AttrPtr> all = {Reset,       Black,     Red,          Green,     Yellow,   Blue,
                              Magenta,     Cyan,      LightGray,    DarkGray,  LightRed, LightGreen,
                              LightYellow, LightBlue, LightMagenta, LightCyan, White};
  all.insert(all.end(), Full.begin(), Full.end());
  setAll(std::move(all));
}

// Values 1-8 select SGR 30-37 (40-47), values 9-16 the bright 90-97 (100-107).
AttrPtr ColorCategory::named(int value, const char* bareName) const {
  const int normal = colorCode_ - 8;
  // For Back, normal is 40: value 8 gives 40 + 8 - 1 = 47, and value 15 gives 40 + 60 + 15 - 9 =
  // 106.
  const int code = value <= 8 ? normal + value - 1 : normal + 60 + value - 9;
  return makeAttr(sgr(code), value, bareName);
}

// Runs in the constructor's initialiser list and relies on the base and colorCode_, both set by
// then. Palette index 255 gets value 272, the last table slot.
std::vector<AttrPtr> ColorCategory::makeFull() const {
  std::vector<AttrPtr> full;
  full.reserve(256);
  for (int n = 0; n < 256; ++n) {
    full.push_back(makeAttr(
        std::string(1, kEsc) + "[" + std::to_string(colorCode_) + ";5;" + std::to_string(n) + "m",
        17 + n, "Full(" + std::to_string(n) + ")"));
  }
  return full;
}

AttrPtr ColorCategory::lookupAttr(std::int64_t masked) const {
  const int index = indexOf(masked);
  // A true colour is made anew on each call, so two lookups of one state return different
  // pointers.
  if (index >= 273) return True(index - 273);
  return tableEntry(index);
}

std::string ColorCategory::lookupEscape(std::int64_t masked) const {
  const int index = indexOf(masked);
  // The qualified call keeps this override from calling itself.
  if (index < 273) return Category::lookupEscape(masked);
  const int rgb = index - 273;
  return trueRgbEscape(rgb >> 16, (rgb & 0xFF00) >> 8, rgb & 0xFF);
}

AttrPtr ColorCategory::True(int index) const {
  if (index < 0 || index > 16777215) {
    throw vantle::base::requirementFailed(
        "True parameter `index` must be 273 <= index <= 16777488, not " + std::to_string(index));
  }
  const int r = index >> 16;
  const int g = (index & 0xFF00) >> 8;
  const int b = index & 0xFF;
  return makeAttr(
      trueRgbEscape(r, g, b), 273 + static_cast<std::int64_t>(index),
      "True(" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + ")");
}

// The checks come before the sum, so each component stays within its own byte: (1, 2, 3) gives
// 65536 + 512 + 3 = 66051.
int ColorCategory::trueIndex(int r, int g, int b) {
  requireComponent("r", r);
  requireComponent("g", g);
  requireComponent("b", b);
  return r * 65536 + g * 256 + b;
}

std::string ColorCategory::trueRgbEscape(int r, int g, int b) const {
  return std::string(1, kEsc) + "[" + std::to_string(colorCode_) + ";2;" + std::to_string(r) + ";" +
         std::to_string(g) + ";" + std::to_string(b) + "m";
}

const BoldCategory& Bold() {
  static const BoldCategory kBold;
  return kBold;
}

const OnOffCategory& Reversed() {
  static const OnOffCategory kReversed("Reversed", 2, "\x1b[7m", "\x1b[27m");
  return kReversed;
}

const OnOffCategory& Underlined() {
  static const OnOffCategory kUnderlined("Underlined", 3, "\x1b[4m", "\x1b[24m");
  return kUnderlined;
}

const ColorCategory& Color() {
  static const ColorCategory kColor("Color", 4, 38);
  return kColor;
}

const ColorCategory& Back() {
  static const ColorCategory kBack("Back", 29, 48);
  return kBack;
}

std::span<const Category* const> Attr::categories() {
  static const std::array<const Category*, 5> kCategories = {&Color(), &Back(), &Bold(),
                                                             &Underlined(), &Reversed()};
  return kCategories;
}

const AttrPtr& Attr::Reset() {
  static const AttrPtr kReset = [] {
    std::int64_t all = 0;
    // The masks together cover all 64 bits, so this attribute resets the whole state.
    for (const Category* c : categories()) all |= c->mask();
    return std::make_shared<EscapeAttr>("\x1b[0m", all, 0, "Reset");
  }();
  return kReset;
}

void Attrs::emitAnsiCodes0(std::int64_t current, std::int64_t next, std::string& out,
                           std::span<const Category* const> categories) {
  if (current == next) return;
  // There is no escape that ends bold or faint alone in every terminal, so
  // losing either goes through a full reset and re-emits what `next` keeps.
  if (((current & ~next) & Bold().mask()) != 0) {
    out += "\x1b[0m";
    // After the reset the terminal is at its defaults, so the loop must compare with 0 to write
    // again each field that `next` sets.
    current = 0;
  }
  for (const Category* c : categories) {
    const std::int64_t m = c->mask();
    if ((current & m) != (next & m)) out += c->lookupEscape(next & m);
  }
}

}  // namespace tintra
