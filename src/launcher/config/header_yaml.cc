#include "launcher/config/header_yaml.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "base/env.h"
#include "daemonapi/build_ctx.h"
#include "fsproc/files.h"
#include "fsproc/package.h"
#include "launcher/config/build_header.h"
#include "launcher/config/build_info.h"
#include "launcher/config/header_map_reader.h"
#include "launcher/config/yaml_compose.h"
#include "serial/core/simple_visitor.h"
#include "serial/core/trace_visitor.h"

namespace vantle::internal {

namespace {

using quarjson::Value;
using quarlo::core::Any;
using quarlo::core::AnyVisitor;
using yaml::Node;
using yaml::NodeKind;

std::string describeNode(const Node& n) {
  return std::string(n.kind == NodeKind::Mapping ? "<mapping node" : "<sequence node") +
         " (tag=" + n.tag + ") at index " + std::to_string(n.index) + ">";
}

std::int32_t at(const Node& n) { return static_cast<std::int32_t>(n.index); }

// Sends the node graph into a visitor. Aliases are followed, so the walk
// carries a budget of nodes and one of text bytes (an alias of a long scalar
// copies the text once per use), a depth limit and the set of containers on
// its path; exceeding one fails with an ordinary error.
class Walker {
 public:
  Walker(std::size_t composedNodes, std::size_t textSize)
      : budget_(composedNodes + kMaxAliasExpansion),
        textBudget_(textSize + kMaxAliasTextExpansion) {}

  Any walk(const Node& n, AnyVisitor& v, std::size_t depth) {
    if (++visited_ > budget_) {
      throw base::IllegalStateException("Aliases expand the header beyond " +
                                        std::to_string(budget_) + " nodes");
    }
    if (n.kind == NodeKind::Scalar) {
      spendText(n.text.size());
      return handled(n, [&] { return scalar(n, v); });
    }
    if (depth >= kMaxWalkDepth) {
      throw base::IllegalStateException("Nesting exceeds the limit of " +
                                        std::to_string(kMaxWalkDepth) + " levels");
    }
    if (!onPath_.insert(&n).second) {
      throw base::IllegalStateException("Alias cycle: the node at index " +
                                        std::to_string(n.index) + " contains itself");
    }
    Any out = handled(n, [&] {
      if (n.kind == NodeKind::Mapping) return mapping(n, v, depth);
      return n.tag == "!append" ? append(n, v, depth) : sequence(n, v, depth);
    });
    onPath_.erase(&n);
    return out;
  }

 private:
  void spendText(std::size_t bytes) {
    textSent_ += bytes;
    if (textSent_ > textBudget_) {
      throw base::IllegalStateException("Aliases expand the header beyond " +
                                        std::to_string(textBudget_) + " bytes of text");
    }
  }

  // A refusal by the visitor during this node's own calls becomes an
  // AbortException at the node's position; those of children are converted
  // by their own handling and pass.
  template <typename F>
  static Any handled(const Node& n, F&& body) {
    return quarlo::core::rejectAt(at(n), std::forward<F>(body));
  }

  static Any scalar(const Node& n, AnyVisitor& v) {
    return n.isNull() ? v.visitNull(at(n)) : v.visitString(n.text, at(n));
  }

  Any mapping(const Node& n, AnyVisitor& v, std::size_t depth) {
    auto obj = v.visitObject(static_cast<std::int32_t>(n.pairs.size()), true, at(n));
    for (const auto& [key, value] : n.pairs) {
      const std::string keyText = key->kind == NodeKind::Scalar ? key->text : describeNode(*key);
      spendText(keyText.size());
      AnyVisitor& keyVisitor = obj->visitKey(at(*key));
      obj->visitKeyValue(keyVisitor.visitString(keyText, at(*key)));
      Any result = walk(*value, obj->subVisitor(), depth + 1);
      obj->visitValue(std::move(result), at(*value));
    }
    return obj->visitEnd(at(n));
  }

  Any sequence(const Node& n, AnyVisitor& v, std::size_t depth) {
    auto arr = v.visitArray(static_cast<std::int32_t>(n.items.size()), at(n));
    for (const Node* item : n.items) {
      Any result = walk(*item, arr->subVisitor(), depth + 1);
      arr->visitValue(std::move(result), at(*item));
    }
    return arr->visitEnd(at(n));
  }

  // `!append [..]` is the object {"$vantleAppend": [..]}, all at the
  // sequence's position.
  Any append(const Node& n, AnyVisitor& v, std::size_t depth) {
    auto obj = v.visitObject(1, true, at(n));
    AnyVisitor& keyVisitor = obj->visitKey(at(n));
    obj->visitKeyValue(keyVisitor.visitString("$vantleAppend", at(n)));
    Any result = sequence(n, obj->subVisitor(), depth + 1);
    obj->visitValue(std::move(result), at(n));
    return obj->visitEnd(at(n));
  }

