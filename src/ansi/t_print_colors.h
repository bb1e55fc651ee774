// prismo::TPrintColors: the colour setting in which type names are rendered.
#pragma once

#include <cstddef>
#include <string>

#include "ansi/attr.h"

namespace prismo {

/// An immutable record with one field, `typeColor`: the styling that type
/// names receive.
class TPrintColors {
 public:
  class Colors;

  explicit TPrintColors(tintra::AttrsPtr typeColor) : typeColor_(std::move(typeColor)) {}
  virtual ~TPrintColors() = default;
  const tintra::AttrsPtr& typeColor() const noexcept { return typeColor_; }

  /// Equal when the type colours are equal as attributes (escape and masks).
  friend bool operator==(const TPrintColors& a, const TPrintColors& b) noexcept {
    return &a == &b || *a.typeColor_ == *b.typeColor_;
  }
  /// Computed from `typeColor` only.
  std::size_t hashCode() const noexcept { return typeColor_->hashCode(); }
  /// "TPrintColors(" + the text form of `typeColor` + ")".
  std::string toString() const { return "TPrintColors(" + typeColor_->toString() + ")"; }

  static constexpr int productArity() { return 1; }
  static const char* productPrefix() { return "TPrintColors"; }
  /// Element 0 is `typeColor`; any other index fails with
  /// `IndexOutOfBoundsException` whose message is the index.
  const tintra::AttrsPtr& productElement(int index) const;

 private:
  tintra::AttrsPtr typeColor_;
};

/// The coloured setting: type names in the green foreground. There is one
/// instance, `Colored()`, made on first use.
class TPrintColors::Colors final : public TPrintColors {
 public:
  static const Colors& Colored();

 private:
  Colors();
};

}  // namespace prismo

template <>
struct std::hash<prismo::TPrintColors> {
  std::size_t operator()(const prismo::TPrintColors& c) const noexcept { return c.hashCode(); }
};
