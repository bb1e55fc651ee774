// Log lines from the daemon, one of five levels, each with one text.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "daemonapi/logger.h"
#include "serial/typed/types.h"

namespace vantle::rpc {

struct RpcLogger {
  /// One level; `s` is the line, absent when the daemon sent null.
  template <int Level>
  struct Line {
    std::optional<std::string> s{};
    friend bool operator==(const Line&, const Line&) = default;
  };
  using Info = Line<0>;
  using Debug = Line<1>;
  using Warn = Line<2>;
  using Error = Line<3>;
  /// A line of the ticker log, which tells about the running tasks.
  using Ticker = Line<4>;
  using Message = std::variant<Info, Debug, Warn, Error, Ticker>;

  /// The family codec: {"$type":"Info","s":..} and so on; read like the
  /// console family (exact short names only). Built once, then shared.
  static const quarlo::ReadWriter<Message>& messageRw();

  /// Hands the message to the operation of the same level (an absent text
  /// as "null").
  static void logTo(api::daemon::Logger::Actions& log, const Message& message);
};

}  // namespace vantle::rpc
