// The relay's short cut: a daemon line of exactly the form that the daemon
// writes for console text, {"$type":"Stdout","msg":{"$type":"Print","s":"..."}}
// (or "Stderr"), decoded without building a value tree or any context, into
// a buffer that is reused from line to line. Any other line, and any such
// line whose text holds something unusual (a control character, a malformed
// escape), is left to the general decoding, which gives the same message or
// the same error. The answer to the launcher's request has a short cut of its
// own: the text of its result is found without decoding the envelope.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantle::rpc {

/// Which console line `decodeConsolePrint` recognised.
enum class ConsoleLine { None, Stdout, Stderr };

/// Recognises a Print line of exactly that form whose bytes are well-formed
/// UTF-8 and decodes its text into `text` (replacing its content); `None`
/// leaves `text` in an unspecified state and the line to the general
/// decoding.
ConsoleLine decodeConsolePrint(std::string_view line, std::string& text);

/// Recognises a console flush of exactly the form
/// {"$type":"Stdout","msg":"Flush"} (or "Stderr"); `None` for any other line.
ConsoleLine decodeConsoleFlush(std::string_view line);

/// The text of VALUE in a line of exactly the form
/// {"$type":"Response","data":[1,VALUE]} (a response carrying a result), or
/// nothing for any other line. VALUE is not looked at: a text that is not
/// one JSON value is for the general decoding to report.
std::optional<std::string_view> responseResultText(std::string_view line);

}  // namespace vantle::rpc
