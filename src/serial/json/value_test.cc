/*
 * Checks JSON values built by parsing text against values built by hand, and against strtod for
 * numbers. The parse helper feeds many of the tests, which then compare by equality, by rendered
 * text or by both, since equality ignores key order and the sign of zero. The later tests concern
 * the memory a parsed tree shares: parts are moved or copied out, trees are dropped or opened by
 * several threads, and parses fail half way. Leaks there show in sanitizer builds rather than in
 * an expectation. The last test nests deeply enough that a step recursing once per level would be
 * likely to exhaust the stack.
 */
#include "serial/json/value.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "serial/core/buffered_value.h"
#include "serial/core/recording_visitor.h"
#include "serial/json/renderer.h"
#include "serial/json/string_parser.h"

namespace quarjson {
namespace {

Value parse(std::string_view text) {
  return StringParser::parse(text, Value::builder()).take<Value>();
}

TEST(Value, BuildsFromParsedText) {
  // 9007199254740993 is 2^53 + 1, which no double holds; it lies midway between two doubles and
  // rounds to the even one, 9007199254740992. 1e400 is past the largest double and becomes
  // infinity.
  const struct {
    const char* text;
    Value value;
  } cases[] = {
      {"42", Num(42)},
      {"-0", Num(0)},
      {"1.5e3", Num(1500)},
      {"123456789012345678", Num(123456789012345678.0)},
      {"12345678901234567890", Num(12345678901234567890.0)},
      {"9007199254740993", Num(9007199254740992.0)},
      {"1e400", Num(INFINITY)},
      {"\"a\\u0041\"", Str("aA")},
      {"[true,false,null]", Arr({True(), False(), Null()})},
      {"{\"a\":1,\"b\":2,\"a\":3}", Obj({{"a", Num(3)}, {"b", Num(2)}})},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.text), c.value) << c.text;
  // Equality cannot settle this, because Num(0) equals Num(-0.0); only the sign bit shows that the
  // integer text "-0" gives plain zero.
  EXPECT_FALSE(std::signbit(parse("-0").num()));
  // Objects compare equal in any key order, so the rendered text is what proves that "a" kept its
  // first place while taking the value 3.
  EXPECT_EQ(parse("{\"a\":1,\"b\":2,\"a\":3}").render(), "{\"a\":3,\"b\":2}");
}

TEST(Value, NumberTextsGiveTheCorrectlyRoundedDouble) {
  // Short decimal texts take quicker routes than long ones, in the builder
  // and in the parser; all must give the double nearest to the text.
  std::mt19937_64 rng(11);
  std::vector<std::string> texts = {
      "1030.927835", "-0.0", "0.1",  "9007199254740993.0", "1.7976931348623157e308",
      "4.9e-324",    "1e22", "1e23", "123456789e-22",      "0.000000000000000000000000001"};
  for (int i = 0; i < 20000; ++i) {
    // The random shift of 0 to 63 bits varies the length from one digit to twenty.
    const std::string digits = std::to_string(rng() >> (rng() % 64));
    const std::size_t point = rng() % (digits.size() + 1);
    // With digits "1234", point 0 gives "0.12340" and point 2 gives "12.340". The appended zero
    // keeps a digit behind the point even when point equals the number of digits.
    std::string t = digits.substr(0, point) + (point ? "" : "0") + "." + digits.substr(point) + "0";
    if (rng() % 3 == 0) t += "e" + std::to_string(static_cast<int>(rng() % 60) - 30);
    texts.push_back(rng() % 2 ? "-" + t : t);
  }
  for (const std::string& t : texts) {
    // The positions count from the start of the text, sign included. A text without a point, such
    // as "1e22", makes find return npos, which narrows to -1, the same mark the call below uses
    // for a missing exponent.
    const std::int32_t dec = static_cast<std::int32_t>(t.find('.'));
    const std::size_t e = t.find('e');
    const double got =
        Value::numberFromText(t, dec, e == std::string::npos ? -1 : static_cast<std::int32_t>(e));
    const double want = std::strtod(t.c_str(), nullptr);
    // Comparing the bytes also tells -0.0 from 0.0, which == would let pass.
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << t;
    const double parsed = parse("[" + t + "]").arr()[0].num();
    EXPECT_EQ(std::memcmp(&parsed, &want, sizeof parsed), 0) << t;
  }
  // The random texts above all contain a point; these cover integers and exponents without one.
  // The two long integers exceed 2^53, so they need rounding too.
  for (const char* t : {"0", "-1", "9007199254740993", "123456789012345678", "1e2", "-5e-1"}) {
    EXPECT_EQ(parse(std::string("[") + t + "]").arr()[0].num(), std::strtod(t, nullptr)) << t;
  }
}

TEST(Value, Equality) {
  EXPECT_EQ(Num(0), Num(-0.0));
  EXPECT_FALSE(Num(NAN) == Num(NAN));
  EXPECT_EQ(Obj({{"a", Num(1)}, {"b", Num(2)}}), Obj({{"b", Num(2)}, {"a", Num(1)}}));
  EXPECT_FALSE(Arr({Num(1), Num(2)}) == Arr({Num(2), Num(1)}));
  EXPECT_FALSE(True() == False());
  EXPECT_FALSE(Str("1") == Num(1));
}

TEST(Value, AccessorsRefuseOtherVariants) {
  const struct {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[] { Str("ab").num(); }, "Expected quarjson.Num (data: \"ab\")"},
      {[] { Num(1).str(); }, "Expected quarjson.Str (data: 1)"},
      {[] { Null().arr(); }, "Expected quarjson.Arr (data: null)"},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      // ADD_FAILURE records the miss and lets the loop go on, so one accessor that fails to throw
      // does not hide the remaining cases.
      ADD_FAILURE() << c.message;
    } catch (const InvalidData& e) {
      EXPECT_EQ(e.messageOrEmpty(), c.message);
    }
  }
  Value o = Obj({{"a", Num(1)}});
  try {
    o["z"];
    FAIL();
  } catch (const vantle::base::NoSuchElementException& e) {
    EXPECT_EQ(e.messageOrEmpty(), "key not found: z");
  }
  EXPECT_EQ(o["a"], Num(1));
  Value a = Arr({Num(1)});
  // arr() hands out the value's own sequence, so the push must show in a itself and not in a copy.
  a.arr().push_back(Num(2));
  EXPECT_EQ(a.toString(), "[1,2]");
}

