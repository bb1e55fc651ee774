// quarjson::Value: the in-memory JSON document, a tree of strings, numbers
// (64-bit floats), arrays, objects (insertion-ordered), booleans and null.
// A value replays itself as events into any visitor, `Value::builder()` is
// the visitor that builds trees from events, and every value writes its
// compact JSON text as UTF-8 into byte streams. Replay, copies, comparison
// and destruction use explicit stacks, so trees of any depth the parser
// accepts are safe.
//
// A value is 16 bytes: texts of up to 14 bytes live inside it, longer texts,
// array sequences and object tables in one block each (see value_storage.h),
// and empty containers in none. Values hold no pointers into themselves, so
// the containers move them as plain bytes. To keep them that small a value
// carries no virtual table: the typed readers take values as sources
// directly, and where a Readable or a Writable object is wanted,
// Readable::fromTransformer(value, ValueTransformer::instance()) and
// ValueWritable stand for it.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "fsproc/writable.h"
#include "serial/core/visitor.h"
#include "serial/json/readable.h"
#include "serial/json/value_storage.h"

namespace quarjson {

class Value;
struct Entry;
class TreeAssembler;

namespace detail {
struct StrBlock;
struct ArrBlock;
struct ObjBlock;
}  // namespace detail

/// The growable sequence of an array value.
class ArrValue {
 public:
  using value_type = Value;
  using iterator = Value*;
  using const_iterator = const Value*;

  ArrValue() noexcept = default;
  ArrValue(std::initializer_list<Value> items);
  ArrValue(const ArrValue& other);
  ArrValue(ArrValue&& other) noexcept : b_(other.b_) { other.b_ = nullptr; }
  ArrValue& operator=(const ArrValue& other);
  ArrValue& operator=(ArrValue&& other) noexcept;
  ~ArrValue();

  std::size_t size() const noexcept;
  bool empty() const noexcept { return size() == 0; }
  std::size_t capacity() const noexcept;
  Value* data() noexcept;
  const Value* data() const noexcept;
  Value& operator[](std::size_t i) noexcept;
  const Value& operator[](std::size_t i) const noexcept;
  Value& front() noexcept { return (*this)[0]; }
  const Value& front() const noexcept { return (*this)[0]; }
  Value& back() noexcept { return (*this)[size() - 1]; }
  const Value& back() const noexcept { return (*this)[size() - 1]; }
  Value* begin() noexcept { return data(); }
  Value* end() noexcept;
  const Value* begin() const noexcept { return data(); }
  const Value* end() const noexcept;

  /// Makes room for `n` elements without changing the contents.
  void reserve(std::size_t n);
  void push_back(const Value& v);
  void push_back(Value&& v);
  template <class... A>
  Value& emplace_back(A&&... args);
  void pop_back() noexcept;
  void clear() noexcept;

  /// Element-wise equality (see Value's).
  friend bool operator==(const ArrValue& a, const ArrValue& b);

 private:
  friend class Value;
  friend class TreeAssembler;
  /// A block with room for `cap` elements, none in use.
  static detail::ArrBlock* newBlock(std::size_t cap, storage::Arena* arena);
  /// Before a change: the elements of a parsed sequence become counted one
  /// by one (see value_storage.h), so each can be replaced or moved out.
  void prepareChange() noexcept;
  void countChildren() noexcept;
  /// The slot past the last element, with room made for it; the caller
  /// constructs the element there.
  Value* appendSlot();

  detail::ArrBlock* b_ = nullptr;
};

/// The insertion-ordered map of an object value: entries iterate in the order
/// in which their keys were first inserted, and giving a present key a new
/// value keeps its place. Small maps are searched linearly; from
/// kIndexThreshold entries on, a hash index is kept.
class ObjValue {
 public:
  static constexpr std::size_t kIndexThreshold = 9;

