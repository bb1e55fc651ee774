// Styling changes. Every character of styled text carries one 64-bit state
// that packs its whole terminal styling; an attribute changes a state by
// clearing the bits of its reset mask and then setting those of its apply
// mask. Single attributes know the ANSI escape that selects them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace tintra {

class Str;
class Category;
class Attrs;
class Attr;
using AttrsPtr = std::shared_ptr<const Attrs>;
using AttrPtr = std::shared_ptr<const Attr>;

/// The value of one record element: a text or a 64-bit mask.
using AttrElement = std::variant<std::string, std::int64_t>;

/// Anything that transforms a state: one attribute or a combination.
class Attrs {
 public:
  class Multiple;

  virtual ~Attrs() = default;
  /// The bits this change sets.
  virtual std::int64_t applyMask() const noexcept = 0;
  /// The bits this change clears before setting `applyMask`.
  virtual std::int64_t resetMask() const noexcept = 0;
  /// (state AND NOT resetMask) OR applyMask.
  std::int64_t transform(std::int64_t state) const noexcept {
    return (state & ~resetMask()) | applyMask();
  }
  /// Value equality as each kind defines it.
  virtual bool equals(const Attrs& other) const noexcept = 0;
  /// A hash consistent with `equals`.
  virtual std::size_t hashCode() const noexcept = 0;
  virtual std::string toString() const = 0;

  /// The styled text with this change applied to every character.
  Str apply(const Str& text) const;

  /// Combines attributes into one change with the same effect as applying
  /// them in order. Attributes whose reset bits are all reset by later ones
  /// are dropped; one survivor is returned itself, otherwise a `Multiple`
  /// listing the survivors last argument first (for none: the identity).
  /// Never fails.
  static AttrsPtr apply(const std::vector<AttrPtr>& attrs);
  static AttrsPtr apply(std::initializer_list<AttrPtr> attrs) {
    return apply(std::vector<AttrPtr>(attrs));
  }

  /// Appends to `out` the escapes that turn state `current` into `next`:
  /// nothing when equal; ESC "[0m" first when a bold or faint bit is lost;
  /// then, per category in the given order, the escape of `next`'s value
  /// where the category's field differs.
  static void emitAnsiCodes0(std::int64_t current, std::int64_t next, std::string& out,
                             std::span<const Category* const> categories);

  friend bool operator==(const Attrs& a, const Attrs& b) noexcept { return a.equals(b); }
};

/// A single attribute, with the escape that selects it (if any) and a name
/// such as "Color.Red".
class Attr : public Attrs {
 public:
  std::int64_t applyMask() const noexcept override { return applyMask_; }
  std::int64_t resetMask() const noexcept override { return resetMask_; }
  /// The escape text that selects this attribute, or none.
  virtual const std::optional<std::string>& escapeOpt() const noexcept = 0;
  const std::string& name() const noexcept { return name_; }

  /// The attribute that turns any state into the plain state 0: escape
  /// ESC "[0m", named "Reset", resetting every bit.
  static const AttrPtr& Reset();
  /// The five categories in the order escapes are emitted: Color, Back,
  /// Bold, Underlined, Reversed.
  static std::span<const Category* const> categories();

 protected:
  Attr(std::string name, std::int64_t resetMask, std::int64_t applyMask)
      : name_(std::move(name)), resetMask_(resetMask), applyMask_(applyMask) {}

 private:
  std::string name_;
  std::int64_t resetMask_;
  std::int64_t applyMask_;
};

/// An attribute with an escape text. Equal to another when escape and both
/// masks are equal; the name takes no part. Text form: escape, name, ESC "[0m".
class EscapeAttr final : public Attr {
 public:
  EscapeAttr(std::string escape, std::int64_t resetMask, std::int64_t applyMask, std::string name);
  const std::string& escape() const noexcept { return *escape_; }
  const std::optional<std::string>& escapeOpt() const noexcept override { return escape_; }
  bool equals(const Attrs& other) const noexcept override;
  std::size_t hashCode() const noexcept override;
  std::string toString() const override;

  static constexpr int productArity() { return 3; }
  static const char* productPrefix() { return "EscapeAttr"; }
  /// Elements escape, resetMask, applyMask; another index fails with
  /// `IndexOutOfBoundsException` whose message is the index.
  AttrElement productElement(int index) const;

 private:
  std::optional<std::string> escape_;
};

/// An attribute without escape (`Bold.Off`). Equal to another when both masks
/// are equal. Text form: its name.
class ResetAttr final : public Attr {
 public:
  ResetAttr(std::int64_t resetMask, std::int64_t applyMask, std::string name)
      : Attr(std::move(name), resetMask, applyMask) {}
  const std::optional<std::string>& escapeOpt() const noexcept override;
  bool equals(const Attrs& other) const noexcept override;
  std::size_t hashCode() const noexcept override;
  std::string toString() const override { return name(); }

  static constexpr int productArity() { return 2; }
  static const char* productPrefix() { return "ResetAttr"; }
  /// Elements resetMask, applyMask; another index fails with
  /// `IndexOutOfBoundsException` whose message is the index.
  AttrElement productElement(int index) const;
};

/// A combination of several attributes with the combined masks. Equal only
/// to a combination holding the very same member list.
class Attrs::Multiple final : public Attrs {
 public:
  using Members = std::shared_ptr<const std::vector<AttrPtr>>;
  /// Fails with `AssertionError` "assertion failed" for exactly one member.
  Multiple(std::int64_t resetMask, std::int64_t applyMask, Members members);
  std::int64_t applyMask() const noexcept override { return applyMask_; }
  std::int64_t resetMask() const noexcept override { return resetMask_; }
  const std::vector<AttrPtr>& members() const noexcept { return *members_; }
  bool equals(const Attrs& other) const noexcept override;
  std::size_t hashCode() const noexcept override;
  /// "Attrs(" + the members' text forms joined by "," + ")".
  std::string toString() const override;

 private:
  std::int64_t resetMask_;
  std::int64_t applyMask_;
  Members members_;
};

}  // namespace tintra
