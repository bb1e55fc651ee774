// Building, replaying, sorting and tearing down buffered values. Containers
// are walked with explicit stacks, never by recursion on nesting depth.
#include "serial/core/buffered_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "base/error.h"
#include "base/text.h"
#include "serial/core/float_parse.h"
#include "serial/core/float_text.h"

namespace quarlo::core {

using namespace buffered;

namespace buffered {
// The cheap fields come first, so a difference there spares the deep comparison of the pairs. The
// source index counts as part of the value: the same object met at another position is unequal.
// Pairs compare in stored order, so the same pairs in another order differ too.
bool operator==(const Obj& a, const Obj& b) {
  return a.jsonableKeys == b.jsonableKeys && a.index == b.index && a.value0 == b.value0;
}
bool operator==(const Arr& a, const Arr& b) { return a.index == b.index && a.value == b.value; }
}  // namespace buffered

BufferedValue::~BufferedValue() {
  // Children are moved onto a work list before they die, so every node is
  // destroyed with empty child sequences and no destructor recurses.
  std::vector<BufferedValue> pending;
  // Moves the direct children of one container to the work list; a plain node has none to give.
  // For [[1],2] the root gives up [1] and 2; 2 is popped and dies, then [1] gives up 1 and dies
  // empty, and 1 goes last.
  auto drain = [&pending](Node& n) {
    if (auto* a = std::get_if<Arr>(&n)) {
      for (auto& c : a->value) pending.push_back(std::move(c));
      a->value.clear();
    } else if (auto* o = std::get_if<Obj>(&n)) {
      for (auto& [k, v] : o->value0) {
        pending.push_back(std::move(k));
        pending.push_back(std::move(v));
      }
      o->value0.clear();
    }
  };
  drain(node_);
  while (!pending.empty()) {
    // The node leaves the list before it is drained, because drain pushes to that same vector and
    // a reallocation would leave a reference to its last element dangling. Its own destructor, at
    // the end of the pass, then finds no children.
    BufferedValue last = std::move(pending.back());
    pending.pop_back();
    drain(last.node_);
  }
}

std::int32_t BufferedValue::index() const noexcept {
  return std::visit([](const auto& n) { return n.index; }, node_);
}

namespace {

std::string bytesText(const Bytes& b, std::int32_t offset, std::int32_t len) {
  const std::size_t size = b ? b->size() : 0;
  // Negative values are refused before the casts, which would turn them into huge sizes, and the
  // sum is taken in std::size_t, where two std::int32_t values cannot overflow. Offset 2 and
  // length 3 over 4 bytes give 5 > 4 and throw "Range [2, 2 + 3) out of bounds for length 4".
  if (offset < 0 || len < 0 ||
      static_cast<std::size_t>(offset) + static_cast<std::size_t>(len) > size) {
    throw vantle::base::IndexOutOfBoundsException(
        "Range [" + std::to_string(offset) + ", " + std::to_string(offset) + " + " +
        std::to_string(len) + ") out of bounds for length " + std::to_string(size));
  }
  return vantle::base::decodeUtf8Lossy(std::string_view(
      reinterpret_cast<const char*>(b->data()) + offset, static_cast<std::size_t>(len)));
}

std::string charText(char16_t c) {
  std::string s;
  vantle::base::appendUtf16Unit(s, c);
  return s;
}

// ---- Builder ------------------------------------------------------------

class Builder final : public AnyVisitor {
 public:
  ArrVisitorPtr<Any, Any> visitArray(std::int32_t, std::int32_t index) override;
  ObjVisitorPtr<Any, Any> visitObject(std::int32_t, bool jsonableKeys, std::int32_t index) override;
  Any visitBinary(const std::uint8_t* bytes, std::int32_t offset, std::int32_t len,
                  std::int32_t index) override {
    // The node takes its own copy of just the slice, so it does not depend on the caller's buffer,
    // and its offset restarts at 0. With offset 4 and len 3, bytes 4 to 6 are held as offset 0,
    // len 3.
    auto copy =
        std::make_shared<const std::vector<std::uint8_t>>(bytes + offset, bytes + offset + len);
    return BufferedValue(Binary{std::move(copy), 0, len, index});
  }
  Any visitChar(char16_t c, std::int32_t index) override { return BufferedValue(Char{c, index}); }
  Any visitExt(std::int8_t tag, const std::uint8_t* bytes, std::int32_t offset, std::int32_t len,
               std::int32_t index) override {
    auto copy =
        std::make_shared<const std::vector<std::uint8_t>>(bytes + offset, bytes + offset + len);
    return BufferedValue(Ext{tag, std::move(copy), 0, len, index});
  }
  Any visitFalse(std::int32_t index) override { return BufferedValue(False{index}); }
  Any visitTrue(std::int32_t index) override { return BufferedValue(True{index}); }
  Any visitNull(std::int32_t index) override { return BufferedValue(Null{index}); }
  Any visitFloat32(float v, std::int32_t index) override {
    return BufferedValue(Float32{v, index});
  }
  Any visitFloat64(double v, std::int32_t index) override {
    return BufferedValue(NumRaw{v, index});
  }
  Any visitFloat64String(std::string_view s, std::int32_t index) override {
    return BufferedValue(Float64String{std::string(s), index});
  }
  Any visitFloat64StringParts(std::string_view s, std::int32_t decIndex, std::int32_t expIndex,
                              std::int32_t index) override {
    return BufferedValue(Num{std::string(s), decIndex, expIndex, index});
  }
  Any visitInt32(std::int32_t v, std::int32_t index) override {
    return BufferedValue(Int32{v, index});
  }
  Any visitInt64(std::int64_t v, std::int32_t index) override {
    return BufferedValue(Int64{v, index});
  }
  Any visitUInt64(std::uint64_t v, std::int32_t index) override {
    // The bits go into a signed field and visitScalar casts them back, so 18446744073709551615 is
    // held as -1 and replayed unchanged.
    return BufferedValue(UInt64{static_cast<std::int64_t>(v), index});
  }
  Any visitString(std::string_view s, std::int32_t index) override {
    return BufferedValue(Str{std::string(s), index});
  }
};

Builder& theBuilder() {
  // One instance serves every build and every nesting level, since Builder has no fields: what is
  // being collected lives in the BuilderArr or BuilderObj of each open container.
  static Builder b;
  return b;
}

// Collects the children of one array. Each child comes back from theBuilder as an Any holding a
// BufferedValue, the type that take demands; another type would throw. visitEnd moves the
// collected nodes into the result, so an instance builds one array, and it keeps the index given
// at the opening, not the one given at the end.
class BuilderArr final : public ArrVisitor<Any, Any> {
 public:
  explicit BuilderArr(std::int32_t index) : index_(index) {}
  AnyVisitor& subVisitor() override { return theBuilder(); }
  void visitValue(Any&& v, std::int32_t) override { out_.push_back(v.take<BufferedValue>()); }
  Any visitEnd(std::int32_t) override { return BufferedValue(Arr{std::move(out_), index_}); }

