/*
 * Compares the short cuts for console lines with the general decoding of the same lines. Both
 * sides are brought into one textual form, such as "out TEXT" or "err flush", and whenever a short
 * cut accepts a line the two forms must be equal. A refusal is never compared with the general
 * decoding, since leaving a line to it is permitted. Tables of expected answers make sure that the
 * short cuts do accept the lines they are meant for.
 */
#include "rpc/console_fast_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "rpc/envelopes.h"
#include "rpc/wire_streams.h"
#include "serial/typed/api.h"

namespace vantle::rpc {
namespace {

using Envelope = VantleRpcServerToClient<quarjson::Value>;

// The console message the general decoding makes of the line, with its
// stream ("out" or "err"); nothing for another message or a failure.
std::optional<std::pair<std::string, RpcConsole::Message>> generalConsole(std::string_view line) {
  try {
    // Runs before the parsing, so that a line with malformed UTF-8 counts as a failure here,
    // whatever the parser would make of it.
    checkUtf8(line);
    // The data of other envelopes stays a plain JSON value, because only the console messages are
    // looked at.
    const auto rw = Envelope::codec({quarlo::JsValueR(), quarlo::JsValueW()});
    const auto message = quarlo::read(line, rw.reader);
    if (const auto* out = std::get_if<Envelope::Stdout>(&message)) return {{"out", out->msg}};
    if (const auto* err = std::get_if<Envelope::Stderr>(&message)) return {{"err", err->msg}};
  } catch (const std::exception&) {
    // A failure is "other" too.
  }
  return std::nullopt;
}

// What the general decoding makes of the line: "out TEXT", "err TEXT", or
// "other" for anything else (another message or a failure).
std::string general(std::string_view line) {
  const auto console = generalConsole(line);
  const auto* print = console ? std::get_if<RpcConsole::Print>(&console->second) : nullptr;
  // A Print with a null text is "other" and not an empty text, so a short cut that took it for ""
  // would be noticed.
  if (print == nullptr || !print->s) return "other";
  return console->first + " " + *print->s;
}

std::string fast(std::string_view line) {
  // Starts with old content to show that the decoding replaces it: for an empty text the result
  // must be "out " and not "out stale".
  std::string text = "stale";
  switch (decodeConsolePrint(line, text)) {
    case ConsoleLine::Stdout:
      return "out " + text;
    case ConsoleLine::Stderr:
      return "err " + text;
    case ConsoleLine::None:
      return "none";
  }
  return "none";
}

TEST(ConsoleFastPath, GivesWhatTheGeneralDecodingGivesOrLeavesTheLineToIt) {
  const std::string head = R"({"$type":"Stdout","msg":{"$type":"Print","s":")";
  // The runs of 40 and 100000 characters are long enough for the blocks of 16 bytes, and the
  // multi-byte characters before the 40 interrupt them. A valid surrogate pair is refused as well,
  // though it is proper JSON. The bytes ED A0 80 are a surrogate written as if it were UTF-8,
  // which is malformed.
  const struct {
    std::string line;
    std::string want;  // of the short cut
  } cases[] = {
      {head + R"(plain"}})", "out plain"},
      {head + R"("}})", "out "},
      {R"({"$type":"Stderr","msg":{"$type":"Print","s":"e"}})", "err e"},
      {head + R"(a\nb\t\"q\" \\ \/ \b\f\r)"
              "\"}}",
       "out a\nb\t\"q\" \\ / \b\f\r"},
      {head + R"(\u001b[32mok\u001b[0m \u00e9\u20AC)"
              "\"}}",
       "out \x1b[32mok\x1b[0m \xc3\xa9\xe2\x82\xac"},
      {head + "r\xc3\xa9sum\xc3\xa9 \xf0\x9f\x98\x80 " + std::string(40, 'x') + "\"}}",
       "out r\xc3\xa9sum\xc3\xa9 \xf0\x9f\x98\x80 " + std::string(40, 'x')},
      {head + std::string(100000, 'y') + "\"}}", "out " + std::string(100000, 'y')},
      // Left to the general decoding:
      {head + R"(\ud83d\ude00"}})", "none"},
      {head + R"(\ud83d"}})", "none"},
      {head + "tab\there\"}}", "none"},
      {head + R"(\x"}})", "none"},
      {head + R"(\u12"}})", "none"},
      {head + "\xff\"}}", "none"},
      {head + "\xed\xa0\x80\"}}", "none"},
      {head + R"(x"}} )", "none"},
      {head + R"(x"},"extra":1})", "none"},
      {head + R"(x")", "none"},
      {head + R"(x)", "none"},
      {R"({"$type":"Stdout","msg":{"$type":"Print","s":null}})", "none"},
      {R"({"$type":"Stdout", "msg":{"$type":"Print","s":"x"}})", "none"},
      {R"({"$type":"Log","message":{"$type":"Info","s":"x"}})", "none"},
  };
  for (const auto& c : cases) {
    const std::string got = fast(c.line);
    EXPECT_EQ(got, c.want) << c.line.substr(0, 120);
    // The wanted value alone could be wrong in the same way as the short cut; the general decoding
    // is the independent check.
    if (got != "none") {
      EXPECT_EQ(got, general(c.line)) << c.line.substr(0, 120);
    }
  }
}

// What the general decoding makes of a flush line: "out flush", "err
// flush", or "other".
std::string generalFlush(std::string_view line) {
  const auto console = generalConsole(line);
  // A Print on either stream is "other" here, just as a Flush is in general().
  if (!console || !std::holds_alternative<RpcConsole::Flush>(console->second)) return "other";
  return console->first + " flush";
}

TEST(ConsoleFastPath, RecognisesTheFlushesThatTheGeneralDecodingGives) {
  for (const char* line : {
           R"({"$type":"Stdout","msg":"Flush"})",
           R"({"$type":"Stderr","msg":"Flush"})",
           R"({"$type":"Stdout","msg":{"$type":"Flush"}})",
           R"({"msg":"Flush","$type":"Stderr"})",
           R"({"$type":"Stdout","msg":"Flush"} )",
           R"({"$type":"Stdout","msg":"Flushed"})",
           R"({"$type":"Log","msg":"Flush"})",
       }) {
    const ConsoleLine fast = decodeConsoleFlush(line);
    // Other spellings of a flush, such as a different key order, may be refused without failing
    // the test.
    if (fast == ConsoleLine::None) continue;
    EXPECT_EQ(generalFlush(line), fast == ConsoleLine::Stdout ? "out flush" : "err flush") << line;
  }
  // The loop would pass if every line were refused, so the two exact forms are required to be
  // recognised here.
  EXPECT_EQ(decodeConsoleFlush(R"({"$type":"Stdout","msg":"Flush"})"), ConsoleLine::Stdout);
  EXPECT_EQ(decodeConsoleFlush(R"({"$type":"Stderr","msg":"Flush"})"), ConsoleLine::Stderr);
}

}  // namespace
}  // namespace vantle::rpc
