// Value storage, accessors, equality and iterative copies and teardown.
#include "serial/json/value.h"

#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

namespace quarjson {

using detail::ArrBlock;
using detail::ObjBlock;
using detail::StrBlock;

namespace {

// Sizes and capacities are kept in 32 bits: four billion elements, far past
// what memory holds at 16 bytes each.
std::uint32_t checkedCount(std::size_t n) {
  // A count that passes leaves room for a position plus one in 32 bits, which is what the index
  // slots of an object hold.
  if (n >= std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("quarjson: container too large");
  }
  return static_cast<std::uint32_t>(n);
}

// indexEntry and find must start probing from the same hash, so both go through here.
std::size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

}  // namespace

// Enters the entry at pos into the hash index by linear probing. The entry's key must be
// constructed already and the block must have an index with a free slot, but b->size is not read,
// so append can call this before it raises the size. Returns false, with the index unchanged, when
// an equal key is already in it.
bool ObjValue::indexEntry(ObjBlock* b, std::uint32_t pos) noexcept {
  std::uint32_t* index = b->index();
  Entry* entries = b->entries();
  const std::string_view key = entries[pos].first.view();
  const std::size_t mask = b->indexMask();
  std::size_t s = hashOf(key) & mask;
  // The mask wraps the probe to the front: with 16 slots the mask is 15, and after slot 15 comes
  // (15 + 1) & 15 = 0.
  for (; index[s] != 0; s = (s + 1) & mask) {
    if (entries[index[s] - 1].first.view() == key) return false;
  }
  // Stored one higher than the position, because zero marks a free slot; entry 0 is kept as 1.
  index[s] = pos + 1;
  return true;
}

// The elements stay raw memory and the size zero; the caller fills them and then sets the size.
ArrBlock* ArrValue::newBlock(std::size_t cap, storage::Arena* arena) {
  const std::uint32_t c = checkedCount(cap);
  auto* b = static_cast<ArrBlock*>(storage::allocate(sizeof(ArrBlock) + c * sizeof(Value), arena));
  b->size = 0;
  b->cap = c;
  return b;
}

// Entries and hash index share one allocation with the header. When indexSlots gives zero there is
// no index, and find scans the entries instead.
ObjBlock* ObjValue::newBlock(std::size_t cap, storage::Arena* arena) {
  const std::uint32_t c = checkedCount(cap);
  const std::size_t slots = ObjBlock::indexSlots(c);
  auto* b = static_cast<ObjBlock*>(storage::allocate(
      sizeof(ObjBlock) + c * sizeof(Entry) + slots * sizeof(std::uint32_t), arena));
  b->size = 0;
  b->cap = c;
  // Probing stops at a zero slot, so the index has to start out cleared; the entries may stay raw.
  if (slots) std::memset(b->index(), 0, slots * sizeof(std::uint32_t));
  return b;
}

// ---- Value ------------------------------------------------------------------

Value Value::longText(std::string_view s, storage::Arena* arena) {
  Value v(Kind::Str);
  auto* b = static_cast<StrBlock*>(storage::allocate(sizeof(StrBlock) + s.size(), arena));
  b->size = s.size();
  std::memcpy(b->chars(), s.data(), s.size());
  // This mark in small_ tells readers and teardown that the text is in a block; any other value
  // there means the text is inline.
  v.small_ = kLongText;
  v.u_.text = b;
  return v;
}

Value Value::fromStr(std::string_view s) {
  if (s.size() > kInlineText) return longText(s, nullptr);
  Value v;
  placeShortText(&v, s);
  return v;
}

Value Value::fromNum(double d) noexcept {
  Value v(Kind::Num);
  v.u_.num = d;
  return v;
}

Value Value::fromArr(ArrValue items) noexcept {
  Value v(Kind::Arr);
  // The handle is constructed in the union in place and takes over the block, so no element is
  // copied.
  new (&v.u_.arr) ArrValue(std::move(items));
  return v;
}

Value Value::fromObj(ObjValue map) noexcept {
  Value v(Kind::Obj);
  new (&v.u_.obj) ObjValue(std::move(map));
  return v;
}

// Copies one node without its children: a text in full, a container as an empty one with room for
// as many children as the source has. The copy constructor fills in the rest.
Value Value::shallowCopy(const Value& v) {
  switch (v.kind_) {
    case Kind::Str:
      return fromStr(v.str());
    case Kind::Arr: {
      ArrValue items;
      items.reserve(v.u_.arr.size());
      return fromArr(std::move(items));
    }
    case Kind::Obj: {
      ObjValue map;
      map.reserve(v.u_.obj.size());
      return fromObj(std::move(map));
    }
    default: {
      Value copy(v.kind_);
      // Copies the payload as raw bits, which serves numbers and the kinds without a payload
      // alike.
      copy.u_.bits = v.u_.bits;
      return copy;
    }
  }
}

// Once the delegated constructor has finished, the object counts as constructed, so an exception
// while filling runs the destructor and frees the partial copy.
Value::Value(const Value& other) : Value(shallowCopy(other)) {
  // Containers are filled from a work list of (source, copy) pairs; the
  // copies' storage is reserved up front, so the pointers stay valid.
  std::vector<std::pair<const Value*, Value*>> pending;
  if (isArr() || isObj()) pending.emplace_back(&other, this);
  while (!pending.empty()) {
    const auto [src, dst] = pending.back();
    // Containers are taken last in, first out, but the order of elements is kept, as each parent
    // receives all its children in one pass.
    pending.pop_back();
    if (src->isArr()) {
      for (const Value& c : src->u_.arr) {
        Value& made = dst->u_.arr.emplace_back(shallowCopy(c));
        if (c.isArr() || c.isObj()) pending.emplace_back(&c, &made);
      }
    } else {
      for (const Entry& e : src->u_.obj.entries()) {
        // append does not look for an equal key, so this relies on the source's keys being
        // distinct.
        dst->u_.obj.append(e.first.view(), shallowCopy(e.second));
        Value& made = dst->u_.obj.entries().back().second;
        if (e.second.isArr() || e.second.isObj()) pending.emplace_back(&e.second, &made);
      }
    }
  }
}

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    // The copy is complete before the old content goes, so a failed allocation leaves this value
    // unchanged, and other may be a part of this value.
    Value copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    // Relies on the order of Kind: the kinds that can own storage are Str and those after it.
    if (kind_ >= Kind::Str) destroy();
    stealFrom(other);
  }
  return *this;
}

