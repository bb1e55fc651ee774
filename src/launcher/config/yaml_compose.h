// The first YAML document of a text as a tree of nodes, read through libyaml's
// event parser: scalars with their text, mappings as ordered pairs, sequences,
// each with its resolved tag and start offset in code points. Anchors and
// aliases share nodes, so the tree may be a graph (also a cyclic one); the
// limits below keep a hostile text from costing more than its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace vantle::internal::yaml {

inline constexpr std::string_view kNullTag = "tag:yaml.org,2002:null";
inline constexpr std::string_view kStrTag = "tag:yaml.org,2002:str";
inline constexpr std::string_view kSeqTag = "tag:yaml.org,2002:seq";
inline constexpr std::string_view kMapTag = "tag:yaml.org,2002:map";

/// At most this many aliases may refer to mappings or sequences.
inline constexpr std::size_t kMaxAliasesForCollections = 50;
/// At most this many code points of input are read.
inline constexpr std::size_t kCodePointLimit = 3145728;
/// Mappings and sequences nest at most this deep.
inline constexpr std::size_t kMaxNestingDepth = 1000;

enum class NodeKind { Scalar, Mapping, Sequence };

/// One node. Children are owned by the document and may be shared.
struct Node {
  NodeKind kind = NodeKind::Scalar;
  std::string tag;
  std::string text;                                        // a scalar's value
  std::int64_t index = 0;                                  // start offset in code points
  std::vector<const Node*> items;                          // a sequence's elements
  std::vector<std::pair<const Node*, const Node*>> pairs;  // a mapping's entries

  bool isNull() const { return kind == NodeKind::Scalar && tag == kNullTag; }
};

/// The nodes of one document and its root.
struct Document {
  std::vector<std::unique_ptr<Node>> nodes;
  const Node* root = nullptr;
};

/// Why composing failed. `Parser` errors come from the event parser with a
/// problem text and its code-point offset; all others (scanner, reader,
/// undefined alias, the limits) carry their own message and no position.
struct ComposeError {
  enum class Kind { Parser, Other };
  Kind kind = Kind::Other;
  std::string message;
  std::int64_t index = -1;
};

/// The first document of `text`, or nothing when the text holds none (empty,
/// comments only). Later documents are not read. A plain scalar that is
/// exactly "null" or empty gets the null tag; other untagged scalars the
/// string tag. Throws `std::bad_alloc` when libyaml runs out of memory.
base::Result<std::optional<Document>, ComposeError> composeFirstDocument(std::string_view text);

}  // namespace vantle::internal::yaml
