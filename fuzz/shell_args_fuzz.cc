// Feeds arbitrary text to the option-string splitter: it must return words or
// throw its one error kind, and the words of a text that parsed must survive
// a round trip through single quotes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/error.h"
#include "base/text.h"
#include "launcher/config/shell_args.h"

using vantle::api::internal::ParseArgs;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text =
      vantle::base::decodeUtf8Lossy(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<std::string> words;
  try {
    words = ParseArgs::parseShellArgs(text);
  } catch (const vantle::base::IllegalArgumentException&) {
    return 0;
  }
  // Quoting each word (a single quote written as '\'') must give them back.
  std::string quoted;
  for (const std::string& w : words) {
    quoted += '\'';
    for (const char c : w) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "' ";
  }
  if (ParseArgs::parseShellArgs(quoted) != words) std::abort();
  return 0;
}
