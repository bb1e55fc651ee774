// Conversations of the launcher's client with a scripted daemon over a socket
// pair: what the client writes, what it relays, and what it returns or raises.
#include <gtest/gtest.h>

#include <new>
#include <thread>

#include "base/error.h"
#include "daemonapi/serialized_exception.h"
#include "rpc/daemon_rpc_client.h"
#include "rpc/envelopes.h"
#include "rpc/test_peer.h"
#include "serial/core/trace_visitor.h"

namespace vantle::rpc {
namespace {

namespace D = launcher::DaemonRpc;
using testing::SocketPeer;

// The exact first line the client must write for handshake(), compared byte for byte, so the order
// of the fields counts too. Fields that handshake() leaves alone still appear, as false, "", [] or
// {}.
const std::string kHandshake =
    R"({"interactive":false,"clientPid":7,"clientVantleVersion":"9.9","clientJavaVersion":"",)"
    R"("clientJvmOpts":[],"args":["run"],"env":{},"userSpecifiedProperties":{},"vantleRepositories":[]})";
// The second line the client writes. The request goes out under its short tag, without the long
// prefix that the codec also knows.
const std::string kAsk = R"({"$type":"Ask","data":{"$type":"RunCommand"}})";

// Sets three fields and leaves the rest at their defaults. A change here needs the same change in
// kHandshake, because each Conversation compares the two.
D::Initialize handshake() {
  D::Initialize init;
  init.clientPid = 7;
  init.clientVantleVersion = "9.9";
  init.args = {"run"};
  return init;
}

// Turns a console message into text that can be compared. A Print without text becomes
// Print(<null>), which keeps it apart from the empty text, Print(). Whatever is not a Print is
// taken for a Flush.
std::string describe(const RpcConsole::Message& m) {
  if (const auto* p = std::get_if<RpcConsole::Print>(&m))
    return "Print(" + p->s.value_or("<null>") + ")";
  return "Flush";
}

// The text of a raised error: a traced failure's path and cause, or the text
// form, with the causes' text forms after " <- ".
std::string errorText(std::exception_ptr e) {
  // Rethrowing is how the type behind an exception_ptr can be seen. The handlers are tried from
  // top to bottom, so a traced failure gets its path before the more general handlers have a
  // chance.
  try {
    std::rethrow_exception(e);
  } catch (const quarlo::core::TraceException& t) {
    // The path comes first, then the cause: a bad message inside a Stdout line starts with
    // $['msg'], an error at the top of a line with $ alone.
    return t.jsonPath() + " " + base::errorText(t.cause());
  } catch (const base::Error& err) {
    std::string text = err.toString();
    // Walks the chain from the outermost cause inwards. The loop has no step of its own: both
    // handlers below must set `c`, or it would never end.
    for (auto c = err.cause(); c;) {
      text += " <- " + base::errorText(c);
      try {
        std::rethrow_exception(c);
      } catch (const base::Error& inner) {
        // `inner` stays alive while `c` is overwritten, because the running handler still holds
        // the exception.
        c = inner.cause();
      } catch (...) {
        // A cause of another type has no cause to ask for, so the chain ends here, after its own
        // text has been added.
        c = nullptr;
      }
    }
    return text;
  } catch (const std::exception& other) {
    return base::errorText(other);
  }
}

// A handler of the daemon's requests with scripted answers.
class FakeChannel final : public VantleRpcChannel<D::ServerToClient::Message> {
 public:
  // The scripted result of a subprocess, exit code 5 unless a test replaces it. The script may
  // also throw, which is how the tests reach the failure paths.
  std::function<D::SubprocessResult()> subprocess = [] { return D::SubprocessResult{5}; };
  std::vector<std::string> calls;
  D::SubprocessResult apply(const D::ServerToClient::RunSubprocess& r) override {
    // The call is noted before the script runs, so a request whose script throws is listed as
    // well. An empty command gives the bare name with a trailing space instead of reading a
    // missing first element.
    calls.push_back("RunSubprocess " + (r.config.cmd.empty() ? "" : r.config.cmd[0]));
    return subprocess();
  }
  D::StdinResult apply(const D::ServerToClient::PollStdin&) override {
    calls.emplace_back("PollStdin");
    // 255 does not fit a signed byte and shows up as -1 in the answer. The false for the end of
    // input equals the field's default and is left out, so the line holds just {"bytes":[104,-1]}.
    return D::StdinResult{{104, 255}, false};
  }
  D::TerminalDimsResult apply(const D::ServerToClient::GetTerminalDims&) override {
    calls.emplace_back("GetTerminalDims");
    // A missing height is written as null and not dropped, giving {"width":80,"height":null}.
    return D::TerminalDimsResult{80, std::nullopt};
  }
};

// Puts the level in front of each text and keeps all levels in one list, so a test checks level,
// text and order with a single comparison.
struct Recorder final : api::daemon::Logger::Actions {
  std::vector<std::string> lines;
  void info(std::string_view s) override { lines.push_back("info " + std::string(s)); }
  void debug(std::string_view s) override { lines.push_back("debug " + std::string(s)); }
  void warn(std::string_view s) override { lines.push_back("warn " + std::string(s)); }
  void error(std::string_view s) override { lines.push_back("error " + std::string(s)); }
  void ticker(std::string_view s) override { lines.push_back("ticker " + std::string(s)); }
};

// One run of the client against daemon lines sent up front.
struct Conversation {
  std::vector<std::string> relayed;  // "out ..." and "err ..." in order
  std::vector<std::string> written;  // the launcher's lines after the handshake and the Ask
  std::string outcome;               // "exitCode N" or the raised error
  // Copied after the client has been closed, so a line logged by the closing would be in it too.
  std::vector<std::string> log;
  std::vector<std::string> calls;

