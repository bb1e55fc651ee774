/*
 * Finds the name and home directory of the real user id and keeps them for the life of the
 * process. The local files are tried first; when they give no answer, the C library is asked with
 * a buffer that grows on demand.
 */
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "base/account.h"
#include "base/whole_file.h"

namespace vantle::base {

namespace {

// nullopt means that the C library must be asked. That includes a user missing from /etc/passwd,
// whom another source may know.
std::optional<AccountEntry> lookUpInFiles() {
  const std::optional<std::string> nsswitch = readWholeFile("/etc/nsswitch.conf");
  if (!nsswitch || !detail::passwdFilesFirst(*nsswitch)) return std::nullopt;
  const std::optional<std::string> passwd = readWholeFile("/etc/passwd");
  if (!passwd) return std::nullopt;
  return detail::passwdEntryOf(*passwd, ::getuid());
}

AccountEntry lookUp() {
  if (std::optional<AccountEntry> fromFiles = lookUpInFiles()) return std::move(*fromFiles);
  // The size the platform suggests, grown while it is too small; left
  // uninitialised, since the look-up writes what it returns.
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::size_t size = suggested > 0 ? static_cast<std::size_t>(suggested) : 1024;
  std::unique_ptr<char[]> buf(new char[size]);
  passwd entry{};
  passwd* found = nullptr;
  int rc;
  // ERANGE says the buffer is too small. Doubling ends once the size reaches 16 MiB, so the loop
  // cannot grow without limit.
  while ((rc = ::getpwuid_r(::getuid(), &entry, buf.get(), size, &found)) == ERANGE &&
         size < (1u << 24)) {
    size *= 2;
    buf.reset(new char[size]);
  }
  AccountEntry account;
  // An unknown user gives rc 0 with a null `found`, so both must be tested.
  if (rc != 0 || found == nullptr) return account;
  // The strings point into `buf` and must be copied before it is freed on return.
  if (found->pw_dir != nullptr) account.home = found->pw_dir;
  if (found->pw_name != nullptr) account.name = found->pw_name;
  return account;
}

}  // namespace

const AccountEntry& accountEntry() {
  static const AccountEntry account = lookUp();
  return account;
}

}  // namespace vantle::base
