/*
 * Filters the system properties down to those that count as set by the user, and reads the values
 * of options files. One reader gives the raw value lines; the other builds on it and adds the test
 * for a missing file and the interpolation of variables.
 */
#include "launcher/config/client_util.h"

#include <array>
#include <string_view>

#include "base/system_properties.h"
#include "fsproc/file_read.h"
#include "fsproc/files.h"

namespace vantle::client {

namespace {

constexpr std::array<std::string_view, 9> kPlatformPrefixes = {
    "user", "jdk", "file", "java", "os", "sun", "native", "line", "path"};

bool isPlatformProperty(std::string_view name) {
  // Without a dot, find gives npos and substr takes the whole name. Whole segments are compared,
  // so "java" is dropped but "javax.net.debug" stays.
  const std::string_view first = name.substr(0, name.find('.'));
  for (const std::string_view prefix : kPlatformPrefixes) {
    if (first == prefix) return true;
  }
  return false;
}

// Whether the line is blank or a comment: its text without the characters up
// to U+0020 at both ends is empty or starts with "#".
bool skipped(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && static_cast<unsigned char>(line[i]) <= 0x20) ++i;
  // The size test has to come first: on a blank line i is already at the end, and line[i] would be
  // out of range.
  return i == line.size() || line[i] == '#';
}

}  // namespace

std::map<std::string, std::string> getUserSetProperties() {
  std::map<std::string, std::string> out;
  for (auto& [name, value] : base::systemProperties()) {
    if (!isPlatformProperty(name)) out.emplace(name, value);
  }
  return out;
}

std::vector<std::string> readOptsFileLines(const fylo::Path& path, const constants::VarMap& vars) {
  if (!fylo::exists(path)) return {};
  std::vector<std::string> values = readOptsFileValues(path);
  // Interpolation runs after the filter, so a value that becomes empty or starts with "#" through
  // a variable is still kept.
  for (std::string& value : values) value = constants::interpolateEnvVars(value, vars);
  return values;
}

std::vector<std::string> readOptsFileValues(const fylo::Path& path) {
  std::vector<std::string> values;
  for (std::string& line : fylo::read.lines(path)) {
    if (!skipped(line)) values.push_back(std::move(line));
  }
  return values;
}

}  // namespace vantle::client
