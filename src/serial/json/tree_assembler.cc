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
  if (std::memcmp(&a, &b, sizeof(Value)) == 0) return true;
  return a.str().size() > 14 && a.str() == b.str();
}

}  // namespace

TreeAssembler::~TreeAssembler() {
  for (std::size_t i = 0; i < size_; ++i) scratch_[i].~Value();
  std::free(scratch_);
  if (arena_) arena_->finish();
}

void TreeAssembler::growScratch() {
  const std::size_t cap = cap_ ? cap_ * 2 : 64;
  // Values move as plain bytes, so the stack may move with realloc.
  void* grown = std::realloc(static_cast<void*>(scratch_), cap * sizeof(Value));
  if (!grown) throw std::bad_alloc();
  scratch_ = static_cast<Value*>(grown);
  cap_ = cap;
}

bool TreeAssembler::close() {
  const Open o = opens_.back();
  opens_.pop_back();
  Value* first = scratch_ + o.start;
  const std::size_t n = size_ - o.start;
  Value made = o.obj ? object(first, n / 2) : array(first, n);
  size_ = o.start;
  if (opens_.empty()) {
    result_ = std::move(made);
    return true;
  }
  push(std::move(made));
  return false;
}

Value TreeAssembler::array(Value* items, std::size_t n) {
  Value made(Value::Kind::Arr);
  if (n == 0) return made;
  ArrBlock* b = ArrValue::newBlock(n, arena());
  std::memcpy(static_cast<void*>(b->items()), items, n * sizeof(Value));
  b->size = static_cast<std::uint32_t>(n);
  made.u_.arr.b_ = b;
  return made;
}

Value TreeAssembler::object(Value* keysAndValues, std::size_t n) {
  Value made(Value::Kind::Obj);
  if (n == 0) return made;
  ObjBlock* b = ObjValue::newBlock(n, arena());
  Entry* entries = b->entries();
  // An entry is a key and a value, laid out as two values.
  std::memcpy(static_cast<void*>(entries), keysAndValues, n * sizeof(Entry));
  b->size = static_cast<std::uint32_t>(n);
  b->adds = static_cast<std::uint32_t>(n);
  bool repeated = false;
  if (b->indexMask) {
    for (std::uint32_t i = 0; i < n && !repeated; ++i) repeated = !ObjValue::indexEntry(b, i);
  } else {
    for (std::size_t i = 1; i < n && !repeated; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (sameKey(entries[i].first.v_, entries[j].first.v_)) {
          repeated = true;
          break;
        }
      }
    }
  }
  if (!repeated) {
    made.u_.obj.b_ = b;
    return made;
  }
  // Rare: rebuild through the map's own put, which keeps the first place.
  ObjValue map;
  map.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    map.update(entries[i].first.view(), std::move(entries[i].second));
    entries[i].~Entry();
  }
  storage::release(&b->head);
  return Value::fromObj(std::move(map));
}

}  // namespace quarjson
