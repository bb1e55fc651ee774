#include "launcher/config/header_yaml.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unordered_set>

#include "fsproc/package.h"
#include "launcher/config/build_header.h"
#include "launcher/config/build_info.h"
#include "launcher/config/file_text.h"
#include "launcher/config/yaml_compose.h"

extern char** environ;

namespace vantle::internal {

namespace {

using yaml::Node;
using yaml::NodeKind;

// A failure of the walk itself (a limit), reported at the path it reached.
struct WalkFailure {
  std::string message;
  std::string path;
};

// A refusal of the top-level reading, with the refused node's position.
struct Refusal {
  std::string message;
  std::string path;
  std::int64_t index;
};

std::string describeNode(const Node& n) {
  return std::string(n.kind == NodeKind::Mapping ? "<mapping node" : "<sequence node") +
         " (tag=" + n.tag + ") at index " + std::to_string(n.index) + ">";
}

// Turns the node graph into a value tree. Aliases are followed, so the walk
// carries a budget, a depth limit and the set of containers on its path.
class Walker {
 public:
  explicit Walker(std::size_t composedNodes) : budget_(composedNodes + kMaxAliasExpansion) {}

  HeaderValue walk(const Node& n, const std::string& path, std::size_t depth) {
    if (++visited_ > budget_) {
      throw WalkFailure{"Aliases expand the header beyond " + std::to_string(budget_) + " nodes",
                        path};
    }
    if (n.kind == NodeKind::Scalar) {
      return n.isNull() ? HeaderValue::null(n.index) : HeaderValue::string(n.text, n.index);
    }
    if (depth >= kMaxWalkDepth) {
      throw WalkFailure{"Nesting exceeds the limit of " + std::to_string(kMaxWalkDepth) + " levels",
                        path};
    }
    if (!onPath_.insert(&n).second) {
      throw WalkFailure{
          "Alias cycle: the node at index " + std::to_string(n.index) + " contains itself", path};
    }
    HeaderValue out =
        n.kind == NodeKind::Mapping ? mapping(n, path, depth) : sequenceOrAppend(n, path, depth);
    onPath_.erase(&n);
    return out;
  }

 private:
  HeaderValue mapping(const Node& n, const std::string& path, std::size_t depth) {
    HeaderValue out = HeaderValue::object(n.index);
    out.entries.reserve(n.pairs.size());
    for (const auto& [key, value] : n.pairs) {
      std::string keyText = key->kind == NodeKind::Scalar ? key->text : describeNode(*key);
      const std::string valuePath = pathKey(path, keyText);
      out.entries.push_back({std::move(keyText), walk(*value, valuePath, depth + 1)});
    }
    return out;
  }

  HeaderValue sequence(const Node& n, const std::string& path, std::size_t depth) {
    HeaderValue out = HeaderValue::array(n.index);
    out.items.reserve(n.items.size());
    for (std::size_t i = 0; i < n.items.size(); ++i) {
      out.items.push_back(walk(*n.items[i], pathIndex(path, i), depth + 1));
    }
    return out;
  }

  HeaderValue sequenceOrAppend(const Node& n, const std::string& path, std::size_t depth) {
    if (n.tag != "!append") return sequence(n, path, depth);
    HeaderValue out = HeaderValue::object(n.index);
    const std::string key = "$vantleAppend";
    out.entries.push_back({key, sequence(n, pathKey(path, key), depth + 1)});
    return out;
  }

  std::size_t budget_;
  std::size_t visited_ = 0;
  std::unordered_set<const Node*> onPath_;
};

HeaderFailure otherFailure(const std::string& jsonPath, const std::string& message) {
  return HeaderFailure{
      headerName().toString() + " Failed de-serializing config key " + jsonPath + " " + message,
      std::nullopt, -1};
}

// The [key, value] pairs form of the top level.
HeaderMap pairsToMap(const HeaderValue& root) {
  HeaderMap map;
  for (std::size_t i = 0; i < root.items.size(); ++i) {
    const HeaderValue& item = root.items[i];
    const std::string path = pathIndex("$", i);
    if (item.kind != HeaderValue::Kind::Arr) {
      throw Refusal{std::string("expected sequence got ") + item.kindText(), path, item.index};
    }
    if (item.items.size() != 2) {
      throw Refusal{"expected 2 items in sequence, found " + std::to_string(item.items.size()),
                    path, item.index};
    }
    const HeaderValue& key = item.items[0];
    if (key.kind == HeaderValue::Kind::Arr || key.kind == HeaderValue::Kind::Obj) {
      throw Refusal{std::string("expected string got ") + key.kindText(), pathIndex(path, 0),
                    key.index};
    }
    map.insert_or_assign(key.kind == HeaderValue::Kind::Null ? "null" : key.str, item.items[1]);
  }
  return map;
}

// The platform path and name of the first of the candidate files that
// exists, or nothing.
std::optional<std::pair<std::string, std::string>> firstExisting(
    const fylo::Path& workspace, const std::vector<std::string>& fileNames) {
  for (const std::string& name : fileNames) {
    const fylo::Path path = workspace / name;
    const std::string platform = path.toNIO().text();
    if (pathExists(platform)) return std::make_pair(platform, path.last());
  }
  return std::nullopt;
}

const std::vector<std::string>& rootBuildFiles() {
  static const std::vector<std::string> names = {"build.vantle.yaml", "build.vantle"};
  return names;
}

bool equalsIgnoreCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return i == a.size() && b[i] == '\0';
}

}  // namespace

