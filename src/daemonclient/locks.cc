/*
 * Builds both locks of a directory in one kind and hands them to the pair, which owns them from
 * then on.
 */
#include "daemonclient/locks.h"

#include "daemonclient/file_lock.h"
#include "daemonclient/pid_lock.h"

namespace vantle::client::lock {

Locks::Locks(std::unique_ptr<Lock> launcherLock, std::unique_ptr<Lock> daemonLock)
    : launcherLock_(std::move(launcherLock)),
      daemonLock_(std::move(daemonLock)),
      identity_(nextIdentity()) {}

Locks Locks::forDirectory(std::string_view daemonDir, bool useFileLocks, base::Clock& clock) {
  return useFileLocks ? files(daemonDir) : pid(daemonDir, clock);
}

Locks Locks::files(std::string_view daemonDir) {
  const std::string dir(daemonDir);
  // Separate statements fix the order; as arguments of one call the two could be built in either
  // order.
  auto launcher = std::make_unique<FileLock>(dir + "/launcherLock");
  auto daemon = std::make_unique<FileLock>(dir + "/daemonLock");
  return Locks(std::move(launcher), std::move(daemon));
}

Locks Locks::pid(std::string_view daemonDir, base::Clock& clock) {
  const std::string dir(daemonDir);
  auto launcher = std::make_unique<PidLock>(fylo::Path(dir + "/launcherLock"), clock);
  auto daemon = std::make_unique<PidLock>(fylo::Path(dir + "/daemonLock"), clock);
  return Locks(std::move(launcher), std::move(daemon));
}

void Locks::close() {
  launcherLock_->remove();
  daemonLock_->remove();
}

std::string Locks::toString() const { return "vantle.client.lock.Locks@" + toHex(identity_); }

}  // namespace vantle::client::lock
