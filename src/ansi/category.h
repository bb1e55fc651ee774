// The five categories of the styling state, each owning one bit field:
//   Bold 0-1, Reversed 2, Underlined 3, Color 4-28, Back 29-53.
// A category lists its attributes and maps a field value back to the
// attribute and escape that select it. The categories are single fixed
// instances, made on first use and immutable afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ansi/attr.h"

namespace tintra {

/// One bit field of the state with its attributes.
class Category {
 public:
  Category(const Category&) = delete;
  Category& operator=(const Category&) = delete;
  virtual ~Category() = default;

  const std::string& name() const noexcept { return name_; }
  int offset() const noexcept { return offset_; }
  int width() const noexcept { return width_; }
  /// ((1 << width) - 1) << offset computed in 32 bits (shift counts modulo
  /// 32) and sign-extended: for Back it covers bits 29 to 63.
  std::int64_t mask() const noexcept { return mask_; }
  /// Every attribute of the category, in its fixed order.
  const std::vector<AttrPtr>& all() const noexcept { return all_; }

  /// The attribute selecting a masked state (a state ANDed with `mask`), or
  /// null for a value no attribute has (a Bold field of 3).
  virtual AttrPtr lookupAttr(std::int64_t masked) const;
  /// The escape selecting a masked state; empty when its attribute has none
  /// (`Bold.Off`) or there is no attribute.
  virtual std::string lookupEscape(std::int64_t masked) const;
  /// The number of entries of the lookup table: 2 to the power `width`.
  virtual int lookupTableWidth() const noexcept { return 1 << width_; }

 protected:
  Category(std::string name, int offset, int width);
  /// An escape attribute resetting this field and setting it to `value`,
  /// named name() + "." + bareName.
  AttrPtr makeAttr(std::string escape, std::int64_t value, std::string_view bareName) const;
  /// The same without escape.
  AttrPtr makeNoneAttr(std::int64_t value, std::string_view bareName) const;
  /// Sets `all` and fills the lookup table from it.
  void setAll(std::vector<AttrPtr> all);
  /// The table index of a masked state.
  int indexOf(std::int64_t masked) const noexcept { return static_cast<int>(masked >> offset_); }
  /// The table entry at `index`, or null outside the table.
  AttrPtr tableEntry(int index) const;

 private:
  std::string name_;
  int offset_;
  int width_;
  std::int64_t mask_;
  std::vector<AttrPtr> all_;
  std::vector<AttrPtr> table_;
};

/// Bold and faint share one field: 0 Off (no escape), 1 On, 2 Faint.
class BoldCategory final : public Category {
 public:
  BoldCategory();
  const AttrPtr On;
  const AttrPtr Off;
  const AttrPtr Faint;
};

/// A one-bit category with an escape for each value (Underlined, Reversed).
class OnOffCategory final : public Category {
 public:
  OnOffCategory(std::string name, int offset, const char* onEscape, const char* offEscape);
  const AttrPtr On;
  const AttrPtr Off;
};

/// A colour field (Color for the foreground, Back for the background). Field
/// values 0-16 are the named colours, 17-272 the 256-colour palette (`Full`)
/// and 273 + r*65536 + g*256 + b the true colours, which are never stored.
class ColorCategory final : public Category {
  // Declared first: the members below are built from it.
  int colorCode_;

 public:
  ColorCategory(std::string name, int offset, int colorCode);
  /// The SGR parameter that introduces extended colours: 38 or 48.
  int colorCode() const noexcept { return colorCode_; }

  AttrPtr lookupAttr(std::int64_t masked) const override;
  std::string lookupEscape(std::int64_t masked) const override;
  /// 273: the named colours and the palette.
  int lookupTableWidth() const noexcept override { return 273; }

  /// The true-colour attribute of index r*65536 + g*256 + b, named
  /// "True(r,g,b)" after the category; an index outside 0-16777215 fails with
  /// `IllegalArgumentException`.
  AttrPtr True(int index) const;
  /// r*65536 + g*256 + b; a component outside 0-255 fails with
  /// `IllegalArgumentException` naming it (checked r, then g, then b).
  static int trueIndex(int r, int g, int b);
  /// ESC "[" colorCode ";2;" r ";" g ";" b "m".
  std::string trueRgbEscape(int r, int g, int b) const;

  const AttrPtr Reset, Black, Red, Green, Yellow, Blue, Magenta, Cyan, LightGray, DarkGray,
      LightRed, LightGreen, LightYellow, LightBlue, LightMagenta, LightCyan, White;
  /// The 256 palette colours, index n selected by ESC "[" colorCode ";5;" n "m".
  const std::vector<AttrPtr> Full;

 private:
  AttrPtr named(int value, const char* bareName) const;
  std::vector<AttrPtr> makeFull() const;
};

/// The categories, each one fixed instance made on first use.
const BoldCategory& Bold();
const OnOffCategory& Reversed();
const OnOffCategory& Underlined();
const ColorCategory& Color();
const ColorCategory& Back();

}  // namespace tintra
