// Threads that this library starts for a child (pumps, the monitor). Each is
// started through `vantle::base::startThread`, so it sees the scoped settings
// of the thread that spawned the child, and each is accounted for: its owner
// joins it, or leaves it behind, and the threads left behind are woken and
// joined by the exit hooks, so that no joinable thread meets the exit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace fylo {

namespace detail {
struct ThreadDone;
}

/// A named thread of this library, or none.
class LibraryThread {
 public:
  LibraryThread() = default;
  LibraryThread(LibraryThread&&) noexcept = default;
  LibraryThread& operator=(LibraryThread&& other) noexcept;
  /// A thread still running is left behind (see the file comment); a
  /// finished one is joined.
  ~LibraryThread();

  /// Starts `body` on a thread named `name`. A failure escaping `body` ends
  /// the thread only. `wake`, when given, is what makes a blocked `body`
  /// return at exit. Throws `std::system_error` when no thread can be made.
  static LibraryThread start(std::string name, std::function<void()> body,
                             std::function<void()> wake = {});

  /// Whether a thread was started and not joined yet.
  bool joinable() const noexcept { return thread_.joinable(); }

  /// Waits at most `timeoutMs` ms (-1: without limit) for the body to end,
  /// joining the thread when it has; returns whether it has ended (true
  /// when there is no thread).
  bool waitFor(std::int64_t timeoutMs);

 private:
  void leaveBehind() noexcept;

  std::thread thread_;
  std::shared_ptr<detail::ThreadDone> done_;
  std::function<void()> wake_;
};

}  // namespace fylo
