// The relay's short cut: a daemon line of exactly the form that the daemon
// writes for console text, {"$type":"Stdout","msg":{"$type":"Print","s":"..."}}
// (or "Stderr"), decoded without building a value tree or any context, into
// a buffer that is reused from line to line. Any other line, and any such
// line whose text holds something unusual (a control character, a malformed
// escape), is left to the general decoding, which gives the same message or
// the same error.
#pragma once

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

}  // namespace vantle::rpc