TEST(Value, TextFormsAndBytes) {
  EXPECT_EQ(Null().toString(), "null");
  EXPECT_EQ(Arr().toString(), "[]");
  EXPECT_EQ(Obj().toString(), "{}");
  Value v = parse("{\"k\":[1,2.5,\"\xc3\xa9\"],\"e\":{}}");
  // An indent of 2 puts each element on its own line, yet the empty object stays "{}". The indent
  // of -1 below gives the compact form, there with non-ASCII characters escaped.
  EXPECT_EQ(v.render(2), "{\n  \"k\": [\n    1,\n    2.5,\n    \"\xc3\xa9\"\n  ],\n  \"e\": {}\n}");
  EXPECT_EQ(v.render(-1, true), "{\"k\":[1,2.5,\"\\u00e9\"],\"e\":{}}");
  strevo::StringOutputStream out;
  v.writeBytesTo(out);
  EXPECT_EQ(out.str(), v.render());
  strevo::StringOutputStream viaWritable;
  const strevo::Writable& w = ValueWritable(v);
  w.writeBytesTo(viaWritable);
  EXPECT_EQ(viaWritable.str(), v.render());
}

TEST(Value, RenderWritesWhatReplayingIntoARendererWrites) {
  const Value v = parse(
      "[{\"a\":[],\"b\":{},\"c\":[1,{\"d\":null}],\"\xc3\xa9\":\"\\u00e9x\"},[[true]],-1.5e300,{}"
      "]");
  for (int indent : {-1, 0, 3}) {
    for (bool escapeUnicode : {false, true}) {
      // The expected text comes from replaying the value's events into a StringRenderer, so render
      // and writeBytesTo must agree with the visitor route for each indent and escape setting.
      // Empty containers, nested ones and a non-ASCII key are in the document because layout and
      // escaping differ there.
      StringRenderer events(indent, escapeUnicode);
      v.transform(events);
      EXPECT_EQ(v.render(indent, escapeUnicode), events.text());
      strevo::StringOutputStream out;
      v.writeBytesTo(out, indent, escapeUnicode);
      EXPECT_EQ(out.str(), events.text());
    }
  }
  EXPECT_EQ(Str("s").render(), "\"s\"");
}

