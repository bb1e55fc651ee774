// The text of an error with its stack and causes, laid out the way the
// platform prints an error's stack trace.
#pragma once

#include <exception>
#include <string>

namespace clivo {

/// The error's text form, then one "\tat frame" line per stack frame, then
/// each cause as "Caused by: " + its text form with its own frames (frames
/// shared with the enclosing trace summed up as "\t... N more"). Every line
/// ends with a line feed. A null pointer gives "null\n".
std::string stackTraceText(const std::exception_ptr& error);

}  // namespace clivo
