// The value operations of Msg: factories, equality and hash, the text form,
// and destruction of deep trees without recursion.
#include "serial/msgpack/msg.h"

#include <bit>
#include <utility>

#include "serial/core/shortest_decimal.h"
#include "serial/msgpack/msg_companion.h"
#include "serial/msgpack/msgpack_writer.h"

namespace quarmsg {

using quarlo::core::ArrVisitor;
using quarlo::core::ArrVisitorPtr;
using quarlo::core::ObjVisitor;
using quarlo::core::ObjVisitorPtr;

Msg Msg::arr(std::vector<Msg> elements) {
  // The container gets a fresh shared_ptr, so it starts with one owner; detachChildren takes apart
  // only containers whose use count is still 1.
  return Msg(Arr{std::make_shared<std::vector<Msg>>(std::move(elements))});
}

Msg Msg::obj(MsgMap map) { return Msg(Obj{std::make_shared<MsgMap>(std::move(map))}); }

Msg Msg::binary(Bytes bytes) {
  // The bytes are held as const behind the pointer, and equality and hash below both go by that
  // pointer, not by the contents.
  return Msg(Binary{std::make_shared<const Bytes>(std::move(bytes))});
}

Msg Msg::ext(std::int8_t tag, Bytes data) {
  return Msg(Ext{tag, std::make_shared<const Bytes>(std::move(data))});
}

Msg::~Msg() {
  // Only arrays and maps can nest, so other variants skip the work list. The member destructors
  // run after this body and by then find the container already emptied, unless it is shared.
  if (is<Arr>() || is<Obj>()) releaseSubtree();
}

namespace {

bool isContainer(const Msg& m) { return m.is<Arr>() || m.is<Obj>(); }

// Moves the container children of m's own (unshared) container into
// `pending` and empties the container; a shared one is left to its other
// owners.
void detachChildren(Msg::Variant& v, std::vector<Msg>& pending) {
  if (Arr* a = std::get_if<Arr>(&v)) {
    // The null test also ends the second visit to a container: a message emptied in
    // releaseSubtree's loop runs its own destructor, which comes back here and finds nothing to
    // do.
    if (!a->value || a->value.use_count() != 1) return;
    for (Msg& child : *a->value) {
      // Scalars, texts and byte buffers stay behind and die with the vector at the reset below,
      // since destroying them goes no deeper.
      if (isContainer(child)) pending.push_back(std::move(child));
    }
    a->value.reset();
  } else if (Obj* o = std::get_if<Obj>(&v)) {
    if (!o->value || o->value.use_count() != 1) return;
    for (auto& entry : o->value->entries()) {
      // Keys can be containers as well, so they are detached like values. Moving a key out spoils
      // the map for lookups, which is acceptable only because the map is dropped right after the
      // loop.
      if (isContainer(entry.first)) pending.push_back(std::move(entry.first));
      if (isContainer(entry.second)) pending.push_back(std::move(entry.second));
    }
    o->value.reset();
  }
}

}  // namespace

// Turns recursion into a loop. For three nested arrays, the outer one hands the middle one to
// pending, the middle one hands over the inner one, and each is destroyed with no container
// children left inside, so the call depth stays constant however deep the tree is.
void Msg::releaseSubtree() noexcept {
  std::vector<Msg> pending;
  try {
    detachChildren(v_, pending);
    while (!pending.empty()) {
      // The message is moved out and popped first, because detachChildren pushes onto the same
      // vector, which may reallocate and would leave a reference to its last element dangling.
      Msg m = std::move(pending.back());
      pending.pop_back();
      detachChildren(m.v_, pending);
    }
  } catch (...) {
    // Out of memory for the work list: what is left is destroyed the
    // ordinary way.
  }
}

bool operator==(const Msg& a, const Msg& b) {
  // An explicit list of pairs replaces recursion, so deep trees cannot exhaust the stack. The
  // order of the comparisons does not matter: the first difference decides, and an empty list
  // means equal.
  std::vector<std::pair<const Msg*, const Msg*>> pending{{&a, &b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (x == y) continue;  // the same object
    const Msg::Variant& xv = x->variant();
    const Msg::Variant& yv = y->variant();
    // The kind is part of the value: Int32 1 and Int64 1 are different. The std::get calls below
    // rely on this check and would throw without it.
    if (xv.index() != yv.index()) return false;
    if (const auto* i = std::get_if<Int32>(&xv)) {
      if (i->value != std::get<Int32>(yv).value) return false;
    } else if (const auto* l = std::get_if<Int64>(&xv)) {
      if (l->value != std::get<Int64>(yv).value) return false;
    } else if (const auto* u = std::get_if<UInt64>(&xv)) {
      if (u->value != std::get<UInt64>(yv).value) return false;
    } else if (const auto* f = std::get_if<Float32>(&xv)) {
      // Floating-point rules apply: 0.0 equals -0.0, and two separate messages holding NaN differ.
      if (!(f->value == std::get<Float32>(yv).value)) return false;
    } else if (const auto* d = std::get_if<Float64>(&xv)) {
      if (!(d->value == std::get<Float64>(yv).value)) return false;
    } else if (const auto* s = std::get_if<Str>(&xv)) {
      if (s->value != std::get<Str>(yv).value) return false;
    } else if (const auto* bin = std::get_if<Binary>(&xv)) {
      // This compares the shared pointers, so two messages are equal here when they hold the same
      // buffer.
      if (bin->value != std::get<Binary>(yv).value) return false;
    } else if (const auto* e = std::get_if<Ext>(&xv)) {
      const Ext& other = std::get<Ext>(yv);
      if (e->tag != other.tag || e->data != other.data) return false;
    } else if (const auto* arr = std::get_if<Arr>(&xv)) {
      const Arr& other = std::get<Arr>(yv);
      // Two messages that share one container are equal without a visit to its elements, which
      // keeps comparing a copy cheap.
      if (arr->value == other.value) continue;
      const std::size_t n = arr->value ? arr->value->size() : 0;
      if (n != (other.value ? other.value->size() : 0)) return false;
      for (std::size_t k = 0; k < n; ++k)
        pending.emplace_back(&(*arr->value)[k], &(*other.value)[k]);
    } else if (const auto* obj = std::get_if<Obj>(&xv)) {
      const Obj& other = std::get<Obj>(yv);
      if (obj->value == other.value) continue;
      const std::size_t n = obj->value ? obj->value->size() : 0;
      if (n != (other.value ? other.value->size() : 0)) return false;
      // Either pointer may be null when the size is 0, so this must come before the entries are
      // reached through them.
      if (n == 0) continue;
      for (const auto& entry : obj->value->entries()) {
        // The sizes are equal, so finding each key of one map in the other is enough, whatever the
        // order of the entries. Only the values go onto the list; the keys are settled by the
        // lookup.
        const Msg* value = other.value->get(entry.first);
        if (!value) return false;
        pending.emplace_back(&entry.second, value);
      }
    }
    // Null, True and False: equal to themselves.
  }
  return true;
}

namespace {

// Containers contribute their elements' hashes down to this many levels,
// below that only their sizes: equal values still hash equally, and hashing
// stays shallow on deep trees.
constexpr int kHashDepth = 4;

// Multiplying before adding makes the order count: from h = 0, mixing in 1 then 2 gives 33, while
// 2 then 1 gives 63. Unsigned overflow simply wraps.
std::size_t mix(std::size_t h, std::size_t x) { return h * 31 + x; }

std::size_t hashAt(const Msg& m, int depth) noexcept {
  const Msg::Variant& v = m.variant();
  // Starting from the variant index gives equal numbers of different kinds different starting
  // points. Null, True and False have nothing to add and return the index alone.
  std::size_t h = v.index();
  if (const auto* i = std::get_if<Int32>(&v)) return mix(h, std::hash<std::int32_t>{}(i->value));
  if (const auto* l = std::get_if<Int64>(&v)) return mix(h, std::hash<std::int64_t>{}(l->value));
  if (const auto* u = std::get_if<UInt64>(&v)) return mix(h, std::hash<std::uint64_t>{}(u->value));
  if (const auto* f = std::get_if<Float32>(&v)) {
    // 0.0 and -0.0 are equal, so they hash alike.
    return mix(h, f->value == 0 ? 0 : std::bit_cast<std::uint32_t>(f->value));
  }
  if (const auto* d = std::get_if<Float64>(&v)) {
    return mix(
        h, d->value == 0 ? 0 : std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(d->value)));
  }
  if (const auto* s = std::get_if<Str>(&v)) return mix(h, std::hash<std::string>{}(s->value));
  // Hashing the address matches operator==, which compares the same pointer; hashing the contents
  // would cost time in proportion to the buffer.
  if (const auto* b = std::get_if<Binary>(&v))
    return mix(h, std::hash<const void*>{}(b->value.get()));
  if (const auto* e = std::get_if<Ext>(&v)) {
    return mix(mix(h, static_cast<std::size_t>(e->tag)), std::hash<const void*>{}(e->data.get()));
  }
  if (const auto* a = std::get_if<Arr>(&v)) {
    if (!a->value) return mix(h, 0);
    h = mix(h, a->value->size());
    // The root is at depth 0, so containers at depths 0 to 3 mix in their elements and one at
    // depth 4 adds only its size. This bounds the recursion at five nested calls.
    if (depth < kHashDepth) {
      for (const Msg& e : *a->value) h = mix(h, hashAt(e, depth + 1));
    }
    return h;
  }
  if (const auto* o = std::get_if<Obj>(&v)) {
    if (!o->value) return mix(h, 0);
    h = mix(h, o->value->size());
    if (depth < kHashDepth) {
      std::size_t sum = 0;  // independent of the order of the entries
      for (const auto& entry : o->value->entries()) {
        // Key and value are mixed as a pair before the sum, so swapping a key with its value
        // normally changes the hash, while swapping whole entries does not.
        sum += mix(hashAt(entry.first, depth + 1), hashAt(entry.second, depth + 1));
      }
      h = mix(h, sum);
    }
    return h;
  }
  return h;
}

}  // namespace

std::size_t Msg::hash() const noexcept { return hashAt(*this, 0); }

Any Msg::transform(AnyVisitor& visitor) const { return MsgCompanion::transform(*this, visitor); }

void Msg::writeBytesTo(strevo::OutputStream& out) const {
  MsgPackWriter writer(out);
  transform(writer);
}

namespace {

const char kHex[] = "0123456789abcdef";

void appendHex(std::string& out, const std::uint8_t* bytes, std::int32_t len) {
  for (std::int32_t i = 0; i < len; ++i) {
    // High half first, always two digits: the byte 10 gives "0a" and 171 gives "ab".
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
}

// Writes the text form of the events it receives, so the text of a tree is
// made by the (non-recursive) replay.
class TextVisitor final : public AnyVisitor {
 public:
  explicit TextVisitor(std::string& out) : out_(out) {}

  ArrVisitorPtr<Any, Any> visitArray(std::int32_t, std::int32_t) override {
    out_ += "Arr([";
    // Each array gets its own ArrText, so nested arrays keep separate comma states while all of
    // them append to the same string.
    return std::make_unique<ArrText>(*this);
  }
  ObjVisitorPtr<Any, Any> visitObject(std::int32_t, bool, std::int32_t) override {
    out_ += "Obj({";
    return std::make_unique<ObjText>(*this);
  }
  Any visitBinary(const std::uint8_t* bytes, std::int32_t offset, std::int32_t len,
                  std::int32_t) override {
    out_ += "Binary(";
    // The payload starts at offset within the buffer, and appendHex counts from the pointer it is
    // given.
    appendHex(out_, bytes + offset, len);
    return close();
  }
  // A character has no form of its own: 'a' is written as Int32(97).
  Any visitChar(char16_t c, std::int32_t) override { return number("Int32(", std::to_string(c)); }
  Any visitExt(std::int8_t tag, const std::uint8_t* bytes, std::int32_t offset, std::int32_t len,
               std::int32_t) override {
    out_ += "Ext(" + std::to_string(tag) + ",";
    appendHex(out_, bytes + offset, len);
    return close();
  }
  Any visitFalse(std::int32_t) override { return word("False"); }
  Any visitTrue(std::int32_t) override { return word("True"); }
  Any visitNull(std::int32_t) override { return word("Null"); }
  Any visitFloat32(float v, std::int32_t) override {
    return number("Float32(", quarlo::core::shortestFloat(v));
  }
  Any visitFloat64(double v, std::int32_t) override {
    return number("Float64(", quarlo::core::shortestDouble(v));
  }
  Any visitFloat64String(std::string_view s, std::int32_t) override {
    return number("Float64(", std::string(s));
  }
  Any visitFloat64StringParts(std::string_view s, std::int32_t, std::int32_t,
                              std::int32_t) override {
    // The positions of point and exponent are not needed, because the number's text is copied as
    // received.
    return number("Float64(", std::string(s));
  }
  Any visitInt32(std::int32_t v, std::int32_t) override {
    return number("Int32(", std::to_string(v));
  }
  Any visitInt64(std::int64_t v, std::int32_t) override {
    return number("Int64(", std::to_string(v));
  }
  Any visitUInt64(std::uint64_t v, std::int32_t) override {
    return number("UInt64(", std::to_string(static_cast<std::int64_t>(v)));
  }
  Any visitString(std::string_view s, std::int32_t) override {
    out_ += "Str(";
    // The text goes in as it is, without quotes or escapes, so a string containing ")" or "," is
    // not marked off. The form is for reading, not for parsing back.
    out_ += s;
    return close();
  }

 private:
  class ArrText final : public ArrVisitor<Any, Any> {
   public:
    explicit ArrText(TextVisitor& t) : t_(t) {}
    // Called before each element, so the comma is written here for all but the first. The element
    // then writes itself through t_, giving for example Arr([Int32(1),True]), and visitValue has
    // nothing left to add.
    AnyVisitor& subVisitor() override {
      if (!first_) t_.out_ += ',';
      first_ = false;
      return t_;
    }
    void visitValue(Any&&, std::int32_t) override {}
    Any visitEnd(std::int32_t) override {
      t_.out_ += "])";
      return {};
    }

   private:
    TextVisitor& t_;
    bool first_ = true;
  };
  class ObjText final : public ObjVisitor<Any, Any> {
   public:
    explicit ObjText(TextVisitor& t) : t_(t) {}
    // The order of calls makes the text: visitKey writes the comma, the key writes itself,
    // visitKeyValue adds the arrow, and the value follows through subVisitor. Two entries give
    // Obj({Str(a)->Int32(1),Str(b)->Null}). A comma in subVisitor would land between arrow and
    // value.
    AnyVisitor& visitKey(std::int32_t) override {
      if (!first_) t_.out_ += ',';
      first_ = false;
      return t_;
    }
    void visitKeyValue(Any&&) override { t_.out_ += "->"; }
    AnyVisitor& subVisitor() override { return t_; }
    void visitValue(Any&&, std::int32_t) override {}
    Any visitEnd(std::int32_t) override {
      t_.out_ += "})";
      return {};
    }

   private:
    TextVisitor& t_;
    bool first_ = true;
  };

  Any word(const char* w) {
    out_ += w;
    return {};
  }
  Any number(const char* name, const std::string& text) {
    out_ += name;
    out_ += text;
    return close();
  }
  // Ends the forms whose opening parenthesis the caller has already written. The returned Any is
  // empty because the result is the text in out_.
  Any close() {
    out_ += ')';
    return {};
  }

  // The caller owns the string, which must outlive the visitor and the ArrText and ObjText objects
  // that write through it.
  std::string& out_;
};

}  // namespace

std::string Msg::toString() const {
  std::string out;
  TextVisitor text(out);
  // The replay's own result is dropped; by the time it returns, the whole text has been appended
  // to out.
  transform(text);
  return out;
}

}  // namespace quarmsg