 private:
  std::vector<BufferedValue> out_;
  std::int32_t index_;
};

// Collects the pairs of one object. It relies on the order visitKey, visitKeyValue, then
// visitValue for each pair: the key waits in currentKey_ until its value arrives. Pairs are
// appended without looking for an equal key, so duplicates stay, in order of arrival.
class BuilderObj final : public ObjVisitor<Any, Any> {
 public:
  BuilderObj(bool jsonableKeys, std::int32_t index) : jsonableKeys_(jsonableKeys), index_(index) {}
  AnyVisitor& visitKey(std::int32_t) override { return theBuilder(); }
  void visitKeyValue(Any&& key) override { currentKey_ = std::move(key); }
  AnyVisitor& subVisitor() override { return theBuilder(); }
  void visitValue(Any&& v, std::int32_t) override {
    out_.emplace_back(currentKey_.get<BufferedValue>(), v.take<BufferedValue>());
  }
  Any visitEnd(std::int32_t) override {
    return BufferedValue(Obj{std::move(out_), jsonableKeys_, index_});
  }

 private:
  std::vector<std::pair<BufferedValue, BufferedValue>> out_;
  bool jsonableKeys_;
  std::int32_t index_;
  Any currentKey_;
};

ArrVisitorPtr<Any, Any> Builder::visitArray(std::int32_t, std::int32_t index) {
  return std::make_unique<BuilderArr>(index);
}
ObjVisitorPtr<Any, Any> Builder::visitObject(std::int32_t, bool jsonableKeys, std::int32_t index) {
  return std::make_unique<BuilderObj>(jsonableKeys, index);
}

// ---- Replay ---------------------------------------------------------------

const std::uint8_t* bytesAt(const Bytes& b) { return b ? b->data() : nullptr; }

// Delivers a plain node as its one event.
Any visitScalar(const BufferedValue& n, AnyVisitor& v) {
  // Each variant goes through the method whose Builder override creates it, so replaying into the
  // builder gives the same variant with the same index. An Arr or Obj would give only an empty
  // Any, which is why transform tests isContainer before it calls this.
  return std::visit(
      [&v](const auto& x) -> Any {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, Str>)
          return v.visitString(x.value0, x.index);
        else if constexpr (std::is_same_v<X, Num>)
          return v.visitFloat64StringParts(x.s, x.decIndex, x.expIndex, x.index);
        else if constexpr (std::is_same_v<X, NumRaw>)
          return v.visitFloat64(x.d, x.index);
        else if constexpr (std::is_same_v<X, False>)
          return v.visitFalse(x.index);
        else if constexpr (std::is_same_v<X, True>)
          return v.visitTrue(x.index);
        else if constexpr (std::is_same_v<X, Null>)
          return v.visitNull(x.index);
        else if constexpr (std::is_same_v<X, Binary>)
          return v.visitBinary(bytesAt(x.bytes), x.offset, x.len, x.index);
        else if constexpr (std::is_same_v<X, Char>)
          return v.visitChar(x.s, x.index);
        else if constexpr (std::is_same_v<X, Ext>)
          return v.visitExt(x.tag, bytesAt(x.bytes), x.offset, x.len, x.index);
        else if constexpr (std::is_same_v<X, Float32>)
          return v.visitFloat32(x.d, x.index);
        else if constexpr (std::is_same_v<X, Float64String>)
          return v.visitFloat64String(x.s, x.index);
        else if constexpr (std::is_same_v<X, Int32>)
          return v.visitInt32(x.i, x.index);
        else if constexpr (std::is_same_v<X, Int64>)
          return v.visitInt64(x.i, x.index);
        else if constexpr (std::is_same_v<X, UInt64>)
          return v.visitUInt64(static_cast<std::uint64_t>(x.i), x.index);
        else
          return Any();  // containers are opened by the replay loop
      },
      n.node());
}

// One open container of a replay: the node, borrowed from a tree that must stay unchanged while
// the replay runs, the visitor's context for it, and the position of the next child to deliver.
struct Frame {
  const BufferedValue* node;
  std::unique_ptr<ObjArrVisitor<Any, Any>> ctx;
  std::size_t pos = 0;
};

// Opens a container node on the visitor, at the container's index.
Frame open(const BufferedValue& n, AnyVisitor& v) {
  Frame f{&n, nullptr};
  const std::int32_t i = n.index();
  if (const Arr* a = n.as<Arr>()) {
    f.ctx =
        rejectAt(i, [&] { return v.visitArray(static_cast<std::int32_t>(a->value.size()), i); });
  } else {
    const Obj& o = *n.as<Obj>();
    f.ctx = rejectAt(i, [&] {
      return v.visitObject(static_cast<std::int32_t>(o.value0.size()), o.jsonableKeys, i);
    });
  }
  return f;
}

bool isContainer(const BufferedValue& n) { return n.as<Arr>() || n.as<Obj>(); }

}  // namespace