namespace {

// How many levels of a tree are freed by plain recursion before deeper
// containers go onto the work list; deep trees never recurse further.
constexpr int kRecursiveLevels = 16;

}  // namespace

// Frees containers: plain recursion for the first levels of a tree, the
// work list below them.
struct Value::Teardown {
  // Frees what one key, element or member holds. A container is freed by recursion while levels
  // remain, otherwise it moves to pending for destroy to take up.
  static void child(Value& c, int levels, std::vector<Value>& pending) noexcept {
    if (c.kind_ == Kind::Str) {
      if (c.small_ == kLongText) storage::release(&c.u_.text->head);
    } else if (c.kind_ == Kind::Arr || c.kind_ == Kind::Obj) {
      // destroy starts with 16, so containers down to 16 levels below the root are freed by
      // recursion, and one at level 17 is put off.
      if (levels > 0) {
        tree(c, levels - 1, pending);
      } else {
        pending.push_back(std::move(c));
        return;
      }
    }
    // With the bytes cleared, a later destructor finds nothing to release a second time.
    c.clearBytes();
  }
  // Frees the container v and everything below it.
  static void tree(Value& v, int levels, std::vector<Value>& pending) noexcept {
    // An empty container may have a null block, in which case there is nothing to release.
    if (v.kind_ == Kind::Arr) {
      if (ArrBlock* b = v.u_.arr.b_) {
        // A parsed sequence nobody opened goes whole, with its elements.
        if (b->head.ownsChildren()) {
          Value* items = b->items();
          for (std::uint32_t i = 0; i < b->size; ++i) {
            if (items[i].kind_ >= Kind::Str) child(items[i], levels, pending);
          }
        }
        // Comes after the loop, because the elements lie inside this block.
        storage::release(&b->head);
      }
    } else if (ObjBlock* b = v.u_.obj.b_) {
      for (std::uint32_t i = 0; b->head.ownsChildren() && i < b->size; ++i) {
        Entry& e = b->entries()[i];
        // A key is a text, so the long-text mark alone decides whether it has a block.
        if (e.first.v_.small_ == kLongText) child(e.first.v_, levels, pending);
        if (e.second.kind_ >= Kind::Str) child(e.second, levels, pending);
      }
      storage::release(&b->head);
    }
    v.clearBytes();
  }
};

