/*
 * Runs JSON texts through StringParser::parse and compares what comes out: the joined event log of
 * a RecordingVisitor, the text of the failure, or the Value that was built. Two small helpers turn
 * a parse into one string, so the larger tests are tables of an input and its expected text.
 * Malformed inputs go both to the recorder and to the value builder, because CharParser::parse has
 * a separate branch for the builder and the two must agree. Further tests cover refusals by a
 * visitor, very deep nesting and a text wrapped in a Readable.
 */
#include "serial/json/char_parser.h"

#include <gtest/gtest.h>

#include "serial/core/delegate.h"
#include "serial/core/recording_visitor.h"
#include "serial/core/simple_visitor.h"
#include "serial/json/readable.h"
#include "serial/json/string_parser.h"
#include "serial/json/value.h"

namespace quarjson {
namespace {

using quarlo::core::testing::RecordingVisitor;

// Nothing is caught here, so a text that fails to parse ends the calling test with the exception.
std::string events(std::string_view text) {
  RecordingVisitor r;
  StringParser::parse(text, r);
  return r.joined();
}

// The failure's text: "<message>" for parse errors, "incomplete: <message>".
std::string failure(std::string_view text, AnyVisitor* sink = nullptr) {
  // Stands in when the caller gives no sink; its log is not read, as only the failure counts.
  RecordingVisitor r;
  try {
    StringParser::parse(text, sink ? *sink : static_cast<AnyVisitor&>(r));
  } catch (const ParseException& e) {
    return e.messageOrEmpty();
  } catch (const IncompleteParseException& e) {
    // The prefix keeps the two exception types apart, so a table row checks the type as well as
    // the message.
    return "incomplete: " + e.messageOrEmpty();
  }
  return "no failure";
}

// Indices count UTF-16 units. In the row with two non-ASCII characters, null starts at byte 10,
// but those characters take 2+4 bytes for 1+2 units, so the index is 10-3 = 7. The two numbers
// inside num(...) are offsets within the number's own text: -1.5e3 has its point at 2 and its
// exponent letter at 4. A container's value event carries the index of its closing bracket, as in
// "end@12 value@12".
TEST(CharParser, DeliversEventsWithUtf16Indices) {
  const struct {
    const char* text;
    const char* events;
  } cases[] = {
      {"42", "num(42,-1,-1)@0"},
      {" 42 \n", "num(42,-1,-1)@1"},
      {"-1.5e3", "num(-1.5e3,2,4)@0"},
      {"[]", "arr(-1)@0 end@1"},
      {"{}", "obj(-1)@0 end@1"},
      {"[1,{\"k\":true}]",
       "arr(-1)@0 num(1,-1,-1)@1 value@1 obj(-1)@3 key@4 str(k)@4 keyValue true@8 value@8 "
       "end@12 value@12 end@13"},
      {"[\"\xc3\xa9\xf0\x9f\x98\x80\",null]",
       "arr(-1)@0 str(\xc3\xa9\xf0\x9f\x98\x80)@1 value@1 null@7 value@7 end@11"},
      {"{\"a\\nb\":\"x\\\"\\/\\\\\\b\\f\\r\\t\\u0041\"}",
       "obj(-1)@0 key@1 str(a\nb)@1 keyValue str(x\"/\\\b\f\r\tA)@8 value@8 end@31"},
      {"\"\\ud83d\\ude00\"", "str(\xf0\x9f\x98\x80)@0"},
      {"[0,-0,0.5e-3]",
       "arr(-1)@0 num(0,-1,-1)@1 value@1 num(-0,-1,-1)@3 value@3 num(0.5e-3,1,3)@6 value@6 end@12"},
  };
  for (const auto& c : cases) EXPECT_EQ(events(c.text), c.events) << c.text;
}

// A text that stops too early is incomplete, while a wrong character is reported as soon as it is
// met: "tr" is incomplete, "tx" is malformed. Numbers and literals report the index of their first
// character, so "1.x" names the "1" at 0. A leading zero ends the number, which leaves the second
// digit of "01" as the unexpected one. The emoji at top level is reported by its first UTF-16 unit
// alone, written as three bytes.
TEST(CharParser, MalformedTextsGiveTheirMessageAndIndex) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "incomplete: exhausted input"},
      {"  \n", "incomplete: exhausted input"},
      {"\xef\xbb\xbf{}", "expected json value got \"\xef\xbb\xbf\" at index 0"},
      {"1x", "expected whitespace or eof got \"x\" at index 1"},
      {"01", "expected whitespace or eof got \"1\" at index 1"},
      {"[01]", "expected , or ] got \"1\" at index 2"},
      {"+1", "expected json value got \"+\" at index 0"},
      {".5", "expected json value got \".\" at index 0"},
      {"-x", "expected digit got \"-\" at index 0"},
      {"1.", "incomplete: exhausted input"},
      {"-", "incomplete: exhausted input"},
      {"1e", "incomplete: exhausted input"},
      {"1e+", "incomplete: exhausted input"},
      {"1.x", "expected digit got \"1\" at index 0"},
      {"[1", "incomplete: exhausted input"},
      {"[1,]", "expected json value got \"]\" at index 3"},
      {"{,}", "expected json value or } got \",\" at index 1"},
      {"{\"a\"}", "expected : got \"}\" at index 4"},
      {"{\"a\":1,}", "expected json string key got \"}\" at index 7"},
      {"{\"a\":1 2}", "expected , or } got \"2\" at index 7"},
      {"[1 2]", "expected , or ] got \"2\" at index 3"},
      {"[}", "expected json value or ] got \"}\" at index 1"},
      {"{1:2}", "expected json value or } got \"1\" at index 1"},
      {"\"a\nb\"", "control char (10) in string got \"\\n\" at index 2"},
      {"\"\xc3\xa9\x01\"", "control char (1) in string got \"\\u0001\" at index 2"},
      {"\"ab\\x\"", "illegal escape sequence after \\ got \"\\\\\" at index 3"},
      {"\"\\u00zz\"", "illegal escape sequence after \\ got \"\\\\\" at index 1"},
      {"[\"\xf0\x9f\x98\x80\\u12\"]", "illegal escape sequence after \\ got \"\\\\\" at index 4"},
      {"\"\\u00", "incomplete: exhausted input"},
      {"\"abc", "incomplete: exhausted input"},
      {"\"ab\\", "incomplete: exhausted input"},
      {"t", "incomplete: exhausted input"},
      {"tr", "incomplete: exhausted input"},
      {"tru", "incomplete: exhausted input"},
      {"trux", "expected true got \"t\" at index 0"},
      {"tx", "expected true got \"t\" at index 0"},
      {"[nul]", "expected null got \"n\" at index 1"},
      {"[falsy]", "expected false got \"f\" at index 1"},
      {"[\"\xf0\x9f\x98\x80\" x]", "expected , or ] got \"x\" at index 6"},
      {"\xf0\x9f\x98\x80", "expected json value got \"\xed\xa0\xbd\" at index 0"},
      {"{\"a\":1}}", "expected whitespace or eof got \"}\" at index 7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure(c.text), c.message) << c.text;
    // The value builder's direct path fails the same way.
    EXPECT_EQ(failure(c.text, &Value::builder()), c.message) << c.text;
  }
}

