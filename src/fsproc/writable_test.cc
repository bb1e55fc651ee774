/*
 * Checks how string and stream writables deliver their bytes to an output: in which pieces, in
 * which encoding, and without flushing or closing it. A recording output keeps the writes apart,
 * so a test can compare the size of each one as well as the joined bytes. The stream tests also
 * follow the source: it is written from its current position, closed afterwards, and gives nothing
 * the second time.
 */
#include "fsproc/writable.h"

#include <gtest/gtest.h>

#include <vector>

namespace strevo {
namespace {

// Records every write as one string.
class RecordingOutput final : public OutputStream {
 public:
  using OutputStream::write;
  void write(const std::uint8_t* data, std::size_t size) override {
    writes.emplace_back(reinterpret_cast<const char*>(data), size);
  }
  void flush() override { ++flushes; }
  void close() override { ++closes; }
  std::string all() const {
    std::string s;
    for (const std::string& w : writes) s += w;
    return s;
  }

  std::vector<std::string> writes;
  int flushes = 0;
  int closes = 0;
};

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(StringWritable, WritesPiecesOf8192CodeUnits) {
  const std::string pair = "\xF0\x9F\x98\x80";  // one supplementary character, two code units
  struct Case {
    const char* description;
    std::string text;
    std::vector<std::size_t> writeSizes;
  };
  // The border is counted in UTF-16 code units, but writeSizes in UTF-8 bytes: 8193 two-byte
  // characters give 8192 * 2 = 16384 bytes, then 2. With 8191 letters before a pair, the first
  // piece takes the whole pair, 8191 + 4 = 8195 bytes, and leaves "b" for the second.
  const Case cases[] = {
      {"empty text: no write", "", {}},
      {"one piece", std::string(8192, 'a'), {8192}},
      {"two pieces", std::string(8193, 'a'), {8192, 1}},
      {"two-byte characters count one unit", repeat("\xC3\xA9", 8193), {16384, 2}},
      {"a pair straddling the border stays whole", std::string(8191, 'a') + pair + "b", {8195, 1}},
      {"a pair just after the border", std::string(8192, 'a') + pair, {8192, 4}},
  };
  for (const Case& c : cases) {
    RecordingOutput out;
    Writable::StringWritable(c.text).writeBytesTo(out);
    std::vector<std::size_t> sizes;
    for (const std::string& w : out.writes) sizes.push_back(w.size());
    EXPECT_EQ(sizes, c.writeSizes) << c.description;
    EXPECT_EQ(out.all(), c.text) << c.description;
    EXPECT_EQ(out.flushes + out.closes, 0) << c.description;
  }
}

TEST(StringWritable, LoneSurrogatesBecomeQuestionMarks) {
  RecordingOutput out;
  // ED A0 80 and ED BF BF are the three-byte forms of U+D800 and U+DFFF; each form gives one "?",
  // not one per byte. The literal is split before "b" because "\x80b" would be read as a single
  // hex escape.
  Writable::StringWritable(
      "a\xED\xA0\x80"
      "b\xED\xBF\xBF")
      .writeBytesTo(out);
  EXPECT_EQ(out.all(), "a?b?");
}

TEST(InputStreamReadable, WritesTheRestOfTheStreamOnceAndClosesIt) {
  auto in = std::make_shared<MemoryInputStream>("0123456789");
  std::uint8_t first[3];
  // Moves the stream on by three bytes first, so that the rest differs from the whole content.
  ASSERT_EQ(in->read(first, 3), 3u);
  const Readable::InputStreamReadable readable(in);
  const Writable& writable = readableWritable(readable);
  RecordingOutput out;
  writable.writeBytesTo(out);
  EXPECT_EQ(out.all(), "3456789");
  EXPECT_TRUE(in->closed());
  EXPECT_EQ(out.flushes + out.closes, 0);
  RecordingOutput again;
  writable.writeBytesTo(again);
  EXPECT_EQ(again.all(), "") << "the stream is used up";
}

TEST(InputStreamReadable, ReadBytesThroughHandsOverTheStream) {
  MemoryInputStream in("xyz");
  const Readable::InputStreamReadable readable(in);
  const std::size_t n = readable.readBytesThrough([&in](InputStream& s) {
    // Comparing addresses shows that the callback gets the caller's own stream, not a copy or a
    // wrapper.
    EXPECT_EQ(&s, &in);
    return s.available();
  });
  EXPECT_EQ(n, 3u);
  EXPECT_THROW(readable.readBytesThrough([](InputStream&) { throw std::runtime_error("f"); }),
               std::runtime_error);
}

}  // namespace
}  // namespace strevo
