// Containers, pairs, records and families, read from JSON text and written
// back, with the exact failure texts and JSON paths.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "serial/core/recording_visitor.h"
#include "serial/core/trace_visitor.h"
#include "serial/typed/api.h"
#include "serial/typed/codec.h"
#include "serial/typed/container_readers.h"
#include "serial/typed/container_writers.h"
#include "serial/typed/record.h"
#include "serial/typed/tagged.h"

namespace quarlo {
namespace {

const ReadWriter<std::int32_t>& intCodec() { return codec<std::int32_t>(); }
const ReadWriter<std::string>& textCodec() { return codec<std::string>(); }

// The text form of a failed traced read: the path, then the cause's text.
template <class T>
std::string failure(std::string_view json, const Reader<T>& reader) {
  try {
    (void)read(json, reader);
  } catch (const core::TraceException& e) {
    // For `[1,true]` read as integers this gives "$[1]", a space, then the cause's own text.
    return e.jsonPath() + " " + vantle::base::errorText(e.cause());
  } catch (const std::exception& e) {
    // The marker keeps a lost path visible: an expectation starting with "$" cannot match an
    // exception that arrives without its trace.
    return "untraced " + vantle::base::errorText(e);
  }
  // A read that succeeds yields this text, so a case that expects a failure does not pass by
  // accident.
  return "no failure";
}

TEST(Containers, ReadAndWrite) {
  const auto seq = SeqLikeReader(intCodec().reader);
  EXPECT_EQ(read("[1,2,3]", seq), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(read("[]", seq), std::vector<std::int32_t>{});
  EXPECT_EQ(write(std::vector<std::int32_t>{1, 2}, SeqLikeWriter(intCodec().writer)), "[1,2]");

  const auto map = MapReader2(textCodec().reader, intCodec().reader);
  const std::map<std::string, std::int32_t> a2{{"a", 2}};
  // In a map the last value of a repeated key wins, unlike in a record, where the first one stays.
  EXPECT_EQ(read(R"({"a":1,"a":2})", map), a2);
  // An array of key-value pairs is a second accepted form of a map and follows the same rule for
  // repeats. Writing a text-keyed map gives the object form.
  EXPECT_EQ(read(R"([["a",1],["a",2]])", map), a2);
  EXPECT_EQ(write(a2, MapWriter2(textCodec().writer, intCodec().writer)), R"({"a":2})");

  const auto opt = OptionReader(intCodec().reader);
  // An option has no wrapper in the JSON: a present value is written bare and an absent one is
  // null.
  EXPECT_EQ(read("5", opt), std::optional<std::int32_t>(5));
  EXPECT_EQ(read("null", opt), std::nullopt);
  EXPECT_EQ(write(std::optional<std::int32_t>(), OptionWriter(intCodec().writer)), "null");

  const auto bytes = ByteArrayReader(ByteReader());
  EXPECT_EQ(read("[1,255]", bytes), (std::vector<std::uint8_t>{1, 255}));
  // Bytes are read as 0 to 255 but written as signed 8-bit numbers, so 255 comes out as 255 - 256
  // = -1 and the text differs from what was read.
  EXPECT_EQ(write(std::vector<std::uint8_t>{1, 255}, ByteArrayWriter()), "[1,-1]");

  const auto pair = Tuple2Reader(textCodec().reader, intCodec().reader);
  EXPECT_EQ(read(R"(["a",1])", pair), (std::pair<std::string, std::int32_t>("a", 1)));
  EXPECT_EQ(write(std::pair<std::string, std::int32_t>("a", 1),
                  Tuple2Writer(textCodec().writer, intCodec().writer)),
            R"(["a",1])");
}

TEST(Containers, EitherNeedsExactlyATagAndOneValue) {
  // The first reader is for the tag, the second for the left value and the third for the right.
  // Both sides are text here, so only the tag can tell them apart.
  const auto either = EitherReader(intCodec().reader, textCodec().reader, textCodec().reader);
  using E = Either<std::string, std::string>;
  EXPECT_EQ(read(R"([0,"x"])", either), E::left("x"));
  EXPECT_EQ(read(R"([1,"x"])", either), E::right("x"));
  EXPECT_EQ(write(E::right("x"), EitherWriter(textCodec().writer, textCodec().writer)),
            R"([1,"x"])");
  EXPECT_EQ(write(Either<std::int32_t, std::string>::left(5),
                  EitherWriter(intCodec().writer, textCodec().writer)),
            "[0,5]");
  // 2 is a valid integer, so the tag's reader accepts it and the failure is a MatchError instead
  // of an "expected ..." text. The path stops at the tag, before "x" is reached.
  EXPECT_EQ(failure(R"([2,"x"])", either), "$[0] vantle.base.MatchError: 2");
}

TEST(Containers, Failures) {
  // The path names the element and the index is the character offset where the refused value
  // starts: in `[1,true]`, `true` starts at offset 3. A null at the root is refused with a plain
  // Abort whose text has no index, while a null inside the sequence gets one.
  const struct {
    const char* json;
    std::string expected;
  } cases[] = {
      {R"({"a":1})", "$ quarlo.core.AbortException: expected sequence got dictionary at index 0"},
      {"[1,true]", "$[1] quarlo.core.AbortException: expected number got boolean at index 3"},
      {"[1,null]", "$[1] quarlo.core.AbortException: expected number got null at index 3"},
      {"null", "$ quarlo.core.Abort: expected sequence got null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure(c.json, SeqLikeReader(intCodec().reader)), c.expected) << c.json;
  }
  const auto pair = Tuple2Reader(textCodec().reader, intCodec().reader);
  // Too few items can be noticed only at the closing bracket, here at offset 4, so the path is the
  // whole value and not an item.
  EXPECT_EQ(failure(R"(["a"])", pair),
            "$ quarlo.core.AbortException: expected 2 items in sequence, found 1 at index 4");
  // A surplus third item is still read, by the first component's reader: it wants a number, so
  // `true` fails at its own path before the item count is checked.
  EXPECT_EQ(failure(R"([1,"a",true])", Tuple2Reader(intCodec().reader, textCodec().reader)),
            "$[2] quarlo.core.AbortException: expected number got boolean at index 7");
  // Here the surplus "b" suits the first component's text reader, so the read goes on to the
  // closing bracket at offset 10, where the count of 3 is refused.
  EXPECT_EQ(failure(R"(["a",1,"b"])", pair),
            "$ quarlo.core.AbortException: expected 2 items in sequence, found 3 at index 10");
  const auto map = MapReader2(textCodec().reader, intCodec().reader);
  EXPECT_EQ(failure(R"("a")", map),
            "$ quarlo.core.AbortException: expected map or sequence got string at index 0");
  const auto either = EitherReader(intCodec().reader, textCodec().reader, textCodec().reader);
  // A lone valid tag, nothing at all, and one value too many. The counts and offsets differ, so
  // only the shared part of the message is compared.
  for (const char* bad : {"[1]", "[]", R"([1,"x","y"])"}) {
    EXPECT_NE(failure(bad, either).find("expected 2 items in sequence, found"), std::string::npos)
        << bad;
  }
}

struct Point {
  std::int32_t x = 0;
  // This 0 is just the C++ initial value; a JSON object without "y" gets 7, the default given in
  // `pointCodec`.
  std::int32_t y = 0;
  std::optional<std::string> label;
  friend bool operator==(const Point&, const Point&) = default;
};

// Covers three kinds of field: "x" is required, "y" falls back to 7, and "label" is optional with
// an absent default. A required field is written every time, a defaulted one only when it differs
// from its default.
const ReadWriter<Point>& pointCodec() {
  static const ReadWriter<Point> rw =
      record<Point>(field("x", &Point::x, intCodec()), field("y", &Point::y, intCodec(), 7),
                    field("label", &Point::label,
                          ReadWriter<std::optional<std::string>>{OptionReader(textCodec().reader),
                                                                 OptionWriter(textCodec().writer)},
                          std::nullopt));
  return rw;
}

TEST(Records, DefaultsUnknownKeysAndRepeats) {
  const auto& r = pointCodec().reader;
  EXPECT_EQ(read(R"({"x":1})", r), (Point{1, 7, std::nullopt}));
  EXPECT_EQ(read(R"({"y":2,"x":1,"label":"p"})", r), (Point{1, 2, "p"}));
  // The unknown key's nested value has to be skipped as a whole for "label" to be found after it.
  // An explicit null there equals leaving the key out.
  EXPECT_EQ(read(R"({"x":1,"other":[1,{"a":[]}],"label":null})", r), (Point{1, 7, std::nullopt}));
  // The second "x" does not replace the first.
  EXPECT_EQ(read(R"({"x":1,"x":2})", r), (Point{1, 7, std::nullopt}));
  // "y" and "label" equal their defaults and are left out; reading the text back restores them.
  EXPECT_EQ(write(Point{1, 7, std::nullopt}, pointCodec().writer), R"({"x":1})");
  // Fields are written in the order of their declaration in the codec, whatever order the input
  // had.
  EXPECT_EQ(write(Point{1, 2, "p"}, pointCodec().writer), R"({"x":1,"y":2,"label":"p"})");
  EXPECT_EQ(write(Point{1, 2, "p"}, pointCodec().writer, 2),
            "{\n  \"x\": 1,\n  \"y\": 2,\n  \"label\": \"p\"\n}");
}

TEST(Records, Failures) {
  // A missing key is known only once the object ends, so `{"y":1}` fails at its closing brace,
  // offset 6. The repeated "x" shows that a value which would be dropped still goes through the
  // field's reader and can fail, here at offset 11.
  const struct {
    const char* json;
    std::string expected;
  } cases[] = {
      {R"({"y":1})", "$ quarlo.core.AbortException: missing keys in dictionary: x at index 6"},
      {R"({"x":null})", "$['x'] quarlo.core.AbortException: expected number got null at index 5"},
      {R"({"x":1,"x":true})",
       "$['x'] quarlo.core.AbortException: expected number got boolean at index 11"},
      {"[1]", "$ quarlo.core.AbortException: expected dictionary got sequence at index 0"},
      {"5", "$ quarlo.core.AbortException: expected dictionary got number at index 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.json, pointCodec().reader), c.expected) << c.json;
}

// A record of N fields f0 .. fN-1, each an integer of its own base, so that
// records wider than one 64-bit word of seen fields can be declared.
template <std::size_t I>
struct Slot {
  // Each index gives a distinct base class, so a record can hold any number of members that share
  // the name `v` and are told apart by their base.
  std::int32_t v = 0;
};
// Declared without a body: only the specialization below, which unpacks the index sequence, can be
// instantiated.
template <class Is>
struct Wide;
template <std::size_t... Is>
struct Wide<std::index_sequence<Is...>> : Slot<Is>... {};

// N is given by the caller, while the pack `Is` is deduced from the argument and must run from 0
// to N-1.
template <std::size_t N, std::size_t... Is>
ReadWriter<Wide<std::make_index_sequence<N>>> wideCodec(std::index_sequence<Is...>) {
  using R = Wide<std::make_index_sequence<N>>;
  // `&Slot<Is>::v` is a pointer to a member of the base; the cast makes it one of R, so that all
  // the fields name the same record type.
  return record<R>(
      field("f" + std::to_string(Is), static_cast<std::int32_t R::*>(&Slot<Is>::v), intCodec())...);
}

// Reads all N fields given in reverse order, and names every missing one.
template <std::size_t N>
void checkWideRecord() {
  // Adds N to the failure messages, since the three widths run the same checks.
  SCOPED_TRACE(N);
  const auto rw = wideCodec<N>(std::make_index_sequence<N>{});
  const auto entry = [](std::size_t i, std::int64_t v) {
    return "\"f" + std::to_string(i) + "\":" + std::to_string(v);
  };
  std::string inOrder;
  std::string reversed;
  std::string someMissing;
  for (std::size_t i = 0; i < N; ++i) {
    inOrder += (i ? "," : "") + entry(i, i);
    // Field N-1 comes first here, so the copy with value -1 appended below is a repeat, and its
    // value must not show in the output.
    reversed += (i ? "," : "") + entry(N - 1 - i, N - 1 - i);
    // Leaves out the first and last bit of the first 64-bit word and the very last field, which
    // for N above 64 lies in a later word.
    if (i != 0 && i != 63 && i != N - 1) {
      // The separator depends on the text so far and not on `i`, because field 0 is skipped and
      // the first entry is f1.
      someMissing += (someMissing.empty() ? "" : ",") + entry(i, i);
    }
  }
  // A repeated key keeps its first value.
  EXPECT_EQ(write(read("{" + reversed + "," + entry(N - 1, -1) + "}", rw.reader), rw.writer),
            "{" + inOrder + "}");
  const std::string json = "{" + someMissing + "}";
  // With N = 64 the last field is f63 itself and must be named once; with N = 130 the list is "f0,
  // f63, f129".
  const std::string missing = N == 64 ? "f0, f63" : "f0, f63, f" + std::to_string(N - 1);
  EXPECT_EQ(failure(json, rw.reader), "$ quarlo.core.AbortException: missing keys in dictionary: " +
                                          missing + " at index " + std::to_string(json.size() - 1));
}

// 64 fields fill one word exactly, 65 put a single field in a second word, and 130 reach into a
// third (128 + 2).
TEST(Records, WiderThanOneWordOfSeenFields) {
  checkWideRecord<64>();
  checkWideRecord<65>();
  checkWideRecord<130>();
}

struct Circle {
  std::int32_t r = 0;
  friend bool operator==(const Circle&, const Circle&) = default;
};
// With no fields, two values compare equal every time, so the tests below check just that this
// alternative was chosen.
struct Empty {
  friend bool operator==(const Empty&, const Empty&) = default;
};
struct Square {
  std::int32_t side = 0;
  friend bool operator==(const Square&, const Square&) = default;
};
using Round = std::variant<Circle, Empty>;
using Shape = std::variant<Round, Square>;

const ReadWriter<Round>& roundCodec() {
  static const ReadWriter<Round> rw =
      family<Round>(member<Circle>("geo.Shape.Circle", "Circle",
                                   record<Circle>(field("r", &Circle::r, intCodec()))),
                    singletonMember<Empty>("geo.Shape.Empty", "Empty"));
  return rw;
}

// The nested family is flattened for reading: the tags searched are those of Circle, Empty and
// Square, in that order, and a Circle result is wrapped in Round and then in Shape. For writing, a
// Round goes to its own codec's writer, which puts the tag, so no second tag is added.
const ReadWriter<Shape>& shapeCodec() {
  static const ReadWriter<Shape> rw =
      family<Shape>(familyMember<Round>(roundCodec()),
                    member<Square>("geo.Square", "Square",
                                   record<Square>(field("side", &Square::side, intCodec()))));
  return rw;
}

TEST(Families, TagFirstLaterAndBare) {
  const auto& r = shapeCodec().reader;
  const Shape circle = Round(Circle{3});
  EXPECT_EQ(read(R"({"$type":"Circle","r":3})", r), circle);
  // The tag comes last, so "r" has to be buffered until the member is known; the full name is
  // accepted as well as the short one.
  EXPECT_EQ(read(R"({"r":3,"$type":"geo.Shape.Circle"})", r), circle);
  // The first of two tags decides. The second is dropped with it before the replay, so Circle's
  // reader sees only "r".
  EXPECT_EQ(read(R"({"r":3,"$type":"Circle","$type":"Square"})", r), circle);
  EXPECT_EQ(read(R"("Empty")", r), Shape(Round(Empty{})));
  // A field-less member may also come as a tagged object, and its other entries are ignored.
  EXPECT_EQ(read(R"({"$type":"geo.Shape.Empty","x":[1]})", r), Shape(Round(Empty{})));
  EXPECT_EQ(read(R"({"side":2,"$type":"Square"})", r), Shape(Square{2}));
  // The short name is written, even though a value may have been read by its full name.
  EXPECT_EQ(write(circle, shapeCodec().writer), R"({"$type":"Circle","r":3})");
  EXPECT_EQ(write(Shape(Round(Empty{})), shapeCodec().writer), R"("Empty")");
  EXPECT_EQ(write(Shape(Square{2}), shapeCodec().writer), R"({"$type":"Square","side":2})");
}

TEST(Families, AnnounceTheEntriesTheyWrite) {
  // The count given to visitObject is the number of entries that follow:
  // the tag entry too, defaulted fields equal to their default not.
  core::testing::RecordingVisitor tagged;
  // One field plus the tag entry makes the announced 2.
  shapeCodec().writer.write(tagged, Shape(Square{2}));
  EXPECT_EQ(tagged.joined(),
            "obj(2)@-1 key@-1 str($type)@-1 keyValue str(Square)@-1 value@-1 "
            "key@-1 str(side)@-1 keyValue i32(2)@-1 value@-1 end@-1");
  core::testing::RecordingVisitor plain;
  // No tag is involved here, and only "x" counts: "y" is 7 and the label is absent, both equal to
  // their defaults.
  pointCodec().writer.write(plain, Point{1, 7, std::nullopt});
  EXPECT_EQ(plain.joined(), "obj(1)@-1 key@-1 str(x)@-1 keyValue i32(1)@-1 value@-1 end@-1");
}

TEST(Families, Failures) {
  // A bad tag is reported where its value starts, offset 9 when it leads and 15 after "r"; a
  // missing tag is reported at the closing brace. "circle" fails because names match by exact
  // case. In the last case the tag leads, so the entries stream into Circle's reader and the
  // failure keeps the path of "r".
  const struct {
    const char* json;
    std::string expected;
  } cases[] = {
      {"[]", "$ quarlo.core.AbortException: expected dictionary at index 0"},
      {"1", "$ quarlo.core.AbortException: expected dictionary got number at index 0"},
      {R"("circle")",
       "$ quarlo.core.AbortException: invalid tag for tagged object: circle at index 0"},
      {R"({"$type":"Nope"})",
       "$ quarlo.core.AbortException: invalid tag for tagged object: Nope at index 9"},
      {R"({"r":1,"$type":"Nope"})",
       "$ quarlo.core.AbortException: invalid tag for tagged object: Nope at index 15"},
      {"{}",
       R"($ quarlo.core.AbortException: Missing key "$type" for tagged dictionary at index 1)"},
      {R"({"r":1})",
       R"($ quarlo.core.AbortException: Missing key "$type" for tagged dictionary at index 6)"},
      {R"({"$type":"Circle","r":true})",
       "$['r'] quarlo.core.AbortException: expected number got boolean at index 22"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.json, shapeCodec().reader), c.expected) << c.json;
}

TEST(Families, RefuseMembersThatCannotBeTagged) {
  // Hides the template of the same name: here the building of the codec is what fails, before any
  // JSON is read.
  const auto failure = [](const std::function<void()>& build) {
    try {
      build();
    } catch (const vantle::base::AssertionError& e) {
      return e.toString();
    }
    // The explicit std::string gives both returns one type, which the deduced return type of the
    // lambda requires.
    return std::string("no failure");
  };
  // The accepted case: a family may consist of nothing but another family.
  EXPECT_EQ(failure([] { family<std::variant<Round>>(familyMember<Round>(roundCodec())); }),
            "no failure");
  EXPECT_EQ(
      failure([] {
        // Square at position 0 passes. `bimap` makes Circle's writer from a function, so
        // `asObjectWriter` returns null and the building stops at position 1.
        family<std::variant<Square, Circle>>(
            member<Square>("Square", "Square",
                           record<Square>(field("side", &Square::side, intCodec()))),
            member<Circle>("Circle", "Circle",
                           intCodec().bimap<Circle>([](const Circle& c) { return c.r; },
                                                    [](std::int32_t r) { return Circle{r}; })));
      }),
      "java.lang.AssertionError: assertion failed: Can only merge Writers of case classes, "
      "not member 1");
  // A plain integer reader is not a tagged reader, so there are no names to merge and position 0
  // is refused.
  EXPECT_EQ(
      failure([] { family<std::variant<std::int32_t>>(familyMember<std::int32_t>(intCodec())); }),
      "java.lang.AssertionError: assertion failed: Can only merge Readers of case classes, "
      "not member 0");
}

TEST(JsValue, ReadsAnyJsonKeepingKeyOrder) {
  EXPECT_EQ(write(read(R"({"b":1,"a":[true,null,"x"]})", JsValueR()), JsValueW()),
            R"({"b":1,"a":[true,null,"x"]})");
  // The last argument sorts the keys while writing; the tree itself keeps "b" before "a", as the
  // round trip above shows.
  EXPECT_EQ(write(read(R"({"b":1,"a":2})", JsValueR()), JsValueW(), -1, false, true),
            R"({"a":2,"b":1})");
}

TEST(MsgValue, ReadsAnyJsonIntoAMessagePackTree) {
  // Covers nested containers, null and an empty object, which has to come back as `{}`.
  const quarmsg::Msg tree = read(R"({"b":[true,null,"x"],"a":{}})", MsgValueR());
  EXPECT_EQ(write(tree, MsgValueW()), R"({"b":[true,null,"x"],"a":{}})");
  // A fraction survives the way through the tree as well; 1.5 is exact in binary, so its text
  // returns unchanged.
  EXPECT_EQ(write(read("1.5", MsgValueR()), MsgValueW()), "1.5");
}

}  // namespace
}  // namespace quarlo
