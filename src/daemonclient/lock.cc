/*
 * Builds the default probe and the optional form of an attempt on each kind's tryLock, so a
 * default probe briefly takes the lock itself.
 */
#include "daemonclient/lock.h"

#include <atomic>
#include <charconv>

namespace vantle::client::lock {

std::uint64_t nextIdentity() noexcept {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

std::string toHex(std::uint64_t value) {
  // Sixteen digits are the most a 64-bit value needs; to_chars writes no terminator, hence the
  // explicit end.
  char buf[17];
  const auto end = std::to_chars(buf, buf + sizeof buf, value, 16).ptr;
  return std::string(buf, end);
}

Lock::Lock() : identity_(nextIdentity()) {}

std::unique_ptr<TryLocked> Lock::tryLockOption() {
  std::unique_ptr<TryLocked> attempt = tryLock();
  if (!attempt->isLocked()) return nullptr;
  return attempt;
}

bool Lock::probe() {
  std::unique_ptr<TryLocked> held = tryLockOption();
  if (!held) return false;
  held->release();
  return true;
}

}  // namespace vantle::client::lock
