#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/account.h"

namespace vantle::base {

namespace {

AccountEntry lookUp() {
  // The size the platform suggests, grown while it is too small; left
  // uninitialised, since the look-up writes what it returns.
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::size_t size = suggested > 0 ? static_cast<std::size_t>(suggested) : 1024;
  std::unique_ptr<char[]> buf(new char[size]);
  passwd entry{};
  passwd* found = nullptr;
  int rc;
  while ((rc = ::getpwuid_r(::getuid(), &entry, buf.get(), size, &found)) == ERANGE &&
         size < (1u << 24)) {
    size *= 2;
    buf.reset(new char[size]);
  }
  AccountEntry account;
  if (rc != 0 || found == nullptr) return account;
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
