// Per-thread settings with an initial value, replaceable for the extent of one
// call and inherited by threads started through `startThread` while a value is
// in effect. The working directory of paths, the inherited redirects and the
// base environment of children are such settings.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace vantle::base {

namespace detail {

// The replaced values in effect on one thread: an immutable map from setting
// to value, shared by reference with threads started from it.
using SettingValues = std::map<const void*, std::shared_ptr<const void>>;

const std::shared_ptr<const SettingValues>& currentSettings() noexcept;
void installSettings(std::shared_ptr<const SettingValues> values) noexcept;

}  // namespace detail

template <typename T>
class ScopedSetting {
 public:
  explicit ScopedSetting(T initial) : initial_(std::move(initial)) {}
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

  /// The value in effect on the calling thread. Takes no lock.
  const T& value() const {
    const auto& values = detail::currentSettings();
    if (values) {
      const auto it = values->find(this);
      if (it != values->end()) return *static_cast<const T*>(it->second.get());
    }
    return initial_;
  }

  /// Runs `body` with `v` in effect on this thread (and on the threads it
  /// starts), restoring the previous value afterwards, also on failure.
  template <typename F>
  decltype(auto) withValue(T v, F&& body) const {
    // A copy: the settings in effect now are restored when the body ends.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
    const auto previous = detail::currentSettings();
    auto next =
        std::make_shared<detail::SettingValues>(previous ? *previous : detail::SettingValues{});
    (*next)[this] = std::make_shared<const T>(std::move(v));
    detail::installSettings(std::move(next));
    struct Restore {
      std::shared_ptr<const detail::SettingValues> saved;
      ~Restore() { detail::installSettings(std::move(saved)); }
    } restore{previous};
    return std::forward<F>(body)();
  }

 private:
  T initial_;
};

/// Starts a thread named `name` (at most 15 bytes are kept) that runs `body`
/// with the scoped settings of the calling thread.
std::thread startThread(std::string name, std::function<void()> body);

}  // namespace vantle::base
