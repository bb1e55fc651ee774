// The values of the two special kinds of option: a flag (given or not) and
// the leftover words that no option took.
#pragma once

#include <string>
#include <vector>

namespace clivo {

/// The value of a flag option: true when the flag was given at least once.
struct Flag {
  bool value = false;

  friend bool operator==(const Flag&, const Flag&) = default;
  /// "Flag(true)" or "Flag(false)".
  std::string toString() const { return value ? "Flag(true)" : "Flag(false)"; }
};

/// The values read from the leftover words, in word order.
template <typename E>
struct Leftover {
  std::vector<E> value;

  friend bool operator==(const Leftover&, const Leftover&) = default;
};

}  // namespace clivo
