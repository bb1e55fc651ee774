#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/account.h"

namespace vantle::base {

namespace {

AccountEntry lookUp() {
  std::vector<char> buf(16384);
  passwd entry{};
  passwd* found = nullptr;
  int rc;
  while ((rc = ::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found)) == ERANGE &&
         buf.size() < (1u << 24)) {
    buf.resize(buf.size() * 2);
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
