// A value computed once on first use, safely under concurrent first use: a
// thread that asks while another computes waits and sees the same value. A
// computation that throws is not remembered; the next use computes again.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace vantle::base {

template <typename T>
class Lazy {
 public:
  explicit Lazy(std::function<T()> compute) : compute_(std::move(compute)) {}
  Lazy(const Lazy&) = delete;
  Lazy& operator=(const Lazy&) = delete;

  /// The value, computing it on first use; rethrows a failed computation.
  const T& get() const {
    if (ready_.load(std::memory_order_acquire)) return *value_;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!value_) {
      value_.emplace(compute_());
      ready_.store(true, std::memory_order_release);
    }
    return *value_;
  }
  const T& operator*() const { return get(); }
  const T* operator->() const { return &get(); }

  /// Whether the value has been computed.
  bool computed() const noexcept { return ready_.load(std::memory_order_acquire); }

 private:
  std::function<T()> compute_;
  mutable std::mutex mutex_;
  mutable std::optional<T> value_;
  mutable std::atomic<bool> ready_{false};
};

}  // namespace vantle::base
