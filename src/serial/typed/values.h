// The value types of the built-in codecs that the language lacks: the unit
// value, UUIDs, arbitrary-precision integers and decimals (exact digits, no
// arithmetic), interned symbols and durations with their infinite and
// undefined members.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace quarlo {

/// The unit value: the one value of a type that carries no information.
struct Unit {
  friend bool operator==(Unit, Unit) noexcept { return true; }
};

/// A 128-bit UUID: its 32 hexadecimal digits, read in order, form `msb`
/// and then `lsb`.
struct Uuid {
  std::uint64_t msb = 0;
  std::uint64_t lsb = 0;

  /// The text form: groups of 8, 4, 4, 4 and 12 lower-case hexadecimal
  /// digits joined by "-".
  std::string toString() const;
  friend bool operator==(const Uuid&, const Uuid&) = default;
};

/// An integer of any size, kept as its decimal digits.
class BigInt {
 public:
  /// Zero.
  BigInt() = default;
  /// The value of a 64-bit integer.
  static BigInt of(std::int64_t value);
  /// The integer written in decimal: an optional "+" or "-" and at least one
  /// digit. Throws NumberFormatException (`For input string: "<text>"`) for
  /// any other text.
  static BigInt parse(std::string_view text);

  bool negative() const noexcept { return negative_; }
  /// The digits of the magnitude, without leading zeros ("0" for zero).
  const std::string& magnitude() const noexcept { return digits_; }
  /// Decimal digits with "-" in front of a negative value.
  std::string toString() const;
  friend bool operator==(const BigInt&, const BigInt&) = default;

 private:
  BigInt(bool negative, std::string digits);

  bool negative_ = false;  // never set for zero
  std::string digits_ = "0";
};

/// A decimal number of any size and precision: unscaled × 10^-scale, every
/// digit of its text kept (0.10 keeps both digits).
class BigDecimal {
 public:
  /// Zero with scale 0.
  BigDecimal() = default;
  BigDecimal(BigInt unscaled, std::int32_t scale) : unscaled_(std::move(unscaled)), scale_(scale) {}
  /// The number written in the text: an optional sign, digits with at most
  /// one point and at least one digit, an optional exponent ("e" or "E", an
  /// optional sign, digits). Throws NumberFormatException
  /// (`For input string: "<text>"`) for any other text or a scale beyond
  /// the 32-bit range.
  static BigDecimal parse(std::string_view text);

  const BigInt& unscaled() const noexcept { return unscaled_; }
  std::int32_t scale() const noexcept { return scale_; }
  /// The scientific text form: 1.23, 0.0000123, 1.23E-7, 1.23E+4.
  std::string toString() const;
  /// Equal numeric values compare equal whatever their scales (0.10 == 0.1).
  friend bool operator==(const BigDecimal& a, const BigDecimal& b);

 private:
  BigInt unscaled_;
  std::int32_t scale_ = 0;
};

/// A name interned in a process-wide table: two symbols of one name are the
/// same object, so they compare by identity.
class Symbol {
 public:
  /// The symbol of the empty name.
  Symbol();
  /// The symbol named `name`, created on first use. Safe on any thread.
  static Symbol of(std::string_view name);

  const std::string& name() const noexcept { return *name_; }
  friend bool operator==(Symbol a, Symbol b) noexcept { return a.name_ == b.name_; }

 private:
  explicit Symbol(const std::string* name) : name_(name) {}
  const std::string* name_;  // owned by the table, never freed
};

/// A length of time: a finite count of nanoseconds (any 64-bit value but
/// -2^63), positive or negative infinity, or undefined.
class Duration {
 public:
  enum class Kind { Finite, PlusInf, MinusInf, Undefined };

  /// Zero nanoseconds.
  Duration() = default;
  /// The finite duration of `nanos` nanoseconds. Throws
  /// IllegalArgumentException ("requirement failed: Duration is limited to
  /// +-(2^63-1)ns (ca. 292 years)") for -2^63.
  static Duration ofNanos(std::int64_t nanos);
  static Duration inf() noexcept { return Duration(Kind::PlusInf); }
  static Duration minusInf() noexcept { return Duration(Kind::MinusInf); }
  static Duration undefined() noexcept { return Duration(Kind::Undefined); }

  Kind kind() const noexcept { return kind_; }
  bool isFinite() const noexcept { return kind_ == Kind::Finite; }
  /// The count of nanoseconds of a finite duration; 0 for the others.
  std::int64_t nanos() const noexcept { return nanos_; }
  /// "inf", "-inf", "undef", or the count of nanoseconds in decimal.
  std::string toString() const;
  /// Equal kinds with equal counts (undefined equals undefined).
  friend bool operator==(const Duration&, const Duration&) = default;

 private:
  explicit Duration(Kind kind) noexcept : kind_(kind) {}

  Kind kind_ = Kind::Finite;
  std::int64_t nanos_ = 0;
};

}  // namespace quarlo
