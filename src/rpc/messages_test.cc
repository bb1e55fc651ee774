// The JSON forms of everything that crosses the daemon connection: each case
// reads a text and writes back what was read (or gives the traced failure).
#include <gtest/gtest.h>

#include "base/error.h"
#include "daemonapi/serialized_exception.h"
#include "rpc/daemon_rpc.h"
#include "rpc/envelopes.h"
#include "rpc/rpc_console.h"
#include "rpc/rpc_logger.h"
#include "rpc/rpc_throwable.h"
#include "serial/core/trace_visitor.h"
#include "serial/typed/codec.h"

namespace vantle::rpc {
namespace {

namespace D = launcher::DaemonRpc;

// One table row. The comparison is on exact text, so `want` also fixes the key order, the omitted
// defaults and the absence of spaces.
struct Case {
  std::string json;
  std::string want;  // the value written back, or the failure's path and cause
};

// What `rw` reads from `json`, written back with `rw`; or the failure.
template <class T>
std::string reread(const std::string& json, const quarlo::ReadWriter<T>& rw) {
  // Reading and writing share one `try`, so a failure of either becomes text that a row can
  // expect. A traced failure starts with its path: "$" is the whole value, "$['data'][1]" the
  // second element under `data`. The prefix "untraced" marks an error that reached here without a
  // path, and no row expects that.
  try {
    return quarlo::write(quarlo::read(json, rw.reader), rw.writer);
  } catch (const quarlo::core::TraceException& e) {
    return e.jsonPath() + " " + base::errorText(e.cause());
  } catch (const std::exception& e) {
    return "untraced " + base::errorText(e);
  }
}

template <class T>
void expectAll(const std::vector<Case>& cases, const quarlo::ReadWriter<T>& rw) {
  // `EXPECT_EQ` lets the remaining rows run after a mismatch, and the input is printed to identify
  // the row.
  for (const auto& c : cases) EXPECT_EQ(reread(c.json, rw), c.want) << c.json;
}

// How `errorText` begins for a refusal that knows its position. The index that ends such messages
// counts from 0: in {"$type":"Print"} the tag's value starts at 9 and the closing brace is at 16.
const std::string kAbort = "quarlo.core.AbortException: ";

TEST(RpcConsole, ReadsAndWritesPrintAndFlush) {
  // Keys may come in either order and unknown ones are dropped. A number or boolean given for `s`
  // becomes a string with its source text intact, so 1.50 does not turn into 1.5; null stays null,
  // and objects and arrays are refused. `Flush` has no fields and is written as a bare string,
  // though the object form is read too. `Print` as a bare string is a known tag without its
  // dictionary, hence a different error from the unknown "Shout". Tags are case-sensitive and the
  // full class name is not accepted.
  expectAll(
      {
          {R"({"s":"x","$type":"Print"})", R"({"$type":"Print","s":"x"})"},
          {R"({"$type":"Print","s":"x","extra":[1]})", R"({"$type":"Print","s":"x"})"},
          {R"({"$type":"Print","s":12})", R"({"$type":"Print","s":"12"})"},
          {R"({"$type":"Print","s":1.50})", R"({"$type":"Print","s":"1.50"})"},
          {R"({"$type":"Print","s":1e3})", R"({"$type":"Print","s":"1e3"})"},
          {R"({"$type":"Print","s":true})", R"({"$type":"Print","s":"true"})"},
          {R"({"$type":"Print","s":null})", R"({"$type":"Print","s":null})"},
          {R"({"$type":"Print","s":""})", R"({"$type":"Print","s":""})"},
          {R"({"$type":"Print","s":"a\"b\\c\nd\u0001"})",
           R"({"$type":"Print","s":"a\"b\\c\nd\u0001"})"},
          {R"("Flush")", R"("Flush")"},
          {R"({"$type":"Flush"})", R"("Flush")"},
          {R"({"s":"x","$type":"Flush"})", R"("Flush")"},
          {R"("Print")", "$ " + kAbort + "expected dictionary got string at index 0"},
          {R"({"$type":"Print"})", "$ " + kAbort + "missing keys in dictionary: s at index 16"},
          {R"({"$type":"print","s":"x"})",
           "$ " + kAbort + "invalid tag for tagged object: print at index 9"},
          {R"({"$type":"vantle.rpc.RpcConsole.Print","s":"x"})",
           "$ " + kAbort + "invalid tag for tagged object: vantle.rpc.RpcConsole.Print at index 9"},
          {R"("Shout")", "$ " + kAbort + "invalid tag for tagged object: Shout at index 0"},
          {R"({})", "$ " + kAbort + "Missing key \"$type\" for tagged dictionary at index 1"},
          {R"([])", "$ " + kAbort + "expected dictionary at index 0"},
          {R"(3)", "$ " + kAbort + "expected dictionary got number at index 0"},
          {R"(false)", "$ " + kAbort + "expected dictionary got boolean at index 0"},
          {R"({"$type":"Print","s":{}})",
           "$['s'] " + kAbort + "expected string got dictionary at index 21"},
          {R"({"$type":"Print","s":[]})",
           "$['s'] " + kAbort + "expected string got sequence at index 21"},
      },
      RpcConsole::messageRw());
}

