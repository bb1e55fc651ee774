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

#include <chrono>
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

// The raw copy: the bytes read from the socket in 1 MiB blocks (as large as
// the client's) and written to /dev/null.
void rawCopy(int devNull) {
  static std::vector<char> buffer(1024 * 1024);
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

// The client: every Print written straight to /dev/null as it is relayed.
void clientRelay(int devNull) {
  const auto relay = [devNull](const RpcConsole::Message& m) {
    if (const auto* p = std::get_if<RpcConsole::Print>(&m)) {
      if (p->s) fylo::writeAll(devNull, p->s->data(), p->s->size());
    }
  };
  SocketPair pair;
  std::thread daemon = daemonSending(pair.daemon);
  vantle::rpc::SocketStreams streams = vantle::rpc::openSocketStreams(fylo::Fd(pair.launcher));
  auto client =
      D::createClient(D::Initialize{}, std::move(streams.reader), std::move(streams.printer), relay,
                      relay, D::defaultRunSubprocessWithStreams(std::nullopt));
  const auto result = client->apply(D::ClientToServer::RunCommand{});
  benchmark::DoNotOptimize(result);
  client->close();
  daemon.join();
}

template <void (*Run)(int)>
void BM_Relay(benchmark::State& state) {
  const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  (void)daemonLines();  // built before the timing
  for (auto _ : state) Run(devNull);
  ::close(devNull);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(daemonLines().size()));
}
BENCHMARK(BM_Relay<rawCopy>)
    ->Name("BM_RawSocketToDevNull")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Relay<clientRelay>)
    ->Name("BM_ClientRelayToDevNull")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Both, one right after the other in every iteration, so that a machine busy
// with other work slows them alike: the counters give each one's rate (bytes
// per second over its own time) and the client's share of the raw rate.
void BM_ClientVersusRaw(benchmark::State& state) {
  const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  (void)daemonLines();
  double rawSeconds = 0;
  double clientSeconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    rawCopy(devNull);
    const auto t1 = std::chrono::steady_clock::now();
    clientRelay(devNull);
    const auto t2 = std::chrono::steady_clock::now();
    rawSeconds += std::chrono::duration<double>(t1 - t0).count();
    clientSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  ::close(devNull);
  const double bytes =
      static_cast<double>(state.iterations()) * static_cast<double>(daemonLines().size());
  state.counters["raw_GBps"] = bytes / rawSeconds / 1e9;
  state.counters["client_GBps"] = bytes / clientSeconds / 1e9;
  state.counters["client_per_raw"] = rawSeconds / clientSeconds;
}
BENCHMARK(BM_ClientVersusRaw)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