fylo::Path headerName() {
  const char* env = std::getenv("VANTLE_WORKSPACE_ROOT");
  const fylo::Path root = env != nullptr ? fylo::Path(env, fylo::pwd()) : fylo::pwd();
  return root / "build header";
}

base::Result<HeaderValue, HeaderFailure> parseYaml0(std::string_view headerText) {
  auto composed = yaml::composeFirstDocument(headerText);
  if (!composed.ok()) {
    const yaml::ComposeError& e = composed.failure();
    if (e.kind == yaml::ComposeError::Kind::Parser) {
      return HeaderFailure{e.message, headerName().toString(), e.index};
    }
    return otherFailure("$", e.message);
  }
  const std::optional<yaml::Document>& doc = composed.value();
  if (!doc) return HeaderValue::object(0);
  const Node& root = *doc->root;
  if (root.isNull()) return HeaderValue::object(root.index);
  try {
    return Walker(doc->nodes.size()).walk(root, "$", 0);
  } catch (const WalkFailure& f) {
    return otherFailure(f.path, f.message);
  }
}

base::Result<HeaderMap, HeaderFailure> parseHeaderMap(std::string_view headerText) {
  auto parsed = parseYaml0(headerText);
  if (!parsed.ok()) return parsed.failure();
  const HeaderValue& root = parsed.value();
  try {
    switch (root.kind) {
      case HeaderValue::Kind::Obj: {
        HeaderMap map;
        for (const auto& [key, value] : root.entries) map.insert_or_assign(key, value);
        return map;
      }
      case HeaderValue::Kind::Arr:
        return pairsToMap(root);
      default:
        throw Refusal{std::string("expected map or sequence got ") + root.kindText(), "$",
                      root.index};
    }
  } catch (const Refusal& r) {
    return HeaderFailure{"Failed de-serializing config key " + r.path + ": " + r.message,
                         headerName().toString(), r.index};
  }
}

void throwHeaderFailure(const HeaderFailure& failure) {
  throw api::daemon::VantleException("Failed parsing build header: " + failure.error);
}

OneOrMore<std::string> readOneOrMoreStrings(const HeaderValue& value) {
  OneOrMore<std::string> out;
  const auto element = [&out](const HeaderValue& v) {
    switch (v.kind) {
      case HeaderValue::Kind::Str:
        out.value.push_back(v.str);
        return;
      case HeaderValue::Kind::Null:
        return;  // no value: nothing to add, and nothing to interpolate later
      default:
        throw quarlo::core::Abort(std::string("expected string got ") + v.kindText());
    }
  };
  if (value.kind != HeaderValue::Kind::Arr) {
    element(value);
    return out;
  }
  for (std::size_t i = 0; i < value.items.size(); ++i) {
    tracedAt(pathIndex("$", i), [&] { element(value.items[i]); });
  }
  return out;
}

std::optional<bool> readBoolean(const HeaderValue& value) {
  switch (value.kind) {
    case HeaderValue::Kind::Null:
      return std::nullopt;
    case HeaderValue::Kind::Str:
      if (equalsIgnoreCase(value.str, "true")) return true;
      if (equalsIgnoreCase(value.str, "false")) return false;
      throw base::IllegalArgumentException("For input string: \"" + value.str + "\"");
    default:
      throw quarlo::core::Abort(std::string("expected boolean got ") + value.kindText());
  }
}

bool readBooleanFromBuildHeader(const fylo::Path& workspace, const std::string& key,
                                const std::vector<std::string>& fileNames) {
  const auto file = firstExisting(workspace, fileNames);
  if (!file) return false;
  const std::string header = constants::readBuildHeader(file->first, file->second);
  return parseBuildHeaderValue<bool>(
      header, key, false, [](const HeaderValue& v) { return readBoolean(v).value_or(false); });
}

std::vector<std::string> readHeaderStrings(const fylo::Path& workspace, const std::string& key) {
  const auto file = firstExisting(workspace, rootBuildFiles());
  if (!file) return {};
  const std::string header = constants::readBuildHeader(file->first, file->second);
  return parseBuildHeaderValue<std::vector<std::string>>(
      header, key, {}, [](const HeaderValue& v) { return readOneOrMoreStrings(v).value; });
}

std::string fileUri(const std::string& path) {
  static constexpr std::string_view kAllowed = "-_.!~*'():@&=+$,;/";
  std::string out = "file://";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 && byte < 0x80) {
      out += c;
    } else if (kAllowed.find(c) != std::string_view::npos) {
      out += c;
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", byte);
      out += buf;
    }
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && out.back() != '/') out += '/';
  return out;
}

constants::VarMap envForInterpolation(const fylo::Path& workspacePath) {
  const std::string workspace = workspacePath.toString();
  constants::VarMap vars;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    vars.insert_or_assign(entry.substr(0, eq), entry.substr(eq + 1));
  }
  vars["PWD"] = workspace;
  vars["PWD_URI"] = fileUri(workspace);
  vars["WORKSPACE"] = workspace;
  vars["VANTLE_VERSION"] = constants::BuildInfo::vantleVersion;
  vars["VANTLE_BIN_PLATFORM"] = constants::BuildInfo::vantleBinPlatform;
  return vars;
}

}  // namespace vantle::internal
