// Digit selection by std::to_chars (shortest, correctly rounded), with the
// two-digit minimum of the system's layout, laid out plain or scientific.
#include "serial/core/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace quarlo::core {

namespace {

struct Decimal {
  std::string digits;  // no leading or trailing zeros
  int exponent;        // value = d.ddd x 10^exponent
};

// Splits to_chars' scientific text "d.ddde+XX" into digits and exponent.
Decimal split(std::string_view sci) {
  Decimal d;
  std::size_t e = sci.find('e');
  for (std::size_t i = 0; i < e; ++i) {
    if (sci[i] != '.') d.digits.push_back(sci[i]);
  }
  d.exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

template <class F>
Decimal shortestDigits(F value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  Decimal d = split(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
  if (d.digits.size() == 1) {
    // One digit is never written alone: among the decimals of at most two
    // digits that read back as the value, the closest one is chosen.
    r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 1);
    d = split(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
  }
  return d;
}

std::string layout(bool negative, const Decimal& d) {
  std::string out;
  if (negative) out.push_back('-');
  const int n = static_cast<int>(d.digits.size());
  if (d.exponent >= -3 && d.exponent < 7) {
    if (d.exponent >= 0) {
      for (int i = 0; i <= d.exponent; ++i) out.push_back(i < n ? d.digits[i] : '0');
      out.push_back('.');
      if (n > d.exponent + 1) {
        out.append(d.digits, static_cast<std::size_t>(d.exponent) + 1);
      } else {
        out.push_back('0');
      }
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
      out += d.digits;
    }
    return out;
  }
  out.push_back(d.digits[0]);
  out.push_back('.');
  if (n > 1) {
    out.append(d.digits, 1);
  } else {
    out.push_back('0');
  }
  out.push_back('E');
  out += std::to_string(d.exponent);
  return out;
}

template <class F>
std::string toText(F value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  return layout(std::signbit(value), shortestDigits(std::fabs(value)));
}

}  // namespace

std::string doubleToText(double value) { return toText(value); }
std::string floatToText(float value) { return toText(value); }

}  // namespace quarlo::core
