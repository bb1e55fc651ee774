// Tests of the MessagePack value model: building through the companion,
// equality and hash, the text form, the replay's events, the encoding of
// whole values, and trees too deep for recursion.
#include "serial/msgpack/msg.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error.h"
#include "serial/msgpack/msg_companion.h"

namespace quarmsg {
namespace {

using quarlo::core::ArrVisitorPtr;
using quarlo::core::ObjVisitorPtr;

// Checks the value model from both sides: events are fed by hand into the companion to build
// trees, and trees are replayed into EventLog, whose joined text is compared with the expected
// sequence. Most tests walk a table of cases and name the failing one in the message. The helpers
// build values briefly, and this one unwraps the Msg that a companion result carries. The last
// test repeats building, comparing, hashing, printing, encoding and replaying on trees 100000
// levels deep.
Msg built(Any&& result) { return result.take<Msg>(); }

Msg str(const char* s) { return Msg(Str{s}); }

// Entries go in one by one through update, so the list order becomes the insertion order that the
// text form and the event log show.
MsgMap mapOf(std::vector<std::pair<Msg, Msg>> entries) {
  MsgMap m;
  for (auto& e : entries) m.update(e.first, e.second);
  return m;
}

// Logs every event it receives, one text per event, the index included.
class EventLog final : public AnyVisitor {
 public:
  std::string text() const {
    std::string s;
    // The separator is left out while the text is still empty, so the result has no leading space.
    for (const auto& e : events_) s += (s.empty() ? "" : " ") + e;
    return s;
  }

  // Logs the length hint before the index. The returned context refers back to this log, so nested
  // events land in the same list in the order they occur; the log must outlive its contexts.
  ArrVisitorPtr<Any, Any> visitArray(std::int32_t n, std::int32_t i) override {
    log("arr(" + std::to_string(n) + "," + std::to_string(i) + ")");
    return std::make_unique<Arr>(*this);
  }
  ObjVisitorPtr<Any, Any> visitObject(std::int32_t n, bool j, std::int32_t i) override {
    log("obj(" + std::to_string(n) + "," + (j ? "true" : "false") + "," + std::to_string(i) + ")");
    return std::make_unique<Obj>(*this);
  }
  Any visitBinary(const std::uint8_t* b, std::int32_t o, std::int32_t n, std::int32_t i) override {
    // Prints the bytes starting at the offset, then the raw offset and length, so a case checks
    // both the content and how the range was passed.
    return log("bin(" + bytes(b + o, n) + "," + std::to_string(o) + "," + std::to_string(n) + "," +
               std::to_string(i) + ")");
  }
  Any visitChar(char16_t c, std::int32_t i) override { return log("char", c, i); }
  Any visitExt(std::int8_t tag, const std::uint8_t* b, std::int32_t o, std::int32_t n,
               std::int32_t i) override {
    return log("ext(" + std::to_string(tag) + "," + bytes(b + o, n) + "," + std::to_string(o) +
               "," + std::to_string(n) + "," + std::to_string(i) + ")");
  }
  // The templated log needs a number, so events without a value pass a fixed one: a false from a
  // replay reads "false(0,-1)".
  Any visitFalse(std::int32_t i) override { return log("false", 0, i); }
  Any visitTrue(std::int32_t i) override { return log("true", 1, i); }
  Any visitNull(std::int32_t i) override { return log("null", 0, i); }
  Any visitFloat32(float v, std::int32_t i) override { return log("f32", v, i); }
  Any visitFloat64(double v, std::int32_t i) override { return log("f64", v, i); }
  // The index is dropped here and in the parts variant below, unlike in the other events.
  Any visitFloat64String(std::string_view s, std::int32_t) override {
    return log("f64s(" + std::string(s) + ")");
  }
  Any visitFloat64StringParts(std::string_view s, std::int32_t, std::int32_t,
                              std::int32_t) override {
    return log("num(" + std::string(s) + ")");
  }
  Any visitInt32(std::int32_t v, std::int32_t i) override { return log("i32", v, i); }
  Any visitInt64(std::int64_t v, std::int32_t i) override { return log("i64", v, i); }
  Any visitString(std::string_view s, std::int32_t i) override {
    return log("str(" + std::string(s) + "," + std::to_string(i) + ")");
  }
  Any visitUInt64(std::uint64_t v, std::int32_t i) override { return log("u64", v, i); }