TEST(RpcLogger, ReadsAndWritesTheFiveLevels) {
  // The levels have the same shape as `Print`, including a nullable `s`. Since they all carry a
  // field, none has a bare string form, so "Info" alone is refused. `Flush` is a console tag and
  // unknown here.
  expectAll(
      {
          {R"({"$type":"Info","s":"x","extra":1})", R"({"$type":"Info","s":"x"})"},
          {R"({"s":"d","$type":"Debug"})", R"({"$type":"Debug","s":"d"})"},
          {R"({"$type":"Warn","s":null})", R"({"$type":"Warn","s":null})"},
          {R"({"$type":"Error","s":"e"})", R"({"$type":"Error","s":"e"})"},
          {R"({"$type":"Ticker","s":"t"})", R"({"$type":"Ticker","s":"t"})"},
          {R"("Info")", "$ " + kAbort + "expected dictionary got string at index 0"},
          {R"({"$type":"Flush"})",
           "$ " + kAbort + "invalid tag for tagged object: Flush at index 9"},
      },
      RpcLogger::messageRw());
}

TEST(RpcLogger, HandsEachLevelToItsOperation) {
  // Appends operation and text to one string, so a single comparison checks which operation was
  // called, with what, how often and in which order.
  struct Recorder : api::daemon::Logger::Actions {
    std::string got;
    void info(std::string_view s) override { got += "info:" + std::string(s) + ";"; }
    void debug(std::string_view s) override { got += "debug:" + std::string(s) + ";"; }
    void warn(std::string_view s) override { got += "warn:" + std::string(s) + ";"; }
    void error(std::string_view s) override { got += "error:" + std::string(s) + ";"; }
    void ticker(std::string_view s) override { got += "ticker:" + std::string(s) + ";"; }
  } log;
  RpcLogger::logTo(log, RpcLogger::Info{"i"});
  RpcLogger::logTo(log, RpcLogger::Debug{"d"});
  // A message without text reaches the logger as the word "null", because the operations take a
  // string view and have no way to express absence.
  RpcLogger::logTo(log, RpcLogger::Warn{std::nullopt});
  RpcLogger::logTo(log, RpcLogger::Error{"e"});
  RpcLogger::logTo(log, RpcLogger::Ticker{"t"});
  EXPECT_EQ(log.got, "info:i;debug:d;warn:null;error:e;ticker:t;");
}

TEST(RpcThrowable, ChainsCausesOutermostFirstAndRebuildsThem) {
  // The chain is built from the inside out, each later error holding the previous one as its
  // cause. `fromThrowable` lists it the other way round: the runtime exception first, the I/O
  // error last. The middle error has no message, which must be written as null and not as an empty
  // string.
  const auto inner = std::make_exception_ptr(base::IOException("disk"));
  const auto middle = std::make_exception_ptr(base::IllegalStateException(std::nullopt, inner));
  const auto outer = std::make_exception_ptr(base::RuntimeException("outer: x", middle));
  const RpcThrowable chain = RpcThrowable::fromThrowable(outer);
  EXPECT_EQ(
      quarlo::write(chain, RpcThrowable::rw().writer),
      R"({"exceptions":[{"clsName":"java.lang.RuntimeException","msg":"outer: x","stack":[]},)"
      R"({"clsName":"java.lang.IllegalStateException","msg":null,"stack":[]},)"
      R"({"clsName":"java.io.IOException","msg":"disk","stack":[]}]})");
  // The rebuilt error takes its message from the first record, the outermost one, but shows its
  // own class name. The original class names live on in the records, and the comparison below
  // fails if `fromThrowable` adds a record for the wrapper itself.
  const auto rebuilt = api::daemon::SerializedException::from(chain.exceptions);
  EXPECT_EQ(rebuilt.toString(), "vantle.api.daemon.Result$SerializedException: outer: x");
  // A rebuilt error gives back its records unchanged.
  EXPECT_EQ(RpcThrowable::fromThrowable(std::make_exception_ptr(rebuilt)), chain);

  // Inside a stack frame `fileName` is an array around the name, whereas `msg` is a plain string.
  // Keys are reordered on writing at each level of nesting: the input has `stack` first, the
  // output `clsName`. An empty list of exceptions is valid, but a missing one is not.
  expectAll(
      {
          {R"({"exceptions":[],"extra":1})", R"({"exceptions":[]})"},
          {R"({"exceptions":[{"stack":[{"declaringClass":"C","methodName":"m","fileName":["C.java"],"lineNumber":3}],"msg":"m","clsName":"X"}]})",
           R"({"exceptions":[{"clsName":"X","msg":"m","stack":[{"declaringClass":"C","methodName":"m","fileName":["C.java"],"lineNumber":3}]}]})"},
          {R"({})", "$ " + kAbort + "missing keys in dictionary: exceptions at index 1"},
          {R"([])", "$ " + kAbort + "expected dictionary got sequence at index 0"},
      },
      RpcThrowable::rw());
}

