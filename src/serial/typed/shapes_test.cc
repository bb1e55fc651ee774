// The shapes of a line protocol's messages, each declared in a few lines with
// the default codecs: envelopes generic in their payload, a family-typed
// field, a family whose tags differ from its C++ names, a field-less record
// member, a two-way choice, byte arrays, optional numbers and records.
#include <gtest/gtest.h>

#include <functional>

#include "serial/core/trace_visitor.h"
#include "serial/typed/codec.h"
#include "serial/typed/tagged.h"

namespace quarlo::shapes {
namespace {

struct Print {
  std::optional<std::string> s;
};
struct Flush {};
using Console = std::variant<Print, Flush>;

// The argument only selects the overload by its type. The codec is built on the first call and
// kept until the program ends, so a reference to it can be returned; the other quarloCodec
// overloads work the same way.
const ReadWriter<Console>& quarloCodec(Tag<Console>) {
  // A Print is written as an object, {"$type":"Print","s":"x"}, but the singleton Flush as the
  // bare string "Flush". On input {"$type":"Flush","s":1} also gives Flush, and the surplus key is
  // ignored.
  static const auto rw =
      family<Console>(member<Print>("Print", "Print", record<Print>(field("s", &Print::s))),
                      singletonMember<Flush>("Flush", "Flush"));
  return rw;
}

struct Failure {
  std::vector<std::string> messages;
};

const ReadWriter<Failure>& quarloCodec(Tag<Failure>) {
  static const auto rw = record<Failure>(field("messages", &Failure::messages));
  return rw;
}

template <class D>
struct Response {
  // Starting on the left with an empty Failure makes a default Response possible without a value
  // of type D.
  Either<Failure, D> data = Either<Failure, D>::left({});
};
template <class D>
struct Ask {
  D data{};
};
struct Stdout {
  Console msg = Flush{};
};
template <class D>
using FromPeer = std::variant<Response<D>, Ask<D>, Stdout>;

// An envelope family built from its payload's codec.
template <class D>
ReadWriter<FromPeer<D>> fromPeer(const ReadWriter<D>& data) {
  // The two-way choice is an array of a number and a value: [0, failure] or [1, payload].
  // IntReader reads the number, and a 2 is refused with a MatchError at $['data'][0].
  const ReadWriter<Either<Failure, D>> result{
      EitherReader(IntReader(), codec<Failure>().reader, data.reader),
      EitherWriter(codec<Failure>().writer, data.writer)};
  // Built anew for each call and returned by value, since it depends on the `data` codec passed in
  // and not on D alone. The Response and Ask fields get that codec explicitly, whereas Stdout's
  // `msg` uses the default codec of Console.
  return family<FromPeer<D>>(
      member<Response<D>>("Response", "Response",
                          record<Response<D>>(field("data", &Response<D>::data, result))),
      member<Ask<D>>("Ask", "Ask", record<Ask<D>>(field("data", &Ask<D>::data, data))),
      member<Stdout>("Stdout", "Stdout", record<Stdout>(field("msg", &Stdout::msg))));
}

struct Config {
  std::vector<std::string> cmd;
  std::map<std::string, std::string> env;
  std::string cwd;
  std::int64_t timeoutMillis = -1;
  bool mergeErrIntoOut = false;
  bool propagateEnv = true;
  friend bool operator==(const Config&, const Config&) = default;
};

// A field with a default may be missing on input and is left out on output while it holds that
// value: a timeout of 0 is written, -1 is not. Keep the defaults equal to Config's member
// initializers, or a Config read from short input would differ from a fresh one. The other fields
// are required, and one failure lists all that are missing.
const ReadWriter<Config>& quarloCodec(Tag<Config>) {
  static const auto rw = record<Config>(
      field("cmd", &Config::cmd), field("env", &Config::env), field("cwd", &Config::cwd),
      field("timeoutMillis", &Config::timeoutMillis, withDefault(-1)),
      field("mergeErrIntoOut", &Config::mergeErrIntoOut, withDefault(false)),
      field("propagateEnv", &Config::propagateEnv, withDefault(true)));
  return rw;
}

struct RunSubprocess {
  Config config;
};
struct PollStdin {};
using Request = std::variant<RunSubprocess, PollStdin>;

const ReadWriter<Request>& quarloCodec(Tag<Request>) {
  // Either name is accepted as a tag, but the short one is written. Case counts, so "pollstdin" is
  // refused. PollStdin is a record without fields, not a singleton: it is written as
  // {"$type":"PollStdin"}, and the bare string "PollStdin" is refused.
  static const auto rw = family<Request>(
      member<RunSubprocess>("app.Request.RunSubprocess", "RunSubprocess",
                            record<RunSubprocess>(field("config", &RunSubprocess::config))),
      member<PollStdin>("app.Request.PollStdin", "PollStdin", record<PollStdin>()));
  return rw;
}

struct StdinResult {
  // Written as signed numbers: an input of 255 comes back out as -1.
  std::vector<std::uint8_t> bytes;
  bool eof = false;
};
// Without defaults, unlike Launch::config: an empty value is written as null, and {"height":40}
// fails because width is missing.
struct Dims {
  std::optional<std::int32_t> width;
  std::optional<std::int32_t> height;
};
struct Launch {
  std::optional<Config> config;
  std::pair<std::string, std::vector<std::string>> cached;
};

const ReadWriter<StdinResult>& quarloCodec(Tag<StdinResult>) {
  static const auto rw = record<StdinResult>(field("bytes", &StdinResult::bytes),
                                             field("eof", &StdinResult::eof, withDefault(false)));
  return rw;
}
const ReadWriter<Dims>& quarloCodec(Tag<Dims>) {
  static const auto rw = record<Dims>(field("width", &Dims::width), field("height", &Dims::height));
  return rw;
}
const ReadWriter<Launch>& quarloCodec(Tag<Launch>) {
  // With nullopt as the default, a null config is dropped on output. `cached` is a pair and
  // becomes a two-element array such as ["k",["a"]].
  static const auto rw = record<Launch>(field("config", &Launch::config, withDefault(std::nullopt)),
                                        field("cached", &Launch::cached));
  return rw;
}

// Reads the text and writes the value back, or gives the traced failure.
using RoundTrip = std::function<std::string(const std::string&)>;

template <class T>
RoundTrip through(const ReadWriter<T>& rw) {
  // rw is captured by value because callers pass temporaries, such as the result of fromPeer,
  // which are gone when the function runs.
  return [rw](const std::string& json) {
    try {
      return write(read(json, rw.reader), rw.writer);
    } catch (const core::TraceException& e) {
      return e.jsonPath() + " " + vantle::base::errorText(e.cause());
    }
  };
}

// Expected positions count characters of the input from 0. In {"$type":"Ask"} the missing key is
// reported at the closing brace, index 14; an unknown tag is reported where its value starts,
// index 9. Rows with "$type" last take the buffered path, and their output still has the tag first
// and the fields in declared order.
TEST(Shapes, ReadAndWriteBack) {
  const RoundTrip envelope = through(fromPeer(codec<quarjson::Value>()));
  const RoundTrip request = through(codec<Request>());
  const struct {
    RoundTrip run;
    std::string json;
    std::string expected;
  } cases[] = {
      {envelope, R"({"data":[1,{"exitCode":0}],"$type":"Response"})",
       R"({"$type":"Response","data":[1,{"exitCode":0}]})"},
      {envelope, R"({"$type":"Response","data":[0,{"messages":["boom"]}]})",
       R"({"$type":"Response","data":[0,{"messages":["boom"]}]})"},
      {envelope, R"({"$type":"Response","data":[2,{}]})", "$['data'][0] vantle.base.MatchError: 2"},
      {envelope, R"({"$type":"Ask","data":null})", R"({"$type":"Ask","data":null})"},
      {envelope, R"({"$type":"Ask"})",
       "$ quarlo.core.AbortException: missing keys in dictionary: data at index 14"},
      {envelope, R"({"$type":"Stdout","msg":{"s":"x","$type":"Print"},"extra":true})",
       R"({"$type":"Stdout","msg":{"$type":"Print","s":"x"}})"},
      {envelope, R"({"$type":"Stdout","msg":{"$type":"Print","s":null}})",
       R"({"$type":"Stdout","msg":{"$type":"Print","s":null}})"},
      {envelope, R"({"$type":"Stdout","msg":{"$type":"Flush","s":1}})",
       R"({"$type":"Stdout","msg":"Flush"})"},
      {envelope, R"({"$type":"Stdout","msg":"Print"})",
       "$['msg'] quarlo.core.AbortException: expected dictionary got string at index 24"},
      {envelope, R"({"$type":"Stdout","msg":null})",
       "$['msg'] quarlo.core.AbortException: expected dictionary got null at index 24"},
      {request, R"({"config":{"cmd":["ls"],"env":[["A","1"]],"cwd":"/t"},"$type":"RunSubprocess"})",
       R"({"$type":"RunSubprocess","config":{"cmd":["ls"],"env":{"A":"1"},"cwd":"/t"}})"},
      {request,
       R"({"$type":"RunSubprocess","config":{"cmd":[],"env":{},"cwd":"/","timeoutMillis":0,)"
       R"("propagateEnv":false,"mergeErrIntoOut":true}})",
       R"({"$type":"RunSubprocess","config":{"cmd":[],"env":{},"cwd":"/","timeoutMillis":0,)"
       R"("mergeErrIntoOut":true,"propagateEnv":false}})"},
      {request, R"({"$type":"RunSubprocess","config":{"cmd":[]}})",
       "$['config'] quarlo.core.AbortException: missing keys in dictionary: env, cwd at index 43"},
      {request, R"({"extra":1,"$type":"app.Request.PollStdin"})", R"({"$type":"PollStdin"})"},
      {request, R"("PollStdin")",
       "$ quarlo.core.AbortException: expected dictionary got string at index 0"},
      {request, R"({"$type":"pollstdin"})",
       "$ quarlo.core.AbortException: invalid tag for tagged object: pollstdin at index 9"},
      {through(codec<StdinResult>()), R"({"bytes":[255,65]})", R"({"bytes":[-1,65]})"},
      {through(codec<StdinResult>()), R"({"eof":true,"bytes":[]})", R"({"bytes":[],"eof":true})"},
      {through(codec<Dims>()), R"({"height":40,"width":null})", R"({"width":null,"height":40})"},
      {through(codec<Dims>()), R"({"height":40})",
       "$ quarlo.core.AbortException: missing keys in dictionary: width at index 12"},
      {through(codec<Launch>()), R"({"cached":["k",["a"]],"config":null})",
       R"({"cached":["k",["a"]]})"},
      {through(codec<Launch>()), R"({"config":{"cmd":[],"env":{},"cwd":"/"},"cached":["k",[]]})",
       R"({"config":{"cmd":[],"env":{},"cwd":"/"},"cached":["k",[]]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run(c.json), c.expected) << c.json;
}

TEST(Shapes, PayloadsDecodeFromTheirTrees) {
  // An envelope keeps its payload as a tree; the payload is decoded from it
  // afterwards with its own codec.
  const auto envelope = fromPeer(codec<quarjson::Value>());
  const auto decode = [&](const std::string& json) -> std::string {
    // This stands outside the try, so a broken envelope, or one that is not an Ask, throws out of
    // the lambda and is not taken for a payload failure.
    const auto ask = std::get<Ask<quarjson::Value>>(read(json, envelope.reader));
    try {
      return write(read(ask.data, codec<Request>().reader));
    } catch (const core::TraceException& e) {
      return e.jsonPath() + " " + vantle::base::errorText(e.cause());
    }
  };
  EXPECT_EQ(decode(R"({"$type":"Ask","data":{"config":{"cmd":[],"env":{},"cwd":"/"},)"
                   R"("$type":"RunSubprocess"}})"),
            R"({"$type":"RunSubprocess","config":{"cmd":[],"env":{},"cwd":"/"}})");
  // A tree has no text positions. "$type" comes second here, so the object is buffered and the
  // failure carries the tag's index, -1.
  EXPECT_EQ(decode(R"({"$type":"Ask","data":{"x":1,"$type":"Nope"}})"),
            "$ quarlo.core.AbortException: invalid tag for tagged object: Nope at index -1");
  // The tag comes first here, so the member reads directly and its failure stays a plain Abort
  // without a position. The tree hands over the number 1 as a double, hence float64.
  EXPECT_EQ(decode(R"({"$type":"Ask","data":{"$type":"RunSubprocess","config":{"cmd":1}}})"),
            "$['config']['cmd'] quarlo.core.Abort: expected sequence got float64");
}

}  // namespace
}  // namespace quarlo::shapes
