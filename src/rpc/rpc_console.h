// Console events relayed from the daemon: a piece of text to print, or a
// request to flush. The `Stdout` and `Stderr` envelopes say which stream.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "serial/typed/types.h"

namespace vantle::rpc {

struct RpcConsole {
  /// Text for the stream, written unchanged (no line break added); absent
  /// when the daemon sent null.
  struct Print {
    std::optional<std::string> s{};
    friend bool operator==(const Print&, const Print&) = default;
  };
  /// Flush the stream; there is one value.
  struct Flush {
    friend bool operator==(Flush, Flush) noexcept { return true; }
  };
  using Message = std::variant<Print, Flush>;

  /// The family codec: `Print` as {"$type":"Print","s":..} ("s" always
  /// written, null when absent), `Flush` as the bare string "Flush". Reading
  /// takes exactly the short names, "$type" at any position, other keys
  /// skipped; `Flush` also as an object; "s" from a string, a number's text
  /// as written, true/false, or null (absent). Built once, then shared.
  static const quarlo::ReadWriter<Message>& messageRw();
};

}  // namespace vantle::rpc
