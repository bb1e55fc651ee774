// quarlo::core::BufferedValue: an in-memory record of visitor events, one node
// per event with its arguments and input index, so a value can be replayed
// later, more than once, or with its object keys sorted. Nodes own their
// texts and bytes. Replay, sorting, sort keys and destruction use explicit
// stacks, so nesting depth is limited by memory only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "serial/core/visitor.h"

namespace quarlo::core {

class BufferedValue;

namespace buffered {

/// A byte buffer shared by the nodes that refer to it.
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

struct Str {
  std::string value0;
  std::int32_t index;
  friend bool operator==(const Str&, const Str&) = default;
};
struct Obj {
  std::vector<std::pair<BufferedValue, BufferedValue>> value0;
  bool jsonableKeys;
  std::int32_t index;
  friend bool operator==(const Obj& a, const Obj& b);
};
struct Arr {
  std::vector<BufferedValue> value;
  std::int32_t index;
  friend bool operator==(const Arr& a, const Arr& b);
};
struct Num {
  std::string s;
  std::int32_t decIndex;
  std::int32_t expIndex;
  std::int32_t index;
  friend bool operator==(const Num&, const Num&) = default;
};
struct NumRaw {
  double d;
  std::int32_t index;
  friend bool operator==(const NumRaw&, const NumRaw&) = default;
};
struct False {
  std::int32_t index;
  friend bool operator==(const False&, const False&) = default;
};
struct True {
  std::int32_t index;
  friend bool operator==(const True&, const True&) = default;
};
struct Null {
  std::int32_t index;
  friend bool operator==(const Null&, const Null&) = default;
};
/// bytes[offset, offset + len); equal only to a node over the same buffer.
struct Binary {
  Bytes bytes;
  std::int32_t offset;
  std::int32_t len;
  std::int32_t index;
  friend bool operator==(const Binary&, const Binary&) = default;
};
struct Char {
  char16_t s;
  std::int32_t index;
  friend bool operator==(const Char&, const Char&) = default;
};
struct Ext {
  std::int8_t tag;
  Bytes bytes;
  std::int32_t offset;
  std::int32_t len;
  std::int32_t index;
  friend bool operator==(const Ext&, const Ext&) = default;
};
struct Float32 {
  float d;
  std::int32_t index;
  friend bool operator==(const Float32&, const Float32&) = default;
};
struct Float64String {
  std::string s;
  std::int32_t index;
  friend bool operator==(const Float64String&, const Float64String&) = default;
};
struct Int32 {
  std::int32_t i;
  std::int32_t index;
  friend bool operator==(const Int32&, const Int32&) = default;
};
struct Int64 {
  std::int64_t i;
  std::int32_t index;
  friend bool operator==(const Int64&, const Int64&) = default;
};
/// 64 bits holding an unsigned value, kept in a signed field.
struct UInt64 {
  std::int64_t i;
  std::int32_t index;
  friend bool operator==(const UInt64&, const UInt64&) = default;
};

}  // namespace buffered

/// One node of the closed family; `node()` is the variant.
class BufferedValue {
 public:
  using Node =
      std::variant<buffered::Str, buffered::Obj, buffered::Arr, buffered::Num, buffered::NumRaw,
                   buffered::False, buffered::True, buffered::Null, buffered::Binary,
                   buffered::Char, buffered::Ext, buffered::Float32, buffered::Float64String,
                   buffered::Int32, buffered::Int64, buffered::UInt64>;

  template <class N, class = std::enable_if_t<!std::is_same_v<std::decay_t<N>, BufferedValue>>>
  BufferedValue(N&& node) : node_(std::forward<N>(node)) {}  // NOLINT: implicit
  BufferedValue(BufferedValue&&) noexcept = default;
  BufferedValue& operator=(BufferedValue&&) noexcept = default;
  BufferedValue(const BufferedValue&) = default;
  BufferedValue& operator=(const BufferedValue&) = default;
  /// Destroys deep trees without recursion.
  ~BufferedValue();

  const Node& node() const noexcept { return node_; }
  Node& node() noexcept { return node_; }
  template <class N>
  const N* as() const noexcept {
    return std::get_if<N>(&node_);
  }
  template <class N>
  N* as() noexcept {
    return std::get_if<N>(&node_);
  }
  /// The input index the source gave with the event (-1 without input).
  std::int32_t index() const noexcept;
  /// The record text: variant name and fields, such as Int32(5,-1).
  std::string toString() const;

  friend bool operator==(const BufferedValue& a, const BufferedValue& b) {
    return a.node_ == b.node_;
  }

  /// The visitor that turns events into nodes; every result is an Any
  /// holding a BufferedValue.
  static AnyVisitor& builder();
  /// Replays the node's events into the visitor and returns its result for
  /// the outermost event. A refusal (Abort) of the visitor becomes an
  /// AbortException at the index of the event that was refused.
  static Any transform(const BufferedValue& node, AnyVisitor& visitor);
  /// The node's sort-key text.
  static std::string valueToSortKey(const BufferedValue& node);
  /// Sorts every object's entries by key, in place and stably (numeric keys
  /// of one variant by number, all others by sort-key text in UTF-16 order).
  /// A Num or Float64String key that is not a number fails with
  /// NumberFormatException.
  static void sortKeys(BufferedValue& tree);
  /// Without sortKeys: transformer.transform(value, visitor). With it: the
  /// value is buffered, sorted, then replayed into the visitor.
  template <class I>
  static Any maybeSortKeysTransform(const Transformer<I>& transformer, const I& value,
                                    bool sortKeys, AnyVisitor& visitor) {
    if (!sortKeys) return transformer.transform(value, visitor);
    BufferedValue tree = transformer.transform(value, builder()).template take<BufferedValue>();
    BufferedValue::sortKeys(tree);
    return transform(tree, visitor);
  }

 private:
  Node node_;
};

/// The transformer of buffered values.
class BufferedValueTransformer final : public Transformer<BufferedValue> {
 public:
  static const BufferedValueTransformer& instance();
  Any transform(const BufferedValue& input, AnyVisitor& visitor) const override {
    return BufferedValue::transform(input, visitor);
  }
};

}  // namespace quarlo::core
