/*
 * Finds a workspace's build file, takes its header text and reads single keys from it as a boolean
 * or as a list of texts. Both public lookups follow the same path: the first existing file, its
 * header through readBuildHeader, then parseBuildHeaderValue with a fitting reader. A missing file
 * ends the lookup early with false or an empty list, while errors of the later steps pass through.
 */
#include "launcher/config/header_values.h"

#include <cctype>

#include "fsproc/files.h"
#include "launcher/config/build_header.h"
#include "launcher/config/header_yaml.h"
#include "serial/core/simple_visitor.h"

namespace vantle::internal {

namespace {

using quarjson::Value;

// The platform path and name of the first of the candidate files that
// exists, or nothing.
std::optional<std::pair<std::string, std::string>> firstExisting(
    const fylo::Path& workspace, const std::vector<std::string>& fileNames) {
  // The order of the names is their priority; later files are not looked at once one exists.
  for (const std::string& name : fileNames) {
    const fylo::Path path = workspace / name;
    if (fylo::exists(path)) return std::make_pair(path.toNIO().text(), path.last());
  }
  return std::nullopt;
}

const std::vector<std::string>& rootBuildFiles() {
  static const std::vector<std::string> names = {"build.vantle.yaml", "build.vantle"};
  return names;
}

// Only a is folded, so b must be given in lower case.
bool equalsIgnoreCase(std::string_view a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  // Both must end together: "tru" stops with b at 'e', and "truex" stops with one character of a
  // left.
  return i == a.size() && b[i] == '\0';
}

const char* kindText(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Arr:
      return "sequence";
    case Value::Kind::Obj:
      return "dictionary";
    case Value::Kind::Num:
      return "number";
    case Value::Kind::True:
    case Value::Kind::False:
      return "boolean";
    case Value::Kind::Str:
      return "string";
    case Value::Kind::Null:
      return "null";
  }
  return "value";
}

}  // namespace

const quarlo::Reader<api::internal::OneOrMore<std::string>>& configValuesReader() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const auto reader = api::internal::OneOrMore<std::string>::reader(
      quarlo::Reader<std::string>(std::make_shared<quarlo::core::StringVisitor>()));
  return reader;
}

std::optional<bool> readBoolean(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null:
      return std::nullopt;
    case Value::Kind::True:
      return true;
    case Value::Kind::False:
      return false;
    // Scalars of a YAML header arrive as strings, so a plain true is decided here and the text 1
    // is refused as an input string. The two boolean cases above serve values that hold real JSON
    // booleans.
    case Value::Kind::Str:
      if (equalsIgnoreCase(value.str(), "true")) return true;
      if (equalsIgnoreCase(value.str(), "false")) return false;
      throw base::IllegalArgumentException("For input string: \"" + std::string(value.str()) +
                                           "\"");
    default:
      throw quarlo::core::Abort(std::string("expected boolean got ") + kindText(value));
  }
}

bool readBooleanFromBuildHeader(const fylo::Path& workspace, const std::string& key,
                                const std::vector<std::string>& fileNames) {
  const auto file = firstExisting(workspace, fileNames);
  if (!file) return false;
  const std::string header = constants::readBuildHeader(file->first, file->second);
  // The default covers an absent key and value_or a null one; both give false.
  return parseBuildHeaderValue<bool>(header, key, false,
                                     [](const Value& v) { return readBoolean(v).value_or(false); });
}

std::vector<std::string> readHeaderStrings(const fylo::Path& workspace, const std::string& key) {
  const auto file = firstExisting(workspace, rootBuildFiles());
  if (!file) return {};
  const std::string header = constants::readBuildHeader(file->first, file->second);
  // The default is an empty list, so an absent key looks the same to the caller as a missing file.
  return parseBuildHeaderValue(header, key, api::internal::OneOrMore<std::string>{},
                               configValuesReader())
      .value;
}

}  // namespace vantle::internal