TEST(Value, ReplaysKeysInInsertionOrder) {
  quarlo::core::testing::RecordingVisitor r;
  // "b" goes in before "a", so a replay that sorted its keys would fail here.
  Obj({{"b", Num(1)}, {"a", Arr({True()})}}).transform(r);
  EXPECT_EQ(r.joined(),
            "obj(2)@-1 key@-1 str(b)@-1 keyValue f64(1.000000)@-1 value@-1 key@-1 str(a)@-1 "
            "keyValue arr(1)@-1 true@-1 value@-1 end@-1 value@-1 end@-1");
}

TEST(Value, BuilderFailsOnNumberTextsItsRouteCannotRead) {
  AnyVisitor& b = Value::builder();
  EXPECT_THROW(b.visitFloat32(NAN, -1), vantle::base::NumberFormatException);
  // 2^53 + 1 has no exact double, and the builder keeps such an integer as a string. The same
  // digits arriving as parsed text are rounded instead, as the first test shows.
  EXPECT_EQ(b.visitInt64(9007199254740993, -1).take<Value>(), Str("9007199254740993"));
}

TEST(Value, ParsedTreesStayUsableAsOrdinaryValues) {
  // Long texts and containers of a parse share its arena: parts moved out
  // must outlive the tree, also on another thread, and must keep growing.
  Value part;
  Value list;
  {
    Value v = parse(
        "{\"a long key past the inline size\":[1,\"a long text past the inline size\"],"
        "\"list\":[1,2],\"k\":{\"x\":1}}");
    // v is not const, so this lookup opens the parsed object; from then on its children are
    // counted one by one, which lets the moved part outlive v.
    part = std::move(v["a long key past the inline size"]);
    list = v["list"];
    // k refers into v and is valid only while v lives. The two updates cover both kinds of change
    // in a parsed object: a new key and a new value for an old key.
    Value& k = v["k"];
    k.obj().update("y", Str("another long text past the inline size"));
    k.obj().update("x", Num(3));
    EXPECT_EQ(v["k"].render(), "{\"x\":3,\"y\":\"another long text past the inline size\"}");
  }
  std::thread([&part] {
    part.arr().push_back(Str("appended after the tree is gone"));
    EXPECT_EQ(part.render(),
              "[1,\"a long text past the inline size\",\"appended after the tree is gone\"]");
    // Dropping the value here makes the other thread the one that gives its blocks back. The join
    // that follows orders this before the main thread goes on.
    part = Null();
  }).join();
  list.arr().push_back(Num(3));
  EXPECT_EQ(list.render(), "[1,2,3]");
}

