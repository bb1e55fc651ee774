// The account of the process's user as the account database gives it: the
// one place that asks for it, once per process, since every look-up reads
// the database anew.
#pragma once

#include <optional>
#include <string>

namespace vantle::base {

/// The entry of the real user id: its home directory and name, each absent
/// when there is no entry or the entry has none.
struct AccountEntry {
  std::optional<std::string> home;
  std::optional<std::string> name;
};

/// This process's entry, looked up on the first call and kept.
const AccountEntry& accountEntry();

}  // namespace vantle::base