  /// Iterates entries in insertion order. Fails with
  /// ConcurrentModificationException at its next step when a key was added
  /// to the map after the iteration started.
  template <bool Const>
  class Iter;

  ObjValue() noexcept = default;
  ObjValue(const ObjValue& other);
  ObjValue(ObjValue&& other) noexcept : b_(other.b_) { other.b_ = nullptr; }
  ObjValue& operator=(const ObjValue& other);
  ObjValue& operator=(ObjValue&& other) noexcept;
  ~ObjValue();

  /// Inserts or replaces; returns the previous value, nothing when new.
  std::optional<Value> put(std::string_view key, Value value);
  /// put without the previous value.
  void update(std::string_view key, Value value);
  ObjValue& addOne(std::pair<std::string, Value> entry);
  ObjValue& operator+=(std::pair<std::string, Value> entry);

  /// The value under the key, or nullptr when the key is missing.
  Value* get(std::string_view key) noexcept;
  const Value* get(std::string_view key) const noexcept;
  /// The value under the key; NoSuchElementException "key not found: " +
  /// the key when it is missing.
  Value& apply(std::string_view key);
  const Value& apply(std::string_view key) const;
  Value getOrElse(std::string_view key, const Value& fallback) const;
  bool contains(std::string_view key) const noexcept { return get(key) != nullptr; }
  bool isDefinedAt(std::string_view key) const noexcept { return contains(key); }

  std::size_t size() const noexcept;
  std::size_t knownSize() const noexcept { return size(); }
  bool isEmpty() const noexcept { return size() == 0; }
  bool nonEmpty() const noexcept { return size() != 0; }
  /// Makes room for `n` entries without changing the contents.
  void reserve(std::size_t n);

  Iter<false> begin();
  Iter<false> end();
  Iter<true> begin() const;
  Iter<true> end() const;
  /// The entries in insertion order (no modification check).
  std::span<Entry> entries() noexcept;
  std::span<const Entry> entries() const noexcept;

  template <class F>
  void foreach (F&& f) const;
  template <class F>
  void foreachEntry(F&& f) const;

  /// Equal when both hold the same keys with equal values, in any order.
  friend bool operator==(const ObjValue& a, const ObjValue& b);
  /// "Map(k1 -> v1, k2 -> v2)" in insertion order, values as compact JSON.
  std::string toString() const;

 private:
  friend class Value;
  friend class TreeAssembler;
  /// A block with room for `cap` entries, none in use, with an index when
  /// `cap` reaches kIndexThreshold.
  static detail::ObjBlock* newBlock(std::size_t cap, storage::Arena* arena);
  /// Enters entry `pos` into the block's index; false (and nothing
  /// entered) when an earlier entry has the same key.
  static bool indexEntry(detail::ObjBlock* b, std::uint32_t pos) noexcept;
  /// Before a change: the keys and values of a parsed map become counted
  /// one by one (see value_storage.h).
  void prepareChange() noexcept;
  void countChildren() noexcept;
  Entry* find(std::string_view key) const noexcept;
  void append(std::string_view key, Value&& value);
  void grow(std::size_t atLeast);

  detail::ObjBlock* b_ = nullptr;
};

class Value final {
 public:
  enum class Kind : std::uint8_t { Null, False, True, Num, Str, Arr, Obj };

  /// Null.
  Value() noexcept { clearBytes(); }
  Value(const Value& other);
  Value(Value&& other) noexcept { stealFrom(other); }
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value() {
    if (kind_ >= Kind::Str) destroy();
  }

  static Value fromStr(std::string_view s);
  static Value fromNum(double d) noexcept;
  static Value fromArr(ArrValue items) noexcept;
  static Value fromObj(ObjValue map) noexcept;
  static Value boolean(bool b) noexcept { return b ? trueValue() : falseValue(); }
  static Value trueValue() noexcept { return Value(Kind::True); }
  static Value falseValue() noexcept { return Value(Kind::False); }
  static Value null() noexcept { return Value(); }