TEST(Value, ParsedTreesGoWholeOrPartWithoutLeaksOrDanglingParts) {
  // A parsed tree's untouched containers are given back whole; opened ones
  // part by part. The sanitizer builds check both for leaks and reuse.
  const std::string big(300000, 'x');  // past the arena's chunk size
  // A request of 300000 bytes is above 262144, a quarter of the arena's largest chunk, so
  // Arena::takeFresh gives it a chunk of its own.
  const std::string text = "{\"a\":[[\"" + big +
                           "\",{\"k\":\"a long text past the inline size\"}],[1]],"
                           "\"b\":{\"c\":[\"another long text past the inline size\"]}}";
  {
    const Value untouched = parse(text);
    EXPECT_EQ(untouched.render(), text);
  }
  Value deep;
  Value sibling;
  {
    Value v = parse(text);
    // The move leaves a null in the inner array, which the rendering below shows beside
    // "replaced". Overwriting the big text then gives back one part while the tree still stands.
    deep = std::move(v["a"].arr()[0].arr()[1]);
    sibling = v["b"];  // a copy, from the tree's const side
    v["a"].arr()[0].arr()[0] = Str("replaced");
    EXPECT_EQ(v["a"].render(), "[[\"replaced\",null],[1]]");
  }
  EXPECT_EQ(deep.render(), "{\"k\":\"a long text past the inline size\"}");
  EXPECT_EQ(sibling.render(), "{\"c\":[\"another long text past the inline size\"]}");
  // A parse that fails half way gives back what it built.
  for (const std::string& bad :
       {text.substr(0, text.size() - 3), text + "x", "[[\"" + big + "\"],{"}) {
    // The three texts fail at different stages: with three containers still open, after a complete
    // root has been read, and inside a new object once a finished array holds the big text.
    EXPECT_ANY_THROW(parse(bad)) << bad.size();
  }
}

TEST(Value, RenderingAParsedDocumentReservesForTheWholeOnlyAtItsRoot) {
  std::string text = "{\"small\":[1,2],\"big\":[";
  for (int i = 0; i < 20000; ++i) text += std::to_string(i) + ",";
  text += "0]}";
  const Value v = parse(text);
  const std::string whole = v.render();
  EXPECT_EQ(whole, text);
  EXPECT_GE(whole.capacity(), text.size());
  const std::string part = v["small"].render();
  EXPECT_EQ(part, "[1,2]");
  // The source is over 100000 bytes long, so a capacity below 4096 shows that the part did not
  // reserve for the whole document. Arena::sourceSizeOf gives the length only for the root's block
  // and 0 for others.
  EXPECT_LT(part.capacity(), 4096u);
}

TEST(Value, ParsedTextsOfEveryInlineLengthKeepTheirUnits) {
  // Texts up to the inline size are assembled from overlapping words.
  const std::string units = "0123456789abcdefghij";
  for (std::size_t n = 0; n <= 16; ++n) {
    const std::string t = units.substr(0, n);
    // The keys have lengths n and n + 1 and share their first n characters, so a length or word
    // mixed up in assembly would merge them or break the lookup. With n = 0 the empty text and the
    // empty key are covered.
    const Value v = parse("[\"" + t + "\",{\"" + t + "\":1,\"" + t + "x\":2}]");
    EXPECT_EQ(v.arr()[0].str(), t) << n;
    EXPECT_EQ(v.arr()[0], Str(t)) << n;
    EXPECT_EQ(v.arr()[1].obj().size(), 2u) << n;
    EXPECT_EQ(v.arr()[1][t], Num(1)) << n;
    EXPECT_EQ(v.render(), "[\"" + t + "\",{\"" + t + "\":1,\"" + t + "x\":2}]") << n;
  }
}

