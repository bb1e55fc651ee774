// Tests of the MessagePack writer: the form chosen for each event, the
// container headers, number texts, the refusals, and when bytes reach the
// stream.
#include "serial/msgpack/msgpack_writer.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error.h"

namespace quarmsg {
namespace {

// Drives the writer with hand-made events and compares its output as lowercase hex with a space
// between bytes. Tables of events go through encode, which runs them on a fresh writer over a
// RecordingStream and joins the writes. The tests of refusals and of flushing hold the writer and
// stream themselves, because they look at depth() or at single writes. Large values are checked by
// expectHeader through their header and total size alone; short cases spelled out in full cover
// the payload bytes.
std::string hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // Read as unsigned char, since a byte from 0x80 up could otherwise be negative and index before
  // the digit table.
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Records each write call separately.
class RecordingStream final : public strevo::OutputStream {
 public:
  using OutputStream::write;
  void write(const std::uint8_t* data, std::size_t size) override {
    writes.emplace_back(reinterpret_cast<const char*>(data), size);
  }
  void flush() override {}
  void close() override {}
  // The writes in call order, for checks where the split into pieces does not matter.
  std::string all() const {
    std::string s;
    for (const auto& w : writes) s += w;
    return s;
  }
  std::vector<std::string> writes;
};

// The events must end every container they open: bytes still buffered in the writer when they
// return are missing from the result.
std::string encode(const std::function<void(MsgPackWriter&)>& events) {
  RecordingStream out;
  MsgPackWriter writer(out);
  events(writer);
  return hex(out.all());
}

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

// The values are mostly the last of one form and the first of the next, such as 127 (7f) and 128
// (cc 80), or -32 (e0) and -33 (d0 df). A change to a bound in visitInt32 or visitInt64 shows up
// as a wrong marker here.
TEST(MsgPackWriter, Integers) {
  const struct {
    std::int64_t value;
    const char* int32;  // nullptr: outside the 32-bit range
    const char* int64;
  } cases[] = {
      {0, "00", "00"},
      {127, "7f", "7f"},
      {128, "cc 80", "cc 80"},
      {255, "cc ff", "cc ff"},
      {256, "d1 01 00", "d1 01 00"},
      {32767, "d1 7f ff", "d1 7f ff"},
      {32768, "cd 80 00", "cd 80 00"},
      {65535, "cd ff ff", "cd ff ff"},
      {65536, "d2 00 01 00 00", "d2 00 01 00 00"},
      {2147483647, "d2 7f ff ff ff", "d2 7f ff ff ff"},
      {-1, "ff", "ff"},
      {-32, "e0", "e0"},
      {-33, "d0 df", "d0 df"},
      {-128, "d0 80", "d0 80"},
      {-129, "d1 ff 7f", "d1 ff 7f"},
      {-32768, "d1 80 00", "d1 80 00"},
      {-32769, "d2 ff ff 7f ff", "d2 ff ff 7f ff"},
      {-2147483648LL, "d2 80 00 00 00", "d2 80 00 00 00"},
      {2147483648LL, nullptr, "ce 80 00 00 00"},
      {4294967295LL, nullptr, "ce ff ff ff ff"},
      {4294967296LL, nullptr, "d3 00 00 00 01 00 00 00 00"},
      {-2147483649LL, nullptr, "d3 ff ff ff ff 7f ff ff ff"},
      {std::numeric_limits<std::int64_t>::min(), nullptr, "d3 80 00 00 00 00 00 00 00"},
  };
  for (const auto& c : cases) {
    // Values outside the 32-bit range are skipped, because the cast would turn them into other
    // numbers.
    if (c.int32) {
      EXPECT_EQ(c.int32, encode([&](MsgPackWriter& w) {
                  w.visitInt32(static_cast<std::int32_t>(c.value), 0);
                }))
          << c.value;
    }
    EXPECT_EQ(c.int64, encode([&](MsgPackWriter& w) { w.visitInt64(c.value, 0); })) << c.value;
    // The unsigned event has no column of its own: up to the signed maximum it must give the same
    // bytes as visitInt64.
    if (c.value >= 0) {
      EXPECT_EQ(c.int64, encode([&](MsgPackWriter& w) {
                  w.visitUInt64(static_cast<std::uint64_t>(c.value), 0);
                }))
          << c.value;
    }
  }
  // The largest unsigned value and, below, 2^63, the smallest one that takes the cf form.
  EXPECT_EQ("cf ff ff ff ff ff ff ff ff",
            encode([](MsgPackWriter& w) { w.visitUInt64(~0ULL, 0); }));
  EXPECT_EQ("cf 80 00 00 00 00 00 00 00",
            encode([](MsgPackWriter& w) { w.visitUInt64(1ULL << 63, 0); }));
}

// The NaN inputs carry a sign or a payload, to show that both are replaced by the fixed pattern,
// while -0.0 must keep its sign bit. In the number chars row, offset 1 and length 4 cut -2.5 out
// of the surrounding letters. The lone surrogate takes three bytes of input and one of output, so
// its header says length 2, not 4.
TEST(MsgPackWriter, OtherPlainValues) {
  const struct {
    const char* what;
    std::function<void(MsgPackWriter&)> events;
    const char* bytes;
  } cases[] = {
      {"null", [](MsgPackWriter& w) { w.visitNull(0); }, "c0"},
      {"false", [](MsgPackWriter& w) { w.visitFalse(0); }, "c2"},
      {"true", [](MsgPackWriter& w) { w.visitTrue(0); }, "c3"},
      {"float32", [](MsgPackWriter& w) { w.visitFloat32(1.5F, 0); }, "ca 3f c0 00 00"},
      {"float32 NaN",
       [](MsgPackWriter& w) { w.visitFloat32(-std::numeric_limits<float>::signaling_NaN(), 0); },
       "ca 7f c0 00 00"},
      {"float64", [](MsgPackWriter& w) { w.visitFloat64(1.0, 0); }, "cb 3f f0 00 00 00 00 00 00"},
      {"float64 -0.0", [](MsgPackWriter& w) { w.visitFloat64(-0.0, 0); },
       "cb 80 00 00 00 00 00 00 00"},
      {"float64 NaN", [](MsgPackWriter& w) { w.visitFloat64(-std::nan("7"), 0); },
       "cb 7f f8 00 00 00 00 00 00"},
      {"number text", [](MsgPackWriter& w) { w.visitFloat64StringParts("12", -1, -1, 0); },
       "cb 40 28 00 00 00 00 00 00"},
      {"number chars", [](MsgPackWriter& w) { w.visitFloat64CharParts("x-2.5y", 1, 4, 2, -1, 0); },
       "cb c0 04 00 00 00 00 00 00"},
      {"float text", [](MsgPackWriter& w) { w.visitFloat64String("NaN", 0); },
       "cb 7f f8 00 00 00 00 00 00"},
      {"char", [](MsgPackWriter& w) { w.visitChar(u'A', 0); }, "cd 00 41"},
      {"empty string", [](MsgPackWriter& w) { w.visitString("", 0); }, "a0"},
      {"e acute", [](MsgPackWriter& w) { w.visitString("\xC3\xA9", 0); }, "a2 c3 a9"},
      {"lone surrogate", [](MsgPackWriter& w) { w.visitString("a\xED\xA0\x80", 0); }, "a2 61 3f"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.bytes, encode(c.events)) << c.what;
}

// The header of a text, byte string or extension value, and the total size.
void expectHeader(const std::string& encoded, const std::string& header, std::size_t payload,
                  const std::string& what) {
  EXPECT_EQ(header, encoded.substr(0, header.size())) << what;
  // Hex of k bytes takes 3k - 1 characters, the last byte having no space after it: "da 01 00" has
  // 8 characters, and (8 + 1) / 3 gives 3 bytes.
  const std::size_t headerBytes = (header.size() + 1) / 3;
  // The same relation backwards: a 3-byte header with 256 bytes of payload must give 3 * 259 - 1 =
  // 776 characters.
  EXPECT_EQ(3 * (headerBytes + payload) - 1, encoded.size()) << what;
}

// Strings have a form with the length inside the marker, up to 31 bytes; byte strings do not, so
// between 31 and 32 only the string column changes its form.
TEST(MsgPackWriter, LengthForms) {
  const struct {
    std::size_t n;
    const char* str;
    const char* bin;
  } cases[] = {
      {0, "a0", "c4 00"},
      {31, "bf", "c4 1f"},
      {32, "d9 20", "c4 20"},
      {255, "d9 ff", "c4 ff"},
      {256, "da 01 00", "c5 01 00"},
      {65535, "da ff ff", "c5 ff ff"},
      {65536, "db 00 01 00 00", "c6 00 01 00 00"},
  };
  for (const auto& c : cases) {
    const std::string text = repeat('x', c.n);
    expectHeader(encode([&](MsgPackWriter& w) { w.visitString(text, 0); }), c.str, c.n,
                 "string " + std::to_string(c.n));
    // One spare byte on each side of the range visited below: writing the whole vector instead of
    // the range would break the size check.
    const std::vector<std::uint8_t> bytes(c.n + 2, 7);
    expectHeader(encode([&](MsgPackWriter& w) {
                   w.visitBinary(bytes.data(), 1, static_cast<std::int32_t>(c.n), 0);
                 }),
                 c.bin, c.n, "binary " + std::to_string(c.n));
  }
  const std::uint8_t three[] = {1, 2, 3};
  // The size check cannot tell which bytes were copied; this shows that the range starts at the
  // offset.
  EXPECT_EQ("c4 02 02 03", encode([&](MsgPackWriter& w) { w.visitBinary(three, 1, 2, 0); }));
}

// Lengths 1, 2, 4, 8 and 16 have a marker of their own followed by the tag. Their neighbours 0, 3
// and 17 must fall back to the form that writes the length before the tag.
TEST(MsgPackWriter, Extensions) {
  const struct {
    std::size_t n;
    const char* header;
  } cases[] = {
      {0, "c7 00 05"},
      {1, "d4 05"},
      {2, "d5 05"},
      {3, "c7 03 05"},
      {4, "d6 05"},
      {8, "d7 05"},
      {16, "d8 05"},
      {17, "c7 11 05"},
      {255, "c7 ff 05"},
      {256, "c8 01 00 05"},
      {65536, "c9 00 01 00 00 05"},
  };
  for (const auto& c : cases) {
    // One byte more than needed, so that the vector is not empty for n = 0.
    const std::vector<std::uint8_t> data(c.n + 1, 9);
    expectHeader(encode([&](MsgPackWriter& w) {
                   w.visitExt(5, data.data(), 0, static_cast<std::int32_t>(c.n), 0);
                 }),
                 c.header, c.n, "ext " + std::to_string(c.n));
  }
  const std::uint8_t data[] = {0xAA, 0xBB};
  // Tag -1 goes out as ff, and offset 1 picks bb rather than aa.
  EXPECT_EQ("d4 ff bb", encode([&](MsgPackWriter& w) { w.visitExt(-1, data, 1, 1, 0); }));
}

// Opens a container of n entries, each a null (a null key and value for maps).
void container(MsgPackWriter& w, bool map, std::int32_t n) {
  if (map) {
    auto ctx = w.visitObject(n, false, 0);
    for (std::int32_t i = 0; i < n; ++i) {
      // The inner call writes the key, and its result is then handed to the context. The key must
      // be complete before the value starts, since the bytes are laid out in call order.
      ctx->visitKeyValue(ctx->visitKey(0).visitNull(0));
      ctx->visitValue(ctx->subVisitor().visitNull(0), 0);
    }
    // Brings depth back to 0, which sends the last bytes; a small container would otherwise never
    // leave the buffer.
    ctx->visitEnd(0);
  } else {
    auto ctx = w.visitArray(n, 0);
    for (std::int32_t i = 0; i < n; ++i) ctx->visitValue(ctx->subVisitor().visitNull(0), 0);
    ctx->visitEnd(0);
  }
}

// A count of 15 is the last that fits into the marker, and 65535 the last of the two-byte form.
// The large containers also pass the 1000-byte threshold many times, so their output is joined
// from several writes.
TEST(MsgPackWriter, ContainerHeaders) {
  const struct {
    bool map;
    std::int32_t n;
    const char* header;
  } cases[] = {
      {false, 0, "90"},
      {false, 15, "9f"},
      {false, 16, "dc 00 10"},
      {false, 65535, "dc ff ff"},
      {false, 65536, "dd 00 01 00 00"},
      {true, 0, "80"},
      {true, 15, "8f"},
      {true, 16, "de 00 10"},
      {true, 65536, "df 00 01 00 00"},
  };
  for (const auto& c : cases) {
    const std::string encoded = encode([&](MsgPackWriter& w) { container(w, c.map, c.n); });
    // Each null is one byte, so an array entry adds one byte and a map entry two: 16 map entries
    // make a payload of 32.
    expectHeader(encoded, c.header, static_cast<std::size_t>(c.n) * (c.map ? 2 : 1),
                 std::string(c.map ? "map " : "array ") + std::to_string(c.n));
  }
  // A full map with unlike key and value: 81 opens one entry, 01 is the key, a1 61 the text. The
  // key stays an integer although jsonableKeys is true.
  EXPECT_EQ("81 01 a1 61", encode([](MsgPackWriter& w) {
              auto ctx = w.visitObject(1, true, 0);
              ctx->visitKeyValue(ctx->visitKey(0).visitInt32(1, 0));
              ctx->visitValue(ctx->subVisitor().visitString("a", 0), 0);
              ctx->visitEnd(0);
            }));
}

// The value -2 is there because the refusal covers negative lengths in general, not just the -1
// that stands for an unknown length.
TEST(MsgPackWriter, UnknownLengthsAreRefused) {
  const struct {
    bool map;
    std::int32_t length;
    const char* message;
  } cases[] = {
      {false, -1, "requirement failed: Length of quarmsg array must be known up front"},
      {true, -1, "requirement failed: Length of quarmsg object must be known up front"},
      {false, -2, "requirement failed: Length of quarmsg array must be known up front"},
  };
  for (const auto& c : cases) {
    RecordingStream out;
    MsgPackWriter writer(out);
    try {
      if (c.map) {
        writer.visitObject(c.length, true, 0);
      } else {
        writer.visitArray(c.length, 0);
      }
      // Reached only when the call did not throw.
      ADD_FAILURE() << c.message;
    } catch (const vantle::base::IllegalArgumentException& e) {
      EXPECT_EQ(c.message, e.messageOrEmpty());
    }
    // A refused container must not count as open: at depth 1 the null below would stay in the
    // buffer instead of reaching the stream.
    EXPECT_EQ(0, writer.depth());
    writer.visitNull(0);  // nothing was buffered by the refused event
    EXPECT_EQ("c0", hex(out.all())) << c.message;
  }
}

TEST(MsgPackWriter, NumberTextsThatAreNoNumbers) {
  RecordingStream out;
  MsgPackWriter writer(out);
  try {
    writer.visitFloat64StringParts("1x", -1, -1, 0);
    ADD_FAILURE();
  } catch (const vantle::base::NumberFormatException& e) {
    // what() puts the exception's class name before the message, unlike messageOrEmpty, which the
    // test of lengths compares.
    EXPECT_EQ("java.lang.NumberFormatException: For input string: \"1x\"", std::string(e.what()));
  }
  // The text is converted before visitFloat64 is called, so not even a marker has been written.
  EXPECT_TRUE(out.writes.empty());
}

TEST(MsgPackWriter, WhenBytesReachTheStream) {
  RecordingStream out;
  MsgPackWriter writer(out);
  writer.visitTrue(0);
  EXPECT_EQ(1U, out.writes.size());  // a top-level value at once

  // Inside containers: buffered until more than 1000 bytes are pending at
  // the end of a value; the rest when the outermost container ends.
  out.writes.clear();
  // Long enough for the two-byte length form, so each text takes 3 + 600 = 603 bytes. One stays
  // below the threshold and two pass it.
  const std::string text(600, 'y');
  auto outer = writer.visitArray(4, 0);
  outer->visitValue(outer->subVisitor().visitString(text, 0), 0);
  // Pending now: 1 byte of array header and 603 of text, 604 in all.
  EXPECT_EQ(0U, out.writes.size());
  auto inner = outer->subVisitor().visitArray(1, 0);
  inner->visitValue(inner->subVisitor().visitString(text, 0), 0);
  EXPECT_EQ(1U, out.writes.size());
  // Outer header, first text, inner header and second text make 1208 bytes, sent in one piece. The
  // inner header caused no write of its own.
  EXPECT_EQ(1U + 603U + 1U + 603U, out.writes[0].size());
  inner->visitEnd(0);
  outer->visitValue(outer->subVisitor().visitNull(0), 0);
  outer->visitValue(outer->subVisitor().visitNull(0), 0);
  // Ending the inner array left depth at 1, so the threshold was still 1000 and the two null bytes
  // wait.
  EXPECT_EQ(1U, out.writes.size());
  EXPECT_EQ(1, writer.depth());
  // Depth falls to 0 and with it the threshold, so two bytes are enough for a write.
  outer->visitEnd(0);
  ASSERT_EQ(2U, out.writes.size());
  EXPECT_EQ("c0 c0", hex(out.writes[1]));
  EXPECT_EQ(0, writer.depth());
}

}  // namespace
}  // namespace quarmsg
