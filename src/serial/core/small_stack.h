// A stack that keeps its first N entries inline and only the deeper ones on
// the heap, for the explicit stacks of tree walks: shallow documents walk
// without allocating.
#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace quarlo::core {

template <class T, std::size_t N>
class SmallStack {
 public:
  bool empty() const noexcept { return size_ == 0; }
  std::size_t size() const noexcept { return size_; }
  void push(T value) {
    if (size_ < N) {
      inline_[size_] = std::move(value);
    } else {
      spill_.push_back(std::move(value));
    }
    ++size_;
  }
  T& back() noexcept { return size_ <= N ? inline_[size_ - 1] : spill_.back(); }
  const T& back() const noexcept { return size_ <= N ? inline_[size_ - 1] : spill_.back(); }
  /// Removes the top entry, releasing what it holds.
  void pop() {
    if (size_ > N) {
      spill_.pop_back();
    } else {
      inline_[size_ - 1] = T();
    }
    --size_;
  }

 private:
  std::array<T, N> inline_{};
  std::vector<T> spill_;
  std::size_t size_ = 0;
};

}  // namespace quarlo::core