TEST(Value, ParsedTreesBearReadersOnTheChangingAccessorsAtOnce) {
  // The first call of a changing accessor opens a parsed container; readers
  // that call those accessors together must open it once, and the tree must
  // still be given back whole (the sanitizer builds check for leaks).
  for (int round = 0; round < 200; ++round) {
    Value v = parse(
        "{\"a\":[\"a long text past the inline size\",[1,2]],\"b\":\"another long text here\"}");
    // A starting gate: each reader lowers the count and spins until it reaches zero, so all four
    // reach the accessors at nearly the same moment and compete to open the same containers.
    std::atomic<int> waiting{4};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
      readers.emplace_back([&v, &waiting] {
        waiting.fetch_sub(1);
        while (waiting.load() > 0) {
        }
        EXPECT_EQ(v["a"].arr()[1].arr()[0], Num(1));
        EXPECT_EQ(v.obj().get("b")->str(), "another long text here");
      });
    }
    for (std::thread& r : readers) r.join();
    // The move changes the tree, so it has to wait until the readers are joined. Dropping v next
    // checks that the count of children was raised once: too low a count would free the text that
    // part still holds.
    Value part = std::move(v["a"].arr()[0]);
    v = Null();
    EXPECT_EQ(part.str(), "a long text past the inline size");
  }
}

TEST(Value, ParsedObjectsKeepTheFirstPlaceAndLastValueOfARepeatedKey) {
  const struct {
    std::string text;
    std::string rendered;
  } cases[] = {
      {"{\"a\":1,\"b\":2,\"a\":3}", "{\"a\":3,\"b\":2}"},
      {"{\"a long key past the inline size\":[\"a long text past the inline size\"],"
       "\"a long key past the inline size\":\"another long text past the inline size\"}",
       "{\"a long key past the inline size\":\"another long text past the inline size\"}"},
      // Past the size from which objects keep a hash index.
      {"{\"k0\":0,\"k1\":1,\"k2\":2,\"k3\":3,\"k4\":4,\"k5\":5,\"k6\":6,\"k7\":7,\"k8\":8,\"k9\":9,"
       "\"k3\":[],\"k10\":10}",
       "{\"k0\":0,\"k1\":1,\"k2\":2,\"k3\":[],\"k4\":4,\"k5\":5,\"k6\":6,\"k7\":7,\"k8\":8,\"k9\":"
       "9,"
       "\"k10\":10}"},
  };
  for (const auto& c : cases) {
    const Value v = parse(c.text);
    EXPECT_EQ(v.render(), c.rendered) << c.text;
    // Parsing the rendered text gives an object without repeated keys, so equality also shows that
    // the replaced entry left nothing behind.
    EXPECT_EQ(v, parse(c.rendered)) << c.text;
  }
  Value big = parse(cases[2].rendered);
  EXPECT_EQ(big["k9"], Num(9));
  EXPECT_FALSE(big.obj().contains("k11"));
  try {
    for (const Entry& e : big.obj()) {
      // Adding a key during the walk must make the walk throw. k5 lies in the middle, so steps
      // remain in which the change can be noticed.
      if (e.first == "k5") big.obj().update("k11", Null());
    }
    FAIL();
  } catch (const vantle::base::ConcurrentModificationException&) {
  }
}

TEST(Value, DeepDocumentsParseRenderSortAndDieWithoutRecursion) {
  constexpr int kDepth = 100000;
  const std::string arrays = std::string(kDepth, '[') + std::string(kDepth, ']');
  std::string objects;
  for (int i = 0; i < kDepth; ++i) objects += "{\"a\":";
  objects += "1" + std::string(kDepth, '}');
  for (const std::string& text : {arrays, objects}) {
    Value v = parse(text);
    EXPECT_EQ(v.render(), text);
    strevo::StringOutputStream out;
    v.writeBytesTo(out);
    EXPECT_EQ(out.str(), text);
    StringRenderer sorted;
    // Each object has a single key, so sorting must leave the text as it is; what counts is that
    // the sorting route copes with the depth.
    quarlo::core::BufferedValue::maybeSortKeysTransform(ValueTransformer::instance(), v, true,
                                                        sorted);
    EXPECT_EQ(sorted.text(), text);
    const Value copy = v;
    EXPECT_TRUE(copy == v);
    // The message of InvalidData includes the data, so even this refusal has to cope with the deep
    // tree.
    EXPECT_THROW(v.num(), InvalidData);
  }
}

}  // namespace
}  // namespace quarjson
