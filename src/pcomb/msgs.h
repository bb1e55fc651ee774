// Failure messages of a parse run, deferred: a report stores `Lazy` entries
// and no text is built until a failure text is asked for.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace grammo::internal {

/// A message text computed on its first `force` and kept; the function is
/// released after its one computation. A computation that throws leaves the
/// text uncomputed (the next `force` tries again); concurrent callers wait
/// for the one computing caller.
class Lazy {
 public:
  explicit Lazy(std::function<std::string()> calc0) : calc0_(std::move(calc0)) {}
  Lazy(const Lazy&) = delete;
  Lazy& operator=(const Lazy&) = delete;

  /// The text; rethrows what the computation throws.
  const std::string& force();
  /// Whether the text has been computed.
  bool forced() const noexcept { return ready_.load(std::memory_order_acquire); }

 private:
  std::function<std::string()> calc0_;
  std::mutex mutex_;
  std::atomic<bool> ready_{false};
  std::string value_;
};

using LazyRef = std::shared_ptr<Lazy>;

/// An immutable list of message entries, the most recently added first. Two
/// lists are equal when they hold the same entry objects in the same order.
class Msgs {
 public:
  /// The shared empty list (allocates nothing).
  static const Msgs& empty();
  /// A list of one new entry over `f`.
  static Msgs fromFunction(std::function<std::string()> f);

  Msgs() = default;
  explicit Msgs(std::vector<LazyRef> value);

  /// The entries, newest first.
  const std::vector<LazyRef>& value() const noexcept;
  bool isEmpty() const noexcept { return !value_ || value_->empty(); }
  /// A new list: the entries of `front`, then the entries of this list.
  Msgs prependAll(const Msgs& front) const;
  /// `parenthize` of the entries; also the list's text form.
  std::string render() const;
  std::string toString() const { return render(); }

  friend bool operator==(const Msgs& a, const Msgs& b);

 private:
  std::shared_ptr<const std::vector<LazyRef>> value_;
};

/// The entries as one text: forced oldest first, repeated texts dropped
/// (first occurrence kept); a single text stands alone, several are joined
/// by " | " in parentheses; no entry gives "()".
std::string parenthize(const std::vector<LazyRef>& entries);

/// The message of a sequence of two parsers: the other side itself when one
/// side is empty, else one entry "L ~ R" of both sides' `parenthize`.
Msgs joinBinOp(const Msgs& lhs, const Msgs& rhs);

}  // namespace grammo::internal