AnyVisitor& BufferedValue::builder() { return theBuilder(); }

Any BufferedValue::transform(const BufferedValue& root, AnyVisitor& visitor) {
  if (!isContainer(root)) return rejectAt(root.index(), [&] { return visitScalar(root, visitor); });
  // For [1,[2]] the walk is: visitArray for the root, 1 delivered by visitValue, visitArray for
  // the inner array, 2 delivered to it, visitEnd of the inner array, its result passed to the
  // root's visitValue, and visitEnd of the root, whose result is returned.
  std::vector<Frame> stack;
  stack.push_back(open(root, visitor));
  while (true) {
    Frame& f = stack.back();
    const std::int32_t ci = f.node->index();
    const BufferedValue* child = nullptr;
    if (const Arr* a = f.node->as<Arr>()) {
      if (f.pos < a->value.size()) child = &a->value[f.pos];
    } else {
      const Obj& o = *f.node->as<Obj>();
      if (f.pos < o.value0.size()) {
        const auto& [k, v] = o.value0[f.pos];
        auto& obj = static_cast<ObjVisitor<Any, Any>&>(*f.ctx);
        AnyVisitor& kv = rejectAt(ci, [&]() -> AnyVisitor& { return obj.visitKey(ci); });
        // The key is replayed whole by a nested call and handed over before the value's visitor is
        // asked for, as a consumer may choose that visitor by the key. visitKey and visitKeyValue
        // carry the object's index; the calls for the value carry the value's own.
        Any key = transform(k, kv);
        rejectAt(ci, [&] { obj.visitKeyValue(std::move(key)); });
        child = &v;
      }
    }
    if (child) {
      // The position moves on before the push below, since growing the stack can leave f dangling;
      // once the child is closed, the loop resumes its parent at the next position.
      ++f.pos;
      const std::int32_t ei = child->index();
      AnyVisitor& sub = rejectAt(ei, [&]() -> AnyVisitor& { return f.ctx->subVisitor(); });
      if (isContainer(*child)) {
        stack.push_back(open(*child, sub));
        continue;
      }
      Any r = rejectAt(ei, [&] { return visitScalar(*child, sub); });
      rejectAt(ei, [&] { f.ctx->visitValue(std::move(r), ei); });
      continue;
    }
    // Reached when no child is left, at once for an empty container. The result is taken before
    // the pop destroys its context, and goes to the parent under the closed container's own index,
    // a copy that outlives the frame.
    Any r = rejectAt(ci, [&] { return f.ctx->visitEnd(ci); });
    stack.pop_back();
    if (stack.empty()) return r;
    rejectAt(ci, [&] { stack.back().ctx->visitValue(std::move(r), ci); });
  }
}