  Kind kind() const noexcept { return kind_; }
  bool isNull() const noexcept { return kind_ == Kind::Null; }
  bool isBool() const noexcept { return kind_ == Kind::True || kind_ == Kind::False; }
  bool isNum() const noexcept { return kind_ == Kind::Num; }
  bool isStr() const noexcept { return kind_ == Kind::Str; }
  bool isArr() const noexcept { return kind_ == Kind::Arr; }
  bool isObj() const noexcept { return kind_ == Kind::Obj; }

  /// The live sequence of an array; InvalidData "Expected quarjson.Arr" otherwise.
  ArrValue& arr();
  const ArrValue& arr() const;
  /// The number; InvalidData "Expected quarjson.Num" otherwise.
  double num() const;
  /// The text; InvalidData "Expected quarjson.Str" otherwise. The view lives
  /// as long as the value is neither changed nor destroyed.
  std::string_view str() const;
  /// The live map of an object; InvalidData "Expected quarjson.Obj" otherwise.
  ObjValue& obj();
  const ObjValue& obj() const;
  /// The value under `key` of an object; NoSuchElementException
  /// "key not found: " + key when missing.
  Value& operator[](std::string_view key);
  const Value& operator[](std::string_view key) const;

  /// Replays the tree into the visitor (every index -1) and returns the
  /// visitor's result; the visitor's failures pass unchanged.
  Any transform(AnyVisitor& visitor) const;
  /// The JSON text: compact with the defaults; non-ASCII kept unless
  /// escapeUnicode.
  std::string render(std::int32_t indent = -1, bool escapeUnicode = false) const;
  /// The compact JSON text.
  std::string toString() const { return render(); }
  /// Writes the compact JSON text as UTF-8 into out.
  void writeBytesTo(strevo::OutputStream& out) const;
  /// Writes the JSON text with the given layout as UTF-8 into out; a lone
  /// surrogate fails with "malformed" unless escapeUnicode.
  void writeBytesTo(strevo::OutputStream& out, std::int32_t indent, bool escapeUnicode) const;

  /// Equal variants with equal fields; numbers compare as floats (0 equals
  /// -0, NaN equals nothing); objects ignore order. Copies and comparisons
  /// of deep trees do not recurse.
  friend bool operator==(const Value& a, const Value& b);

  /// The number the builder makes of a number text: short integral texts
  /// read as integers, others by correctly rounded decimal conversion.
  /// Throws NumberFormatException for a text its route cannot read.
  static double numberFromText(std::string_view s, std::int32_t decIndex, std::int32_t expIndex);
  /// The visitor that builds a tree from events; results are Any holding a Value.
  static AnyVisitor& builder();
  /// Replays `value` into the visitor (the companion's transform).
  static Any transform(const Value& value, AnyVisitor& visitor) { return value.transform(visitor); }

 private:
  friend class ArrValue;
  friend class ObjValue;
  friend class TreeAssembler;
  static constexpr std::uint8_t kLongText = 0xFF;
  static constexpr std::size_t kInlineText = 14;

  explicit Value(Kind k) noexcept {
    clearBytes();
    kind_ = k;
  }
  /// A text value of more than kInlineText bytes, from the arena (or the
  /// heap when null).
  static Value longText(std::string_view s, storage::Arena* arena);
  // Builders that write a value's bytes straight into raw storage, each
  // word in one store: the parse's stack reads them back soon after, and
  // narrow stores followed by a wide load stall the processor.
  static void placeShortText(void* at, std::string_view s) noexcept;
  static void placeNumber(void* at, double d) noexcept;
  static void placeKind(void* at, Kind k) noexcept;
  static void placeWords(void* at, std::uint64_t w0, std::uint64_t w1) noexcept {
    std::memcpy(at, &w0, 8);
    std::memcpy(static_cast<char*>(at) + 8, &w1, 8);
  }
  void clearBytes() noexcept { std::memset(static_cast<void*>(this), 0, sizeof(Value)); }
  /// Takes other's bytes; other is null afterwards.
  void stealFrom(Value& other) noexcept {
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(Value));
    other.clearBytes();
  }
  struct Teardown;
  friend struct Teardown;
  /// The source length of a parsed document's root (see Arena::setRoot), else 0.
  std::size_t sourceSizeHint() const noexcept;
  /// Whether the value holds a block: a long text or a non-empty container.
  bool hasBlock() const noexcept;
  /// Frees a string's block or a container's tree; the value is null after.
  void destroy() noexcept;
  /// A copy of v whose containers are empty (with room for v's entries).
  static Value shallowCopy(const Value& v);
  [[noreturn]] void invalid(const char* expected) const;

