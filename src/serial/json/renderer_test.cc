/*
 * Drives the JSON renderers with fixed sequences of visitor events and compares the text that
 * comes out, and for some sinks the sizes of the writes. An event sequence is a function over
 * AnyVisitor, so one sequence can run through the text renderer (compact) and the byte renderer
 * (bytesOf) and be held to one expected text. Small output streams record what reaches them, which
 * makes the draining visible. The string tests build their input and its two escaped forms side by
 * side from pieces, and the last renderer test checks the direct write steps against the events.
 */
#include "serial/json/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "base/text.h"

namespace quarjson {
namespace {

using Events = std::function<void(AnyVisitor&)>;

// Drives an array [items...] or a single value.
std::string compact(const Events& e, int indent = -1, bool escapeUnicode = false) {
  // The renderer must get one complete value: inside a container up to 1000 places may still wait
  // in its buffer, and the drain at depth 0 is what makes text() whole.
  StringRenderer r(indent, escapeUnicode);
  e(r);
  return r.text();
}

// The same events through the byte renderer. Nothing is flushed here either, so the result is
// whole because the outermost value has ended.
std::string bytesOf(const Events& e, int indent = -1, bool escapeUnicode = false) {
  strevo::StringOutputStream out;
  BaseByteRenderer r(out, indent, escapeUnicode);
  e(r);
  return out.str();
}

// One value with the layout cases in it: a nested array, an empty object, a key that needs an
// escape and an integer key. An element goes to subVisitor() first and its result to visitValue; a
// key goes to visitKey() and visitKeyValue before its value.
void nestedSample(AnyVisitor& v) {
  auto a = v.visitArray(-1, -1);
  a->visitValue(a->subVisitor().visitInt32(1, -1), -1);
  auto inner = a->subVisitor().visitArray(-1, -1);
  inner->visitValue(inner->subVisitor().visitTrue(-1), -1);
  a->visitValue(inner->visitEnd(-1), -1);
  auto o = a->subVisitor().visitObject(-1, true, -1);
  a->visitValue(o->visitEnd(-1), -1);
  auto o2 = a->subVisitor().visitObject(-1, true, -1);
  o2->visitKeyValue(o2->visitKey(-1).visitString("k\"ey", -1));
  o2->visitValue(o2->subVisitor().visitNull(-1), -1);
  // 2^53 + 1 is past the bare-digit range, so it would bring its own quotes as a value; as a key
  // it must not get a second pair.
  o2->visitKeyValue(o2->visitKey(-1).visitInt64(9007199254740993, -1));
  o2->visitValue(o2->subVisitor().visitString("v", -1), -1);
  a->visitValue(o2->visitEnd(-1), -1);
  a->visitEnd(-1);
}

TEST(Renderer, CompactAndIndentedLayouts) {
  EXPECT_EQ(compact(nestedSample), "[1,[true],{},{\"k\\\"ey\":null,\"9007199254740993\":\"v\"}]");
  EXPECT_EQ(compact(nestedSample, 2),
            "[\n  1,\n  [\n    true\n  ],\n  {},\n  {\n    \"k\\\"ey\": null,\n"
            "    \"9007199254740993\": \"v\"\n  }\n]");
  // Indent 0 still counts as indented: only -1 clears the indent bit. Lines break without spaces,
  // and the colon keeps its blank, unlike in the compact form.
  EXPECT_EQ(compact(nestedSample, 0),
            "[\n1,\n[\ntrue\n],\n{},\n{\n\"k\\\"ey\": null,\n\"9007199254740993\": \"v\"\n}\n]");
  // A closing bracket gets its own line only when a comma is pending, that is after at least one
  // element, so empty containers stay on one line at any indent.
  EXPECT_EQ(compact([](AnyVisitor& v) { v.visitArray(-1, -1)->visitEnd(-1); }, 2), "[]");
  EXPECT_EQ(compact([](AnyVisitor& v) { v.visitObject(-1, true, -1)->visitEnd(-1); }, 2), "{}");
}

TEST(Renderer, IndentsOutsideTheUsualRange) {
  // Below compact: line breaks without spaces.
  EXPECT_EQ(compact(nestedSample, -3), compact(nestedSample, 0));
  EXPECT_EQ(bytesOf(nestedSample, -3), compact(nestedSample, 0));
  // An indentation past the buffer's limit fails as any text that long.
  EXPECT_THROW(compact(nestedSample, INT32_MAX), std::bad_alloc);
  EXPECT_THROW(bytesOf(nestedSample, INT32_MAX), std::bad_alloc);
}

// The cases sit on the edges of the ranges. 2^53 is bare and 2^53 + 1 quoted, but the double
// 1.0e18 stays bare digits although it is larger. -0.0 equals the integer 0 and loses its sign.
// 2147483648.0 is the first whole double past the 32-bit shortcut, and 2^63 the first power of two
// that no int64 holds, hence the exponent form.
TEST(Renderer, NumbersAndLiterals) {
  // Floats leave the integer form sooner than doubles: 2147483648 is "2.1474836E9" from a float
  // and plain digits from a double. Number text is copied as given, so "1.50e3" keeps its zero,
  // with 1 and 4 the places of the point and the exponent, and "NaN" sent as number text gets no
  // quotes.
  const struct {
    Events e;
    const char* text;
  } cases[] = {
      {[](AnyVisitor& v) { v.visitInt64(9007199254740992, -1); }, "9007199254740992"},
      {[](AnyVisitor& v) { v.visitInt64(9007199254740993, -1); }, "\"9007199254740993\""},
      {[](AnyVisitor& v) { v.visitInt64(INT64_MIN, -1); }, "\"-9223372036854775808\""},
      {[](AnyVisitor& v) { v.visitUInt64(5, -1); }, "5"},
      {[](AnyVisitor& v) { v.visitUInt64(2147483648u, -1); }, "2147483648"},
      {[](AnyVisitor& v) { v.visitUInt64(~0ull, -1); }, "\"18446744073709551615\""},
      {[](AnyVisitor& v) { v.visitFloat64(3.0, -1); }, "3"},
      {[](AnyVisitor& v) { v.visitFloat64(-0.0, -1); }, "0"},
      {[](AnyVisitor& v) { v.visitFloat64(2147483648.0, -1); }, "2147483648"},
      {[](AnyVisitor& v) { v.visitFloat64(1.0e18, -1); }, "1000000000000000000"},
      {[](AnyVisitor& v) { v.visitFloat64(9223372036854775808.0, -1); }, "9.223372036854776E18"},
      {[](AnyVisitor& v) { v.visitFloat64(1.0e20, -1); }, "1.0E20"},
      {[](AnyVisitor& v) { v.visitFloat64(0.1, -1); }, "0.1"},
      {[](AnyVisitor& v) { v.visitFloat64(1.0e-4, -1); }, "1.0E-4"},
      {[](AnyVisitor& v) { v.visitFloat64(std::nan(""), -1); }, "\"NaN\""},
      {[](AnyVisitor& v) { v.visitFloat64(-INFINITY, -1); }, "\"-Infinity\""},
      {[](AnyVisitor& v) { v.visitFloat32(3.0f, -1); }, "3"},
      {[](AnyVisitor& v) { v.visitFloat32(2147483648.0f, -1); }, "2.1474836E9"},
      {[](AnyVisitor& v) { v.visitFloat32(3.0e9f, -1); }, "3.0E9"},
      {[](AnyVisitor& v) { v.visitFloat32(0.5f, -1); }, "0.5"},
      {[](AnyVisitor& v) { v.visitFloat32(-INFINITY, -1); }, "\"-Infinity\""},
      {[](AnyVisitor& v) { v.visitFloat64StringParts("1.50e3", 1, 4, -1); }, "1.50e3"},
      {[](AnyVisitor& v) { v.visitFloat64String("NaN", -1); }, "NaN"},
      {[](AnyVisitor& v) { v.visitChar(u'x', -1); }, "\"x\""},
      {[](AnyVisitor& v) {
         // Bytes come out as signed numbers, so 0xFF is -1.
         const std::uint8_t b[] = {0xFF, 0x01};
         v.visitBinary(b, 0, 2, -1);
       },
       "[-1,1]"},
      {[](AnyVisitor& v) { v.visitNull(-1); }, "null"},
      {[](AnyVisitor& v) { v.visitFalse(-1); }, "false"},
      {[](AnyVisitor& v) { v.visitString("\xc3\xa9", -1); }, "\"\xc3\xa9\""},
  };
  // Both renderers share one expected text; the non-ASCII case is the same UTF-8 bytes in either.
  for (const auto& c : cases) {
    EXPECT_EQ(compact(c.e), c.text);
    EXPECT_EQ(bytesOf(c.e), c.text);
  }
}

TEST(Renderer, KeysGetOnePairOfQuotes) {
  // Wraps one key event in {key: 0}. The inner lambda copies `key`, because it outlives this
  // call's parameter.
  auto keyed = [](std::function<Any(AnyVisitor&)> key) {
    return [key](AnyVisitor& v) {
      auto o = v.visitObject(-1, true, -1);
      o->visitKeyValue(key(o->visitKey(-1)));
      o->visitValue(o->subVisitor().visitInt32(0, -1), -1);
      o->visitEnd(-1);
    };
  };
  EXPECT_EQ(compact(keyed([](AnyVisitor& k) { return k.visitString("s", -1); })), "{\"s\":0}");
  EXPECT_EQ(compact(keyed([](AnyVisitor& k) { return k.visitInt32(5, -1); })), "{\"5\":0}");
  EXPECT_EQ(compact(keyed([](AnyVisitor& k) { return k.visitNull(-1); })), "{\"null\":0}");
  // As a value this number is quoted; as a key it goes inside the quotes the key already has.
  EXPECT_EQ(compact(keyed([](AnyVisitor& k) { return k.visitUInt64(~0ull, -1); })),
            "{\"18446744073709551615\":0}");
}

class WriteSizes final : public strevo::OutputStream {
 public:
  std::vector<std::size_t> sizes;
  using OutputStream::write;
  // Keeps the size and drops the data: one entry per drain.
  void write(const std::uint8_t*, std::size_t size) override { sizes.push_back(size); }
  void flush() override {}
  void close() override {}
};

TEST(Renderer, DrainsInPiecesAndCompletelyAtTheEnd) {
  WriteSizes out;
  BaseByteRenderer r(out, -1, false);
  r.visitString("top", -1);
  // At depth 0 the limit is 0, so even these five bytes are written at once.
  EXPECT_EQ(out.sizes, std::vector<std::size_t>{5});
  auto a = r.visitArray(-1, -1);
  // A string element is checked for draining before its following comma is written. The first
  // piece is 1 + 91 * 10 + 90 = 1001, the second 91 strings with a leading comma, 91 * 11 = 1001;
  // the last 18 strings, 198 bytes, wait for the end.
  for (int i = 0; i < 200; ++i) a->visitValue(a->subVisitor().visitString("abcdefgh", -1), -1);
  ASSERT_EQ(out.sizes.size(), 3u);
  EXPECT_EQ(out.sizes[1], 1001u);  // "[" and 91 strings of 10 with their commas
  a->visitEnd(-1);
  ASSERT_EQ(out.sizes.size(), 4u);
  EXPECT_EQ(out.sizes[1] + out.sizes[2] + out.sizes[3], 1 + 200 * 10 + 199 + 1u);
}

// `depth` arrays, one inside the other, around the string `leaf`.
void nested(AnyVisitor& v, int depth, const std::string& leaf) {
  // Open contexts are kept here as a stack, innermost last. `depth` must be at least 1, since the
  // outermost array is opened regardless.
  std::vector<ArrPtr> open;
  open.push_back(v.visitArray(-1, -1));
  for (int i = 1; i < depth; ++i) open.push_back(open.back()->subVisitor().visitArray(-1, -1));
  open.back()->visitValue(open.back()->subVisitor().visitString(leaf, -1), -1);
  while (open.size() > 1) {
    // The result is taken before the context is popped, then handed to the parent, which is now at
    // the back.
    Any done = open.back()->visitEnd(-1);
    open.pop_back();
    open.back()->visitValue(std::move(done), -1);
  }
  open.back()->visitEnd(-1);
}

// Collects the text written and the size of the largest write.
class Collect final : public strevo::OutputStream {
 public:
  std::string text;
  std::size_t largest = 0;
  using OutputStream::write;
  void write(const std::uint8_t* data, std::size_t size) override {
    text.append(reinterpret_cast<const char*>(data), size);
    largest = std::max(largest, size);
  }
  void flush() override {}
  void close() override {}
};

TEST(Renderer, TextStreamWritesAsItGoesWithLoneSurrogatesAsQuestionMarks) {
  // Indented, the text grows with the square of the depth; what is pending
  // at any time stays within about one line and one drain.
  const int depth = 2000;
  // A high surrogate alone after a letter; the string renderer keeps its three bytes, so the whole
  // text is converted before the comparison below.
  const std::string lone = "a\xed\xa0\xbd";
  Collect out;
  TextStreamRenderer streamed(out, 2, false);
  nested(streamed, depth, lone);
  StringRenderer whole(2, false);
  nested(whole, depth, lone);
  EXPECT_EQ(out.text, vantle::base::toOutputUtf8(whole.text()));
  EXPECT_NE(out.text.find("\"a?\""), std::string::npos);
  // The indentation before the inner brackets and the leaf alone is 2 * (1 + ... + 2000) =
  // 4,002,000 spaces, just above 2000 * 2000.
  EXPECT_GT(out.text.size(), std::size_t{depth} * depth);
  // The limit is 10048: up to 1000 undrained places and a deepest line of 4000 spaces fit, while a
  // renderer that held back the text until the end would exceed it by far.
  EXPECT_LT(out.largest, std::size_t{2} * 2 * depth + 2048);
}

TEST(Renderer, BytePathRefusesLoneSurrogates) {
  std::string lone = "\xed\xa0\xbd";  // a lone high surrogate in its 3-byte form
  // The text renderer passes the surrogate through; the byte renderer accepts it only as an
  // escape.
  EXPECT_EQ(compact([&](AnyVisitor& v) { v.visitString(lone, -1); }), "\"" + lone + "\"");
  EXPECT_EQ(bytesOf([&](AnyVisitor& v) { v.visitString(lone, -1); }, -1, true), "\"\\ud83d\"");
  for (const std::string& text : {lone, "a\xc3\xa9" + lone + "z"}) {
    try {
      bytesOf([&](AnyVisitor& v) { v.visitString(text, -1); });
      ADD_FAILURE() << text;
    } catch (const vantle::base::Exception& e) {
      EXPECT_EQ(e.messageOrEmpty(), "malformed");
    }
  }
  // An encoded pair after other non-ASCII text becomes its 4-byte form.
  const std::string pair = "a\xc3\xa9\xed\xa0\xbd\xed\xb8\x80";
  EXPECT_EQ(bytesOf([&](AnyVisitor& v) { v.visitString(pair, -1); }),
            "\"a\xc3\xa9\xf0\x9f\x98\x80\"");
}

// A piece of string text with its escaped forms, plain and with \u escapes.
struct Piece {
  // The input bytes.
  std::string raw;
  // Expected text without escapeUnicode: quotes, backslashes and control characters escaped, other
  // characters kept.
  std::string plain;
  std::string ascii;
};

// Whole strings in the same three forms as Piece, without the surrounding quotes.
struct Sample {
  std::string text;
  std::string plain;
  std::string ascii;
};

Sample join(const std::vector<Piece>& pieces) {
  Sample s;
  for (const Piece& p : pieces) {
    s.text += p.raw;
    s.plain += p.plain;
    s.ascii += p.ascii;
  }
  return s;
}

// [s, s, {s: s}] from the renderer's events.
void stringsSample(AnyVisitor& v, const std::string& s) {
  // The same string follows an opening bracket, a comma, a key's opening quote and a colon, so it
  // meets different pending separators.
  auto a = v.visitArray(-1, -1);
  a->visitValue(a->subVisitor().visitString(s, -1), -1);
  a->visitValue(a->subVisitor().visitString(s, -1), -1);
  auto o = a->subVisitor().visitObject(-1, true, -1);
  o->visitKeyValue(o->visitKey(-1).visitString(s, -1));
  o->visitValue(o->subVisitor().visitString(s, -1), -1);
  a->visitValue(o->visitEnd(-1), -1);
  a->visitEnd(-1);
}

// Builds the expected text independently of the renderer. `e` is the escaped body without quotes.
// A negative indent gives the compact form, which is right for -1 only; other negative indents
// break lines.
std::string stringsText(const std::string& e, int indent) {
  const std::string q = "\"" + e + "\"";
  if (indent < 0) return "[" + q + "," + q + ",{" + q + ":" + q + "}]";
  const std::string one = "\n" + std::string(indent, ' ');
  const std::string two = one + std::string(indent, ' ');
  return "[" + one + q + "," + one + q + "," + one + "{" + two + q + ": " + q + one + "}\n]";
}

TEST(Renderer, StringsOfEveryLengthWithAnEscapeAtEachPlace) {
  const Piece letter{"a", "a", "a"};
  const Piece specials[] = {
      {"\"", "\\\"", "\\\""},
      {"\\", "\\\\", "\\\\"},
      {"\n", "\\n", "\\n"},
      {"\x01", "\\u0001", "\\u0001"},
      {"\x7f", "\x7f", "\x7f"},
      {"\xc3\xa9", "\xc3\xa9", "\\u00e9"},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "\\ud83d\\ude00"},
  };
  // Lengths below, at and above the eight-byte steps of the scan.
  for (std::size_t length = 0; length <= 20; ++length) {
    // The last round, at == length, replaces nothing and tests the plain string.
    for (std::size_t at = 0; at <= length; ++at) {
      for (const Piece& special : specials) {
        std::vector<Piece> pieces(length, letter);
        // A special may be longer than the letter it replaces: seven letters take the short path,
        // but with one of them a two-byte character the text has eight bytes and takes the longer
        // one.
        if (at < length) pieces[at] = special;
        const Sample s = join(pieces);
        auto events = [&](AnyVisitor& v) { stringsSample(v, s.text); };
        for (const int indent : {-1, 2, 9}) {
          EXPECT_EQ(compact(events, indent), stringsText(s.plain, indent)) << s.text;
          EXPECT_EQ(compact(events, indent, true), stringsText(s.ascii, indent)) << s.text;
          EXPECT_EQ(bytesOf(events, indent, true), stringsText(s.ascii, indent)) << s.text;
          EXPECT_EQ(bytesOf(events, indent), stringsText(s.plain, indent)) << s.text;
        }
      }
    }
  }
}

TEST(Renderer, LongStringsAreEscapedAcrossTheirPieces) {
  // Escapes and multi-byte characters at every offset of the 4096-byte
  // pieces of the escaping, and a plain text above the direct copy limit.
  const Sample unit = join({{"x", "x", "x"},
                            {"\"", "\\\"", "\\\""},
                            {"\xc3\xa9", "\xc3\xa9", "\\u00e9"},
                            {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "\\ud83d\\ude00"},
                            {"\n", "\\n", "\\n"}});
  Sample longer;
  // The unit is 9 bytes and 4096 = 455 * 9 + 1, so the multiples of 4096 fall 1, 2, 3 and 4 bytes
  // into a unit over these 18000 bytes.
  for (int i = 0; i < 2000; ++i) {
    longer.text += unit.text;
    longer.plain += unit.plain;
    longer.ascii += unit.ascii;
  }
  auto events = [&](AnyVisitor& v) { stringsSample(v, longer.text); };
  EXPECT_EQ(compact(events), stringsText(longer.plain, -1));
  EXPECT_EQ(compact(events, -1, true), stringsText(longer.ascii, -1));
  EXPECT_EQ(bytesOf(events, -1, true), stringsText(longer.ascii, -1));
  EXPECT_EQ(bytesOf(events), stringsText(longer.plain, -1));

  // Twice the direct limit of 2^20, with the single escape as the very last character.
  const std::string plain(std::size_t{1} << 21, 'p');
  auto big = [&](AnyVisitor& v) { stringsSample(v, plain + "\t"); };
  EXPECT_EQ(compact(big), stringsText(plain + "\\t", -1));
  EXPECT_EQ(bytesOf(big), stringsText(plain + "\\t", -1));
}

// Records the text and the pieces it was written in.
class Pieces final : public strevo::OutputStream {
 public:
  std::string text;
  std::vector<std::size_t> sizes;
  using OutputStream::write;
  void write(const std::uint8_t* b, std::size_t size) override {
    text.append(reinterpret_cast<const char*>(b), size);
    sizes.push_back(size);
  }
  void flush() override {}
  void close() override {}
};

TEST(Renderer, WriteStepsGiveTheTextOfTheEvents) {
  // Longer than the 1000 places that trigger a drain, so the buffer drains between this key's text
  // and its closing quote.
  const std::string longKey(1500, 'k');
  const std::vector<std::string> keys = {"a", "", "k\"ey\n", "caf\xc3\xa9", longKey, "id"};
  // Paired with the keys by index, so both lists need the same length. 0, -7 and -0.0 take the
  // 32-bit shortcut, the others the general path.
  const std::vector<double> numbers = {0, -7, 2.5, 1e300, 12345678901.0, -0.0};
  // {key: [number, string, literals, key + "!"], ...} through both ways.
  auto events = [&](AnyVisitor& v) {
    auto o = v.visitObject(-1, true, -1);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      o->visitKeyValue(o->visitKey(-1).visitString(keys[i], -1));
      auto a = o->subVisitor().visitArray(-1, -1);
      a->visitValue(a->subVisitor().visitFloat64(numbers[i], -1), -1);
      a->visitValue(a->subVisitor().visitString(keys[i] + "!", -1), -1);
      a->visitValue(a->subVisitor().visitNull(-1), -1);
      a->visitValue(a->subVisitor().visitTrue(-1), -1);
      a->visitValue(a->subVisitor().visitFalse(-1), -1);
      o->visitValue(a->visitEnd(-1), -1);
    }
    o->visitEnd(-1);
  };
  // Generic because the text and byte renderers are separate types and the write steps are not
  // part of the visitor interface. Each value needs its arrayValueDone or objectValueDone, which
  // sets the comma for the next one.
  auto steps = [&](auto& r) {
    r.openContainer('{');
    for (std::size_t i = 0; i < keys.size(); ++i) {
      r.writeKey(keys[i]);
      r.openContainer('[');
      r.writeFloat64(numbers[i]);
      r.arrayValueDone();
      r.writeString(keys[i] + "!");
      r.arrayValueDone();
      r.writeNull();
      r.arrayValueDone();
      r.writeTrue();
      r.arrayValueDone();
      r.writeFalse();
      r.arrayValueDone();
      r.closeContainer(']');
      r.objectValueDone();
    }
    r.closeContainer('}');
  };
  for (const int indent : {-1, 0, 2}) {
    for (const bool escapeUnicode : {false, true}) {
      std::string viaSteps;
      BaseCharRenderer text(viaSteps, indent, escapeUnicode);
      steps(text);
      EXPECT_EQ(viaSteps, compact(events, indent, escapeUnicode)) << indent << escapeUnicode;

      Pieces a, b;
      BaseByteRenderer byEvents(a, indent, escapeUnicode);
      events(byEvents);
      BaseByteRenderer bySteps(b, indent, escapeUnicode);
      steps(bySteps);
      EXPECT_EQ(b.text, a.text);
      // Equal text is not enough: both ways must also drain at the same points.
      EXPECT_EQ(b.sizes, a.sizes);
    }
  }
}

TEST(StringRenderer, IsARecordOfItsSettings) {
  EXPECT_EQ(StringRenderer(2, true).toString(), "StringRenderer(2,true)");
  EXPECT_TRUE(StringRenderer(2, true) == StringRenderer(2, true));
  // Equality looks at indent and escapeUnicode, not at the text written so far.
  EXPECT_FALSE(StringRenderer() == StringRenderer(2, false));
}

}  // namespace
}  // namespace quarjson
