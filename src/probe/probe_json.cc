// vantle-probe json: the JSON layer's number texts.
#include <bit>
#include <cstdint>
#include <string>

#include "probe/probe.h"
#include "serial/json/shortest_decimal.h"

namespace vantle::probe {

namespace {

constexpr const char* kJsonUsage = "expected: double HEXBITS | float HEXBITS";

// The IEEE bits given as 1 to maxDigits hexadecimal digits.
std::uint64_t hexBits(const std::string& text, std::size_t maxDigits) {
  if (text.empty() || text.size() > maxDigits) throw UsageError{kJsonUsage};
  std::uint64_t bits = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      throw UsageError{kJsonUsage};
    }
    bits = bits << 4 | static_cast<std::uint64_t>(digit);
  }
  return bits;
}

}  // namespace

int runJson(const Args& args) {
  if (args.size() == 2 && args[0] == "double") {
    line(quarjson::shortestDouble(std::bit_cast<double>(hexBits(args[1], 16))));
    return 0;
  }
  if (args.size() == 2 && args[0] == "float") {
    const auto bits = static_cast<std::uint32_t>(hexBits(args[1], 8));
    line(quarjson::shortestFloat(std::bit_cast<float>(bits)));
    return 0;
  }
  throw UsageError{kJsonUsage};
}

}  // namespace vantle::probe
