// Heap and arena blocks of value trees.
#include "serial/json/value_storage.h"

#include <cstdlib>
#include <new>

namespace quarjson::storage {

void* heapBlock(std::size_t bytes) {
  void* p = std::malloc(bytes);
  if (!p) throw std::bad_alloc();
  return p;
}

void release(BlockHead* block) noexcept {
  // A null arena marks a heap block, which is freed at once. An arena block only lowers the
  // arena's count, and its memory stays until the arena ends.
  if (Arena* a = block->arena()) {
    a->giveBack();
  } else {
    std::free(block);
  }
}

Arena* Arena::create() {
  static_assert(sizeof(Arena) % 8 == 0 && sizeof(Arena) < kFirstBlock);
  void* p = heapBlock(kFirstBlock);
  auto* a = new (p) Arena();
  a->next_ = static_cast<char*>(p) + sizeof(Arena);
  a->end_ = static_cast<char*>(p) + kFirstBlock;
  return a;
}

void* Arena::takeFresh(std::size_t bytes) {
  if (bytes > kLargestChunk / 4) {
    // A large block gets a chunk of its own; the current chunk stays open.
    auto* c = static_cast<Chunk*>(heapBlock(sizeof(Chunk) + bytes));
    c->next = chunks_;
    chunks_ = c;
    return c + 1;
  }
  // With nextChunk_ at 4096, a request of 5000 bytes does not fit beside the chunk header, so the
  // size doubles once to 8192.
  std::size_t size = nextChunk_;
  while (size < bytes + sizeof(Chunk)) size *= 2;
  auto* c = static_cast<Chunk*>(heapBlock(size));
  c->next = chunks_;
  chunks_ = c;
  if (nextChunk_ < kLargestChunk) nextChunk_ *= 2;
  char* p = reinterpret_cast<char*>(c + 1);
  next_ = p + bytes;
  end_ = reinterpret_cast<char*>(c) + size;
  return p;
}

void Arena::finish(std::int64_t counted) noexcept {
  // Blocks given back before this call have already lowered live_, so taking kHeld out leaves the
  // true count: with one root and nothing given back, live_ drops from kHeld to 1.
  const std::int64_t unheld = counted - kHeld;
  if (live_.fetch_add(unheld, std::memory_order_acq_rel) + unheld == 0) destroy();
}

void Arena::destroy() noexcept {
  for (Chunk* c = chunks_; c;) {
    Chunk* next = c->next;
    std::free(c);
    c = next;
  }
  // The first chunk is not in chunks_: it shares this block.
  this->~Arena();
  std::free(this);
}

}  // namespace quarjson::storage
