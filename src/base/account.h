// The account of the process's user as the account database gives it: the
// one place that asks for it, once per process, since every look-up reads
// the database anew. Where the database is configured to ask the local
// files first, they are read directly (the C library's look-up would first
// try a caching service and load its configuration machinery for the same
// answer); any other configuration goes through the C library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantle::base {

/// The entry of the real user id: its home directory and name, each absent
/// when there is no entry or the entry has none.
struct AccountEntry {
  std::optional<std::string> home;
  std::optional<std::string> name;
};

/// This process's entry, looked up on the first call and kept.
const AccountEntry& accountEntry();

namespace detail {

/// Whether the account database's configuration (the text of
/// /etc/nsswitch.conf) asks the local files first for the "passwd" entries.
bool passwdFilesFirst(std::string_view nsswitch);

/// The first well-formed entry of user id `uid` in `passwd` (the text of
/// /etc/passwd: name:password:uid:gid:comment:home:shell lines; blank lines
/// and "#" comments skipped); nullopt when there is none.
std::optional<AccountEntry> passwdEntryOf(std::string_view passwd, std::uint32_t uid);

}  // namespace detail

}  // namespace vantle::base
