// The envelopes around every message after the handshake: a small tagged
// record that says what kind of message a line is and carries its payload.
// The launcher writes `VantleRpcClientToServer` and reads
// `VantleRpcServerToClient`. Both are generic in the payload; their codecs
// are built from the payload's codec. Tags are the members' short names
// only, written first; readers find "$type" at any position and skip keys
// the member does not have. A two-way choice is [0, error chain] or
// [1, value].
#pragma once

#include <string>
#include <variant>

#include "rpc/rpc_console.h"
#include "rpc/rpc_logger.h"
#include "rpc/rpc_throwable.h"
#include "serial/json/renderer.h"
#include "serial/typed/codec.h"
#include "serial/typed/tagged.h"

namespace vantle::rpc {

namespace detail {

/// The codec of [0, error chain] or [1, value].
template <class Data>
quarlo::ReadWriter<quarlo::Either<RpcThrowable, Data>> outcomeRw(
    const quarlo::ReadWriter<Data>& data) {
  return {quarlo::EitherReader(quarlo::IntReader(), RpcThrowable::rw().reader, data.reader),
          quarlo::EitherWriter(RpcThrowable::rw().writer, data.writer)};
}

template <class Data>
using Outcome = quarlo::Either<RpcThrowable, Data>;

}  // namespace detail

/// What the launcher sends after the handshake.
template <class Data>
struct VantleRpcClientToServer {
  /// A request of the launcher; exactly one daemon `Response` answers it.
  struct Ask {
    Data data{};
  };
  /// The answer to the daemon's pending request: its error chain or result.
  struct Response {
    detail::Outcome<Data> data = detail::Outcome<Data>::left(RpcThrowable{});
  };
  using Message = std::variant<Ask, Response>;

  /// {"$type":"Ask","data":..} and {"$type":"Response","data":[0|1,..]}.
  static quarlo::ReadWriter<Message> codec(const quarlo::ReadWriter<Data>& data) {
    return quarlo::family<Message>(
        quarlo::member<Ask>("Ask", "Ask",
                            quarlo::record<Ask>(quarlo::field("data", &Ask::data, data))),
        quarlo::member<Response>("Response", "Response",
                                 quarlo::record<Response>(quarlo::field("data", &Response::data,
                                                                        detail::outcomeRw(data)))));
  }

  /// Appends the text of `Ask{data}` to `text`: what `codec` writes for it,
  /// rendered without building the family.
  static void appendAsk(std::string& text, const Data& data, const quarlo::Writer<Data>& writer) {
    quarjson::BaseCharRenderer r(text, -1, false);
    r.openContainer('{');
    r.writeKey(quarlo::kTagKey);
    r.writeString("Ask");
    r.objectValueDone();
    r.writeKey("data");
    writer.write(r, data);
    r.objectValueDone();
    r.closeContainer('}');
  }
};

/// What the daemon sends after the handshake.
template <class Data>
struct VantleRpcServerToClient {
  /// The answer to the launcher's pending request.
  struct Response {
    detail::Outcome<Data> data = detail::Outcome<Data>::left(RpcThrowable{});
  };
  /// A request of the daemon; the launcher answers with exactly one `Response`.
  struct Ask {
    Data data{};
  };
  /// A line for the launcher's logger.
  struct Log {
    RpcLogger::Message message{};
  };
  /// Output for the launcher's standard output.
  struct Stdout {
    RpcConsole::Message msg{};
  };
  /// Output for the launcher's standard error.
  struct Stderr {
    RpcConsole::Message msg{};
  };
  using Message = std::variant<Response, Ask, Log, Stdout, Stderr>;

  /// The family of the five members, in this order, tagged by short name.
  static quarlo::ReadWriter<Message> codec(const quarlo::ReadWriter<Data>& data) {
    return quarlo::family<Message>(
        quarlo::member<Response>("Response", "Response",
                                 quarlo::record<Response>(quarlo::field("data", &Response::data,
                                                                        detail::outcomeRw(data)))),
        quarlo::member<Ask>("Ask", "Ask",
                            quarlo::record<Ask>(quarlo::field("data", &Ask::data, data))),
        quarlo::member<Log>(
            "Log", "Log",
            quarlo::record<Log>(quarlo::field("message", &Log::message, RpcLogger::messageRw()))),
        quarlo::member<Stdout>(
            "Stdout", "Stdout",
            quarlo::record<Stdout>(quarlo::field("msg", &Stdout::msg, RpcConsole::messageRw()))),
        quarlo::member<Stderr>(
            "Stderr", "Stderr",
            quarlo::record<Stderr>(quarlo::field("msg", &Stderr::msg, RpcConsole::messageRw()))));
  }
};

}  // namespace vantle::rpc