  Kind kind_;
  std::uint8_t small_;  // an inline text's length, or kLongText
  char head_[6];        // the first inline text bytes
  union Payload {
    Payload() noexcept : bits(0) {}
    ~Payload() {}
    std::uint64_t bits;
    double num;
    detail::StrBlock* text;  // a long text
    ArrValue arr;
    ObjValue obj;
  } u_;
};

static_assert(sizeof(Value) == 16);

/// An object key: a text kept the way values keep theirs.
class Key {
 public:
  Key() = default;
  explicit Key(std::string_view s) : v_(Value::fromStr(s)) {}
  std::string_view view() const noexcept { return v_.isStr() ? v_.str() : std::string_view(); }
  operator std::string_view() const noexcept { return view(); }
  friend bool operator==(const Key& a, const Key& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const Key& a, std::string_view b) noexcept { return a.view() == b; }

 private:
  friend class Value;
  friend class TreeAssembler;
  friend class ObjValue;
  Value v_;
};

/// One entry of an object: its key and value.
struct Entry {
  Key first;
  Value second;
};

template <bool Const>
class ObjValue::Iter {
 public:
  using MapT = std::conditional_t<Const, const ObjValue, ObjValue>;
  using value_type = Entry;
  using reference = std::conditional_t<Const, const Entry&, Entry&>;
  using difference_type = std::ptrdiff_t;
  Iter(MapT* map, std::size_t pos) : map_(map), pos_(pos), size_(map->size()) {}
  reference operator*() const { return map_->entries()[pos_]; }
  auto* operator->() const { return &map_->entries()[pos_]; }
  Iter& operator++();
  bool operator==(const Iter& o) const { return pos_ == o.pos_; }

 private:
  MapT* map_;
  std::size_t pos_;
  std::size_t size_;  // keys are never removed: a new size means a key was added
};

/// Builds an array value of the items.
Value Arr(std::initializer_list<Value> items = {});
/// Builds an object value: each pair put in order, later repeats replacing.
Value Obj(std::initializer_list<std::pair<std::string_view, Value>> pairs = {});
inline Value Str(std::string_view s) { return Value::fromStr(s); }
inline Value Num(double d) { return Value::fromNum(d); }
inline Value True() { return Value::trueValue(); }
inline Value False() { return Value::falseValue(); }
inline Value Null() { return Value::null(); }

/// The error of a wrong-variant accessor: msg + " (data: " + compact text + ")".
class InvalidData : public vantle::base::Exception {
 public:
  InvalidData(const Value& data, std::string msg);
  const std::string& msg() const noexcept { return msg_; }
  const Value& data() const noexcept { return data_; }

 private:
  Value data_;
  std::string msg_;
};

/// A value as a byte source: its compact JSON text as UTF-8.
class ValueWritable final : public strevo::Writable {
 public:
  explicit ValueWritable(Value v) : v_(std::move(v)) {}
  const Value& value() const noexcept { return v_; }
  void writeBytesTo(strevo::OutputStream& out) const override { v_.writeBytesTo(out); }

 private:
  Value v_;
};

