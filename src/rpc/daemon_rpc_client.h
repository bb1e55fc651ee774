// The launcher's end of a conversation with the daemon as one call:
// `createClient` turns a connection's line reader and printer into an RPC
// client that has already written the handshake, and installs the
// dispatcher that serves the daemon's three requests while a run is in
// progress: a command in the user's terminal, the bytes waiting on standard
// input (never waiting for more), and the terminal's size.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "fsproc/stream.h"
#include "rpc/daemon_rpc.h"
#include "rpc/vantle_rpc_client.h"
#include "rpc/wire_streams.h"

namespace vantle::launcher::DaemonRpc {

/// The launcher's RPC client.
using Client = rpc::VantleRpcClient<ClientToServer::Message, ServerToClient::Message>;

/// Serves one `RunSubprocess` request.
using RunSubprocessHandler = std::function<SubprocessResult(const ServerToClient::RunSubprocess&)>;

/// Replacement standard streams for a subprocess: its input fed from `in`,
/// its output and error output handed in chunks to `out` and `err`.
struct Streams {
  std::shared_ptr<strevo::InputStream> in;
  std::shared_ptr<strevo::OutputStream> out;
  std::shared_ptr<strevo::OutputStream> err;
};

/// The name of the launcher's transport in its messages.
inline constexpr const char* kTransportName = "DaemonRpcClient";

/// A client over a transport named "DaemonRpcClient" on the two streams,
/// with the do-nothing logger, the console handlers and the dispatcher
/// around `runSubprocess`, whose handshake is `handshakeLine` (as
/// `initializeLine` writes it). It writes nothing itself: the handshake goes
/// out with the caller's request (`apply`), in one write; the caller closes
/// the client (which closes the transport) when the run is over.
std::unique_ptr<Client> createClient(std::string handshakeLine,
                                     std::unique_ptr<rpc::WireLineReader> serverToClient,
                                     std::unique_ptr<rpc::WirePrinter> clientToServer,
                                     rpc::ConsoleHandler stdoutHandler,
                                     rpc::ConsoleHandler stderrHandler,
                                     RunSubprocessHandler runSubprocess);
/// `createClient` with the line of `initialize`.
std::unique_ptr<Client> createClient(const Initialize& initialize,
                                     std::unique_ptr<rpc::WireLineReader> serverToClient,
                                     std::unique_ptr<rpc::WirePrinter> clientToServer,
                                     rpc::ConsoleHandler stdoutHandler,
                                     rpc::ConsoleHandler stderrHandler,
                                     RunSubprocessHandler runSubprocess);

/// The handler that runs the request's command to completion: no shell, the
/// working directory the absolute path `cwd` (a relative one is refused),
/// `env` over the launcher's environment (or alone without `propagateEnv`),
/// the time limit `timeoutMillis` (-1: none), a grace of 100 ms before a
/// forced end, the child ended if the launcher exits first. Without
/// `streams` the child uses the launcher's own standard streams directly.
/// Any failure gives exit code 1, with nothing printed or logged.
RunSubprocessHandler defaultRunSubprocessWithStreams(std::optional<Streams> streams);

/// `pollStdin` of the launcher's standard input, descriptor 0, read directly
/// and unbuffered so that children inheriting it see the same bytes.
StdinResult defaultPollStdin();

/// The bytes waiting on `fd` now, at most 4096, without ever blocking: with
/// bytes reported available, one read of that many (at most 4096); with
/// none, a zero-time poll, and when the descriptor is readable or hung up,
/// one read of at most 4096. A read that finds the end of input, or any
/// failure, gives empty bytes with `eof`; a terminal with nothing typed
/// gives empty bytes without.
StdinResult pollStdin(int fd);

/// The launcher terminal's size, unknown dimensions absent.
TerminalDimsResult defaultGetTerminalDims();

/// The handler of the daemon's requests: `RunSubprocess` through the given
/// handler, `PollStdin` and `GetTerminalDims` through the defaults.
class Dispatcher final : public rpc::VantleRpcChannel<ServerToClient::Message> {
 public:
  explicit Dispatcher(RunSubprocessHandler runSubprocess)
      : runSubprocess_(std::move(runSubprocess)) {}
  SubprocessResult apply(const ServerToClient::RunSubprocess& request) override {
    return runSubprocess_(request);
  }
  StdinResult apply(const ServerToClient::PollStdin&) override { return defaultPollStdin(); }
  TerminalDimsResult apply(const ServerToClient::GetTerminalDims&) override {
    return defaultGetTerminalDims();
  }

 private:
  RunSubprocessHandler runSubprocess_;
};

}  // namespace vantle::launcher::DaemonRpc
