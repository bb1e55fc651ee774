// Relaying the daemon's output: 100 MB of Stdout messages (short and long
// texts, some escapes) pushed through the launcher's real client from a
// socket into /dev/null, beside a raw copy of the same bytes from a socket to
// /dev/null. The client must stay close to the raw copy.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "fsproc/fd.h"
#include "rpc/daemon_rpc_client.h"
#include "serial/typed/codec.h"

namespace {

namespace D = vantle::launcher::DaemonRpc;
using vantle::rpc::RpcConsole;

constexpr std::size_t kTotal = 100 * 1000 * 1000;

// The daemon's lines: mostly build-log sized texts, some long blocks, with
// line feeds, tabs, quotes and colour escapes among them.
const std::string& daemonLines() {
  static const std::string lines = [] {
    const std::string shortTexts[] = {
        "[info] compiling 12 Scala sources to /work/out/compile.dest/classes ...\n",
        "\x1b[32m[success]\x1b[0m Total time: 3 s, completed\n",
        "  at foo.Bar.baz(Bar.scala:42)\n",
        "x",
        "[warn] \"deprecated\" in C:\\path\\to\\File.scala\tline 7\n",
        "Résumé: ünïcödé text \xe2\x82\xac 日本語\n",
    };
    std::string block;
    while (block.size() < 48 * 1024)
      block += "0123456789abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ\n";
    const std::string longTexts[] = {block.substr(0, 4096), block.substr(0, 16384), block};
    const auto& writer = D::ServerToClient::rw();  // codecs built before timing
    (void)writer;
    using Envelope = vantle::rpc::VantleRpcServerToClient<quarjson::Value>;
    const auto rw = Envelope::codec({quarlo::JsValueR(), quarlo::JsValueW()});
    std::string out;
    std::size_t i = 0;
    while (out.size() < kTotal) {
      const std::string& text = (i % 8 == 7) ? longTexts[(i / 8) % 3] : shortTexts[i % 6];
      out += quarlo::write(Envelope::Message(Envelope::Stdout{RpcConsole::Print{text}}), rw.writer);
      out += '\n';
      ++i;
    }
    out += R"({"$type":"Response","data":[1,{"exitCode":0}]})"
           "\n";
    return out;
  }();
  return lines;
}

// A connection over the loopback interface, as the launcher has with the
// daemon: `launcher` connected to `daemon`.
struct SocketPair {
  int daemon = -1;
  int launcher = -1;
  SocketPair() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      std::abort();
    }
    launcher = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(launcher, reinterpret_cast<sockaddr*>(&addr), len) != 0) std::abort();
    daemon = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (daemon < 0) std::abort();
    ::close(listener);
  }
};

// The daemon's side: sends every line, then drains what the launcher wrote.
std::thread daemonSending(int fd) {
  return std::thread([fd] {
    const std::string& lines = daemonLines();
    fylo::writeAll(fd, lines.data(), lines.size());
    ::shutdown(fd, SHUT_WR);
    char buf[4096];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
    ::close(fd);
  });
}

void BM_RawSocketToDevNull(benchmark::State& state) {
  const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::vector<char> buffer(1024 * 1024);  // as large as the client's
  (void)daemonLines();                    // built before the timing
  for (auto _ : state) {
    SocketPair pair;
    std::thread daemon = daemonSending(pair.daemon);
    for (;;) {
      const std::size_t n = fylo::readSome(pair.launcher, buffer.data(), buffer.size());
      if (n == 0) break;
      fylo::writeAll(devNull, buffer.data(), n);
    }
    ::close(pair.launcher);
    daemon.join();
  }
  ::close(devNull);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(daemonLines().size()));
}
BENCHMARK(BM_RawSocketToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClientRelayToDevNull(benchmark::State& state) {
  const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const auto relay = [devNull](const RpcConsole::Message& m) {
    if (const auto* p = std::get_if<RpcConsole::Print>(&m)) {
      if (p->s) fylo::writeAll(devNull, p->s->data(), p->s->size());
    }
  };
  (void)daemonLines();
  for (auto _ : state) {
    SocketPair pair;
    std::thread daemon = daemonSending(pair.daemon);
    vantle::rpc::SocketStreams streams = vantle::rpc::openSocketStreams(fylo::Fd(pair.launcher));
    auto client =
        D::createClient(D::Initialize{}, std::move(streams.reader), std::move(streams.printer),
                        relay, relay, D::defaultRunSubprocessWithStreams(std::nullopt));
    const auto result = client->apply(D::ClientToServer::RunCommand{});
    benchmark::DoNotOptimize(result);
    client->close();
    daemon.join();
  }
  ::close(devNull);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(daemonLines().size()));
}
BENCHMARK(BM_ClientRelayToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