// ---- Sort keys ------------------------------------------------------------

namespace {

void appendFloatKey(std::string& out, double d, bool is32) {
  out += is32 ? floatToText(static_cast<float>(d)) : doubleToText(d);
}

}  // namespace

std::string BufferedValue::valueToSortKey(const BufferedValue& root) {
  std::string out;
  // An explicit stack gives a depth-first walk in document order. The texts are joined with
  // nothing between them, so [1,23] and [12,3] both give 123; sortObject leaves such equal keys in
  // their earlier order.
  std::vector<const BufferedValue*> pending{&root};
  while (!pending.empty()) {
    const BufferedValue* n = pending.back();
    pending.pop_back();
    std::visit(
        [&](const auto& x) {
          using X = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<X, Null>)
            out += "null";
          else if constexpr (std::is_same_v<X, True>)
            out += "true";
          else if constexpr (std::is_same_v<X, False>)
            out += "false";
          else if constexpr (std::is_same_v<X, Str>)
            out += x.value0;
          else if constexpr (std::is_same_v<X, Num> || std::is_same_v<X, Float64String>)
            out += x.s;
          else if constexpr (std::is_same_v<X, Char>)
            out += charText(x.s);
          else if constexpr (std::is_same_v<X, Binary>)
            out += bytesText(x.bytes, x.offset, x.len);
          else if constexpr (std::is_same_v<X, Ext>)
            out += std::to_string(x.tag) + bytesText(x.bytes, x.offset, x.len);
          else if constexpr (std::is_same_v<X, Int32> || std::is_same_v<X, Int64> ||
                             std::is_same_v<X, UInt64>)
            out += std::to_string(x.i);
          else if constexpr (std::is_same_v<X, Float32>)
            appendFloatKey(out, x.d, true);
          else if constexpr (std::is_same_v<X, NumRaw>)
            appendFloatKey(out, x.d, false);
          else if constexpr (std::is_same_v<X, Arr>) {
            for (auto it = x.value.rbegin(); it != x.value.rend(); ++it) pending.push_back(&*it);
          } else if constexpr (std::is_same_v<X, Obj>) {
            for (auto it = x.value0.rbegin(); it != x.value0.rend(); ++it) {
              // The list is popped from its end, so pairs are pushed last to first and each value
              // below its key: {"a":1} gives a1.
              pending.push_back(&it->second);
              pending.push_back(&it->first);
            }
          }
        },
        n->node());
  }
  return out;
}

