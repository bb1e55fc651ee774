/*
 * Builds the launcher's RPC client and does the work behind the daemon's requests. Both
 * `createClient` overloads end in one that gives the handshake line, the transport over the two
 * streams and a `Dispatcher` to `Client::create`. A request then reaches `runSubprocess` through
 * the handler held by the dispatcher, or `pollStdin` and the terminal size query through the
 * defaults. Running a command and polling both turn an ordinary exception into a normal result and
 * rethrow a fatal one.
 */
#include "rpc/daemon_rpc_client.h"

#include <algorithm>

#include "base/error.h"
#include "daemonapi/logger.h"
#include "fsproc/fd.h"
#include "fsproc/path.h"
#include "fsproc/proc.h"
#include "rpc/terminal_dims.h"

namespace vantle::launcher::DaemonRpc {

namespace {

// Bounds one answer and its buffer; bytes beyond it stay in the descriptor for the next poll.
constexpr std::size_t kMaxPoll = 4096;

// Shrinks the buffer to what the single read delivered, so an empty result is how the caller
// recognises the end of input.
std::vector<std::uint8_t> readOnce(int fd, std::size_t size) {
  std::vector<std::uint8_t> buffer(size);
  const std::size_t r = fylo::readSome(fd, buffer.data(), buffer.size());
  buffer.resize(r);
  return buffer;
}

// The callback holds its own `shared_ptr` copy, which keeps the sink alive for as long as the
// callback exists.
fylo::ProcessOutput drainInto(const std::shared_ptr<strevo::OutputStream>& out) {
  return fylo::ProcessOutput::ReadBytes([out](const std::uint8_t* buffer, std::int32_t count) {
    out->write(buffer, static_cast<std::size_t>(count));
  });
}

SubprocessResult runSubprocess(const ServerToClient::RunSubprocess& request,
                               const std::optional<Streams>& streams) {
  // Building the command and its path sits inside the `try` as well, so an empty command or a
  // relative directory is answered like a failed start.
  try {
    const api::daemon::LauncherSubprocess::Config& config = request.config;
    const fylo::proc command(config.cmd);
    fylo::CallOptions options;
    options.cwd = fylo::Path(config.cwd);
    fylo::EnvChanges env;
    for (const auto& [name, value] : config.env) env.emplace(name, value);
    options.env = std::move(env);
    if (streams) {
      options.stdin = fylo::ProcessInput::SourceInput{fylo::Source(streams->in)};
      options.stdout = drainInto(streams->out);
      options.stderr = drainInto(streams->err);
    } else {
      options.stdin = fylo::InheritRaw{};
      options.stdout = fylo::InheritRaw{};
      options.stderr = fylo::InheritRaw{};
    }
    options.mergeErrIntoOut = config.mergeErrIntoOut;
    options.timeout = config.timeoutMillis;
    // A nonzero exit is an answer, not an error: a child's 3 must reach the daemon as 3, whereas
    // an exception would end in the catch below as 1.
    options.check = false;
    options.propagateEnv = config.propagateEnv;
    options.shutdownGracePeriod = 100;
    options.destroyOnExit = true;
    return SubprocessResult{command.call(options).exitCode()};
  } catch (...) {
    if (base::isFatal(std::current_exception())) throw;
    return SubprocessResult{1};
  }
}

}  // namespace

std::unique_ptr<Client> createClient(std::string handshakeLine,
                                     std::unique_ptr<rpc::WireLineReader> serverToClient,
                                     std::unique_ptr<rpc::WirePrinter> clientToServer,
                                     rpc::ConsoleHandler stdoutHandler,
                                     rpc::ConsoleHandler stderrHandler,
                                     RunSubprocessHandler runSubprocess) {
  auto transport = std::make_unique<rpc::VantleRpcWireTransport>(
      kTransportName, std::move(serverToClient), std::move(clientToServer));
  auto dispatcher = std::make_shared<Dispatcher>(std::move(runSubprocess));
  return Client::create(std::move(handshakeLine), std::move(transport),
                        api::daemon::Logger::Actions::noOp(), std::move(stdoutHandler),
                        std::move(stderrHandler), std::move(dispatcher), ClientToServer::rw(),
                        []() -> const quarlo::Reader<ServerToClient::Message>& {
                          // Hands on a reference into the family codec; without the explicit
                          // return type the lambda would return a copy.
                          return ServerToClient::rw().reader;
                        });
}

std::unique_ptr<Client> createClient(const Initialize& initialize,
                                     std::unique_ptr<rpc::WireLineReader> serverToClient,
                                     std::unique_ptr<rpc::WirePrinter> clientToServer,
                                     rpc::ConsoleHandler stdoutHandler,
                                     rpc::ConsoleHandler stderrHandler,
                                     RunSubprocessHandler runSubprocess) {
  // The line is rendered to its own string here, so `initialize` need not outlive this call.
  return createClient(initializeLine(initialize), std::move(serverToClient),
                      std::move(clientToServer), std::move(stdoutHandler), std::move(stderrHandler),
                      std::move(runSubprocess));
}

RunSubprocessHandler defaultRunSubprocessWithStreams(std::optional<Streams> streams) {
  // The closure shares ownership of the streams, and successive requests through one handler use
  // the same three.
  return [streams = std::move(streams)](const ServerToClient::RunSubprocess& request) {
    return runSubprocess(request, streams);
  };
}

StdinResult pollStdin(int fd) {
  try {
    const std::size_t n = fylo::bytesAvailable(fd);
    if (n > 0) {
      // Asks for no more than was reported: with 10000 bytes waiting, this poll takes 4096.
      std::vector<std::uint8_t> bytes = readOnce(fd, std::min(n, kMaxPoll));
      // Must be computed before `bytes` is moved into the result.
      const bool eof = bytes.empty();
      return StdinResult{std::move(bytes), eof};
    }
    // Nothing reported: a pipe whose writer has closed, a file at its end and
    // /dev/null say so too, so ask whether a read would return at once.
    if (!fylo::waitReadable(fd, 0)) return StdinResult{{}, false};
    // Readable with nothing reported usually means the end, but bytes may have arrived since the
    // count, so the read itself decides.
    std::vector<std::uint8_t> bytes = readOnce(fd, kMaxPoll);
    const bool eof = bytes.empty();
    return StdinResult{std::move(bytes), eof};
  } catch (...) {
    if (base::isFatal(std::current_exception())) throw;
    return StdinResult{{}, true};
  }
}

StdinResult defaultPollStdin() { return pollStdin(0); }

TerminalDimsResult defaultGetTerminalDims() {
  const TerminalDims dims = getTerminalDims();
  return TerminalDimsResult{dims.width, dims.height};
}

}  // namespace vantle::launcher::DaemonRpc
