// Heap and arena blocks of value trees.
#include "serial/json/value_storage.h"

#include <cstdlib>
#include <new>

namespace quarjson::storage {

namespace {

void* heapBlock(std::size_t bytes) {
  void* p = std::malloc(bytes);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void* allocate(std::size_t bytes, Arena* arena) {
  if (arena) {
    if (void* p = arena->take(bytes)) {
      static_cast<BlockHead*>(p)->arena = arena;
      return p;
    }
  }
  void* p = heapBlock(bytes);
  static_cast<BlockHead*>(p)->arena = nullptr;
  return p;
}

void release(BlockHead* block) noexcept {
  if (Arena* a = block->arena) {
    a->giveBack();
  } else {
    std::free(block);
  }
}

Arena* Arena::create() {
  // The first chunk shares the arena's own allocation, so a small document
  // costs a single heap block.
  static_assert(sizeof(Arena) % 8 == 0 && sizeof(Arena) < kFirstBlock);
  void* p = heapBlock(kFirstBlock);
  auto* a = new (p) Arena();
  a->next_ = static_cast<char*>(p) + sizeof(Arena);
  a->end_ = static_cast<char*>(p) + kFirstBlock;
  return a;
}

bool Arena::grow(std::size_t bytes) {
  if (bytes > kLargestChunk / 4) return false;
  std::size_t size = nextChunk_;
  while (size < bytes + sizeof(Chunk)) size *= 2;
  auto* c = static_cast<Chunk*>(heapBlock(size));
  c->next = chunks_;
  chunks_ = c;
  next_ = reinterpret_cast<char*>(c) + sizeof(Chunk);
  end_ = reinterpret_cast<char*>(c) + size;
  if (nextChunk_ < kLargestChunk) nextChunk_ *= 2;
  return true;
}

void Arena::finish() noexcept {
  const std::int64_t unheld = taken_ - kHeld;
  if (live_.fetch_add(unheld, std::memory_order_acq_rel) + unheld == 0) destroy();
}

void Arena::destroy() noexcept {
  for (Chunk* c = chunks_; c;) {
    Chunk* next = c->next;
    std::free(c);
    c = next;
  }
  this->~Arena();
  std::free(this);
}

}  // namespace quarjson::storage