// The size of the text that a parsed tree came from, as TreeAssembler::close gave it to the arena;
// zero for scalars, empty containers without a block and blocks outside an arena.
std::size_t Value::sourceSizeHint() const noexcept {
  if (kind_ != Kind::Arr && kind_ != Kind::Obj) return 0;
  const void* block = kind_ == Kind::Arr ? static_cast<const void*>(u_.arr.b_)
                                         : static_cast<const void*>(u_.obj.b_);
  if (!block) return 0;
  // The cast needs the BlockHead to be the first member of both ArrBlock and ObjBlock.
  const storage::Arena* arena = static_cast<const storage::BlockHead*>(block)->arena();
  return arena ? arena->sourceSizeOf(block) : 0;
}

void Value::destroy() noexcept {
  if (kind_ == Kind::Str) {
    if (small_ == kLongText) storage::release(&u_.text->head);
  } else if (kind_ == Kind::Arr || kind_ == Kind::Obj) {
    // Takes no heap memory unless the tree is deep enough for something to be put off.
    std::vector<Value> pending;
    Teardown::tree(*this, kRecursiveLevels, pending);
    while (!pending.empty()) {
      // Moved out before the call, since tree may push to pending and so relocate its elements.
      // Each one starts again with the full number of levels.
      Value last = std::move(pending.back());
      pending.pop_back();
      Teardown::tree(last, kRecursiveLevels, pending);
    }
  }
  clearBytes();
}

void Value::invalid(const char* expected) const { throw InvalidData(*this, expected); }

// A missing key throws; unlike std::map, neither overload inserts one.
Value& Value::operator[](std::string_view key) { return obj().apply(key); }
const Value& Value::operator[](std::string_view key) const { return obj().apply(key); }

