// Feeds arbitrary bytes to the parser of styled text. Parsing never fails;
// the result must keep one state per UTF-16 unit, render to text that parses
// back to the same value, and split and join back to itself at any index.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ansi/str.h"
#include "base/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const tintra::Str s = tintra::Str::implicitApply(text);
  if (vantle::base::utf16Length(s.getChars()) != static_cast<std::size_t>(s.length())) {
    __builtin_trap();
  }
  if (!(tintra::Str::implicitApply(s.render()) == s)) __builtin_trap();
  const int cut = size == 0 ? 0 : static_cast<int>(data[0]) % (s.length() + 1);
  if (!(s.substring(0, cut) + s.substring(cut, s.length()) == s)) __builtin_trap();
  return 0;
}