namespace {

// Maps a float onto an integer whose order is the total order of floats
// (-0.0 before 0.0, NaN after everything and equal to itself).
std::int64_t totalOrderKey(double d) {
  // The bits of positive infinity are below this maximum, so a NaN sorts last, and two NaNs are
  // equal whatever their payload.
  if (std::isnan(d)) return std::numeric_limits<std::int64_t>::max();
  std::int64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  // The bits of negative floats grow with magnitude, so they are mirrored below zero. -0.0 has the
  // minimum as its bits and maps to -1, just under 0.0, which maps to 0.
  return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits - 1 : bits;
}
std::int64_t totalOrderKey32(float f) {
  if (std::isnan(f)) return std::numeric_limits<std::int64_t>::max();
  std::int32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits < 0 ? std::int64_t{std::numeric_limits<std::int32_t>::min()} - bits - 1 : bits;
}

// The numeric sort key of a key node of a numeric variant, or nothing.
std::optional<std::int64_t> numericKey(const BufferedValue& k) {
  // Keys are comparable only within one variant: an Int32 of 1 gives 1, while a NumRaw of 1.0
  // gives its bit pattern, 4607182418800017408. Whether there is a key at all depends on the
  // variant alone, not on the value, and sortObject builds on both facts.
  return std::visit(
      [](const auto& x) -> std::optional<std::int64_t> {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, Num> || std::is_same_v<X, Float64String>)
          return totalOrderKey(parseDouble(x.s));
        else if constexpr (std::is_same_v<X, NumRaw>)
          return totalOrderKey(x.d);
        else if constexpr (std::is_same_v<X, Float32>)
          return totalOrderKey32(x.d);
        else if constexpr (std::is_same_v<X, Int32> || std::is_same_v<X, Int64> ||
                           std::is_same_v<X, UInt64>)
          return static_cast<std::int64_t>(x.i);
        else
          return std::nullopt;
      },
      k.node());
}

void sortObject(Obj& o) {
  auto& pairs = o.value0;
  if (pairs.empty()) return;
  // This index is the position of the alternative in the std::variant, not the source index that
  // BufferedValue::index gives.
  const std::size_t variant = pairs.front().first.node().index();
  bool sameNumeric = numericKey(pairs.front().first).has_value();
  for (const auto& p : pairs) sameNumeric = sameNumeric && p.first.node().index() == variant;
  // The sort orders positions instead of pairs, so each key is worked out once and each pair is
  // moved once at the end. Both sorts are stable: duplicate keys keep their order.
  std::vector<std::size_t> order(pairs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (sameNumeric) {
    std::vector<std::int64_t> keys;
    keys.reserve(pairs.size());
    for (const auto& p : pairs) keys.push_back(*numericKey(p.first));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  } else {
    // Used for text keys and for mixed variants; numbers then compare as text, so 10 comes before
    // 9.
    std::vector<std::string> keys;
    keys.reserve(pairs.size());
    for (const auto& p : pairs) keys.push_back(BufferedValue::valueToSortKey(p.first));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return vantle::base::compareUtf16(keys[a], keys[b]) < 0;
    });
  }
  std::vector<std::pair<BufferedValue, BufferedValue>> sorted;
  sorted.reserve(pairs.size());
  for (std::size_t i : order) sorted.push_back(std::move(pairs[i]));
  pairs = std::move(sorted);
}

}  // namespace

