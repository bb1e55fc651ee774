// vantle-probe json: the JSON layer's number texts, and standard input parsed
// into a value tree and rendered back.
#include <bit>
#include <cstdint>
#include <string>

#include "base/text.h"
#include "probe/probe.h"
#include "serial/core/buffered_value.h"
#include "serial/core/shortest_decimal.h"
#include "serial/json/renderer.h"
#include "serial/json/string_parser.h"
#include "serial/json/value.h"

namespace vantle::probe {

namespace {

constexpr const char* kJsonUsage =
    "expected: double HEXBITS | float HEXBITS | render [--indent N] [--escape-unicode] "
    "[--sort-keys]";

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

// json render: the options after the word "render".
int render(const Args& args) {
  std::int32_t indent = -1;
  bool escapeUnicode = false;
  bool sortKeys = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--indent" && i + 1 < args.size()) {
      const std::string& n = args[++i];
      if (n.empty() || n.size() > 4 || n.find_first_not_of("0123456789") != std::string::npos) {
        throw UsageError{kJsonUsage};
      }
      indent = std::stoi(n);
    } else if (args[i] == "--escape-unicode") {
      escapeUnicode = true;
    } else if (args[i] == "--sort-keys") {
      sortKeys = true;
    } else {
      throw UsageError{kJsonUsage};
    }
  }
  const std::string text = base::decodeUtf8Lossy(readStdin());
  const quarjson::Value value =
      quarjson::StringParser::parse(text, quarjson::Value::builder()).take<quarjson::Value>();
  // Rendered into standard output as it goes: an indented text may be far
  // larger than its input.
  quarjson::TextStreamRenderer renderer(stdoutStream(), indent, escapeUnicode);
  quarlo::core::BufferedValue::maybeSortKeysTransform(quarjson::ValueTransformer::instance(), value,
                                                      sortKeys, renderer);
  out("\n");
  return 0;
}

}  // namespace

int runJson(const Args& args) {
  if (!args.empty() && args[0] == "render") return render(args);
  if (args.size() == 2 && args[0] == "double") {
    line(quarlo::core::shortestDouble(std::bit_cast<double>(hexBits(args[1], 16))));
    return 0;
  }
  if (args.size() == 2 && args[0] == "float") {
    const auto bits = static_cast<std::uint32_t>(hexBits(args[1], 8));
    line(quarlo::core::shortestFloat(std::bit_cast<float>(bits)));
    return 0;
  }
  throw UsageError{kJsonUsage};
}

}  // namespace vantle::probe
