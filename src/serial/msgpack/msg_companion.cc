// Building Msg trees from events, and replaying them as events. The replay
// keeps one frame per open container on a heap-allocated stack, so a tree of
// any depth is delivered without deep recursion.
#include "serial/msgpack/msg_companion.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/error.h"

namespace quarmsg {

using quarlo::core::ArrVisitor;
using quarlo::core::ArrVisitorPtr;
using quarlo::core::ObjArrVisitor;
using quarlo::core::ObjVisitor;
using quarlo::core::ObjVisitorPtr;

namespace {

// A replay starts in transform, visitArrContents or visitObjContents: each opens the outermost
// value on a local stack, then hands it to replay, which drives the visitor until that stack is
// empty. In the other direction the companion's own visit methods wrap each plain event in a Msg,
// while ArrContext and ObjContext gather children until visitEnd turns them into one container.
// Results travel in Any both ways, so a finished child goes to its parent's visitValue before the
// next child is opened. Unfinished containers live in the contexts and frames, which lets one
// shared companion serve nested containers.
const std::vector<Msg> kNoElements;
const MsgMap kNoEntries;
const Bytes kNoBytes;

// One open container of a replay: its context and the next position.
struct Frame {
  // Owned on the heap, so the context stays at its address when the stack grows and moves its
  // frames.
  std::unique_ptr<ObjArrVisitor<Any, Any>> context;
  ObjVisitor<Any, Any>* object = nullptr;  // the context of a map, else nullptr
  // Exactly one of `elements` and `map` is set. Neither is owned: the replayed tree must outlive
  // the frame.
  const std::vector<Msg>* elements = nullptr;
  const MsgMap* map = nullptr;
  std::size_t pos = 0;
  std::size_t size = 0;  // taken once, when the container opens
};

// Sends one event for a value without children and returns what the visitor made of it. Callers go
// through openValue, which takes Arr and Obj out first.
Any deliverPlain(const Msg& m, AnyVisitor& v) {
  return std::visit(
      [&v](const auto& x) -> Any {
        using V = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<V, Null>) {
          return v.visitNull(-1);
        } else if constexpr (std::is_same_v<V, True>) {
          return v.visitTrue(-1);
        } else if constexpr (std::is_same_v<V, False>) {
          return v.visitFalse(-1);
        } else if constexpr (std::is_same_v<V, Int32>) {
          return v.visitInt32(x.value, -1);
        } else if constexpr (std::is_same_v<V, Int64>) {
          return v.visitInt64(x.value, -1);
        } else if constexpr (std::is_same_v<V, UInt64>) {
          return v.visitUInt64(x.value, -1);
        } else if constexpr (std::is_same_v<V, Float32>) {
          return v.visitFloat32(x.value, -1);
        } else if constexpr (std::is_same_v<V, Float64>) {
          return v.visitFloat64(x.value, -1);
        } else if constexpr (std::is_same_v<V, Str>) {
          return v.visitString(x.value, -1);
        } else if constexpr (std::is_same_v<V, Binary>) {
          // A null array is sent as zero bytes at offset 0, the same event as for an empty one.
          const Bytes& b = x.value ? *x.value : kNoBytes;
          return v.visitBinary(b.data(), 0, static_cast<std::int32_t>(b.size()), -1);
        } else if constexpr (std::is_same_v<V, Ext>) {
          const Bytes& b = x.data ? *x.data : kNoBytes;
          return v.visitExt(x.tag, b.data(), 0, static_cast<std::int32_t>(b.size()), -1);
        } else {
          // Breaks the build when a variant is added without a branch above, instead of letting it
          // yield an empty Any.
          static_assert(std::is_same_v<V, Arr> || std::is_same_v<V, Obj>);
          return Any();  // containers are opened by openValue
        }
      },
      m.variant());
}

void pushArray(AnyVisitor& v, const std::vector<Msg>& elements, std::vector<Frame>& stack) {
  Frame f;
  f.elements = &elements;
  f.size = elements.size();
  // The announced length is the same number that later bounds the frame, so visitor and replay
  // agree on it.
  f.context = v.visitArray(static_cast<std::int32_t>(f.size), -1);
  stack.push_back(std::move(f));
}

void pushMap(AnyVisitor& v, const MsgMap& map, std::vector<Frame>& stack) {
  Frame f;
  f.map = &map;
  f.size = map.size();
  // Kept in its own type first, because visitKey and visitKeyValue are called through ObjVisitor;
  // moving the pointer into `f.context` leaves the object where it is, so `f.object` stays valid.
  // The length counts entries: two pairs announce 2, not 4.
  auto context = v.visitObject(static_cast<std::int32_t>(f.size), true, -1);
  f.object = context.get();
  f.context = std::move(context);
  stack.push_back(std::move(f));
}

// Delivers m into v: a plain value completely (its result in `result`, and
// true), a container by opening it and pushing its frame (false).
bool openValue(const Msg& m, AnyVisitor& v, std::vector<Frame>& stack, Any& result) {
  // On the container paths `result` is left untouched, so it means nothing until replay sets it at
  // a visitEnd or a later plain value.
  if (const Arr* a = m.tryGet<Arr>()) {
    pushArray(v, a->value ? *a->value : kNoElements, stack);
    return false;
  }
  if (const Obj* o = m.tryGet<Obj>()) {
    pushMap(v, o->value ? *o->value : kNoEntries, stack);
    return false;
  }
  result = deliverPlain(m, v);
  return true;
}

// Runs the replay until the stack is empty; `complete` tells whether
// `result` holds a finished value for the top frame (or the whole replay).
Any replay(std::vector<Frame>& stack, Any result, bool complete) {
  for (;;) {
    if (complete) {
      if (stack.empty()) return result;
      stack.back().context->visitValue(std::move(result), -1);
      complete = false;
    }
    Frame& top = stack.back();
    const std::size_t available = top.map ? top.map->size() : top.elements->size();
    // The size is read again each round: a container that shrank during the replay ends early
    // rather than being read past its end, and one that grew still stops at the announced size.
    if (top.pos >= std::min(top.size, available)) {
      result = top.context->visitEnd(-1);
      stack.pop_back();
      complete = true;
      continue;
    }
    const Msg* child;
    if (top.map) {
      const auto& entry = top.map->entries()[top.pos];
      AnyVisitor& keyVisitor = top.object->visitKey(-1);
      // The key is replayed to its end on a stack of its own, since its result must reach
      // visitKeyValue before the entry's value is opened.
      top.object->visitKeyValue(MsgCompanion::transform(entry.first, keyVisitor));
      child = &entry.second;
    } else {
      child = &(*top.elements)[top.pos];
    }
    // Advanced before openValue, because a push there can move the frames and leave `top`
    // dangling.
    ++top.pos;
    AnyVisitor& sub = top.context->subVisitor();
    complete = openValue(*child, sub, stack, result);  // may push: `top` is stale after it
  }
}

}  // namespace

