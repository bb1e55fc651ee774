// Feeds arbitrary text to the build-header YAML reading: it must end in a
// value or a failure, never in a crash, a hang, unbounded memory or a leak.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/text.h"
#include "launcher/config/header_yaml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Header texts are decoded UTF-8; make the input such a text.
  const std::string text =
      vantle::base::decodeUtf8Lossy(std::string(reinterpret_cast<const char*>(data), size));
  auto parsed = vantle::internal::parseHeaderMap(text);
  if (parsed.ok()) {
    for (const auto& [key, value] : parsed.value()) {
      try {
        (void)quarlo::read(value, vantle::internal::configValuesReader(), true);
      } catch (const vantle::base::Error&) {
      }
    }
  }
  return 0;
}
