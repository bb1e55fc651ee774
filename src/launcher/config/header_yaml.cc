/*
 * Turns the YAML text of a build header into visitor events, and those into a map or a failure
 * that tells what went wrong and where. parseYaml0 composes the first document and lets a Walker
 * drive the caller's visitor over its nodes; parseHeaderMap does this with a HeaderMapReader and
 * takes the map out. A visitor's refusal picks up the position of its node on the way, while other
 * errors have none. Both arrive in a TraceException with their JSON path, and traceFailure tells
 * them apart.
 */
#include "launcher/config/header_yaml.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "daemonapi/build_ctx.h"
#include "fsproc/package.h"
#include "launcher/config/build_header.h"
#include "launcher/config/header_map_reader.h"
#include "launcher/config/yaml_compose.h"
#include "serial/core/simple_visitor.h"
#include "serial/core/trace_visitor.h"

namespace vantle::internal {

namespace {

using quarlo::core::Any;
using quarlo::core::AnyVisitor;
using yaml::Node;
using yaml::NodeKind;

// Stands in as the text of a key that is not a scalar, so only mappings and sequences come here.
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
  // Both budgets start from what the header itself holds. Without aliases each node is walked at
  // most once, so such a header cannot use up the node budget, however long it is.
  Walker(std::size_t composedNodes, std::size_t textSize)
      : budget_(composedNodes + kMaxAliasExpansion),
        textBudget_(textSize + kMaxAliasTextExpansion) {}

  Any walk(const Node& n, AnyVisitor& v, std::size_t depth) {
    // Each call counts, also one that reaches a node again through an alias. Keys are sent by
    // mapping() and are not counted.
    if (++visited_ > budget_) {
      throw base::IllegalStateException("Aliases expand the header beyond " +
                                        std::to_string(budget_) + " nodes");
    }
    if (n.kind == NodeKind::Scalar) {
      // Charged before the visitor gets the text, so a copy beyond the budget is refused before it
      // is made.
      spendText(n.text.size());
      return handled(n, [&] { return scalar(n, v); });
    }
    // Scalars have returned by now, so the limit concerns containers: depths 0 to 999 pass and
    // 1000 is refused.
    if (depth >= kMaxWalkDepth) {
      throw base::IllegalStateException("Nesting exceeds the limit of " +
                                        std::to_string(kMaxWalkDepth) + " levels");
    }
    // An alias leads to the same Node object, so its address is enough to recognise a container
    // met again inside itself.
    if (!onPath_.insert(&n).second) {
      throw base::IllegalStateException("Alias cycle: the node at index " +
                                        std::to_string(n.index) + " contains itself");
    }
    Any out = handled(n, [&] {
      if (n.kind == NodeKind::Mapping) return mapping(n, v, depth);
      return n.tag == "!append" ? append(n, v, depth) : sequence(n, v, depth);
    });
    // Removed again so that one container may be used twice side by side, as in "a: &x [1, 2]"
    // with "b: *x". A throw skips this, but the Walker serves a single walk and is then gone.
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
      // The order of calls within a pair matters: a context such as HeaderMapContext stores the
      // key first and uses it when the value arrives.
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
    // Calls sequence() and not walk(), which would find this node already on the path and report a
    // cycle. The added object counts as a level, so the items are walked at depth + 2.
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

// Runs outside Walker::handled, so a visitor that refuses this object causes a failure without
// position.
Any emptyObject(AnyVisitor& v, std::int32_t index) {
  return v.visitObject(0, true, index)->visitEnd(index);
}

std::string messageOf(const std::exception_ptr& e) {
  try {
    // Rethrowing is how the error behind the pointer is reached. A base::Error may have no
    // message, which is then written as "null".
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
    // A refusal within the walk is an AbortException by now, whose index is the node's position
    // and whose cause has the message. The last branch takes everything else and puts the header's
    // name into the text instead of the path.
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

}  // namespace

fylo::Path headerName() { return api::BuildCtx::workspaceRoot() / "build header"; }

base::Result<Any, HeaderFailure> parseYaml0(std::string_view headerText, AnyVisitor& visitor) {
  const std::string header = headerName().toString();
  auto composed = yaml::composeFirstDocument(headerText);
  if (!composed.ok()) {
    const yaml::ComposeError& e = composed.failure();
    // Parser errors keep their own text and position; the other kinds are worded like a failure at
    // the root path.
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
      // Sent as an object and not as null, so that a null header reads like one without keys.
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

}  // namespace vantle::internal
