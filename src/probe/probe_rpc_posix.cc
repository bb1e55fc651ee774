// vantle-probe rpc: one conversation of the launcher's client with a scripted
// daemon over a socket pair.
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/error.h"
#include "base/text.h"
#include "fsproc/fd.h"
#include "fsproc/file_read.h"
#include "fsproc/package.h"
#include "fsproc/path.h"
#include "probe/probe.h"
#include "rpc/daemon_rpc_client.h"
#include "serial/core/trace_visitor.h"
#include "serial/typed/codec.h"

namespace vantle::probe {

namespace {

namespace D = launcher::DaemonRpc;

const char* const kRpcUsage =
    "usage: vantle-probe rpc SCRIPT [ARG...]\n"
    "Runs one conversation of the launcher's client (createClient, then one\n"
    "RunCommand request) against a daemon that follows SCRIPT over a socket pair.\n"
    "The handshake carries clientPid 4242, version \"probe\", no console, no Java\n"
    "home, and the ARGs as its words; requests are served by the real handlers\n"
    "(a subprocess writes to this program's own output).\n"
    "SCRIPT lines (a blank line or one starting with # is ignored):\n"
    "  send LINE    the daemon sends LINE and a line feed\n"
    "  raw TEXT     the daemon sends TEXT with \\n \\r \\t \\\\ and \\xHH decoded, no line feed\n"
    "  repeat N LINE  the daemon sends LINE and a line feed N times\n"
    "  read         the daemon reads one line from the launcher (waits for it)\n"
    "  end          the daemon ends its output (the launcher sees the end of input)\n"
    "At the end of the script the daemon ends its output and reads whatever else\n"
    "the launcher writes until the launcher closes the connection.\n"
    "Output, in this order: \"launcher: LINE\" for every line the launcher wrote;\n"
    "\"stdout: \" or \"stderr: \" and Print with the text as a JSON string, or\n"
    "Flush, for every relayed event; then \"result: exitCode N\", or \"error: \"\n"
    "and the raised error's text form, a traced error's cause and every further\n"
    "cause each on a \"caused by: \" line (exit code 1).\n";

// One parsed script line. Only Send uses the bytes, which already hold the decoded text, the added
// line feed or all repetitions.
struct Step {
  enum Kind { Send, Read, End } kind;
  std::string bytes;
};

// Turns the escapes of a "raw" line into bytes. lineNo serves the error messages only.
std::string decodeRaw(std::string_view text, std::size_t lineNo) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // Moves on to the character after the backslash; a backslash at the very end has none.
    if (++i >= text.size()) throw UsageError{"line " + std::to_string(lineNo) + ": lone backslash"};
    switch (text[i]) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case '\\':
        out += '\\';
        break;
      case 'x': {
        // substr shortens at the end of the text instead of failing, so the size check catches a
        // cut-off escape such as "\x4".
        const std::string hex(text.substr(i + 1, 2));
        if (hex.size() != 2 ||
            hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
          throw UsageError{"line " + std::to_string(lineNo) + ": \\x needs two hex digits"};
        }
        // "\x41" gives the byte 65, "A". The index then rests on the second digit, and the loop's
        // own increment steps past it.
        out += static_cast<char>(std::stoi(hex, nullptr, 16));
        i += 2;
        break;
      }
      default:
        throw UsageError{"line " + std::to_string(lineNo) + ": unknown escape \\" + text[i]};
    }
  }
  return out;
}

// Parses the whole script before any step runs, so a mistake on the last line is reported without
// starting a conversation. Lines are numbered from 1, and skipped ones count too.
std::vector<Step> parseScript(const std::string& text) {
  std::vector<Step> steps;
  std::size_t lineNo = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    // The line without its line feed; the last line may lack one.
    std::string_view line(text.data() + pos, (nl == std::string::npos ? text.size() : nl) - pos);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    // With no blank in the line, the word is the whole line and the rest is empty, so a bare
    // "send" sends just a line feed.
    const std::size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? "" : line.substr(space + 1);
    if (word == "send") {
      steps.push_back({Step::Send, std::string(rest) + "\n"});
    } else if (word == "raw") {
      steps.push_back({Step::Send, decodeRaw(rest, lineNo)});
    } else if (word == "repeat") {
      const std::size_t sp = rest.find(' ');
      const std::string count(rest.substr(0, sp));
      // At most seven digits keep the count within the range of std::stol. A count of 0 is
      // accepted and gives a step with no bytes.
      if (sp == std::string_view::npos || count.empty() ||
          count.find_first_not_of("0123456789") != std::string::npos || count.size() > 7) {
        throw UsageError{"line " + std::to_string(lineNo) + ": expected repeat N LINE"};
      }
      const std::string one = std::string(rest.substr(sp + 1)) + "\n";
      std::string all;
      for (long i = std::stol(count); i > 0; --i) all += one;
      steps.push_back({Step::Send, std::move(all)});
    } else if (word == "read" && rest.empty()) {
      steps.push_back({Step::Read, {}});
    } else if (word == "end" && rest.empty()) {
      steps.push_back({Step::End, {}});
    } else {
      throw UsageError{"line " + std::to_string(lineNo) + ": unknown step: " + std::string(line)};
    }
  }
  return steps;
}

// The daemon's end: runs the steps, collecting the lines it reads.
class ScriptedDaemon {
 public:
  // Used by two threads in turn: run works on the peer thread, and `lines` may be read elsewhere
  // only after that thread is joined.
  explicit ScriptedDaemon(int fd) : fd_(fd) {}