TEST(Envelopes, ReadTheDaemonsFiveMembersByShortNameOnly) {
  // With plain JSON values as the payload type, whatever a response or request carries passes
  // through unchanged, and the rows test the envelope alone.
  const auto rw =
      VantleRpcServerToClient<quarjson::Value>::codec({quarlo::JsValueR(), quarlo::JsValueW()});
  // A response's `data` is a pair whose first element picks the reader of the second: 1 for a
  // result, 0 for a list of exceptions. So [0,{}] fails at `$['data'][1]` for lack of
  // `exceptions`, and [2,{}] fails on the selector itself. `Log` keeps its payload under
  // `message`, the two output streams under `msg`. As the tag may follow other keys, its absence
  // is noticed only at the closing brace: index 13 for {"data":[1,0]}. A top-level null yields an
  // error of another class without an index, so that row cannot use `kAbort`.
  expectAll(
      {
          {R"({"data":[1,{"exitCode":0}],"$type":"Response"})",
           R"({"$type":"Response","data":[1,{"exitCode":0}]})"},
          {R"({"$type":"Response","data":[0,{"exceptions":[]}]})",
           R"({"$type":"Response","data":[0,{"exceptions":[]}]})"},
          {R"({"$type":"Ask","data":{"$type":"PollStdin"}})",
           R"({"$type":"Ask","data":{"$type":"PollStdin"}})"},
          {R"({"$type":"Ask","data":null})", R"({"$type":"Ask","data":null})"},
          {R"({"$type":"Log","message":{"$type":"Warn","s":"w"}})",
           R"({"$type":"Log","message":{"$type":"Warn","s":"w"}})"},
          {R"({"$type":"Stdout","msg":{"$type":"Print","s":"o"},"extra":true})",
           R"({"$type":"Stdout","msg":{"$type":"Print","s":"o"}})"},
          {R"({"msg":"Flush","$type":"Stderr"})", R"({"$type":"Stderr","msg":"Flush"})"},
          {R"({"$type":"Ask"})", "$ " + kAbort + "missing keys in dictionary: data at index 14"},
          {R"({"$type":"Log"})", "$ " + kAbort + "missing keys in dictionary: message at index 14"},
          {R"({"$type":"Stdout","x":1})",
           "$ " + kAbort + "missing keys in dictionary: msg at index 23"},
          {R"({"$type":"vantle.rpc.VantleRpcServerToClient.Response","data":[1,{}]})",
           "$ " + kAbort +
               "invalid tag for tagged object: vantle.rpc.VantleRpcServerToClient.Response at "
               "index 9"},
          {R"({"$type":"Response","data":[2,{}]})", "$['data'][0] vantle.base.MatchError: 2"},
          {R"({"$type":"Response","data":null})",
           "$['data'] " + kAbort + "expected sequence got null at index 27"},
          {R"({"$type":"Response","data":[0,{}]})",
           "$['data'][1] " + kAbort + "missing keys in dictionary: exceptions at index 31"},
          {R"({"$type":"Stdout","msg":null})",
           "$['msg'] " + kAbort + "expected dictionary got null at index 24"},
          {R"({"$type":"Stdout","msg":"Print"})",
           "$['msg'] " + kAbort + "expected dictionary got string at index 24"},
          {R"({"data":[1,0]})",
           "$ " + kAbort + "Missing key \"$type\" for tagged dictionary at index 13"},
          {R"(null)", "$ quarlo.core.Abort: expected dictionary got null"},
          {R"("Ask")", "$ " + kAbort + "expected dictionary got string at index 0"},
      },
      rw);
}

