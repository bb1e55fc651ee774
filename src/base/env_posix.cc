/*
 * Reads the process environment, through getenv for one name and by walking environ for the whole
 * map.
 */
#include <cstdlib>
#include <string>

#include "base/env.h"

extern char** environ;  // NOLINT: the process environment, declared by POSIX

namespace vantle::base {

std::optional<std::string> envVar(std::string_view name) {
  // getenv needs a terminating NUL, which a string_view does not promise.
  const std::string key(name);
  const char* value = std::getenv(key.c_str());  // NOLINT(concurrency-mt-unsafe)
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::map<std::string, std::string> envMap() {
  std::map<std::string, std::string> out;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    // The first "=" ends the name, so "A=b=c" gives "A" and "b=c".
    const std::size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    out.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
  }
  return out;
}

}  // namespace vantle::base