  std::size_t budget_;
  std::size_t visited_ = 0;
  std::size_t textBudget_;
  std::size_t textSent_ = 0;
  std::unordered_set<const Node*> onPath_;
};

Any emptyObject(AnyVisitor& v, std::int32_t index) {
  return v.visitObject(0, true, index)->visitEnd(index);
}

std::string messageOf(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const base::Error& err) {
    return err.message() ? *err.message() : "null";
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "null";
  }
}

// Turns a traced failure of the walk into the header failure of its kind.
HeaderFailure traceFailure(const quarlo::core::TraceException& e, const std::string& header) {
  try {
    std::rethrow_exception(e.cause());
  } catch (const quarlo::core::AbortException& abort) {
    return HeaderFailure{
        "Failed de-serializing config key " + e.jsonPath() + ": " + messageOf(abort.cause()),
        header, abort.index()};
  } catch (...) {
    return HeaderFailure{header + " Failed de-serializing config key " + e.jsonPath() + " " +
                             messageOf(std::current_exception()),
                         std::nullopt, -1};
  }
}

// The platform path and name of the first of the candidate files that
// exists, or nothing.
std::optional<std::pair<std::string, std::string>> firstExisting(
    const fylo::Path& workspace, const std::vector<std::string>& fileNames) {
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

bool equalsIgnoreCase(std::string_view a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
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

fylo::Path headerName() { return api::BuildCtx::workspaceRoot() / "build header"; }

base::Result<Any, HeaderFailure> parseYaml0(std::string_view headerText, AnyVisitor& visitor) {
  const std::string header = headerName().toString();
  auto composed = yaml::composeFirstDocument(headerText);
  if (!composed.ok()) {
    const yaml::ComposeError& e = composed.failure();
    if (e.kind == yaml::ComposeError::Kind::Parser)
      return HeaderFailure{e.message, header, e.index};
    return HeaderFailure{header + " Failed de-serializing config key $ " + e.message, std::nullopt,
                         -1};
  }
  const std::optional<yaml::Document>& doc = composed.value();
  try {
    return quarlo::core::withTrace(true, visitor, [&](AnyVisitor& v) -> Any {
      if (!doc) return emptyObject(v, 0);
      const Node& root = *doc->root;
      if (root.isNull()) return emptyObject(v, at(root));
      return Walker(doc->nodes.size(), headerText.size()).walk(root, v, 0);
    });
  } catch (const quarlo::core::TraceException& e) {
    return traceFailure(e, header);
  }
}

base::Result<HeaderMap, HeaderFailure> parseHeaderMap(std::string_view headerText) {
  HeaderMapReader reader;
  auto parsed = parseYaml0(headerText, reader);
  if (!parsed.ok()) return parsed.failure();
  if (parsed.value().empty()) return HeaderMap{};
  return parsed.value().take<HeaderMap>();
}

void throwHeaderFailure(const HeaderFailure& failure) {
  throw api::daemon::VantleException("Failed parsing build header: " + failure.error);
}

const quarlo::Reader<api::internal::OneOrMore<std::string>>& configValuesReader() {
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
  return parseBuildHeaderValue<bool>(header, key, false,
                                     [](const Value& v) { return readBoolean(v).value_or(false); });
}

std::vector<std::string> readHeaderStrings(const fylo::Path& workspace, const std::string& key) {
  const auto file = firstExisting(workspace, rootBuildFiles());
  if (!file) return {};
  const std::string header = constants::readBuildHeader(file->first, file->second);
  return parseBuildHeaderValue(header, key, api::internal::OneOrMore<std::string>{},
                               configValuesReader())
      .value;
}

std::string fileUri(const std::string& path) {
  static constexpr std::string_view kAllowed = "-_.!~*'():@&=+$,;/";
  std::string out = "file://";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if ((std::isalnum(byte) != 0 && byte < 0x80) || kAllowed.find(c) != std::string_view::npos) {
      out += c;
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", byte);
      out += buf;
    }
  }
  if (out.back() != '/' && fylo::isDir(fylo::Path(path))) out += '/';
  return out;
}

constants::VarMap envForInterpolation(const fylo::Path& workspacePath) {
  const std::string workspace = workspacePath.toString();
  constants::VarMap vars = base::envMap();
  vars["PWD"] = workspace;
  vars["PWD_URI"] = fileUri(workspace);
  vars["WORKSPACE"] = workspace;
  vars["VANTLE_VERSION"] = constants::BuildInfo::vantleVersion;
  vars["VANTLE_BIN_PLATFORM"] = constants::BuildInfo::vantleBinPlatform;
  return vars;
}

}  // namespace vantle::internal
