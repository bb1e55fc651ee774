// The launcher's end of one conversation with the daemon. It writes the
// handshake when created, then sends one request at a time and waits for its
// response; while it waits it serves the daemon's own requests (each
// answered before the next line is read), relays console output and passes
// log lines on. It has no thread of its own: everything happens on the
// calling thread, one message after another, and a response is matched to
// its request only by position.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/error.h"
#include "daemonapi/logger.h"
#include "daemonapi/non_fatal.h"
#include "daemonapi/serialized_exception.h"
#include "rpc/console_fast_path.h"
#include "rpc/envelopes.h"
#include "rpc/rpc_console.h"
#include "rpc/rpc_logger.h"
#include "rpc/rpc_throwable.h"
#include "rpc/vantle_rpc_channel.h"
#include "rpc/wire_transport.h"
#include "serial/json/value.h"
#include "serial/typed/api.h"

namespace vantle::rpc {

/// An operation on one console event of the daemon.
using ConsoleHandler = std::function<void(const RpcConsole::Message&)>;

/// The message of the error raised when the daemon ends the connection
/// before answering: "Vantle daemon terminated unexpectedly. Connection "
/// and the transport's name.
std::string daemonTerminatedMessage(const std::string& transportName);

/// The JSON value of `text` as a tree, or nothing when `text` is not
/// exactly one JSON value.
std::optional<quarjson::Value> parseValue(std::string_view text);

/// ClientToServer and ServerToClient are the launcher's and the daemon's
/// request families (std::variant of request types).
template <class ClientToServer, class ServerToClient>
class VantleRpcClient {
 public:
  using Channel = VantleRpcChannel<ServerToClient>;
  /// Gives the reader of the daemon's requests; asked once, at the first one.
  using RequestReaderSource = const quarlo::Reader<ServerToClient>& (*)();

  /// A client whose handshake is `handshakeLine` (the bare record, no
  /// envelope). The line goes out in front of the first request, in the
  /// same write, or alone when the client is closed or dropped before any
  /// request; nothing is waited for. `log` gets the client's debug lines and
  /// the daemon's log lines.
  static std::unique_ptr<VantleRpcClient> create(
      std::string handshakeLine,  // NOLINT(performance-unnecessary-value-param): moved
      std::unique_ptr<VantleRpcWireTransport> wireTransport, api::daemon::Logger::Actions& log,
      ConsoleHandler stdoutHandler, ConsoleHandler stderrHandler,
      std::shared_ptr<Channel> serverMessageHandler,
      const quarlo::ReadWriter<ClientToServer>& clientToServerRw,
      RequestReaderSource serverToClientReader) {
    std::unique_ptr<VantleRpcClient> client(new VantleRpcClient(
        std::move(wireTransport), log, std::move(stdoutHandler), std::move(stderrHandler),
        std::move(serverMessageHandler), clientToServerRw.writer));
    client->pendingHandshake_ = std::move(handshakeLine);
    client->serverRequestReaderSource_ = serverToClientReader;
    return client;
  }

  /// Writes `initialize` at once as one line holding the bare record (no
  /// envelope) and returns the client, waiting for no answer.
  template <class Init>
  static std::unique_ptr<VantleRpcClient> create(
      const Init& initialize, std::unique_ptr<VantleRpcWireTransport> wireTransport,
      api::daemon::Logger::Actions& log, ConsoleHandler stdoutHandler, ConsoleHandler stderrHandler,
      std::shared_ptr<Channel> serverMessageHandler, const quarlo::Writer<Init>& initializeWriter,
      const quarlo::ReadWriter<ClientToServer>& clientToServerRw,
      const quarlo::Reader<ServerToClient>& serverToClientReader) {
    std::unique_ptr<VantleRpcClient> client(new VantleRpcClient(
        std::move(wireTransport), log, std::move(stdoutHandler), std::move(stderrHandler),
        std::move(serverMessageHandler), clientToServerRw.writer));
    client->serverRequestReader_ = serverToClientReader;
    client->wireTransport_->writeSerialized(initialize, initializeWriter);
    return client;
  }

  VantleRpcClient(const VantleRpcClient&) = delete;
  VantleRpcClient& operator=(const VantleRpcClient&) = delete;
  ~VantleRpcClient() {
    try {
      sendPendingHandshake();
    } catch (...) {
    }
  }

  /// Sends the request and returns the daemon's response, decoded with the
  /// request's `responseRw`, serving everything that arrives before it.
  /// Raises the rebuilt error chain of an error response, an
  /// `IllegalStateException` (`daemonTerminatedMessage`) at the end of input,
  /// the traced decoding failure of a line, request or response that does
  /// not decode (no answer is sent then), and whatever a console handler or
  /// the log raises. Fatal failures of a request handler pass unanswered.
  /// Not reentrant; after it raises, the conversation's position is lost.
  template <class M>
  typename M::ResponseType apply(const M& request);

  /// Closes the wire transport (after sending a handshake still held).
  void close() {
    sendPendingHandshake();
    wireTransport_->close();
  }

  VantleRpcWireTransport& wireTransport() noexcept { return *wireTransport_; }

 private:
  using InEnvelope = VantleRpcServerToClient<quarjson::Value>;
  using OutEnvelope = VantleRpcClientToServer<ClientToServer>;

  VantleRpcClient(std::unique_ptr<VantleRpcWireTransport> wireTransport,
                  api::daemon::Logger::Actions& log, ConsoleHandler stdoutHandler,
                  ConsoleHandler stderrHandler, std::shared_ptr<Channel> serverMessageHandler,
                  const quarlo::Writer<ClientToServer>& clientToServerWriter)
      : wireTransport_(std::move(wireTransport)),
        log_(log),
        stdout_(std::move(stdoutHandler)),
        stderr_(std::move(stderrHandler)),
        currentServerMessageHandler_(std::move(serverMessageHandler)),
        requestWriter_(clientToServerWriter),
        logDebug_([this](std::string_view text) {
          log_.debug("[RPC:" + wireTransport_->name() + "] " + std::string(text));
        }) {}

