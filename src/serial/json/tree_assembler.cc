// Exact-size containers from the scratch stack, with the repeated-key rule.
#include "serial/json/tree_assembler.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace quarjson {

using detail::ArrBlock;
using detail::ObjBlock;

namespace {

// Whether two keys have the same text. Inline texts are zero-padded, so
// their bytes decide; two long texts compare their contents.
bool sameKey(const Value& a, const Value& b) noexcept {
  // Values are relocated and compared as their bytes.
  // NOLINTNEXTLINE(bugprone-undefined-memory-manipulation,bugprone-suspicious-memory-comparison)
  if (std::memcmp(&a, &b, sizeof(Value)) == 0) return true;
  return TreeAssembler::isLongText(a) && TreeAssembler::isLongText(b) && a.str() == b.str();
}

// Six bits of a key's text (its size and first bytes), equal for equal texts.
unsigned keyBits(const Value& k) noexcept {
  std::uint64_t w[2];
  // Values are relocated and compared as their bytes.
  // NOLINTNEXTLINE(bugprone-undefined-memory-manipulation,bugprone-suspicious-memory-comparison)
  std::memcpy(w, &k, sizeof w);
  if (TreeAssembler::isLongText(k)) {
    const std::string_view t = k.str();
    std::memcpy(&w[1], t.data(), 8);
    w[0] = t.size();
  }
  return static_cast<unsigned>(((w[0] ^ w[1]) * 0x9E3779B97F4A7C15u) >> 58);
}

// Whether any two of the n keys (every other value from `keys` on) are the
// same; a bit set of the keys seen so far spares most comparisons.
bool anyRepeated(const Value* keys, std::size_t n) noexcept {
  std::uint64_t seen = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << keyBits(keys[2 * i]);
    if (seen & bit) {
      for (std::size_t j = 0; j < i; ++j) {
        if (sameKey(keys[2 * i], keys[2 * j])) return true;
      }
    }
    seen |= bit;
  }
  return false;
}

}  // namespace

TreeAssembler::~TreeAssembler() {
  // The blocks of the arena are counted where they are roots: what an
  // unfinished parse left on the stack (given back right here) and the
  // finished tree.
  std::int64_t counted = rootHasBlock_ ? 1 : 0;
  for (std::size_t i = 0; i < size_; ++i) {
    counted += scratch_[i].hasBlock() ? 1 : 0;
    scratch_[i].~Value();
  }
  if (static_cast<void*>(scratch_) != inline_) std::free(scratch_);
  if (arena_) arena_->finish(counted);
}

void TreeAssembler::growScratch() {
  const std::size_t cap = cap_ * 2;
  // Values move as plain bytes, so the stack may move with realloc.
  const bool onHeap = static_cast<void*>(scratch_) != inline_;
  void* grown = std::realloc(onHeap ? static_cast<void*>(scratch_) : nullptr, cap * sizeof(Value));
  if (!grown) throw std::bad_alloc();
  if (!onHeap) std::memcpy(grown, inline_, size_ * sizeof(Value));
  scratch_ = static_cast<Value*>(grown);
  cap_ = cap;
}

bool TreeAssembler::close() {
  const Open o = opens_.back();
  opens_.pop();
  Value* first = scratch_ + o.start;
  const std::size_t n = size_ - o.start;
  void* block = o.obj ? static_cast<void*>(objectBlock(first, n / 2))
                      : static_cast<void*>(arrayBlock(first, n));
  const auto kind = static_cast<std::uint64_t>(o.obj ? Value::Kind::Obj : Value::Kind::Arr);
  const auto bits = reinterpret_cast<std::uintptr_t>(block);
  size_ = o.start;
  if (opens_.empty()) {
    // result_ is still null, so its bytes can be written over.
    Value::placeWords(&result_, kind, bits);
    rootHasBlock_ = block != nullptr;
    if (block) arena_->setRoot(block, sourceSize_);
    return true;
  }
  // The container takes the place of its first element on the stack.
  Value::placeWords(slot(), kind, bits);
  ++size_;
  return false;
}

ArrBlock* TreeAssembler::arrayBlock(Value* items, std::size_t n) {
  if (n == 0) return nullptr;
  ArrBlock* b = ArrValue::newBlock(n, arena());
  // Values are relocated and compared as their bytes.
  // NOLINTNEXTLINE(bugprone-undefined-memory-manipulation,bugprone-suspicious-memory-comparison)
  std::memcpy(static_cast<void*>(b->items()), items, n * sizeof(Value));
  b->size = static_cast<std::uint32_t>(n);
  return b;
}

ObjBlock* TreeAssembler::objectBlock(Value* keysAndValues, std::size_t n) {
  if (n == 0) return nullptr;
  ObjBlock* b = ObjValue::newBlock(n, arena());
  Entry* entries = b->entries();
  // An entry is a key and a value, laid out as two values.
  // Values are relocated and compared as their bytes.
  // NOLINTNEXTLINE(bugprone-undefined-memory-manipulation,bugprone-suspicious-memory-comparison)
  std::memcpy(static_cast<void*>(entries), keysAndValues, n * sizeof(Entry));
  b->size = static_cast<std::uint32_t>(n);
  bool repeated = false;
  if (b->indexMask()) {
    for (std::uint32_t i = 0; i < n && !repeated; ++i) repeated = !ObjValue::indexEntry(b, i);
  } else {
    repeated = anyRepeated(keysAndValues, n);
  }
  if (repeated) keepFirstPlaces(b);
  return b;
}

void TreeAssembler::keepFirstPlaces(ObjBlock* b) noexcept {
  // Rare: a key came again. Its first entry takes the later value, and the
  // later entries go; what they held stays in the arena, uncounted, and
  // goes with it.
  Entry* entries = b->entries();
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < b->size; ++i) {
    std::uint32_t j = 0;
    while (j < kept && !sameKey(entries[j].first.v_, entries[i].first.v_)) ++j;
    if (j < kept) {
      // Values are relocated and compared as their bytes.
      // NOLINTNEXTLINE(bugprone-undefined-memory-manipulation,bugprone-suspicious-memory-comparison)
      std::memcpy(static_cast<void*>(&entries[j].second), &entries[i].second, sizeof(Value));
    } else {
      // Values are relocated and compared as their bytes.
      // NOLINTNEXTLINE(bugprone-undefined-memory-manipulation,bugprone-suspicious-memory-comparison)
      if (kept != i) std::memcpy(static_cast<void*>(&entries[kept]), &entries[i], sizeof(Entry));
      ++kept;
    }
  }
  b->size = kept;
  if (const std::size_t mask = b->indexMask()) {
    std::memset(b->index(), 0, (mask + 1) * sizeof(std::uint32_t));
    for (std::uint32_t i = 0; i < kept; ++i) ObjValue::indexEntry(b, i);
  }
}

}  // namespace quarjson
