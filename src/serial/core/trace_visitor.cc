// Path texts of traced positions and the trace failure.
#include "serial/core/trace_visitor.h"

#include <algorithm>

namespace quarlo::core {

std::vector<const HasPath*> HasPath::components() const {
  std::vector<const HasPath*> chain;
  // The walk meets the innermost position first, hence the reversal. The pointers are borrowed and
  // last only as long as the open contexts.
  for (const HasPath* p = this; p != nullptr; p = p->parent()) chain.push_back(p);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

std::string HasPath::path() const {
  std::string out = "$";
  for (const HasPath* p : components()) {
    // The root and an object between keys give no component and add nothing: element 1 under key a
    // reads $['a'][1].
    if (auto c = p->pathComponent()) {
      out += '[';
      out += *c;
      out += ']';
    }
  }
  return out;
}

const RootHasPath& RootHasPath::instance() {
  static const RootHasPath root;
  return root;
}

TraceException::TraceException(std::string jsonPath, std::exception_ptr cause)
    : Exception("quarlo.core.TraceVisitor.TraceException", std::move(jsonPath), std::move(cause)) {}

namespace detail {

std::string quoteKey(const std::string& key) {
  std::string out = "'";
  for (char c : key) {
    // Only the quote is escaped; a backslash passes unchanged.
    if (c == '\'') {
      out += "\\'";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

}  // namespace detail

}  // namespace quarlo::core