void BufferedValue::sortKeys(BufferedValue& tree) {
  std::vector<BufferedValue*> pending{&tree};
  while (!pending.empty()) {
    BufferedValue* n = pending.back();
    pending.pop_back();
    if (Arr* a = n->as<Arr>()) {
      for (auto& e : a->value) pending.push_back(&e);
    } else if (Obj* o = n->as<Obj>()) {
      // Sorting comes before the push, because it replaces the vector of pairs and would leave
      // pointers to the old values dangling. Only values are followed: an object inside a key
      // keeps its order.
      sortObject(*o);
      for (auto& p : o->value0) pending.push_back(&p.second);
    }
  }
}

// ---- Text form --------------------------------------------------------------

std::string BufferedValue::toString() const {
  auto i = [](std::int64_t v) { return std::to_string(v); };
  return std::visit(
      [&](const auto& x) -> std::string {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, Str>)
          return "Str(" + x.value0 + "," + i(x.index) + ")";
        else if constexpr (std::is_same_v<X, Num>)
          return "Num(" + x.s + "," + i(x.decIndex) + "," + i(x.expIndex) + "," + i(x.index) + ")";
        else if constexpr (std::is_same_v<X, NumRaw>)
          return "NumRaw(" + doubleToText(x.d) + "," + i(x.index) + ")";
        else if constexpr (std::is_same_v<X, False>)
          return "False(" + i(x.index) + ")";
        else if constexpr (std::is_same_v<X, True>)
          return "True(" + i(x.index) + ")";
        else if constexpr (std::is_same_v<X, Null>)
          return "Null(" + i(x.index) + ")";
        else if constexpr (std::is_same_v<X, Char>)
          return "Char(" + charText(x.s) + "," + i(x.index) + ")";
        else if constexpr (std::is_same_v<X, Float32>)
          return "Float32(" + floatToText(x.d) + "," + i(x.index) + ")";
        else if constexpr (std::is_same_v<X, Float64String>)
          return "Float64String(" + x.s + "," + i(x.index) + ")";
        else if constexpr (std::is_same_v<X, Int32>)
          return "Int32(" + i(x.i) + "," + i(x.index) + ")";
        else if constexpr (std::is_same_v<X, Int64>)
          return "Int64(" + i(x.i) + "," + i(x.index) + ")";
        else if constexpr (std::is_same_v<X, UInt64>)
          return "UInt64(" + i(x.i) + "," + i(x.index) + ")";
        else if constexpr (std::is_same_v<X, Binary>)
          return "Binary([B," + i(x.offset) + "," + i(x.len) + "," + i(x.index) + ")";
        else if constexpr (std::is_same_v<X, Ext>)
          return "Ext(" + i(x.tag) + ",[B," + i(x.offset) + "," + i(x.len) + "," + i(x.index) + ")";
        else if constexpr (std::is_same_v<X, Arr>) {
          // Each element renders itself, and the array's own index follows the list. An Int32 of 1
          // at index 1, in an array at index 0, gives Arr(ArrayBuffer(Int32(1,1)),0).
          std::string s = "Arr(ArrayBuffer(";
          for (std::size_t k = 0; k < x.value.size(); ++k)
            s += (k ? ", " : "") + x.value[k].toString();
          return s + ")," + i(x.index) + ")";
        } else {
          std::string s = "Obj(ArrayBuffer(";
          for (std::size_t k = 0; k < x.value0.size(); ++k) {
            s += (k ? ", " : "") + std::string("(") + x.value0[k].first.toString() + "," +
                 x.value0[k].second.toString() + ")";
          }
          return s + ")," + (x.jsonableKeys ? "true" : "false") + "," + i(x.index) + ")";
        }
      },
      node_);
}

const BufferedValueTransformer& BufferedValueTransformer::instance() {
  static const BufferedValueTransformer t;
  return t;
}

}  // namespace quarlo::core