TEST(Envelopes, WriteTheLaunchersAskAndResponse) {
  using Out = VantleRpcClientToServer<D::ClientToServer::Message>;
  // `RunCommand` has no fields but still appears as an object with its tag, unlike the console's
  // `Flush`.
  EXPECT_EQ(quarlo::write(Out::Message(Out::Ask{D::ClientToServer::RunCommand{}}),
                          Out::codec(D::ClientToServer::rw()).writer),
            R"({"$type":"Ask","data":{"$type":"RunCommand"}})");
  using Reply = VantleRpcClientToServer<D::SubprocessResult>;
  // The launcher's own replies use the same envelope type with the result as payload, so the
  // writer has to be built for `SubprocessResult`.
  const auto writer = Reply::codec(D::SubprocessResult::rw()).writer;
  // `right` is the success side and becomes selector 1; the result follows without a tag of its
  // own.
  EXPECT_EQ(quarlo::write(
                Reply::Message(Reply::Response{detail::Outcome<D::SubprocessResult>::right({3})}),
                writer),
            R"({"$type":"Response","data":[1,{"exitCode":3}]})");
  // `left` becomes selector 0, and the second element then has the shape of `RpcThrowable`
  // whatever the reply's result type is.
  EXPECT_EQ(
      quarlo::write(Reply::Message(Reply::Response{detail::Outcome<D::SubprocessResult>::left(
                        RpcThrowable{{{"E", "m", {}}}})}),
                    writer),
      R"({"$type":"Response","data":[0,{"exceptions":[{"clsName":"E","msg":"m","stack":[]}]}]})");
}

TEST(DaemonRpcMessages, HandshakeWritesAllNineKeysInOrder) {
  // A handshake full of empty values still shows each key. Its fields have no defaults that the
  // writer could omit, unlike `metadata` in `RunCommandResult`.
  const D::Initialize empty{};
  EXPECT_EQ(
      quarlo::write(empty, D::Initialize::rw().writer),
      R"({"interactive":false,"clientPid":0,"clientVantleVersion":"","clientJavaVersion":"",)"
      R"("clientJvmOpts":[],"args":[],"env":{},"userSpecifiedProperties":{},"vantleRepositories":[]})");
  const D::Initialize full{true,
                           4242,
                           "1.2.3",
                           "/opt/jdk",
                           {"-Xmx1g"},
                           {"compile"},
                           {{"A", "1"}, {"B", "2"}},
                           {{"p", "v"}},
                           {"ivy2Local"}};
  const std::string json = quarlo::write(full, D::Initialize::rw().writer);
  EXPECT_EQ(
      json,
      R"({"interactive":true,"clientPid":4242,"clientVantleVersion":"1.2.3","clientJavaVersion":"/opt/jdk",)"
      R"("clientJvmOpts":["-Xmx1g"],"args":["compile"],"env":{"A":"1","B":"2"},)"
      R"("userSpecifiedProperties":{"p":"v"},"vantleRepositories":["ivy2Local"]})");
  // Reading back must give an equal value, which shows that no field is lost or swapped with a
  // neighbour of the same type.
  EXPECT_EQ(quarlo::read(json, D::Initialize::rw().reader), full);
  // The missing keys are reported together and in declaration order, not one per attempt. The
  // index is that of the closing brace, 19 here, since only there is it known that nothing more
  // follows.
  EXPECT_EQ(
      reread(R"({"interactive":true})", D::Initialize::rw()),
      "$ " + kAbort +
          "missing keys in dictionary: clientPid, clientVantleVersion, clientJavaVersion, "
          "clientJvmOpts, args, env, userSpecifiedProperties, vantleRepositories at index 19");
}