 private:
  // Within EventLog the names Arr and Obj mean these contexts and hide the variants of the same
  // name.
  class Arr final : public quarlo::core::ArrVisitor<Any, Any> {
   public:
    explicit Arr(EventLog& l) : l_(l) {}
    // Children are reported to the log itself, so its text is flat and only the "end" entries show
    // where a container closes.
    AnyVisitor& subVisitor() override { return l_; }
    void visitValue(Any&&, std::int32_t i) override { l_.log("value(" + std::to_string(i) + ")"); }
    Any visitEnd(std::int32_t i) override { return l_.log("end(" + std::to_string(i) + ")"); }

   private:
    EventLog& l_;
  };
  class Obj final : public quarlo::core::ObjVisitor<Any, Any> {
   public:
    explicit Obj(EventLog& l) : l_(l) {}
    AnyVisitor& visitKey(std::int32_t i) override {
      l_.log("key(" + std::to_string(i) + ")");
      return l_;
    }
    // Carries no index, as the visitor method receives none; the key's own events stand between
    // "key" and this entry.
    void visitKeyValue(Any&&) override { l_.log("keyValue"); }
    AnyVisitor& subVisitor() override { return l_; }
    void visitValue(Any&&, std::int32_t i) override { l_.log("value(" + std::to_string(i) + ")"); }
    Any visitEnd(std::int32_t i) override { return l_.log("end(" + std::to_string(i) + ")"); }

   private:
    EventLog& l_;
  };

  // Decimal bytes joined by colons: {1, 2, 3} gives "1:2:3", and a length of zero gives an empty
  // text.
  static std::string bytes(const std::uint8_t* b, std::int32_t n) {
    std::string s;
    for (std::int32_t k = 0; k < n; ++k) s += (k ? ":" : "") + std::to_string(b[k]);
    return s;
  }
  Any log(std::string e) {
    events_.push_back(std::move(e));
    // An empty Any stands for every result. That is enough because the contexts above ignore the
    // values they are handed.
    return {};
  }
  template <class V>
  Any log(const char* name, V v, std::int32_t i) {
    std::string value;
    if constexpr (std::is_floating_point_v<V>) {
      // std::to_string prints six decimals, so 1.5 is logged as "1.500000".
      value = std::to_string(v);
    } else {
      // The signed cast makes the largest unsigned 64-bit value appear as -1, which the expected
      // texts rely on.
      value = std::to_string(static_cast<long long>(v));
    }
    return log(std::string(name) + "(" + value + "," + std::to_string(i) + ")");
  }

