// locamark::Name: the name of a definition as a value, used to label things
// by name (the rules of a grammar, for instance).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace locamark {

/// An immutable record with one field, `value`.
class Name {
 public:
  explicit Name(std::string value) : value_(std::move(value)) {}
  const std::string& value() const noexcept { return value_; }

  friend bool operator==(const Name&, const Name&) = default;
  /// "Name(" + value + ")".
  std::string toString() const { return "Name(" + value_ + ")"; }
  /// The record's element count (1) and elements: 0 is `value`; any other
  /// index fails with `IndexOutOfBoundsException` whose message is the index.
  static constexpr int productArity() { return 1; }
  /// The record name: "Name".
  static const char* productPrefix() { return "Name"; }
  const std::string& productElement(int index) const;

 private:
  std::string value_;
};

}  // namespace locamark

template <>
struct std::hash<locamark::Name> {
  std::size_t operator()(const locamark::Name& n) const noexcept {
    return std::hash<std::string>()(n.value());
  }
};