// The handshake's line is rendered without the codec: it must be the text
// the codec writes, escapes, non-ASCII text, lone surrogates and texts longer
// than the renderer's drain included.
TEST(DaemonRpcMessages, TheHandshakeLineIsWhatTheCodecWrites) {
  const std::string longText(3000, 'x');
  // Values grow by one character per entry, from 6 characters for `KEY_0` to 305 for `KEY_299`.
  // Strings therefore end at many different offsets, which helps to expose a renderer that loses
  // or repeats text when it drains.
  std::map<std::string, std::string> manyEntries;
  for (int i = 0; i < 300; ++i)
    manyEntries["KEY_" + std::to_string(i)] = "value " + longText.substr(0, i);
  // The rows go from all-empty over a negative process id to one that needs more than 32 bits,
  // then to quotes, backslashes, control characters, empty keys and text beyond ASCII. The bytes
  // `\xed\xa0\x80` encode half of a surrogate pair, which is not valid UTF-8, yet both writers
  // must treat it alike. The last row puts the long text into lists and maps as well as plain
  // fields.
  const std::vector<D::Initialize> cases = {
      {},
      {true, -1, "0.1.0", "", {}, {"exit=0", "compile", "test"}, {{"A", "1"}}, {}, {}},
      {false,
       std::int64_t{1} << 60,
       "v\"1\\",
       "/opt/j\u00e9dk",
       {"-Dx=\n\t\u0001", ""},
       {"caf\xc3\xa9", "\xed\xa0\x80lone", "\xf0\x9f\x98\x80"},
       {{"", ""}, {"K\"Y", "v\u007f"}, {"LONG", longText}},
       {{"p", "\xe2\x80\xa8"}},
       {"central", "ivy2Local"}},
      {false,
       7,
       longText,
       longText,
       {longText},
       {longText, longText},
       manyEntries,
       manyEntries,
       {longText}},
  };
  for (const D::Initialize& init : cases) {
    // The expected text comes from the codec and not from a literal. A change to `Initialize` or
    // to the codec's escaping must therefore be repeated in `initializeLine`, or this fails.
    EXPECT_EQ(D::initializeLine(init), quarlo::write(init, D::Initialize::rw().writer));
  }
}

// So is the launcher's Ask.
TEST(Envelopes, TheAskIsWhatTheCodecWrites) {
  using Out = VantleRpcClientToServer<D::ClientToServer::Message>;
  // The text starts non-empty to show that `appendAsk` adds at the end and keeps what is already
  // there.
  std::string text = "before\n";
  // Only the payload's writer is passed, so the envelope around it is produced by `appendAsk`
  // itself and has to match the codec's key order and spacing.
  Out::appendAsk(text, D::ClientToServer::RunCommand{}, D::ClientToServer::rw().writer);
  EXPECT_EQ(text,
            "before\n" + quarlo::write(Out::Message(Out::Ask{D::ClientToServer::RunCommand{}}),
                                       Out::codec(D::ClientToServer::rw()).writer));
}

TEST(DaemonRpcMessages, RunCommandAndItsResult) {
  // `metadata` is optional and an empty one is left out on writing, so an empty string and an
  // absent key cannot be told apart after a round trip. `exitCode` is required. A string is tried
  // as a number there, which is why "x" gives a number format error instead of a complaint about
  // the type.
  expectAll(
      {
          {R"({"exitCode":3})", R"({"exitCode":3})"},
          {R"({"metadata":"m","exitCode":3})", R"({"exitCode":3,"metadata":"m"})"},
          {R"({"exitCode":3,"metadata":"","extra":true})", R"({"exitCode":3})"},
          {R"({"metadata":"m"})",
           "$ " + kAbort + "missing keys in dictionary: exitCode at index 15"},
          {R"({"exitCode":"x"})", "$['exitCode'] java.lang.NumberFormatException: x"},
      },
      D::RunCommandResult::rw());
  // This reader takes the full class name as well as the short one but writes only the short one.
  // `PollStdin` belongs to the opposite direction and is refused.
  expectAll(
      {
          {R"({"$type":"RunCommand"})", R"({"$type":"RunCommand"})"},
          {R"({"$type":"vantle.launcher.DaemonRpc.ClientToServer.RunCommand"})",
           R"({"$type":"RunCommand"})"},
          {R"({"other":1,"$type":"RunCommand"})", R"({"$type":"RunCommand"})"},
          {R"({"$type":"PollStdin"})",
           "$ " + kAbort + "invalid tag for tagged object: PollStdin at index 9"},
      },
      D::ClientToServer::rw());
}

