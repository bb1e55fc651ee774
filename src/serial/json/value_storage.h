// The heap blocks behind value trees: string texts, array sequences and
// object entry tables. A block comes either from the general heap or from an
// arena, a run of chunks that a parse fills front to back.
//
// An arena lives as long as any of its blocks is counted: a tree's root
// block, and every block whose parent container has been opened for change.
// The children of a container nobody changed are not counted; they go with
// it, so a parsed tree is given back without visiting its nodes, while
// subtrees moved out of a changed tree stay valid after the tree is gone.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quarjson::storage {

class Arena;

/// The start of every block: the arena it came from (none for the heap)
/// and, for containers, whether their children are counted one by one.
/// Opening a container happens in accessors that readers may call at the
/// same time, so the mark is set atomically.
class BlockHead {
 public:
  Arena* arena() const noexcept {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the word is a pointer with a tag bit
    return reinterpret_cast<Arena*>(load() & ~std::uintptr_t{1});
  }
  /// Heap blocks own their children, arena blocks once they were opened.
  bool ownsChildren() const noexcept {
    const std::uintptr_t b = load();
    return b == 0 || (b & 1) != 0;
  }
  /// Marks the children as counted; false when another thread did first.
  bool setChildrenCounted() noexcept {
    std::uintptr_t unmarked = load() & ~std::uintptr_t{1};
    return std::atomic_ref<std::uintptr_t>(bits_).compare_exchange_strong(
        unmarked, unmarked | 1, std::memory_order_acq_rel);
  }
  /// Set once, before the block is shared.
  void setArena(Arena* a) noexcept { bits_ = reinterpret_cast<std::uintptr_t>(a); }

 private:
  std::uintptr_t load() const noexcept {
    return std::atomic_ref<std::uintptr_t>(const_cast<std::uintptr_t&>(bits_))
        .load(std::memory_order_acquire);
  }

  std::uintptr_t bits_;
};

/// A block of `bytes` bytes (8-aligned) from the arena, or from the heap when
/// `arena` is null. Throws std::bad_alloc when memory is exhausted.
inline void* allocate(std::size_t bytes, Arena* arena);
/// A heap block; throws std::bad_alloc when memory is exhausted.
void* heapBlock(std::size_t bytes);
/// Gives a counted block back to where it came from.
void release(BlockHead* block) noexcept;

class Arena {
 public:
  /// A new arena, held by its creator until finish().
  static Arena* create();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  /// The arena's memory for one block.
  void* take(std::size_t bytes) {
    bytes = (bytes + 7) & ~std::size_t{7};
    if (static_cast<std::size_t>(end_ - next_) < bytes) return takeFresh(bytes);
    void* p = next_;
    next_ += bytes;
    return p;
  }
  /// The creator lets go, leaving `counted` blocks (the roots it handed
  /// out): from now on the arena ends with its last counted block.
  void finish(std::int64_t counted) noexcept;
  /// n more counted blocks, the children of a container opened for change.
  void retain(std::int64_t n) noexcept { live_.fetch_add(n, std::memory_order_relaxed); }
  /// Records the block of the parsed document's root and the length of its
  /// source text: rendering the whole document again gives about as much.
  void setRoot(const void* block, std::size_t sourceSize) noexcept {
    root_ = block;
    sourceSize_ = sourceSize;
  }
  /// The source length when `block` is the root's block, else 0.
  std::size_t sourceSizeOf(const void* block) const noexcept {
    return block == root_ ? sourceSize_ : 0;
  }
  /// One counted block is given back; the last one frees the arena.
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
  void* takeFresh(std::size_t bytes);
  void destroy() noexcept;

  std::atomic<std::int64_t> live_{kHeld};
  char* next_ = nullptr;
  char* end_ = nullptr;
  Chunk* chunks_ = nullptr;
  std::size_t nextChunk_ = kSecondChunk;
  const void* root_ = nullptr;
  std::size_t sourceSize_ = 0;
};

inline void* allocate(std::size_t bytes, Arena* arena) {
  void* p = arena ? arena->take(bytes) : heapBlock(bytes);
  static_cast<BlockHead*>(p)->setArena(arena);
  return p;
}

}  // namespace quarjson::storage
