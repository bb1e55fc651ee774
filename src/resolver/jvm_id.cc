/*
 * Maps machine names to the index's architecture words, picks a default distribution for a
 * platform, and splits an id into name and version text. The version part is not checked here; the
 * index lookup interprets it later.
 */
#include "resolver/jvm_id.h"

#include <cctype>

#include "base/error.h"
#include "base/system_properties.h"
#include "resolver/jvm_errors.h"

namespace vantle::resolver {

std::string JvmPlatform::archOf(std::string_view machine) {
  if (machine == "amd64" || machine == "x86_64") return "amd64";
  if (machine == "aarch64" || machine == "arm64") return "arm64";
  if (machine == "arm") return "arm";
  throw base::IllegalArgumentException("Unrecognized CPU architecture");
}

JvmPlatform JvmPlatform::current() {
  // The launcher is linked against glibc, so the musl flavour never applies.
  return {"linux", archOf(base::systemProperty("os.arch").value_or(""))};
}

std::string JvmPlatform::defaultJdkName() const {
  if (arch == "arm64" && os == "darwin") return "zulu";
  if (arch == "arm64" && os == "windows") return "liberica";
  return "temurin";
}

JvmId splitJvmId(std::string_view id, std::string_view defaultName) {
  std::size_t at = id.find('@');
  // "@" wins wherever it stands, so "temurin@17:x" has version "17:x".
  if (at == std::string_view::npos) at = id.find(':');
  if (at != std::string_view::npos) {
    return {std::string(id.substr(0, at)), std::string(id.substr(at + 1))};
  }
  if (!id.empty() && id.front() >= '0' && id.front() <= '9') {
    std::string_view v = id;
    // Stripping first keeps "17+" from becoming "17++"; both "17" and "17+" end as "17+".
    if (v.back() == '+') v.remove_suffix(1);
    return {std::string(defaultName), std::string(v) + "+"};
  }
  if (!id.empty() && std::isalpha(static_cast<unsigned char>(id.front()))) {
    return {std::string(id), "[1,)"};
  }
  throw MalformedJvmId(std::string(id));
}

}  // namespace vantle::resolver