TEST(DaemonRpcMessages, DaemonRequestsByShortOrFullName) {
  // Requests accept short and full names, in contrast to the envelopes around them. In `config`,
  // `timeoutMillis` -1, `mergeErrIntoOut` false and `propagateEnv` true are the defaults and
  // vanish on writing, while a timeout of 0 differs from the default and stays. Keys that have a
  // default are never reported as missing, so a config with just `cmd` lacks `env` and `cwd`.
  // `env` may arrive as a list of pairs but leaves as an object. A bare string is first looked up
  // as a tag, hence the different errors for "PollStdin" and "Other".
  expectAll(
      {
          {R"({"$type":"PollStdin"})", R"({"$type":"PollStdin"})"},
          {R"({"$type":"vantle.launcher.DaemonRpc.ServerToClient.PollStdin"})",
           R"({"$type":"PollStdin"})"},
          {R"({"extra":1,"$type":"PollStdin"})", R"({"$type":"PollStdin"})"},
          {R"({"$type":"GetTerminalDims","width":3})", R"({"$type":"GetTerminalDims"})"},
          {R"({"config":{"cmd":["ls"],"env":{},"cwd":"/tmp"},"$type":"RunSubprocess"})",
           R"({"$type":"RunSubprocess","config":{"cmd":["ls"],"env":{},"cwd":"/tmp"}})"},
          {R"({"$type":"RunSubprocess","config":{"cmd":["a","b"],"env":[["A","1"]],"cwd":"/","timeoutMillis":0,"propagateEnv":false,"mergeErrIntoOut":true,"extra":2}})",
           R"({"$type":"RunSubprocess","config":{"cmd":["a","b"],"env":{"A":"1"},"cwd":"/","timeoutMillis":0,"mergeErrIntoOut":true,"propagateEnv":false}})"},
          {R"({"$type":"RunSubprocess","config":{"cmd":[],"env":{},"cwd":"/","timeoutMillis":-1,"mergeErrIntoOut":false,"propagateEnv":true}})",
           R"({"$type":"RunSubprocess","config":{"cmd":[],"env":{},"cwd":"/"}})"},
          {R"("PollStdin")", "$ " + kAbort + "expected dictionary got string at index 0"},
          {R"("Other")", "$ " + kAbort + "invalid tag for tagged object: Other at index 0"},
          {R"({"$type":"RunCommand"})",
           "$ " + kAbort + "invalid tag for tagged object: RunCommand at index 9"},
          {R"({"$type":"pollstdin"})",
           "$ " + kAbort + "invalid tag for tagged object: pollstdin at index 9"},
          {R"({"$type":"RunSubprocess"})",
           "$ " + kAbort + "missing keys in dictionary: config at index 24"},
          {R"({"$type":"RunSubprocess","config":{"cmd":["ls"]}})",
           "$['config'] " + kAbort + "missing keys in dictionary: env, cwd at index 47"},
          {R"({"$type":"RunSubprocess","config":{"cmd":"ls","env":{},"cwd":"/"}})",
           "$['config']['cmd'] " + kAbort + "expected sequence got string at index 41"},
          {R"({})", "$ " + kAbort + "Missing key \"$type\" for tagged dictionary at index 1"},
      },
      D::ServerToClient::rw());
}

TEST(DaemonRpcMessages, ResultsCarryNoTag) {
  // Bytes are signed on this side: 255 is read as 255 - 256 = -1 and written as -1, with the same
  // eight bits. `eof` appears only when true, while `bytes` must be present even when empty.
  expectAll(
      {
          {R"({"bytes":[]})", R"({"bytes":[]})"},
          {R"({"bytes":[255,65]})", R"({"bytes":[-1,65]})"},
          {R"({"bytes":[104,105,10],"eof":false})", R"({"bytes":[104,105,10]})"},
          {R"({"eof":true,"bytes":[]})", R"({"bytes":[],"eof":true})"},
          {R"({"eof":true})", "$ " + kAbort + "missing keys in dictionary: bytes at index 11"},
      },
      D::StdinResult::rw());
  // A null dimension is a value and is written back as null; leaving the key out is an error. A
  // sender that does not know the width must therefore still send the key.
  expectAll(
      {
          {R"({"width":null,"height":40})", R"({"width":null,"height":40})"},
          {R"({"height":24,"width":80})", R"({"width":80,"height":24})"},
          {R"({"height":40})", "$ " + kAbort + "missing keys in dictionary: width at index 12"},
      },
      D::TerminalDimsResult::rw());
  // `exitCode` has no default, so 0 is written out and an empty object is refused.
  expectAll(
      {
          {R"({"exitCode":0})", R"({"exitCode":0})"},
          {R"({})", "$ " + kAbort + "missing keys in dictionary: exitCode at index 1"},
      },
      D::SubprocessResult::rw());
}

}  // namespace
}  // namespace vantle::rpc
