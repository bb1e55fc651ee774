// The heap blocks behind value trees: string texts, array sequences and
// object entry tables. A block comes either from the general heap or from an
// arena, a run of chunks that a parse fills front to back. An arena lives
// until the last of its blocks is released, whatever tree or thread holds it,
// so subtrees moved out of a parsed tree stay valid after the tree is gone,
// while a whole parsed tree is given back in a few frees instead of one per
// container.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quarjson::storage {

class Arena;

/// The start of every block: the arena it came from (none for the heap).
struct BlockHead {
  Arena* arena;
};

/// A block of `bytes` bytes (8-aligned) from the arena, or from the heap when
/// `arena` is null or the block is too large for its chunks. Throws
/// std::bad_alloc when memory is exhausted.
void* allocate(std::size_t bytes, Arena* arena);
/// Gives a block back to where it came from.
void release(BlockHead* block) noexcept;

class Arena {
 public:
  /// A new arena, held by its creator until finish().
  static Arena* create();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  /// The arena's memory for one block, or null when the block is too large.
  void* take(std::size_t bytes) {
    bytes = (bytes + 7) & ~std::size_t{7};
    if (static_cast<std::size_t>(end_ - next_) < bytes && !grow(bytes)) return nullptr;
    void* p = next_;
    next_ += bytes;
    ++taken_;
    return p;
  }
  /// The creator lets go: from now on the arena ends with its last block.
  void finish() noexcept;
  /// One block is given back; the last one frees the arena.
  void giveBack() noexcept {
    if (live_.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy();
  }

 private:
  struct Chunk {
    Chunk* next;
  };
  // The count of live blocks starts this high, so that blocks given back
  // while the creator still adds blocks never bring it to zero.
  static constexpr std::int64_t kHeld = std::int64_t{1} << 62;
  // The first chunk shares the arena's own heap block, which stays small
  // enough for the allocator's quick per-thread caches.
  static constexpr std::size_t kFirstBlock = 512;
  static constexpr std::size_t kSecondChunk = 4096;
  static constexpr std::size_t kLargestChunk = 1 << 20;

  Arena() = default;
  ~Arena() = default;
  bool grow(std::size_t bytes);
  void destroy() noexcept;

  std::atomic<std::int64_t> live_{kHeld};
  std::int64_t taken_ = 0;
  char* next_ = nullptr;
  char* end_ = nullptr;
  Chunk* chunks_ = nullptr;
  std::size_t nextChunk_ = kSecondChunk;
};

}  // namespace quarjson::storage