// The input repeats the key "a" and holds an integer too wide for 64 bits, so the expected text
// also pins that the later entry wins and that the number becomes a double.
TEST(CharParser, TheValueBuildersDirectPathBuildsWhatItsEventsBuild) {
  const std::string text =
      " {\"a\":[1,-2.5e3,\"x\\u00e9\\n\",true,false,null,{}],\"a\":{\"b\":[[],[0]]},"
      "\"\xc3\xa9\":12345678901234567890} ";
  // The wrapper is a different object from the builder, so the parser sends it events instead of
  // taking the direct path.
  quarlo::core::Delegate<Any, Any> events(Value::builder());
  const Value direct = StringParser::parse(text, Value::builder()).take<Value>();
  const Value evented = StringParser::parse(text, events).take<Value>();
  EXPECT_EQ(direct, evented);
  EXPECT_EQ(direct.render(), evented.render());
  // Comparing with a fixed text catches a mistake that both paths share.
  EXPECT_EQ(direct.render(), "{\"a\":{\"b\":[[],[0]]},\"\xc3\xa9\":1.2345678901234567E19}");

  // Escaped keys and strings, short and past the small-string size, in a
  // row and beside plain ones: each keeps its own contents.
  const std::string escaped =
      "{\"k\\\"1\":\"a long escaped text\\tpast sixteen bytes\",\"k\\n2\":[\"\\u0041\","
      "\"plain\",\"again\\\\ a long one past the small buffer\",\"\\/\"],\"k3\":\"\\r\"}";
  // Decoded strings pass through one buffer that the next string may overwrite, so a value that
  // kept a view instead of a copy would show up here.
  quarlo::core::Delegate<Any, Any> events2(Value::builder());
  const Value direct2 = StringParser::parse(escaped, Value::builder()).take<Value>();
  EXPECT_EQ(direct2, StringParser::parse(escaped, events2).take<Value>());
  EXPECT_EQ(direct2.render(),
            "{\"k\\\"1\":\"a long escaped text\\tpast sixteen bytes\",\"k\\n2\":[\"A\",\"plain\","
            "\"again\\\\ a long one past the small buffer\",\"/\"],\"k3\":\"\\r\"}");
  // Looked up by the decoded key, with a real line feed in it.
  EXPECT_EQ(direct2["k\n2"].arr()[2].str(), "again\\ a long one past the small buffer");
}

