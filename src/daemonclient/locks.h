// The lock pair of one daemon directory: the launcher lock (file
// `launcherLock`) and the daemon lock (file `daemonLock`), both of one kind,
// chosen once per run by the launcher option --use-file-locks.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "daemonclient/lock.h"

namespace vantle::client::lock {

/// The pair. Move-only; closing does not remove the lock files.
class Locks {
 public:
  Locks(std::unique_ptr<Lock> launcherLock, std::unique_ptr<Lock> daemonLock);
  Locks(Locks&&) noexcept = default;
  Locks& operator=(Locks&&) noexcept = default;

  Lock& launcherLock() const noexcept { return *launcherLock_; }
  Lock& daemonLock() const noexcept { return *daemonLock_; }

  /// The file kind when `useFileLocks`, else the PID kind, over the files
  /// "<daemonDir>/launcherLock" and "<daemonDir>/daemonLock" (built in that
  /// order). The file kind opens both files, creating them empty, and needs
  /// the directory to exist; the PID kind touches nothing and needs an
  /// absolute `daemonDir`.
  static Locks forDirectory(std::string_view daemonDir, bool useFileLocks,
                            base::Clock& clock = base::Clock::system());
  static Locks files(std::string_view daemonDir);
  static Locks pid(std::string_view daemonDir, base::Clock& clock = base::Clock::system());

  /// Ends this run's use of both locks (the launcher lock first); an error
  /// of the first skips the second.
  void close();

  /// "vantle.client.lock.Locks@" and the identity number in hexadecimal.
  std::string toString() const;

 private:
  std::unique_ptr<Lock> launcherLock_;
  std::unique_ptr<Lock> daemonLock_;
  std::uint64_t identity_;
};

}  // namespace vantle::client::lock