Any MsgCompanion::transform(const Msg& value, AnyVisitor& visitor) {
  std::vector<Frame> stack;
  Any result;
  const bool complete = openValue(value, visitor, stack, result);
  return replay(stack, std::move(result), complete);
}

Any MsgCompanion::visitArrContents(AnyVisitor& visitor, const std::vector<Msg>& elements) {
  std::vector<Frame> stack;
  pushArray(visitor, elements, stack);
  // The frame is already open and no child is finished yet, hence the empty result and false.
  return replay(stack, Any(), false);
}

Any MsgCompanion::visitObjContents(AnyVisitor& visitor, const MsgMap& map) {
  std::vector<Frame> stack;
  pushMap(visitor, map, stack);
  return replay(stack, Any(), false);
}

class MsgCompanion::ArrContext final : public ArrVisitor<Any, Any> {
 public:
  AnyVisitor& subVisitor() override { return MsgCompanion::instance(); }
  void visitValue(Any&& value, std::int32_t) override { arr_.push_back(value.take<Msg>()); }
  // Moves the collected elements out, so a context serves one array only.
  Any visitEnd(std::int32_t) override { return Msg::arr(std::move(arr_)); }

 private:
  std::vector<Msg> arr_;
};

class MsgCompanion::ObjContext final : public ObjVisitor<Any, Any> {
 public:
  AnyVisitor& visitKey(std::int32_t) override { return MsgCompanion::instance(); }
  void visitKeyValue(Any&& key) override { lastKey_ = key.take<Msg>(); }
  AnyVisitor& subVisitor() override { return MsgCompanion::instance(); }
  void visitValue(Any&& value, std::int32_t) override {
    // lastKey_ stays empty until the first visitKeyValue, so a value sent before it is refused
    // here.
    if (!lastKey_) throw vantle::base::NullPointerException("null keys are not allowed");
    map_.update(*lastKey_, value.take<Msg>());
  }
  Any visitEnd(std::int32_t) override { return Msg::obj(std::move(map_)); }

