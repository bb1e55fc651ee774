/*
 * Computes deferred message texts and joins lists of them. Building or joining lists handles
 * shared entries without running their functions; `render` goes through `parenthize`, which forces
 * them.
 */
#include "pcomb/msgs.h"

#include <algorithm>

namespace grammo::internal {

const std::string& Lazy::force() {
  // Pairs with the release store below: a caller that sees true also sees the finished text,
  // without taking the lock.
  if (ready_.load(std::memory_order_acquire)) return value_;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ready_.load(std::memory_order_relaxed)) {
    // If this throws, the function and the false flag are both still in place, which is what lets
    // a later call retry.
    value_ = calc0_();
    calc0_ = nullptr;
    ready_.store(true, std::memory_order_release);
  }
  return value_;
}

const Msgs& Msgs::empty() {
  static const Msgs kEmpty;
  return kEmpty;
}

Msgs Msgs::fromFunction(std::function<std::string()> f) {
  return Msgs({std::make_shared<Lazy>(std::move(f))});
}

Msgs::Msgs(std::vector<LazyRef> value)
    : value_(std::make_shared<const std::vector<LazyRef>>(std::move(value))) {}

const std::vector<LazyRef>& Msgs::value() const noexcept {
  static const std::vector<LazyRef> kNone;
  return value_ ? *value_ : kNone;
}

Msgs Msgs::prependAll(const Msgs& front) const {
  if (front.isEmpty()) return *this;
  if (isEmpty()) return front;
  std::vector<LazyRef> all(front.value());
  all.insert(all.end(), value().begin(), value().end());
  return Msgs(std::move(all));
}

std::string Msgs::render() const { return parenthize(value()); }

// Compares entry pointers, so no text is forced.
bool operator==(const Msgs& a, const Msgs& b) { return a.value() == b.value(); }

std::string parenthize(const std::vector<LazyRef>& entries) {
  std::vector<std::string> texts;
  texts.reserve(entries.size());
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const std::string& text = (*it)->force();
    if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
  }
  if (texts.size() == 1) return texts.front();
  std::string out = "(";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += " | ";
    out += texts[i];
  }
  return out + ")";
}

Msgs joinBinOp(const Msgs& lhs, const Msgs& rhs) {
  if (lhs.isEmpty()) return rhs;
  if (rhs.isEmpty()) return lhs;
  // The lambda holds copies of both lists, keeping their entries alive until the joined text is
  // asked for.
  return Msgs::fromFunction(
      [lhs, rhs] { return parenthize(lhs.value()) + " ~ " + parenthize(rhs.value()); });
}

}  // namespace grammo::internal
