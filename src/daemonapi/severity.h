// A three-valued severity level shared with the daemon.
#pragma once

#include <string>
#include <variant>

namespace vantle::api::daemon::internal {

/// The three levels, lowest first.
struct Info {
  friend bool operator==(Info, Info) noexcept { return true; }
};
struct Warn {
  friend bool operator==(Warn, Warn) noexcept { return true; }
};
struct Error {
  friend bool operator==(Error, Error) noexcept { return true; }
};

/// `Info`, `Warn` or `Error`; equal exactly when the same member.
using Severity = std::variant<Info, Warn, Error>;

/// The member's name: "Info", "Warn" or "Error".
std::string toString(const Severity& severity);

}  // namespace vantle::api::daemon::internal