/// The transformer of value trees.
class ValueTransformer final : public quarlo::core::Transformer<Value> {
 public:
  static const ValueTransformer& instance();
  Any transform(const Value& input, AnyVisitor& visitor) const override {
    return input.transform(visitor);
  }
};

// ---- blocks and inline members --------------------------------------------

namespace detail {

struct StrBlock {
  storage::BlockHead head;
  std::size_t size;
  char* chars() noexcept { return reinterpret_cast<char*>(this + 1); }
};

struct ArrBlock {
  storage::BlockHead head;
  std::uint32_t size;
  std::uint32_t cap;
  Value* items() noexcept { return reinterpret_cast<Value*>(this + 1); }
};

struct ObjBlock {
  storage::BlockHead head;
  std::uint32_t size;
  std::uint32_t cap;
  /// The hash index's slots: none below kIndexThreshold entries of room,
  /// else a power of two of at least 16 and twice the room.
  static std::size_t indexSlots(std::size_t cap) noexcept {
    return cap < ObjValue::kIndexThreshold ? 0 : std::max<std::size_t>(16, std::bit_ceil(cap * 2));
  }
  /// Index slots - 1; 0 when the block has no index.
  std::size_t indexMask() const noexcept {
    const std::size_t slots = indexSlots(cap);
    return slots ? slots - 1 : 0;
  }
  Entry* entries() noexcept { return reinterpret_cast<Entry*>(this + 1); }
  // 0: free, else entry position + 1
  std::uint32_t* index() noexcept { return reinterpret_cast<std::uint32_t*>(entries() + cap); }
};

}  // namespace detail

inline void Value::placeShortText(void* at, std::string_view s) noexcept {
  static_assert(std::endian::native == std::endian::little);
  const std::size_t n = s.size();
  const auto* c = reinterpret_cast<const unsigned char*>(s.data());
  // Byte 0 the kind, byte 1 the length, bytes 2 to 15 the text, zero-padded;
  // the text is read in overlapping words and shifted into place.
  std::uint64_t w0 = static_cast<std::uint64_t>(Kind::Str) | (std::uint64_t{n} << 8);
  std::uint64_t w1 = 0;
  if (n >= 8) {
    std::uint64_t lo;
    std::uint64_t hi;
    std::memcpy(&lo, c, 8);
    std::memcpy(&hi, c + n - 8, 8);
    w0 |= lo << 16;
    w1 = lo >> 48;
    if (n > 8) w1 |= (hi >> ((16 - n) * 8)) << 16;
  } else if (n >= 4) {
    std::uint32_t lo;
    std::uint32_t hi;
    std::memcpy(&lo, c, 4);
    std::memcpy(&hi, c + n - 4, 4);
    const std::uint64_t v = lo | (std::uint64_t{hi} << ((n - 4) * 8));
    w0 |= v << 16;
    w1 = v >> 48;
  } else if (n > 0) {
    const std::uint64_t v = std::uint64_t{c[0]} | (std::uint64_t{c[n / 2]} << (n / 2 * 8)) |
                            (std::uint64_t{c[n - 1]} << ((n - 1) * 8));
    w0 |= v << 16;
  }
  placeWords(at, w0, w1);
}
inline void Value::placeNumber(void* at, double d) noexcept {
  placeWords(at, static_cast<std::uint64_t>(Kind::Num), std::bit_cast<std::uint64_t>(d));
}
inline void Value::placeKind(void* at, Kind k) noexcept {
  placeWords(at, static_cast<std::uint64_t>(k), 0);
}

