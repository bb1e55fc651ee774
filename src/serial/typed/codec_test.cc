// Default codecs: a record declared with field names and members only, the
// launcher's kinds of fields, through JSON text and back.
#include "serial/typed/codec.h"

#include <gtest/gtest.h>

#include "serial/core/trace_visitor.h"

namespace quarlo {
namespace {

struct Request {
  std::string version;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  std::optional<std::int32_t> width;
  std::int64_t pid = 0;
  bool console = false;
  std::vector<std::uint8_t> bytes;
  std::pair<std::string, std::int32_t> pair;
  Either<std::int32_t, std::string> either = Either<std::int32_t, std::string>::left(0);
};

const ReadWriter<Request>& quarloCodec(Tag<Request>) {
  static const ReadWriter<Request> rw = record<Request>(
      field("version", &Request::version), field("args", &Request::args),
      field("env", &Request::env), field("width", &Request::width, withDefault(std::nullopt)),
      field("pid", &Request::pid), field("console", &Request::console, withDefault(false)),
      field("bytes", &Request::bytes), field("pair", &Request::pair),
      field("either", &Request::either));
  return rw;
}

TEST(Codec, RecordOfDefaultCodecsRoundTrips) {
  const std::string json =
      R"({"version":"1.2","args":["a","b"],"env":{"K":"v"},"width":80,"pid":12345678901,)"
      R"("console":true,"bytes":[0,-1],"pair":["x",2],"either":[1,"e"]})";
  const Request r = read<Request>(json);
  EXPECT_EQ(r.version, "1.2");
  EXPECT_EQ(r.width, 80);
  EXPECT_EQ(r.pid, 12345678901);
  EXPECT_EQ(r.bytes, (std::vector<std::uint8_t>{0, 255}));
  EXPECT_EQ(r.either, (Either<std::int32_t, std::string>::right("e")));
  EXPECT_EQ(write(r), json);
  Request plain = r;
  plain.width.reset();
  plain.console = false;
  EXPECT_EQ(write(plain).find("width"), std::string::npos) << "defaults are left out";
  EXPECT_EQ(write(plain).find("console"), std::string::npos);
}

TEST(Codec, RequiredFieldRefusesNull) {
  // A daemon's {"exitCode":null} must not read as success.
  struct Exit {
    std::int32_t exitCode = 0;
  };
  const auto exitCodec = record<Exit>(field("exitCode", &Exit::exitCode));
  try {
    (void)read(R"({"exitCode":null})", exitCodec.reader);
    FAIL();
  } catch (const core::TraceException& e) {
    EXPECT_EQ(e.jsonPath(), "$['exitCode']");
    EXPECT_EQ(vantle::base::errorText(e.cause()),
              "quarlo.core.AbortException: expected number got null at index 12");
  }
}

TEST(Codec, NullIsAValueWhereTheReaderMakesOne) {
  // The unit reader and the JSON tree reader read null as a value, also as
  // a required field or an element; other required values refuse it.
  struct Holder {
    Unit unit;
    quarjson::Value tree;
    std::vector<quarjson::Value> trees;
  };
  const auto holder = record<Holder>(field("unit", &Holder::unit), field("tree", &Holder::tree),
                                     field("trees", &Holder::trees));
  const std::string json = R"({"unit":null,"tree":null,"trees":[null,1]})";
  EXPECT_EQ(write(read(json, holder.reader), holder.writer), json);
  EXPECT_EQ(write(read<std::vector<quarjson::Value>>("[null]")), "[null]");
  EXPECT_EQ(write(read<Unit>("null")), "null");
}

}  // namespace
}  // namespace quarlo
