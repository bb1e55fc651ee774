/*
 * Checks that mapping a Reader or a ReadWriter changes what it yields while its visitor still
 * decides what it accepts. TextReader is the source: strings pass, null gives an empty result and
 * other values abort with its message.
 */
#include "serial/typed/types.h"

#include <gtest/gtest.h>

#include "serial/core/buffered_value.h"

namespace quarlo {
namespace {

// A reader of text that accepts strings only.
class TextReader final : public SimpleVisitor {
 public:
  std::string expectedMsg() const override { return "expected string"; }
  Any visitString(std::string_view s, std::int32_t) override { return std::string(s); }
};

TEST(Types, MapAppliesToNonNullResultsOnly) {
  const Reader<std::string> text(std::make_shared<TextReader>());
  int calls = 0;
  const Reader<std::size_t> length = text.map([&calls](std::string&& s) {
    ++calls;
    return s.size();
  });
  EXPECT_EQ(length.visitor().visitString("abcd", -1).get<std::size_t>(), 4u);
  // Null yields an empty result that goes round the function, so `calls` stays at 1, from "abcd"
  // alone.
  EXPECT_TRUE(length.visitor().visitNull(-1).empty());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(length.expectedMsg(), "expected string");
  try {
    length.visitor().visitTrue(-1);
    FAIL();
  } catch (const core::Abort& e) {
    EXPECT_EQ(e.msg(), "expected string got boolean");
  }
}

TEST(Types, BimapWritesThroughTheSourceWriter) {
  const Writer<std::string> text = makeWriter<std::string>(
      [](AnyVisitor& out, const std::string& s) { return out.visitString(s, -1); });
  const ReadWriter<std::string> rw =
      join(Reader<std::string>(std::make_shared<TextReader>()), text);
  const ReadWriter<int> number = rw.bimap<int>([](int i) { return std::to_string(i); },
                                               [](std::string&& s) { return std::stoi(s); });
  // Going out, 42 becomes "42" and is then written by `text`, so the buffer holds a string and not
  // a number. Coming in, "7" passes TextReader first and then stoi.
  const Any written = number.writer.write(core::BufferedValue::builder(), 42);
  EXPECT_EQ(written.get<core::BufferedValue>(), core::BufferedValue(core::buffered::Str{"42", -1}));
  EXPECT_EQ(number.reader.visitor().visitString("7", -1).get<int>(), 7);
}

}  // namespace
}  // namespace quarlo