inline ArrValue& Value::arr() {
  if (kind_ != Kind::Arr) invalid("Expected quarjson.Arr");
  u_.arr.prepareChange();
  return u_.arr;
}
inline const ArrValue& Value::arr() const {
  if (kind_ != Kind::Arr) invalid("Expected quarjson.Arr");
  return u_.arr;
}
inline double Value::num() const {
  if (kind_ != Kind::Num) invalid("Expected quarjson.Num");
  return u_.num;
}
inline std::string_view Value::str() const {
  if (kind_ != Kind::Str) invalid("Expected quarjson.Str");
  if (small_ == kLongText) return std::string_view(u_.text->chars(), u_.text->size);
  return std::string_view(reinterpret_cast<const char*>(this) + 2, small_);
}
inline ObjValue& Value::obj() {
  if (kind_ != Kind::Obj) invalid("Expected quarjson.Obj");
  u_.obj.prepareChange();
  return u_.obj;
}
inline const ObjValue& Value::obj() const {
  if (kind_ != Kind::Obj) invalid("Expected quarjson.Obj");
  return u_.obj;
}
inline bool Value::hasBlock() const noexcept {
  switch (kind_) {
    case Kind::Str:
      return small_ == kLongText;
    case Kind::Arr:
      return u_.arr.b_ != nullptr;
    case Kind::Obj:
      return u_.obj.b_ != nullptr;
    default:
      return false;
  }
}

inline void ArrValue::prepareChange() noexcept {
  if (b_ && !b_->head.ownsChildren()) countChildren();
}
inline void ObjValue::prepareChange() noexcept {
  if (b_ && !b_->head.ownsChildren()) countChildren();
}

inline std::size_t ArrValue::size() const noexcept { return b_ ? b_->size : 0; }
inline std::size_t ArrValue::capacity() const noexcept { return b_ ? b_->cap : 0; }
inline Value* ArrValue::data() noexcept {
  prepareChange();
  return b_ ? b_->items() : nullptr;
}
inline const Value* ArrValue::data() const noexcept { return b_ ? b_->items() : nullptr; }
inline Value& ArrValue::operator[](std::size_t i) noexcept { return data()[i]; }
inline const Value& ArrValue::operator[](std::size_t i) const noexcept { return b_->items()[i]; }
inline Value* ArrValue::end() noexcept { return b_ ? data() + b_->size : nullptr; }
inline const Value* ArrValue::end() const noexcept { return b_ ? b_->items() + b_->size : nullptr; }
inline void ArrValue::push_back(const Value& v) { emplace_back(v); }
inline void ArrValue::push_back(Value&& v) { emplace_back(std::move(v)); }
template <class... A>
Value& ArrValue::emplace_back(A&&... args) {
  // The new element is made before the sequence may move, so it can be a
  // copy of one of the sequence's own elements.
  Value made(std::forward<A>(args)...);
  Value* slot = appendSlot();
  slot->stealFrom(made);
  ++b_->size;
  return *slot;
}

inline std::size_t ObjValue::size() const noexcept { return b_ ? b_->size : 0; }
inline std::span<Entry> ObjValue::entries() noexcept {
  prepareChange();
  return b_ ? std::span<Entry>(b_->entries(), b_->size) : std::span<Entry>();
}
inline std::span<const Entry> ObjValue::entries() const noexcept {
  return b_ ? std::span<const Entry>(b_->entries(), b_->size) : std::span<const Entry>();
}
inline ObjValue::Iter<false> ObjValue::begin() { return Iter<false>(this, 0); }
inline ObjValue::Iter<false> ObjValue::end() { return Iter<false>(this, size()); }
inline ObjValue::Iter<true> ObjValue::begin() const { return Iter<true>(this, 0); }
inline ObjValue::Iter<true> ObjValue::end() const { return Iter<true>(this, size()); }
template <class F>
void ObjValue::foreach (F&& f) const {
  for (const Entry& e : *this) f(e);
}
template <class F>
void ObjValue::foreachEntry(F&& f) const {
  for (const Entry& e : *this) f(e.first, e.second);
}
template <bool Const>
ObjValue::Iter<Const>& ObjValue::Iter<Const>::operator++() {
  if (map_->size() != size_) throw vantle::base::ConcurrentModificationException();
  ++pos_;
  return *this;
}

}  // namespace quarjson