 private:
  MsgMap map_;
  std::optional<Msg> lastKey_;
};

// Nested contexts hand out this same object as their sub-visitor, which works because it holds no
// state between events.
MsgCompanion& MsgCompanion::instance() {
  static MsgCompanion companion;
  return companion;
}

ArrVisitorPtr<Any, Any> MsgCompanion::visitArray(std::int32_t, std::int32_t) {
  return std::make_unique<ArrContext>();
}

ObjVisitorPtr<Any, Any> MsgCompanion::visitObject(std::int32_t, bool, std::int32_t) {
  return std::make_unique<ObjContext>();
}

namespace {

// A copy of bytes[offset, offset + len), empty when len is not positive.
Bytes copyRange(const std::uint8_t* bytes, std::int32_t offset, std::int32_t len) {
  if (len <= 0) return Bytes();
  const std::int32_t start = std::max(offset, 0);
  // Added in 64 bits, as offset + len can exceed the 32-bit range. A negative offset cuts the
  // range at the front instead of shifting it: offset -1 with len 2 gives start 0 and end 1, one
  // byte; offset -3 with len 2 ends at -1 and gives none.
  const std::int64_t end = static_cast<std::int64_t>(offset) + len;
  if (end <= start) return Bytes();
  return Bytes(bytes + start, bytes + end);
}

}  // namespace

Any MsgCompanion::visitBinary(const std::uint8_t* bytes, std::int32_t offset, std::int32_t len,
                              std::int32_t) {
  return Msg::binary(copyRange(bytes, offset, len));
}

// The code unit widens without a sign, so the result lies in 0 to 65535; u'A' becomes Int32(65).
Any MsgCompanion::visitChar(char16_t c, std::int32_t) { return Msg(Int32{c}); }

Any MsgCompanion::visitExt(std::int8_t tag, const std::uint8_t* bytes, std::int32_t offset,
                           std::int32_t len, std::int32_t) {
  return Msg::ext(tag, copyRange(bytes, offset, len));
}

Any MsgCompanion::visitFalse(std::int32_t) { return Msg(False{}); }
Any MsgCompanion::visitTrue(std::int32_t) { return Msg(True{}); }
Any MsgCompanion::visitNull(std::int32_t) { return Msg(Null{}); }
Any MsgCompanion::visitFloat32(float value, std::int32_t) { return Msg(Float32{value}); }
Any MsgCompanion::visitFloat64(double value, std::int32_t) { return Msg(Float64{value}); }
Any MsgCompanion::visitInt32(std::int32_t value, std::int32_t) { return Msg(Int32{value}); }
Any MsgCompanion::visitInt64(std::int64_t value, std::int32_t) { return Msg(Int64{value}); }
Any MsgCompanion::visitUInt64(std::uint64_t value, std::int32_t) { return Msg(UInt64{value}); }
// Copies the characters, so the Msg does not depend on the buffer behind the view.
Any MsgCompanion::visitString(std::string_view s, std::int32_t) { return Msg(Str{std::string(s)}); }

}  // namespace quarmsg