  // Sends `daemonBytes` as they are, adding no newline, then ends the input. Makes one RunCommand
  // call and collects what happened. The handshake and the Ask are checked here for every
  // conversation. A given `channel` stays the caller's and must outlive the call.
  static Conversation run(const std::string& daemonBytes, FakeChannel* channel = nullptr) {
    Conversation c;
    SocketPeer peer;
    SocketStreams streams = peer.launcherStreams();
    auto transport = std::make_unique<VantleRpcWireTransport>(
        "DaemonRpcClient", std::move(streams.reader), std::move(streams.printer));
    Recorder log;
    auto own = std::make_shared<FakeChannel>();
    // The empty deleter lets a caller's channel, usually a local of the test, be passed as a
    // shared_ptr without being deleted by it. Without a channel, a fresh one with the default
    // answers is used.
    std::shared_ptr<FakeChannel> handler =
        channel ? std::shared_ptr<FakeChannel>(channel, [](FakeChannel*) {}) : own;
    // The client is created after the log and the peer, and is therefore destroyed before them.
    // Both relays append to the same list, which is what keeps the order between "out" and "err"
    // visible.
    auto client = D::Client::create(
        handshake(), std::move(transport), log,
        [&c](const RpcConsole::Message& m) { c.relayed.push_back("out " + describe(m)); },
        [&c](const RpcConsole::Message& m) { c.relayed.push_back("err " + describe(m)); }, handler,
        D::Initialize::rw().writer, D::ClientToServer::rw(), D::ServerToClient::rw().reader);
    // The bytes are sent from a second thread because a long line, such as the one of 10 MiB
    // below, can fill the socket before anyone reads it; sending from this thread would then block
    // before the client started. Ending the output lets the client see the end of its input
    // instead of waiting for more.
    std::thread daemon([&] {
      peer.send(daemonBytes);
      peer.shutdownWrite();
    });
    // A result and an error both become one string, so a test that expects an error also fails
    // when the call returns, and the other way round.
    try {
      c.outcome =
          "exitCode " + std::to_string(client->apply(D::ClientToServer::RunCommand{}).exitCode);
    } catch (...) {
      c.outcome = errorText(std::current_exception());
    }
    // The order matters: the thread has to finish its sending while the client's end is still
    // open, and the client has to be closed before the loop below, which reads until it gets an
    // empty line and would otherwise wait for further output.
    daemon.join();
    client->close();
    EXPECT_EQ(peer.readLine(), kHandshake);
    EXPECT_EQ(peer.readLine(), kAsk);
    // Reads on from the third line, since the two checks above have taken the handshake and the
    // Ask.
    for (std::string line; !(line = peer.readLine()).empty();) c.written.push_back(line);
    c.log = log.lines;
    c.calls = handler->calls;
    return c;
  }
};

using Lines = std::vector<std::string>;

// In a response's data, 1 announces a result and 0 an error. The metadata is missing here, which
// is allowed because it has a default.
TEST(VantleRpcClient, ReturnsTheFirstResponseWithoutCallingAnything) {
  const auto c = Conversation::run(R"({"$type":"Response","data":[1,{"exitCode":0}]})"
                                   "\n");
  EXPECT_EQ(c.outcome, "exitCode 0");
  EXPECT_TRUE(c.relayed.empty());
  EXPECT_TRUE(c.written.empty());
  EXPECT_TRUE(c.calls.empty());
}

// The input mixes line ends: empty lines are skipped and "\r\n" ends a line like "\n". The key
// order changes as well, with "s" before "$type". The log message goes to the logger and not to
// the relays, and the Print after the response is not relayed, which leaves three entries.
TEST(VantleRpcClient, RelaysOutputAndLogsInOrderUntilTheResponse) {
  const auto c = Conversation::run(
      "\n"
      R"({"$type":"Stdout","msg":{"$type":"Print","s":"hello\n"}})"
      "\r\n"
      R"({"$type":"Stderr","msg":{"s":null,"$type":"Print"}})"
      "\n\n"
      R"({"$type":"Log","message":{"$type":"Ticker","s":"t"}})"
      "\n"
      R"({"$type":"Stdout","msg":"Flush"})"
      "\n"
      R"({"$type":"Response","data":[1,{"metadata":"m","exitCode":3}]})"
      "\n"
      R"({"$type":"Stdout","msg":{"$type":"Print","s":"never read"}})"
      "\n");
  EXPECT_EQ(c.outcome, "exitCode 3");
  EXPECT_EQ(c.relayed, (Lines{"out Print(hello\n)", "err Print(<null>)", "out Flush"}));
  EXPECT_EQ(c.log, (Lines{"ticker t"}));
}

TEST(VantleRpcClient, AnswersEachDaemonRequestOnceAndReadsOn) {
  FakeChannel channel;
  // Counts the calls of the script: the first one throws, the second returns 4. Together they show
  // that a failed request does not end the conversation.
  int failures = 0;
  channel.subprocess = [&failures]() -> D::SubprocessResult {
    if (failures++ == 0) throw base::IOException("cannot start");
    return D::SubprocessResult{4};
  };
  // A request is accepted under its short tag and under its full name, and its "$type" may come
  // after the config.
  const auto c = Conversation::run(
      R"({"$type":"Ask","data":{"$type":"PollStdin"}})"
      "\n"
      R"({"$type":"Ask","data":{"$type":"vantle.launcher.DaemonRpc.ServerToClient.GetTerminalDims"}})"
      "\n"
      R"({"$type":"Ask","data":{"$type":"RunSubprocess","config":{"cmd":["a"],"env":{},"cwd":"/"}}})"
      "\n"
      R"({"$type":"Ask","data":{"config":{"cmd":["b"],"env":{},"cwd":"/"},"$type":"RunSubprocess"}})"
      "\n"
      R"({"$type":"Response","data":[1,{"exitCode":0}]})"
      "\n",
      &channel);
  EXPECT_EQ(c.outcome, "exitCode 0");
  EXPECT_EQ(c.calls, (Lines{"PollStdin", "GetTerminalDims", "RunSubprocess a", "RunSubprocess b"}));
  // One answer for each request, in the order of the requests. The exception becomes an answer
  // marked 0 that carries the Java class name and the message, and the next request is then
  // answered as usual with 1.
  EXPECT_EQ(
      c.written,
      (Lines{
          R"({"$type":"Response","data":[1,{"bytes":[104,-1]}]})",
          R"({"$type":"Response","data":[1,{"width":80,"height":null}]})",
          R"({"$type":"Response","data":[0,{"exceptions":[{"clsName":"java.io.IOException","msg":"cannot start","stack":[]}]}]})",
          R"({"$type":"Response","data":[1,{"exitCode":4}]})"}));
}

// A chain of errors arrives as a list with the outermost first. It is checked twice, as text and
// then as exception objects.
TEST(VantleRpcClient, RaisesTheDaemonsErrorChain) {
  const auto two = Conversation::run(
      R"({"$type":"Response","data":[0,{"exceptions":[)"
      R"({"clsName":"a.Outer","msg":"outer","stack":[{"declaringClass":"a.B","methodName":"m","fileName":["B.scala"],"lineNumber":7}]},)"
      R"({"clsName":"a.Inner","msg":null,"stack":[]}]}]})"
      "\n");
  // The text names the exception class of this side, not a.Outer or a.Inner. The inner error has a
  // null message, so its text ends after the class name without a colon.
  EXPECT_EQ(two.outcome,
            "vantle.api.daemon.Result$SerializedException: outer <- "
            "vantle.api.daemon.Result$SerializedException");
  // Works without Conversation, which reduces an error to its text; the class names from the
  // daemon are only visible in the exception object.
  try {
    SocketPeer peer;
    SocketStreams streams = peer.launcherStreams();
    auto client = D::createClient(
        handshake(), std::move(streams.reader), std::move(streams.printer),
        [](const RpcConsole::Message&) {}, [](const RpcConsole::Message&) {},
        D::defaultRunSubprocessWithStreams(std::nullopt));
    // Sent from this thread before the call, which works because the line is short enough to wait
    // in the socket.
    peer.send(
        R"({"$type":"Response","data":[0,{"exceptions":[{"clsName":"a.Outer","msg":"outer","stack":[]},{"clsName":"a.Inner","msg":null,"stack":[]}]}]})"
        "\n");
    client->apply(D::ClientToServer::RunCommand{});
    // Reached only when the call returns. An exception of another type is not caught below and
    // fails the test by leaving it.
    ADD_FAILURE() << "no error";
  } catch (const api::daemon::SerializedException& e) {
    EXPECT_EQ(e.info().clsName, "a.Outer");
    // This must stop the test when it fails: rethrowing a null exception_ptr is undefined.
    ASSERT_TRUE(e.cause());
    try {
      std::rethrow_exception(e.cause());
    } catch (const api::daemon::SerializedException& inner) {
      EXPECT_EQ(inner.info().clsName, "a.Inner");
      EXPECT_EQ(inner.message(), std::nullopt);
      // The last entry of the list has no cause, so the chain is exactly as long as the list.
      EXPECT_FALSE(inner.cause());
    }
  }
  // A list without any entry cannot name an error, so the call raises one about the list itself.
  EXPECT_EQ(Conversation::run(R"({"$type":"Response","data":[0,{"exceptions":[]}]})"
                              "\n")
                .outcome,
            "java.lang.RuntimeException: causeChain must be non-empty");
}

// What the general decoding makes of a Response line: the client takes a
// short cut for the answer that carries a result, and must agree with it.
std::string generalOutcome(const std::string& line) {
  try {
    using In = VantleRpcServerToClient<quarjson::Value>;
    // The envelope is decoded with its data left as a plain JSON value. The result is decoded in a
    // second step, so an error inside it has the path $ and not one through ['data'], just as the
    // client reports it.
    const auto envelope =
        quarlo::read(line, In::codec({quarlo::JsValueR(), quarlo::JsValueW()}).reader);
    const auto& outcome = std::get<0>(envelope).data;
    if (outcome.isRight()) {
      return "exitCode " +
             std::to_string(
                 quarlo::read(outcome.rightValue(), D::RunCommandResult::rw().reader).exitCode);
    }
    // An answer marked 0 is raised like the client does it, and the handler below turns it into
    // text.
    throw api::daemon::SerializedException::from(outcome.leftValue().exceptions);
  } catch (...) {
    return errorText(std::current_exception());
  }
}

// Each text completes `head`. Most of them end in "]}" and so take the short cut, even where what
// lies between is no single JSON value, such as {"exitCode":1},2 or nothing at all. With
// {"exitCode":5}],"data":[1,{"exitCode":6} the short cut must not settle for the first object. The
// test demands agreement only and fixes no outcome of its own.
TEST(VantleRpcClient, TheResultShortCutAgreesWithTheGeneralDecoding) {
  const std::string head = R"({"$type":"Response","data":[1,)";
  for (const char* rest : {
           R"({"exitCode":3}]})",
           R"({"exitCode":3,"metadata":"m"}]})",
           R"({"metadata":"m","exitCode":-2,"extra":[{}]}]})",
           R"({"exitCode":3,"exitCode":4}]})",
           R"( {"exitCode":4} ]})",
           R"(null]})",
           R"({}]})",
           R"({"exitCode":"x"}]})",
           R"({"exitCode":1.5}]})",
           R"([1,2]]})",
           R"({"exitCode":1},2]})",
           R"({"exitCode":1}]} )",
           R"({"exitCode":1]})",
           R"(]})",
           R"({"exitCode":1}]}]})",
           R"({"exitCode":5}],"data":[1,{"exitCode":6}]})",
           R"({"exitCode":5}],"$type":"Ask"})",
       }) {
    const std::string line = head + rest;
    EXPECT_EQ(Conversation::run(line + "\n").outcome, generalOutcome(line)) << line;
  }
}

// No bytes, only empty lines, or a relayed message and then the end: all three raise the same
// error. Exactly one debug line is expected, so closing the client afterwards must not log
// another.
TEST(VantleRpcClient, EndOfInputBeforeTheResponse) {
  for (const std::string& bytes : {std::string(""), std::string("\n\n"),
                                   std::string(R"({"$type":"Stdout","msg":"Flush"})"
                                               "\n")}) {
    const auto c = Conversation::run(bytes);
    EXPECT_EQ(c.outcome,
              "java.lang.IllegalStateException: Vantle daemon terminated unexpectedly. Connection "
              "DaemonRpcClient");
    EXPECT_EQ(c.log, (Lines{"debug [RPC:DaemonRpcClient] Transport wire broken."}));
    EXPECT_TRUE(c.written.empty());
  }
}

// Every malformed daemon line fails the call with its decoding error; no
// answer is written and nothing after it is read.
TEST(VantleRpcClient, MalformedDaemonLinesFailTheCallWithoutAnAnswer) {
  // Errors with this prefix end in a position within the line; those spelled quarlo.core.Abort in
  // the table have none, as when a result or request is decoded from data that was already read.
  const std::string abort = "quarlo.core.AbortException: ";
  // Positions count from 0: in {"$type":"Request", the tag's opening quote is at index 9. Full
  // names, accepted for requests, are refused for the envelope and for console messages. The last
  // entry is a line of 10 MiB, which must give the ordinary error and not fail for its length.
  const struct {
    std::string line;
    std::string error;
  } cases[] = {
      {"not json", "$ quarjson.ParseException: expected null got \"n\" at index 0"},
      {R"({"$type":"Stdout","msg":"Flush"} {})",
       "$ quarjson.ParseException: expected whitespace or eof got \"{\" at index 33"},
      {"   ", "$ quarjson.IncompleteParseException: exhausted input"},
      {"null", "$ quarlo.core.Abort: expected dictionary got null"},
      {"[1,2]", "$ " + abort + "expected dictionary at index 0"},
      {R"({"type":"Ask"})",
       "$ " + abort + "Missing key \"$type\" for tagged dictionary at index 13"},
      {R"({"$type":"Request","data":{}})",
       "$ " + abort + "invalid tag for tagged object: Request at index 9"},
      {R"({"$type":"vantle.rpc.VantleRpcServerToClient.Stdout","msg":"Flush"})",
       "$ " + abort +
           "invalid tag for tagged object: vantle.rpc.VantleRpcServerToClient.Stdout at index 9"},
      {R"({"$type":"Stdout","msg":{"$type":"vantle.rpc.RpcConsole.Print","s":"x"}})",
       "$['msg'] " + abort +
           "invalid tag for tagged object: vantle.rpc.RpcConsole.Print at index 33"},
      {R"({"$type":"Response","data":[2,{"exitCode":0}]})",
       "$['data'][0] vantle.base.MatchError: 2"},
      {R"({"$type":"Response","data":[1]})",
       "$['data'] " + abort + "expected 2 items in sequence, found 1 at index 29"},
      {R"({"$type":"Response","data":null})",
       "$['data'] " + abort + "expected sequence got null at index 27"},
      {R"({"$type":"Response","data":[1,null]})",
       "$ quarlo.core.Abort: expected dictionary got null"},
      {R"({"$type":"Response","data":[1,{"exit":0}]})",
       "$ quarlo.core.Abort: missing keys in dictionary: exitCode"},
      {R"({"$type":"Ask","data":"PollStdin"})",
       "$ quarlo.core.Abort: expected dictionary got string"},
      {R"({"$type":"Ask","data":{"$type":"RunCommand"}})",
       "$ quarlo.core.Abort: invalid tag for tagged object: RunCommand"},
      {R"({"$type":"Ask","data":{"$type":"RunSubprocess","config":{"cmd":["x"]}}})",
       "$['config'] quarlo.core.Abort: missing keys in dictionary: env, cwd"},
      {R"({"$type":"Ask","data":null})", "$ quarlo.core.Abort: expected dictionary got null"},
      {"{\"$type\":\"Stdout\",\"msg\":{\"$type\":\"Print\",\"s\":\"\xff\"}}",
       "java.nio.charset.MalformedInputException: Input length = 1"},
      {"[" + std::string(10 * 1024 * 1024, '7') + "]",
       "$ " + abort + "expected dictionary at index 0"},
  };
  for (const auto& c : cases) {
    // A good response follows each bad line. A client that skipped the bad line would return
    // "exitCode 0" and fail the comparison.
    const auto conv = Conversation::run(c.line +
                                        "\n"
                                        R"({"$type":"Response","data":[1,{"exitCode":0}]})"
                                        "\n");
    // The line is cut to 200 characters so that a failure of the 10 MiB case stays readable.
    EXPECT_EQ(conv.outcome, c.error) << c.line.substr(0, 200);
    EXPECT_TRUE(conv.written.empty()) << c.line.substr(0, 200);
    EXPECT_TRUE(conv.calls.empty()) << c.line.substr(0, 200);
  }
}

// Unlike the IOException above, running out of memory is not turned into an answer for the daemon:
// it leaves the call as it is, and the response that follows does not change the outcome.
TEST(VantleRpcClient, AFatalHandlerFailureLeavesWithoutAnAnswer) {
  FakeChannel channel;
  channel.subprocess = []() -> D::SubprocessResult { throw std::bad_alloc(); };
  const auto c = Conversation::run(
      R"({"$type":"Ask","data":{"$type":"RunSubprocess","config":{"cmd":["a"],"env":{},"cwd":"/"}}})"
      "\n"
      R"({"$type":"Response","data":[1,{"exitCode":0}]})"
      "\n",
      &channel);
  EXPECT_EQ(c.outcome, "std::bad_alloc");
  EXPECT_TRUE(c.written.empty());
}

// The daemon sends its final response only after it has read the answer to
// its request: the client answers before reading on.
TEST(VantleRpcClient, AnswersBeforeReadingTheNextLine) {
  SocketPeer peer;
  SocketStreams streams = peer.launcherStreams();
  auto client = D::createClient(
      handshake(), std::move(streams.reader), std::move(streams.printer),
      [](const RpcConsole::Message&) {}, [](const RpcConsole::Message&) {},
      D::defaultRunSubprocessWithStreams(std::nullopt));
  // The daemon needs its own thread because the call below blocks until the final response. If the
  // client read on before answering, both sides would wait for each other and the test would hang.
  std::thread daemon([&] {
    EXPECT_EQ(peer.readLine(), kHandshake);
    EXPECT_EQ(peer.readLine(), kAsk);
    peer.send(
        R"({"$type":"Ask","data":{"$type":"RunSubprocess","config":{"cmd":["true"],"env":{},"cwd":"relative"}}})"
        "\n");
    // The expected answer is a result with exit code 1 and not an error, although `true` by itself
    // exits with 0.
    EXPECT_EQ(peer.readLine(), R"({"$type":"Response","data":[1,{"exitCode":1}]})");
    peer.send(R"({"$type":"Response","data":[1,{"exitCode":42}]})"
              "\n");
  });
  // 42 is sent only after the answer was read, so getting it shows that the whole exchange took
  // place.
  EXPECT_EQ(client->apply(D::ClientToServer::RunCommand{}).exitCode, 42);
  daemon.join();
  client->close();
}

}  // namespace
}  // namespace vantle::rpc
