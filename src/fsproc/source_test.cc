/*
 * Checks which bytes a source writes and how they are batched on the way to a channel. `Trickle`
 * supplies one-byte writes and `Channel` records the size of each write it receives, so the tests
 * can see when the buffer was emptied. The last test drives the buffer directly with a capacity of
 * 4.
 */
#include "fsproc/source.h"

#include <gtest/gtest.h>

#include <vector>

#include "fsproc/buffered_output.h"

namespace fylo {
namespace {

// Records the size of every write, and counts flushes and closes.
class Channel final : public strevo::OutputStream {
 public:
  using OutputStream::write;
  void write(const std::uint8_t* data, std::size_t size) override {
    sizes.push_back(size);
    bytes.append(reinterpret_cast<const char*>(data), size);
  }
  void flush() override { ++flushes; }
  void close() override { ++closes; }
  std::vector<std::size_t> sizes;
  std::string bytes;
  int flushes = 0;
  int closes = 0;
};

// Writes its bytes one at a time.
class Trickle final : public strevo::Writable {
 public:
  explicit Trickle(std::string s) : s_(std::move(s)) {}
  void writeBytesTo(strevo::OutputStream& out) const override {
    for (char c : s_) out.write(std::string_view(&c, 1));
  }

 private:
  std::string s_;
};

TEST(Source, MadeFromTextsStreamsAndWritables) {
  const auto written = [](const Source& s) {
    strevo::StringOutputStream out;
    s.writeBytesTo(out);
    return out.take();
  };
  EXPECT_EQ(written("text"), "text");
  EXPECT_EQ(written(std::string("caf\xC3\xA9")), "caf\xC3\xA9");
  EXPECT_EQ(written(std::make_unique<strevo::MemoryInputStream>("stream")), "stream");
  EXPECT_EQ(written(Trickle("abc")), "abc");
  const Source s("handle");
  EXPECT_EQ(&s.getHandle(), &s.writable());
}

TEST(Source, ChannelWritesGoThroughAnEightKilobyteBuffer) {
  Channel channel;
  Source(Trickle(std::string(20000, 'a'))).writeToChannel(channel);
  // 20000 is 2 * 8192 + 3616; the remainder arrives only through the emptying at the end.
  EXPECT_EQ(channel.sizes, (std::vector<std::size_t>{8192, 8192, 3616}));
  EXPECT_EQ(channel.bytes, std::string(20000, 'a'));
  // Neither counter ever goes down, so a sum of zero means both are zero.
  EXPECT_EQ(channel.flushes + channel.closes, 0) << "the channel stays open";
}

TEST(BufferedOutputStream, LongWritesBypassTheBuffer) {
  Channel channel;
  strevo::BufferedOutputStream out(channel, 4);
  out.write(std::string_view("ab"));
  out.write(std::string_view("cde"));    // does not fit: "ab" goes first
  out.write(std::string_view("fghij"));  // longer than the buffer: straight through
  out.flush();
  // "cde" waits in the buffer until "fghij" arrives, and must go out before it to keep the byte
  // order.
  EXPECT_EQ(channel.sizes, (std::vector<std::size_t>{2, 3, 5}));
  EXPECT_EQ(channel.bytes, "abcdefghij");
  EXPECT_EQ(channel.flushes, 1);
  out.close();
  EXPECT_EQ(channel.closes, 1);
}

}  // namespace
}  // namespace fylo