  std::vector<std::string> events_;
};

TEST(MsgCompanion, BuildsValuesFromEvents) {
  MsgCompanion& c = MsgCompanion::instance();
  // [1, 2.5, "a"] as a JSON parser delivers it: numbers as text.
  auto arr = c.visitArray(-1, 0);
  // The order a source must keep for each element: ask for the sub-visitor, send it one value,
  // then pass its result to visitValue.
  arr->visitValue(arr->subVisitor().visitFloat64StringParts("1", -1, -1, 1), 1);
  // The text includes the brackets of the surrounding JSON; the expected element is 2.5, so only
  // the characters between them may be read.
  arr->visitValue(arr->subVisitor().visitFloat64CharParts("[2.5]", 1, 3, 1, -1, 4), 4);
  arr->visitValue(arr->subVisitor().visitString("a", 8), 8);
  EXPECT_EQ(Msg::arr({Msg(Float64{1.0}), Msg(Float64{2.5}), str("a")}), built(arr->visitEnd(11)));

  // {"k": 1, "j": 2, "k": 3}: the repeated key keeps its place.
  auto obj = c.visitObject(-1, true, 0);
  const std::pair<const char*, std::int32_t> entries[] = {{"k", 1}, {"j", 2}, {"k", 3}};
  for (const auto& [k, v] : entries) {
    // The key is built by the visitor from visitKey and must be handed over before the value of
    // the same entry.
    obj->visitKeyValue(obj->visitKey(0).visitString(k, 0));
    obj->visitValue(obj->subVisitor().visitInt32(v, 0), 0);
  }
  const Msg m = built(obj->visitEnd(0));
  // Written as text because == ignores the order of entries and could not show that k still stands
  // before j.
  EXPECT_EQ("Obj({Str(k)->Int32(3),Str(j)->Int32(2)})", m.toString());

  EXPECT_EQ(Msg(Int32{65}), built(c.visitChar(u'A', 3)));
  EXPECT_EQ(Msg(UInt64{~0ULL}), built(c.visitUInt64(~0ULL, 0)));
  EXPECT_EQ(Msg(True{}), built(c.visitTrue(0)));
  EXPECT_EQ(Msg(), built(c.visitNull(0)));
}

// Covers the copy itself and the ranges at its edges: a negative length and an offset before the
// array.
TEST(MsgCompanion, CopiesByteRanges) {
  MsgCompanion& c = MsgCompanion::instance();
  std::uint8_t source[] = {10, 11, 12, 13};
  const Msg middle = built(c.visitBinary(source, 1, 2, 0));
  const Msg ext = built(c.visitExt(7, source, 0, 4, 0));
  // Changed after both values were built. Had they kept a pointer to the source, the first text
  // would read 630c instead of 0b0c.
  source[1] = 99;
  EXPECT_EQ("Binary(0b0c)", middle.toString());
  EXPECT_EQ("Ext(7,0a0b0c0d)", ext.toString());
  EXPECT_EQ("Binary()", built(c.visitBinary(source, 2, -3, 0)).toString());
  // The range -1 to 1 is cut to 0 to 1, which leaves the single byte 10, written 0a.
  EXPECT_EQ("Binary(0a)", built(c.visitBinary(source, -1, 2, 0)).toString());
}

TEST(MsgCompanion, ValueBeforeKeyIsRefused) {
  auto obj = MsgCompanion::instance().visitObject(1, true, 0);
  try {
    obj->visitValue(Msg(Null{}), 0);
    // Reached only when nothing was thrown, so a silent acceptance fails the test too.
    ADD_FAILURE();
  } catch (const vantle::base::NullPointerException& e) {
    EXPECT_EQ("null keys are not allowed", e.messageOrEmpty());
  }
}

TEST(Msg, Equality) {
  // Both sides of the "copies of one binary" case are copies of this value and share its array,
  // while the case before it builds two arrays with the same bytes.
  const Msg bin = Msg::binary({1, 2});
  const Msg nan = Msg(Float64{std::nan("")});
  const struct {
    const char* what;
    Msg a;
    Msg b;
    bool equal;
  } cases[] = {
      {"binary built twice", Msg::binary({1, 2}), Msg::binary({1, 2}), false},
      {"copies of one binary", bin, bin, true},
      {"ext built twice", Msg::ext(5, {1}), Msg::ext(5, {1}), false},
      {"NaN built twice", Msg(Float64{std::nan("")}), Msg(Float64{std::nan("")}), false},
      {"float zeros", Msg(Float64{0.0}), Msg(Float64{-0.0}), true},
      {"float32 zeros", Msg(Float32{0.0F}), Msg(Float32{-0.0F}), true},
      {"int kinds", Msg(Int32{1}), Msg(Int64{1}), false},
      {"uint kinds", Msg(Int64{1}), Msg(UInt64{1}), false},
      {"same ints", Msg(UInt64{5}), Msg(UInt64{5}), true},
      {"texts", str("a"), str("a"), true},
      {"true and false", Msg(True{}), Msg(False{}), false},
      {"nulls", Msg(), Msg(Null{}), true},
      {"arrays", Msg::arr({Msg(), str("x")}), Msg::arr({Msg(), str("x")}), true},
      {"array order", Msg::arr({Msg(), str("x")}), Msg::arr({str("x"), Msg()}), false},
      {"array sizes", Msg::arr({Msg()}), Msg::arr({Msg(), Msg()}), false},
      {"maps in any order", Msg::obj(mapOf({{str("a"), Msg(Int32{1})}, {str("b"), Msg(Int32{2})}})),
       Msg::obj(mapOf({{str("b"), Msg(Int32{2})}, {str("a"), Msg(Int32{1})}})), true},
      {"maps with other values", Msg::obj(mapOf({{str("a"), Msg(Int32{1})}})),
       Msg::obj(mapOf({{str("a"), Msg(Int32{2})}})), false},
      {"map and array", Msg::obj(MsgMap()), Msg::arr({}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.equal, c.a == c.b) << c.what;
    // Equal values must hash alike. Unequal ones may collide, so nothing is checked for them.
    if (c.equal) {
      EXPECT_EQ(c.a.hash(), c.b.hash()) << c.what;
    }
  }
  // Compares one object with itself; the table holds copies and so cannot cover this case.
  EXPECT_TRUE(nan == nan);  // the same object
}

// Pins the exact spelling: unsigned values print as their signed bits, so all ones give -1; the
// double 1e7 prints as 1.0E7; bytes are two hex digits each, while an Ext tag is decimal.
TEST(Msg, TextForm) {
  const struct {
    Msg value;
    const char* text;
  } cases[] = {
      {Msg(), "Null"},
      {Msg(True{}), "True"},
      {Msg(False{}), "False"},
      {Msg(Int32{5}), "Int32(5)"},
      {Msg(Int64{-7}), "Int64(-7)"},
      {Msg(UInt64{~0ULL}), "UInt64(-1)"},
      {Msg(Float32{0.1F}), "Float32(0.1)"},
      {Msg(Float64{1e7}), "Float64(1.0E7)"},
      {str("a b"), "Str(a b)"},
      {Msg::binary({0, 255}), "Binary(00ff)"},
      {Msg::ext(-2, {1}), "Ext(-2,01)"},
      {Msg::arr({}), "Arr([])"},
      {Msg::arr({Msg(), Msg::arr({str("x")})}), "Arr([Null,Arr([Str(x)])])"},
      {Msg::obj(mapOf({{Msg(Int32{1}), str("a")}, {str("b"), Msg::obj(MsgMap())}})),
       "Obj({Int32(1)->Str(a),Str(b)->Obj({})})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.value.toString());
}

// Pins the order of events as well as their content. In the map case the array used as a key runs
// from "arr" to "end" between "key" and "keyValue", before the entry's value starts.
TEST(Msg, TransformEvents) {
  const struct {
    Msg value;
    const char* events;
  } cases[] = {
      {Msg::arr({}), "arr(0,-1) end(-1)"},
      {Msg::ext(5, {1, 2, 3}), "ext(5,1:2:3,0,3,-1)"},
      {Msg::binary({4}), "bin(4,0,1,-1)"},
      {Msg(Float32{1.5F}), "f32(1.500000,-1)"},
      {Msg(UInt64{~0ULL}), "u64(-1,-1)"},
      {Msg::obj(mapOf({{Msg(Int32{1}), str("a")}, {Msg::arr({Msg()}), Msg(Int64{2})}})),
       "obj(2,true,-1) key(-1) i32(1,-1) keyValue str(a,-1) value(-1) "
       "key(-1) arr(1,-1) null(0,-1) value(-1) end(-1) keyValue i64(2,-1) value(-1) end(-1)"},
      {Msg::arr({Msg::arr({Msg(True{})}), Msg(False{})}),
       "arr(2,-1) arr(1,-1) true(1,-1) value(-1) end(-1) value(-1) false(0,-1) value(-1) end(-1)"},
  };
  for (const auto& c : cases) {
    // A fresh log for each case, since events pile up in it.
    EventLog log;
    transform(c.value, log);
    EXPECT_EQ(c.events, log.text()) << c.value.toString();
  }
}

TEST(Msg, TransformIntoTheCompanionCopies) {
  const Msg plain = Msg::arr(
      {Msg(Int32{1}), str("s"), Msg::obj(mapOf({{str("k"), Msg(Float32{2.5F})}})), Msg(UInt64{3})});
  const Msg copy = built(plain.transform(MsgCompanion::instance()));
  EXPECT_EQ(plain, copy);
  // Equal content alone could come from a shared array; different pointers show that the copy has
  // an array of its own.
  EXPECT_NE(plain.tryGet<Arr>()->value, copy.tryGet<Arr>()->value);

  const Msg withBytes = Msg::arr({Msg::binary({1})});
  const Msg bytesCopy = built(withBytes.transform(MsgCompanion::instance()));
  // The companion copies the bytes into a new array and Binary compares by identity, so the trees
  // differ although their texts match.
  EXPECT_FALSE(withBytes == bytesCopy);
  EXPECT_EQ(withBytes.toString(), bytesCopy.toString());
}

// In the first case 92 opens an array of two, c0 is nil and c3 is true. In the second 81 opens a
// map of one entry, 01 is the key and a1 61 the one-byte text "a". The double is cb followed by
// its eight bytes, highest first.
TEST(Msg, WriteBytesTo) {
  const struct {
    Msg value;
    const char* bytes;
  } cases[] = {
      {Msg::arr({Msg(), Msg(True{})}), "92c0c3"},
      {Msg::obj(mapOf({{Msg(Int32{1}), str("a")}})), "8101a161"},
      {Msg(Float64{1.0}), "cb3ff0000000000000"},
  };
  for (const auto& c : cases) {
    struct Writes final : strevo::OutputStream {
      using OutputStream::write;
      void write(const std::uint8_t* d, std::size_t n) override {
        ++calls;
        static const char kHex[] = "0123456789abcdef";
        // The high four bits come first, so byte 0x92 is appended as "92".
        for (std::size_t k = 0; k < n; ++k) (hex += kHex[d[k] >> 4]) += kHex[d[k] & 15];
      }
      void flush() override {}
      void close() override {}
      int calls = 0;
      std::string hex;
    } out;
    c.value.writeBytesTo(out);
    EXPECT_EQ(c.bytes, out.hex);
    // The whole encoding has to arrive in a single write, even when the value has several parts.
    EXPECT_EQ(1, out.calls) << c.bytes;
  }
}

TEST(Msg, DeepTrees) {
  constexpr int kDepth = 100000;
  // Built through the companion as a parser would deliver [[[...]]].
  auto build = [] {
    // Opens all the arrays first, each through the sub-visitor of the one before, then closes them
    // from the innermost outwards. The contexts wait in a vector, so the building needs no
    // recursion either.
    MsgCompanion& c = MsgCompanion::instance();
    std::vector<quarlo::core::ArrVisitorPtr<Any, Any>> open;
    open.push_back(c.visitArray(-1, 0));
    // Starts at 1 because the outermost array is already open, which makes kDepth arrays in total.
    for (int i = 1; i < kDepth; ++i) open.push_back(open.back()->subVisitor().visitArray(-1, i));
    // The innermost array gets no element, so it is the empty one at the bottom of the tree.
    Any inner = open.back()->visitEnd(0);
    open.pop_back();
    while (!open.empty()) {
      open.back()->visitValue(std::move(inner), 0);
      inner = open.back()->visitEnd(0);
      open.pop_back();
    }
    return inner.take<Msg>();
  };
  const Msg a = build();
  const Msg b = build();
  EXPECT_TRUE(a == b);
  EXPECT_EQ(a.hash(), b.hash());
  // Each level adds "Arr([" and "])", five and two characters, and the innermost adds nothing
  // more: depth 2 gives "Arr([Arr([])])", 14 characters.
  EXPECT_EQ(std::string::size_type(7) * kDepth, a.toString().size());

  struct Count final : strevo::OutputStream {
    using OutputStream::write;
    void write(const std::uint8_t* d, std::size_t n) override {
      for (std::size_t k = 0; k < n; ++k) bytes += static_cast<char>(d[k]);
    }
    void flush() override {}
    void close() override {}
    std::string bytes;
  } out;
  a.writeBytesTo(out);
  // ASSERT ends the test on a wrong length, before the contents are compared.
  ASSERT_EQ(static_cast<std::size_t>(kDepth), out.bytes.size());
  // One byte per level: 91 for an array of one element and 90 for the empty innermost one, so
  // depth 3 would be 91 91 90.
  EXPECT_EQ(std::string(kDepth - 1, '\x91') + '\x90', out.bytes);

  // A deep map chain, destroyed at the end of the test like the arrays.
  Msg chain = Msg();
  // Each round wraps the chain so far as the value of a new map. Copying it into the entry list
  // shares the map below, so a round costs the same at any depth.
  for (int i = 0; i < kDepth; ++i) chain = Msg::obj(mapOf({{str("k"), chain}}));
  EXPECT_EQ(chain, built(chain.transform(MsgCompanion::instance())));
}

}  // namespace
}  // namespace quarmsg
