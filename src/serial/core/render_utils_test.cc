/*
 * Checks JSON escaping through both the character and the byte buffer, then the growth, draining
 * and storage rules of the buffers themselves. The helpers run one escape into a fresh builder and
 * return its contents as a string, so a table row can be compared across both paths. Failing
 * inputs call the byte path directly, because the builder must still be readable after the
 * exception.
 */
#include "serial/core/render_utils.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/text.h"

namespace quarlo::core {
namespace {

std::string chars(std::string_view s, bool escapeUnicode, bool quoted = true) {
  CharBuilder b;
  RenderUtils::escapeChar(nullptr, b, s, escapeUnicode, quoted);
  return b.makeString();
}

// An exception from escapeByte leaves this helper and takes the builder with it, so it suits only
// inputs expected to succeed.
std::string bytes(std::string_view s, bool escapeUnicode, bool quoted = true) {
  CharBuilder scratch;
  ByteBuilder b;
  RenderUtils::escapeByte(&scratch, b, s, escapeUnicode, quoted);
  return std::string(reinterpret_cast<const char*>(b.arr()), static_cast<std::size_t>(b.length()));
}

// The 3-byte form of one lone surrogate.
std::string lone(char16_t unit) {
  std::string s;
  vantle::base::appendUtf16Unit(s, unit);
  return s;
}

TEST(Escaping, BothPathsWriteTheSameText) {
  const struct {
    std::string in;
    std::string plain;
    std::string ascii;
  } cases[] = {
      {"", "\"\"", "\"\""},
      {"a/b", "\"a/b\"", "\"a/b\""},
      {"\t\"\\\b\f\n\r", "\"\\t\\\"\\\\\\b\\f\\n\\r\"", "\"\\t\\\"\\\\\\b\\f\\n\\r\""},
      {std::string("\x01\x1f", 2) + std::string(1, '\0'), "\"\\u0001\\u001f\\u0000\"",
       "\"\\u0001\\u001f\\u0000\""},
      {"\x7f", "\"\x7f\"", "\"\x7f\""},
      {"caf\xc3\xa9!", "\"caf\xc3\xa9!\"", "\"caf\\u00e9!\""},
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\"", "\"\\ud83d\\ude00\""},
      {"\xe2\x82\xac x", "\"\xe2\x82\xac x\"", "\"\\u20ac x\""},
  };
  // For U+1F600 the escaped column follows from 0x1F600 - 0x10000 = 0xF600: its top bits 0x3D give
  // d83d and its low ten bits 0x200 give de00.
  for (const auto& c : cases) {
    EXPECT_EQ(chars(c.in, false), c.plain) << c.in;
    EXPECT_EQ(bytes(c.in, false), c.plain) << c.in;
    EXPECT_EQ(chars(c.in, true), c.ascii) << c.in;
    EXPECT_EQ(bytes(c.in, true), c.ascii) << c.in;
  }
  EXPECT_EQ(chars("a\"b", false, false), "a\\\"b");
}

TEST(Escaping, LoneSurrogates) {
  // These encode as ED A0 BD and ED B8 80, the same six bytes that the joined-pair case below
  // spells out.
  const std::string high = lone(0xD83D);
  const std::string low = lone(0xDE00);
  // The text path copies them; with \u escapes they are written as units.
  EXPECT_EQ(chars("x" + high, false), "\"x" + high + "\"");
  EXPECT_EQ(chars(low, true), "\"\\ude00\"");
  EXPECT_EQ(bytes(high + "y", true), "\"\\ud83dy\"");
  // Bytes that only look like the start of a surrogate are copied.
  EXPECT_EQ(bytes("\xed\xa0\xff", false), "\"\xed\xa0\xff\"");
  // An encoded pair is written as the 4-byte form on the byte path.
  EXPECT_EQ(bytes(std::string("\xed\xa0\xbd\xed\xb8\x80"), false), "\"\xf0\x9f\x98\x80\"");

  // In the third row the accented letter was already written, yet it is cut too, because the kept
  // length is fixed at the first byte of 127 or more. In the last row FF is no continuation byte,
  // so the high surrogate counts as lone.
  const struct {
    std::string in;
    bool quoted;
    std::string message;
    std::string kept;
  } failures[] = {
      {"ab" + high, true, "malformed", "\"ab"},
      {"ab" + high, false, "overflow", "ab"},
      {"a\xc3\xa9" + low + "z", true, "malformed", "\"a"},
      {high + "x", false, "malformed", ""},
      {high + "\xed\xbf\xff", true, "malformed", "\""},
  };
  for (const auto& f : failures) {
    CharBuilder scratch;
    // Declared outside the try block so that its remaining contents can be checked in the handler.
    ByteBuilder b;
    try {
      RenderUtils::escapeByte(&scratch, b, f.in, false, f.quoted);
      ADD_FAILURE() << f.message;
    } catch (const vantle::base::Exception& e) {
      EXPECT_EQ(e.messageOrEmpty(), f.message);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.arr()), b.length()), f.kept);
    }
  }
}