  // Ending the output shuts down the write side alone, so the daemon can still read what the
  // launcher sends.
  void run(const std::vector<Step>& steps) {
    bool ended = false;
    for (const Step& step : steps) {
      switch (step.kind) {
        case Step::Send:
          send(step.bytes);
          break;
        case Step::Read:
          // At the end of input this adds nothing more and the script simply goes on.
          readLine();
          break;
        case Step::End:
          ::shutdown(fd_.get(), SHUT_WR);
          ended = true;
          break;
      }
    }
    if (!ended) ::shutdown(fd_.get(), SHUT_WR);
    // Keeps reading to the end of input, which records the remaining lines and stops the launcher
    // from blocking on a full socket buffer.
    while (readLine()) {
    }
  }

  std::vector<std::string> lines;

 private:
  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      // A call may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
      // closed connection into an error result instead of a SIGPIPE that would end the probe.
      const ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;  // the launcher has gone
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Takes one line, reading more only when no complete one is pending. If "a\nb\nc" arrives and
  // the input then ends, successive calls store "a" and "b" and return true, then store the
  // unfinished "c" and return false.
  bool readLine() {
    char buf[65536];
    for (;;) {
      const auto nl = pending_.find('\n');
      if (nl != std::string::npos) {
        lines.push_back(pending_.substr(0, nl));
        pending_.erase(0, nl + 1);
        return true;
      }
      const ssize_t n = ::read(fd_.get(), buf, sizeof buf);
      if (n <= 0) {
        if (!pending_.empty()) lines.push_back(std::move(pending_));
        pending_.clear();
        return false;
      }
      pending_.append(buf, static_cast<std::size_t>(n));
    }
  }

  fylo::Fd fd_;
  // Bytes received but not yet split into lines; they carry over from one readLine call to the
  // next.
  std::string pending_;
};

std::string printed(const rpc::RpcConsole::Message& m) {
  if (const auto* p = std::get_if<rpc::RpcConsole::Print>(&m)) {
    return "Print " + quarlo::write(p->s);
  }
  return "Flush";
}

// Follows the chain by rethrowing each exception to learn its type. Only a base::Error offers a
// cause, so another standard exception is the last line printed.
void printError(std::exception_ptr e) {
  std::string prefix = "error: ";
  while (e) {
    std::exception_ptr next;
    try {
      std::rethrow_exception(e);
    } catch (const base::Error& err) {
      line(base::toOutputUtf8(prefix + err.toString()));
      next = err.cause();
    } catch (const std::exception& other) {
      line(base::toOutputUtf8(prefix + base::errorText(other)));
    }
    prefix = "caused by: ";
    e = next;
  }
}

}  // namespace

int runRpc(const Args& args) {
  if (args.size() == 1 && args[0] == "--help") {
    out(kRpcUsage);
    return 0;
  }
  if (args.empty()) throw UsageError{"expected SCRIPT [ARG...]; see rpc --help"};
  // Read and parsed before the sockets and the thread exist, so a bad script or unreadable file
  // fails with nothing to clean up.
  const std::vector<Step> steps = parseScript(fylo::read(fylo::Path(args[0], fylo::pwd())));

  int fds[2];
  // Close-on-exec keeps a subprocess started by the handlers from inheriting either end; an
  // inherited copy would hold the connection open and delay the end of input.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    throw std::runtime_error("socketpair failed");
  }
  ScriptedDaemon daemon(fds[0]);
  // The thread uses daemon and steps by reference, so both must live until the join below.
  std::thread peer([&] { daemon.run(steps); });

  D::Initialize init;
  init.clientPid = 4242;
  init.clientVantleVersion = "probe";
  // Skips the script's own path.
  init.args.assign(args.begin() + 1, args.end());
  // Events are collected here instead of printed at once, so the output order stays fixed however
  // the two threads interleave.
  std::vector<std::string> relayed;
  rpc::SocketStreams streams = rpc::openSocketStreams(fylo::Fd(fds[1]));
  std::string result;
  std::exception_ptr failure;
  try {
    auto client = D::createClient(
        init, std::move(streams.reader), std::move(streams.printer),
        [&](const rpc::RpcConsole::Message& m) { relayed.push_back("stdout: " + printed(m)); },
        [&](const rpc::RpcConsole::Message& m) { relayed.push_back("stderr: " + printed(m)); },
        D::defaultRunSubprocessWithStreams(std::nullopt));
    // The inner try keeps a failed request from skipping close(): the daemon reads until the
    // connection ends, and the join waits for the daemon.
    try {
      // The exit code is only reported as text; the probe itself returns 0 even when it is not
      // zero.
      result = "result: exitCode " +
               std::to_string(client->apply(D::ClientToServer::RunCommand{}).exitCode);
    } catch (...) {
      failure = std::current_exception();
    }
    client->close();
  } catch (...) {
    // An error from close() does not replace an earlier one from the request.
    if (!failure) failure = std::current_exception();
  }
  peer.join();
  // The peer has finished, so its lines can be read without a lock. They are printed on failure
  // too, ahead of the error.
  for (const auto& l : daemon.lines) line(base::toOutputUtf8("launcher: " + l));
  for (const auto& r : relayed) line(base::toOutputUtf8(r));
  if (failure) {
    printError(failure);
    return 1;
  }
  line(result);
  return 0;
}

}  // namespace vantle::probe
