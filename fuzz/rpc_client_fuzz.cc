// The launcher's client against arbitrary daemon bytes over a socket pair:
// every input ends in a result or an error, never a crash or a hang. Each
// line is also checked on its own: the console short cut either leaves it
// to the general decoding or gives exactly what the general decoding gives.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/error.h"
#include "rpc/console_fast_path.h"
#include "rpc/daemon_rpc_client.h"
#include "rpc/envelopes.h"
#include "serial/typed/api.h"

namespace {

namespace D = vantle::launcher::DaemonRpc;
using vantle::rpc::RpcConsole;

// Answers without touching the process: no child, no standard input.
class Answers final : public vantle::rpc::VantleRpcChannel<D::ServerToClient::Message> {
 public:
  D::SubprocessResult apply(const D::ServerToClient::RunSubprocess& r) override {
    if (r.config.cmd.size() % 2 == 1) throw vantle::base::IOException("refused");
    return D::SubprocessResult{static_cast<std::int32_t>(r.config.cmd.size())};
  }
  D::StdinResult apply(const D::ServerToClient::PollStdin&) override {
    return D::StdinResult{{0x68, 0xFF}, false};
  }
  D::TerminalDimsResult apply(const D::ServerToClient::GetTerminalDims&) override {
    return D::TerminalDimsResult{80, std::nullopt};
  }
};

using Envelope = vantle::rpc::VantleRpcServerToClient<quarjson::Value>;

void checkShortCut(std::string_view line) {
  std::string text;
  const auto which = vantle::rpc::decodeConsolePrint(line, text);
  if (which == vantle::rpc::ConsoleLine::None) return;
  static const auto rw = Envelope::codec({quarlo::JsValueR(), quarlo::JsValueW()});
  try {
    vantle::rpc::checkUtf8(line);
    const auto message = quarlo::read(line, rw.reader);
    const RpcConsole::Message* msg = nullptr;
    if (const auto* out = std::get_if<Envelope::Stdout>(&message)) {
      if (which == vantle::rpc::ConsoleLine::Stdout) msg = &out->msg;
    } else if (const auto* err = std::get_if<Envelope::Stderr>(&message)) {
      if (which == vantle::rpc::ConsoleLine::Stderr) msg = &err->msg;
    }
    const auto* print = msg ? std::get_if<RpcConsole::Print>(msg) : nullptr;
    if (print == nullptr || print->s != text) std::abort();
  } catch (const std::exception&) {
    std::abort();  // the short cut took a line that the general decoding refuses
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (std::size_t pos = 0; pos <= input.size();) {
    const std::size_t end = input.find_first_of("\r\n", pos);
    checkShortCut(input.substr(pos, end == std::string_view::npos ? input.npos : end - pos));
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }

  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  // The input fits the socket's buffer, so the daemon's side needs no thread.
  for (std::string_view rest = input; !rest.empty();) {
    const ssize_t n = ::send(fds[0], rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n <= 0) std::abort();
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  ::shutdown(fds[0], SHUT_WR);
  vantle::rpc::SocketStreams streams = vantle::rpc::openSocketStreams(fylo::Fd(fds[1]));
  auto transport = std::make_unique<vantle::rpc::VantleRpcWireTransport>(
      "DaemonRpcClient", std::move(streams.reader), std::move(streams.printer));
  std::size_t relayed = 0;
  const auto relay = [&relayed](const RpcConsole::Message& m) { relayed += m.index(); };
  auto client = D::Client::create(D::Initialize{}, std::move(transport),
                                  vantle::api::daemon::Logger::Actions::noOp(), relay, relay,
                                  std::make_shared<Answers>(), D::Initialize::rw().writer,
                                  D::ClientToServer::rw(), D::ServerToClient::rw().reader);
  try {
    (void)client->apply(D::ClientToServer::RunCommand{});
  } catch (const std::exception&) {
    // Every failure of the conversation is an ordinary error.
  }
  client->close();
  ::close(fds[0]);
  return 0;
}
