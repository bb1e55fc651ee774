// The seam through which library code hands over log lines instead of writing
// to a descriptor itself: the caller decides where a line goes (standard
// error, the daemon client's log file, a test's vector).
#pragma once

#include <functional>
#include <string_view>

namespace vantle::base {

/// Receives one log line, without its newline.
using LogSink = std::function<void(std::string_view line)>;

/// A sink that writes each line, encoded for output (`toOutputUtf8`: a lone
/// surrogate as "?"), and a newline to standard error in one write; a failed
/// write is dropped (there is nowhere left to report it).
LogSink standardErrorSink();

}  // namespace vantle::base