  // The envelope reader of every client of this kind, built at the first
  // line that needs it.
  static const quarlo::Reader<typename InEnvelope::Message>& envelopeReader() {
    static const quarlo::Reader<typename InEnvelope::Message> reader =
        InEnvelope::codec({quarlo::JsValueR(), quarlo::JsValueW()}).reader;
    return reader;
  }

  const quarlo::Reader<ServerToClient>& serverRequestReader() {
    if (!serverRequestReader_.shared()) serverRequestReader_ = serverRequestReaderSource_();
    return serverRequestReader_;
  }

  void sendPendingHandshake() {
    if (!pendingHandshake_) return;
    const std::string line = std::move(*pendingHandshake_);
    pendingHandshake_.reset();
    wireTransport_->write(line);
  }

  // Hands a console message the short cut recognised to its stream's
  // handler; false when the line was no such message.
  bool relayConsole(ConsoleLine stream, const RpcConsole::Message& message) {
    if (stream == ConsoleLine::None) return false;
    (stream == ConsoleLine::Stdout ? stdout_ : stderr_)(message);
    return true;
  }

  void handleServerMessage(const ServerToClient& request);

  std::unique_ptr<VantleRpcWireTransport> wireTransport_;
  api::daemon::Logger::Actions& log_;
  ConsoleHandler stdout_;
  ConsoleHandler stderr_;
  const std::shared_ptr<Channel> currentServerMessageHandler_;
  quarlo::Writer<ClientToServer> requestWriter_;
  // The handshake until it is sent.
  std::optional<std::string> pendingHandshake_;
  quarlo::Reader<ServerToClient> serverRequestReader_;
  RequestReaderSource serverRequestReaderSource_ = nullptr;
  LogLine logDebug_;
  // The one Print message that relayed console lines are decoded into.
  RpcConsole::Message relayed_ = RpcConsole::Print{std::string()};
  const RpcConsole::Message flushed_ = RpcConsole::Flush{};
};

template <class ClientToServer, class ServerToClient>
template <class M>
typename M::ResponseType VantleRpcClient<ClientToServer, ServerToClient>::apply(const M& request) {
  using Response = typename M::ResponseType;
  {
    // A handshake still held goes out in the same write, on the line before.
    std::string text;
    if (pendingHandshake_) {
      text = std::move(*pendingHandshake_);
      pendingHandshake_.reset();
      text += '\n';
    }
    OutEnvelope::appendAsk(text, ClientToServer(request), requestWriter_);
    wireTransport_->write(text);
  }
  const quarlo::ReadWriter<Response>& responseRw = request.responseRw();
  for (;;) {
    const auto line = wireTransport_->nextUncheckedLine(logDebug_);
    if (!line) {
      throw base::IllegalStateException(daemonTerminatedMessage(wireTransport_->name()));
    }
    // Console text, the bulk of the traffic, skips the general decoding
    // (and checks the line's UTF-8 as it goes); so do console flushes.
    std::string& text = *std::get<RpcConsole::Print>(relayed_).s;
    if (relayConsole(decodeConsolePrint(*line, text), relayed_)) continue;
    if (relayConsole(decodeConsoleFlush(*line), flushed_)) continue;
    checkUtf8(*line);
    // So is the answer that carries a result: its result alone is decoded,
    // as the general decoding would find it.
    if (const auto result = responseResultText(*line)) {
      if (auto value = parseValue(*result)) return quarlo::read(*value, responseRw.reader);
    }
    auto envelope = quarlo::read(JsonTextView{*line}, envelopeReader());
    switch (envelope.index()) {
      case 0: {  // Response
        auto& outcome = std::get<0>(envelope).data;
        if (outcome.isRight()) return quarlo::read(outcome.rightValue(), responseRw.reader);
        throw api::daemon::SerializedException::from(outcome.leftValue().exceptions);
      }
      case 1:  // Ask
        handleServerMessage(quarlo::read(std::get<1>(envelope).data, serverRequestReader()));
        break;
      case 2:  // Log
        RpcLogger::logTo(log_, std::get<2>(envelope).message);
        break;
      case 3:  // Stdout
        stdout_(std::get<3>(envelope).msg);
        break;
      default:  // Stderr
        stderr_(std::get<4>(envelope).msg);
        break;
    }
  }
}

template <class ClientToServer, class ServerToClient>
void VantleRpcClient<ClientToServer, ServerToClient>::handleServerMessage(
    const ServerToClient& request) {
  std::visit(
      [this](const auto& member) {
        using Member = std::decay_t<decltype(member)>;
        using Result = typename Member::ResponseType;
        using Reply = VantleRpcClientToServer<Result>;
        auto result = api::daemon::internal::NonFatal::Try(
            [&]() -> Result { return currentServerMessageHandler_->apply(member); });
        typename Reply::Response response;
        if (result.ok()) {
          response.data = detail::Outcome<Result>::right(std::move(result).value());
        } else {
          response.data =
              detail::Outcome<Result>::left(RpcThrowable::fromThrowable(result.failure()));
        }
        static const quarlo::Writer<typename Reply::Message> replyWriter =
            Reply::codec(member.responseRw()).writer;
        wireTransport_->writeSerialized(typename Reply::Message(std::move(response)), replyWriter);
      },
      request);
}

}  // namespace vantle::rpc