TEST(CharBuilder, GrowsByDoublingAndDrainsAboveTheThreshold) {
  CharBuilder b;
  EXPECT_EQ(b.capacity(), 32);
  for (int i = 0; i < 32; ++i) b.append('x');
  EXPECT_EQ(b.capacity(), 32);
  // The 33rd character is the first that does not fit.
  b.append('y');
  EXPECT_EQ(b.capacity(), 64);
  CharBuilder c;
  c.ensureLength(100);
  EXPECT_EQ(c.capacity(), 128);
  // A request that already fits must not shrink the buffer.
  c.ensureLength(0);
  EXPECT_EQ(c.capacity(), 128);

  std::string out;
  CharBuilder d;
  for (int i = 0; i < 1000; ++i) d.append('a');
  // The comparison is strict: 1000 characters stay put at a threshold of 1000, and 1001 are
  // written out and the length reset.
  d.writeOutToIfLongerThan(out, 1000);
  EXPECT_EQ(out.size(), 0u);
  d.append('b');
  d.writeOutToIfLongerThan(out, 1000);
  EXPECT_EQ(out.size(), 1001u);
  EXPECT_EQ(d.length(), 0);
  // An empty builder is not longer than 0, so nothing is added.
  d.writeOutToIfLongerThan(out, 0);
  EXPECT_EQ(out.size(), 1001u);

  strevo::StringOutputStream sink;
  ByteBuilder bb;
  bb.appendAll(reinterpret_cast<const std::uint8_t*>("hey"), 0, 3);
  bb.writeOutToIfLongerThan(sink, 0);
  EXPECT_EQ(sink.str(), "hey");
}

TEST(CharBuilder, StartsOnTheOwnersStorageAndLeavesItToGrow) {
  char storage[4];
  CharBuilder b(storage, 4);
  // Exactly fills the four places, so the builder still uses the caller's array.
  b.appendAll("abcd");
  EXPECT_EQ(b.arr(), storage);
  EXPECT_EQ(b.capacity(), 4);
  // The fifth character forces a move to storage of twice the size, carrying the first four along.
  b.append('e');
  EXPECT_NE(b.arr(), storage);
  EXPECT_EQ(b.capacity(), 8);
  EXPECT_EQ(b.makeString(), "abcde");

  // A move takes the contents off the owner's storage; the source is left
  // empty and still usable.
  CharBuilder c(storage, 4);
  c.appendAll("xy");
  CharBuilder d(std::move(c));
  // Were d still pointing into the array, it would depend on the lifetime of storage it was never
  // given.
  EXPECT_NE(d.arr(), storage);
  EXPECT_EQ(d.makeString(), "xy");
  EXPECT_EQ(c.length(), 0);  // NOLINT(bugprone-use-after-move): the state is specified
  c.append('z');
  EXPECT_EQ(c.makeString(), "z");
  CharBuilder e;
  e.appendAll("own");
  // Taken before the move, to show that a buffer the builder owns is handed over rather than
  // copied.
  const char* own = e.arr();
  d = std::move(e);
  EXPECT_EQ(d.arr(), own);
  EXPECT_EQ(d.makeString(), "own");
}

}  // namespace
}  // namespace quarlo::core
