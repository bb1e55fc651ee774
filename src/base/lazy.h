// A value computed once on first use, safely under concurrent first use: a
// thread that asks while another computes waits and sees the same value. A
// computation that throws is not remembered; the next use computes again.
// `Lazy` is one fixed cell; `Deferred` is a copyable value whose copies
// share one such cell.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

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

/// A value of T that is either given now or computed on its first read. The
/// computation runs at most once however often and wherever the value is
/// read: copies share it. It suits a record field whose default is costly
/// and often unread.
template <typename T>
class Deferred {
 public:
  /// The value given now.
  Deferred(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
  /// The value that `compute` gives on the first read (rules of `Lazy`).
  static Deferred of(std::function<T()> compute) {
    return Deferred(std::make_shared<const Lazy<T>>(std::move(compute)));
  }

  /// The value, computing it on the first read; rethrows a failed computation.
  const T& get() const {
    if (const T* given = std::get_if<0>(&state_)) return *given;
    return std::get<1>(state_)->get();
  }
  const T& operator*() const { return get(); }
  const T* operator->() const { return &get(); }

  /// Whether the value is known without computing it.
  bool computed() const noexcept { return state_.index() == 0 || std::get<1>(state_)->computed(); }

  /// Equal values; both sides are computed.
  friend bool operator==(const Deferred& a, const Deferred& b) { return a.get() == b.get(); }

 private:
  explicit Deferred(std::shared_ptr<const Lazy<T>> cell)
      : state_(std::in_place_index<1>, std::move(cell)) {}

  std::variant<T, std::shared_ptr<const Lazy<T>>> state_;
};

}  // namespace vantle::base
