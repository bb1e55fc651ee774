// The chain of an error's causes, and its one text form: the error's text,
// then one "Caused by: ..." line per cause, outermost first. The probe, the
// stack-trace text of the command-line layer and the launcher's reports of
// a failed conversation all print chains this way.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace vantle::base {

/// What starts each cause's line.
inline constexpr std::string_view kCausedBy = "Caused by: ";

/// The cause of a captured error: `Error::cause()` for the system's own
/// errors, null for anything else (and for null).
std::exception_ptr causeOf(const std::exception_ptr& e) noexcept;

/// "Caused by: " and the text form of `cause` (`errorText`), without a line feed.
std::string causedByText(const std::exception_ptr& cause);

/// The text form of `e`, then a "Caused by: ..." line for each cause in
/// turn; every line ends with a line feed. A chain longer than 1000 causes
/// (a cycle) is cut there.
std::string errorChainText(const std::exception& e);
/// The same for a captured error; "null\n" for null.
std::string errorChainText(const std::exception_ptr& e);

}  // namespace vantle::base