bool operator==(const Value& a, const Value& b) {
  // Pairs still to compare, so deep trees compare without recursion.
  std::vector<std::pair<const Value*, const Value*>> pending{{&a, &b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    // Kinds are compared first, so below this line both unions have the same active member.
    if (x->kind_ != y->kind_) return false;
    switch (x->kind_) {
      case Value::Kind::Num:
        // Floating-point equality: 0.0 equals -0.0, and a NaN makes a tree unequal even to itself.
        if (!(x->u_.num == y->u_.num)) return false;
        break;
      case Value::Kind::Str:
        if (x->str() != y->str()) return false;
        break;
      case Value::Kind::Arr: {
        const ArrValue& xs = x->u_.arr;
        const ArrValue& ys = y->u_.arr;
        if (xs.size() != ys.size()) return false;
        for (std::size_t i = 0; i < xs.size(); ++i) pending.emplace_back(&xs[i], &ys[i]);
        break;
      }
      case Value::Kind::Obj: {
        const ObjValue& xs = x->u_.obj;
        const ObjValue& ys = y->u_.obj;
        if (xs.size() != ys.size()) return false;
        for (const Entry& e : xs.entries()) {
          // Looked up by key, so the order of entries does not matter. With equal sizes and
          // distinct keys, finding each key of x in y is enough.
          const Value* other = ys.get(e.first.view());
          if (!other) return false;
          pending.emplace_back(&e.second, other);
        }
        break;
      }
      default:
        // Kinds without a payload, such as true, false and null, are equal once their kinds are.
        break;
    }
  }
  return true;
}

// ---- ArrValue -----------------------------------------------------------------

ArrValue::ArrValue(std::initializer_list<Value> items) {
  reserve(items.size());
  for (const Value& v : items) push_back(v);
}

ArrValue::ArrValue(const ArrValue& other) {
  reserve(other.size());
  for (const Value& v : other) push_back(v);
}

ArrValue& ArrValue::operator=(const ArrValue& other) {
  if (this != &other) {
    ArrValue copy(other);
    *this = std::move(copy);
  }
  return *this;
}

ArrValue& ArrValue::operator=(ArrValue&& other) noexcept {
  if (this != &other) {
    // The old block stays alive in dying until the end of the scope, after other's block has been
    // taken, so other may lie inside one of the old elements.
    ArrValue dying(std::move(*this));
    b_ = other.b_;
    other.b_ = nullptr;
  }
  return *this;
}

ArrValue::~ArrValue() {
  if (!b_) return;
  // Elements that a parsed block does not own were never counted one by one; destroying them would
  // lower the arena's count for blocks it does not include.
  if (b_->head.ownsChildren()) {
    for (std::uint32_t i = 0; i < b_->size; ++i) b_->items()[i].~Value();
  }
  storage::release(&b_->head);
}

// Makes a parsed block own its elements, by counting in the arena each element that has a block
// and will release it by itself. For [1, [2], {"a": 3}] that adds 2. Needs a block that lies in an
// arena.
void ArrValue::countChildren() noexcept {
  std::int64_t n = 0;
  for (std::uint32_t i = 0; i < b_->size; ++i) n += b_->items()[i].hasBlock() ? 1 : 0;
  // The count goes up before the mark shows, so no reader that sees the
  // mark can bring the arena's count down first; a thread that lost the
  // race to mark takes its count back.
  storage::Arena* arena = b_->head.arena();
  arena->retain(n);
  if (!b_->head.setChildrenCounted()) arena->retain(-n);
}

void ArrValue::reserve(std::size_t n) {
  // Never shrinks, and otherwise allocates exactly n places; the growth in steps is up to
  // appendSlot.
  if (n <= capacity()) return;
  // Must happen while the old block still holds the elements, as they are about to move to a block
  // outside the arena.
  prepareChange();
  ArrBlock* grown = newBlock(n, nullptr);
  if (b_) {
    // Values hold no pointers into themselves: their bytes move as they are.
    // Values are relocated and compared as their bytes.
    // NOLINTNEXTLINE(bugprone-undefined-memory-manipulation,bugprone-suspicious-memory-comparison)
    std::memcpy(static_cast<void*>(grown->items()), b_->items(), b_->size * sizeof(Value));
    grown->size = b_->size;
    // Only the block is released, without destructors, because the elements now live on in the new
    // one.
    storage::release(&b_->head);
  }
  b_ = grown;
}

// Returns raw memory past the last element and leaves the size alone; the caller constructs the
// value there and then raises the size.
Value* ArrValue::appendSlot() {
  prepareChange();
  const std::size_t n = size();
  // From empty the capacity goes 4, 8, 16; after reserve(5), the sixth element takes it to 10.
  if (n == capacity()) reserve(n < 4 ? 4 : n * 2);
  return b_->items() + n;
}

// The array must not be empty; the size is not tested here.
void ArrValue::pop_back() noexcept {
  prepareChange();
  b_->items()[b_->size - 1].~Value();
  --b_->size;
}

void ArrValue::clear() noexcept {
  if (!b_) return;
  for (Value& v : *this) v.~Value();  // begin() prepares the change
  // The block and its capacity are kept for reuse.
  b_->size = 0;
}

bool operator==(const ArrValue& a, const ArrValue& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

// ---- ObjValue -----------------------------------------------------------------

ObjValue::ObjValue(const ObjValue& other) {
  reserve(other.size());
  // Entries keep their order, and each value is copied deeply before it is moved in.
  for (const Entry& e : other.entries()) append(e.first.view(), Value(e.second));
}

ObjValue& ObjValue::operator=(const ObjValue& other) {
  if (this != &other) {
    ObjValue copy(other);
    *this = std::move(copy);
  }
  return *this;
}

ObjValue& ObjValue::operator=(ObjValue&& other) noexcept {
  if (this != &other) {
    // As in ArrValue, the old entries are destroyed only after other's block has been taken.
    ObjValue dying(std::move(*this));
    b_ = other.b_;
    other.b_ = nullptr;
  }
  return *this;
}

ObjValue::~ObjValue() {
  if (!b_) return;
  if (b_->head.ownsChildren()) {
    for (std::uint32_t i = 0; i < b_->size; ++i) b_->entries()[i].~Entry();
  }
  storage::release(&b_->head);
}

// The counterpart of ArrValue::countChildren, with keys counted too: an entry with a long key and
// a non-empty array as its value adds 2.
void ObjValue::countChildren() noexcept {
  std::int64_t n = 0;
  for (std::uint32_t i = 0; i < b_->size; ++i) {
    const Entry& e = b_->entries()[i];
    n += (e.first.v_.hasBlock() ? 1 : 0) + (e.second.hasBlock() ? 1 : 0);
  }
  // The count goes up before the mark shows, so no reader that sees the
  // mark can bring the arena's count down first; a thread that lost the
  // race to mark takes its count back.
  storage::Arena* arena = b_->head.arena();
  arena->retain(n);
  if (!b_->head.setChildrenCounted()) arena->retain(-n);
}

Entry* ObjValue::find(std::string_view key) const noexcept {
  if (!b_) return nullptr;
  Entry* entries = b_->entries();
  const std::size_t mask = b_->indexMask();
  // No index in this block, so the keys are compared one after another.
  if (mask == 0) {
    for (std::uint32_t i = 0; i < b_->size; ++i) {
      if (entries[i].first.view() == key) return &entries[i];
    }
    return nullptr;
  }
  const std::uint32_t* index = b_->index();
  for (std::size_t s = hashOf(key) & mask;; s = (s + 1) & mask) {
    const std::uint32_t slot = index[s];
    // indexEntry fills the first free slot on a key's probe path, so reaching a free one proves
    // the key absent. The loop depends on such a slot to end.
    if (slot == 0) return nullptr;
    if (entries[slot - 1].first.view() == key) return &entries[slot - 1];
  }
}

// Moves the entries to a block with room for exactly atLeast of them, which must not be fewer than
// there are now.
void ObjValue::grow(std::size_t atLeast) {
  prepareChange();
  ObjBlock* grown = newBlock(atLeast, nullptr);
  if (b_) {
    // Values are relocated and compared as their bytes.
    // NOLINTNEXTLINE(bugprone-undefined-memory-manipulation,bugprone-suspicious-memory-comparison)
    std::memcpy(static_cast<void*>(grown->entries()), b_->entries(), b_->size * sizeof(Entry));
    grown->size = b_->size;
    storage::release(&b_->head);
  }
  b_ = grown;
  // Positions stay the same, but slots depend on the mask, so the index is built anew. A block
  // that had none may get its first one here.
  if (b_->indexMask()) {
    for (std::uint32_t i = 0; i < b_->size; ++i) indexEntry(b_, i);
  }
}

void ObjValue::reserve(std::size_t n) {
  if (n > (b_ ? b_->cap : 0)) grow(n);
}

// The key must not be present yet; put and update check that with find first.
void ObjValue::append(std::string_view key, Value&& value) {
  prepareChange();
  const std::size_t n = size();
  if (!b_ || n == b_->cap) grow(n < 4 ? 4 : n * 2);
  // The value is taken over only once the key is built, so a failure to allocate the key leaves
  // the caller's value intact and the size as it was.
  Entry* e = new (b_->entries() + n) Entry{Key(key), Value()};
  e->second.stealFrom(value);
  if (b_->indexMask()) indexEntry(b_, static_cast<std::uint32_t>(n));
  ++b_->size;
}

std::optional<Value> ObjValue::put(std::string_view key, Value value) {
  prepareChange();
  if (Entry* present = find(key)) {
    // The old value is moved out for the caller, while the entry keeps its place and key.
    std::optional<Value> previous(std::move(present->second));
    present->second = std::move(value);
    return previous;
  }
  append(key, std::move(value));
  return std::nullopt;
}

void ObjValue::update(std::string_view key, Value value) {
  prepareChange();
  if (Entry* present = find(key)) {
    present->second = std::move(value);
  } else {
    append(key, std::move(value));
  }
}

ObjValue& ObjValue::addOne(std::pair<std::string, Value> entry) {
  update(entry.first, std::move(entry.second));
  return *this;
}
ObjValue& ObjValue::operator+=(std::pair<std::string, Value> entry) {
  return addOne(std::move(entry));
}

Value* ObjValue::get(std::string_view key) noexcept {
  // The caller may write through the returned pointer, so this counts as a change even if nothing
  // is written; the const overload skips it.
  prepareChange();
  Entry* e = find(key);
  return e ? &e->second : nullptr;
}
const Value* ObjValue::get(std::string_view key) const noexcept {
  const Entry* e = find(key);
  return e ? &e->second : nullptr;
}

Value& ObjValue::apply(std::string_view key) {
  if (Value* v = get(key)) return *v;
  throw vantle::base::NoSuchElementException("key not found: " + std::string(key));
}
const Value& ObjValue::apply(std::string_view key) const {
  if (const Value* v = get(key)) return *v;
  throw vantle::base::NoSuchElementException("key not found: " + std::string(key));
}

// Returns a copy in both cases, so the result depends on neither the map nor the fallback staying
// alive.
Value ObjValue::getOrElse(std::string_view key, const Value& fallback) const {
  const Value* v = get(key);
  return v ? *v : fallback;
}

bool operator==(const ObjValue& a, const ObjValue& b) {
  if (a.size() != b.size()) return false;
  for (const Entry& e : a.entries()) {
    // Entry order is ignored, as in the comparison of two Values.
    const Value* other = b.get(e.first.view());
    if (!other || !(*other == e.second)) return false;
  }
  return true;
}

// Keys are written as they are, without quotes or escapes; an empty map gives "Map()".
std::string ObjValue::toString() const {
  std::string out = "Map(";
  bool first = true;
  for (const Entry& e : entries()) {
    if (!first) out += ", ";
    first = false;
    out.append(e.first.view()).append(" -> ").append(e.second.toString());
  }
  return out + ")";
}

// ---- building helpers ----------------------------------------------------------

Value Arr(std::initializer_list<Value> items) {
  ArrValue seq;
  // At least one place, so that even an empty Arr has a block, whereas an empty parsed array has
  // none.
  seq.reserve(std::max<std::size_t>(items.size(), 1));
  for (const Value& v : items) seq.push_back(v);
  return Value::fromArr(std::move(seq));
}

Value Obj(std::initializer_list<std::pair<std::string_view, Value>> pairs) {
  ObjValue map;
  // update gives a repeated key the same rule as in parsing: for a=1, b=2, a=3 the result is a=3,
  // b=2.
  for (const auto& [k, v] : pairs) map.update(k, v);
  return Value::fromObj(std::move(map));
}

InvalidData::InvalidData(const Value& data, std::string msg)
    : Exception("quarjson.Value.InvalidData", msg + " (data: " + data.render() + ")", nullptr),
      data_(data),
      msg_(std::move(msg)) {}

const ValueTransformer& ValueTransformer::instance() {
  // Built on the first call; the language makes that initialization safe across threads.
  static const ValueTransformer t;
  return t;
}

}  // namespace quarjson