// Accepts strings and arrays of them at any depth; other kinds are refused with expectedMsg as the
// first half of the message.
class OnlyStrings final : public quarlo::core::SimpleVisitor<Any, Any> {
 public:
  std::string expectedMsg() const override { return "expected string"; }
  // Copies the text, because the view handed in is valid only until the parser reads the next
  // string.
  Any visitString(std::string_view s, std::int32_t) override { return std::string(s); }
  quarlo::core::ArrVisitorPtr<Any, Any> visitArray(std::int32_t, std::int32_t) override {
    class Ctx final : public quarlo::core::ArrVisitor<Any, Any> {
     public:
      explicit Ctx(AnyVisitor& v) : v_(v) {}
      // Elements go back to the same visitor, so the refusal rule also holds inside nested arrays.
      AnyVisitor& subVisitor() override { return v_; }
      void visitValue(Any&&, std::int32_t) override {}
      Any visitEnd(std::int32_t) override { return {}; }
      AnyVisitor& v_;
    };
    return std::make_unique<Ctx>(*this);
  }
};

// At top level the index is 0 whatever the token's place: "true" starts at 2 but is reported at 0.
// Inside a container the token's own index is used, 12 for the number in the second row.
TEST(CharParser, RefusalsBecomeAbortExceptionsAtTheToken) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"  true", "expected string got boolean at index 0"},
      {"[\"a\", [\"b\", 12]]", "expected string got number at index 12"},
      {"[\"a\",{}]", "expected string got dictionary at index 5"},
  };
  for (const auto& c : cases) {
    OnlyStrings v;
    try {
      StringParser::parse(c.text, v);
      // Reached only when the parse returns, which means the refusal was lost.
      ADD_FAILURE() << c.text;
    } catch (const quarlo::core::AbortException& e) {
      EXPECT_EQ(e.messageOrEmpty(), c.message);
    }
  }
}

TEST(CharParser, DeepNestingUsesNoRecursion) {
  constexpr int kDepth = 100000;
  quarlo::core::NoOpVisitor& v = quarlo::core::NoOpVisitor::instance();
  // One call frame per level would risk running out of stack at this depth.
  EXPECT_TRUE(StringParser::parse(std::string(kDepth, '[') + std::string(kDepth, ']'), v).empty());
  // Here the input ends with all the arrays still open, so giving up on a deep stack is covered
  // too.
  EXPECT_EQ(failure(std::string(kDepth, '[')), "incomplete: exhausted input");
}

TEST(StringParser, IsTheTransformerOfTexts) {
  RecordingVisitor r;
  // The Readable owns the string but keeps only a pointer to the transformer, which must therefore
  // outlive it.
  auto readable = Readable::fromTransformer(std::string("[1]"), StringParser::instance());
  readable.transform(r);
  EXPECT_EQ(r.joined(), "arr(-1)@0 num(1,-1,-1)@1 value@1 end@2");
}

}  // namespace
}  // namespace quarjson
