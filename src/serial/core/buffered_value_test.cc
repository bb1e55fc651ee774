/*
 * Checks buffered values from event to node and back: events go into the builder or nodes are
 * written out directly, and the tree is then sorted, turned into sort-key text or replayed.
 * Replays mostly go into a RecordingVisitor, which joins the calls it receives into one text, so
 * an expected string fixes the order of events and their indexes together. Hand-built nodes mostly
 * carry index -1, the value for events without input; real indexes appear where a test depends on
 * them. Failures are checked through the exceptions that reach the caller.
 */
#include "serial/core/buffered_value.h"

#include <gtest/gtest.h>

#include <cmath>

#include "serial/core/recording_visitor.h"
#include "serial/core/simple_visitor.h"

namespace quarlo::core {
namespace {

using namespace buffered;
using testing::RecordingVisitor;
using BV = BufferedValue;

// Takes the pairs by value, so a caller's table is copied and stays unsorted when the resulting
// tree is sorted in place.
BV obj(std::vector<std::pair<BV, BV>> pairs, std::int32_t index = -1) {
  return Obj{std::move(pairs), true, index};
}

TEST(BufferedValue, BuilderRecordsEventsAndReplayGivesThemBack) {
  AnyVisitor& b = BV::builder();
  auto o = b.visitObject(-1, true, 0);
  o->visitKeyValue(o->visitKey(1).visitString("n", 1));
  // The number is a slice of the text: 5 units from position 1 give 1.5e3. The point and exponent
  // positions, 1 and 3, count from the start of the slice, not of the text.
  o->visitValue(o->subVisitor().visitFloat64CharParts("x1.5e3", 1, 5, 1, 3, 6), 6);
  o->visitKeyValue(o->visitKey(12).visitString("a", 12));
  auto a = o->subVisitor().visitArray(-1, 17);
  a->visitValue(a->subVisitor().visitTrue(18), 18);
  a->visitValue(a->subVisitor().visitInt64(-3, 23), 23);
  o->visitValue(a->visitEnd(25), 17);
  BV tree = o->visitEnd(26).take<BV>();
  EXPECT_EQ(tree.toString(),
            "Obj(ArrayBuffer((Str(n,1),Num(1.5e3,1,3,6)), (Str(a,12),Arr(ArrayBuffer(True(18), "
            "Int64(-3,23)),17))),true,0)");

  RecordingVisitor r;
  BV::transform(tree, r);
  // A container node keeps only its opening index, so the ends given at 25 and 26 replay at 17 and
  // 0. Keys likewise replay at the object's index 0 rather than at 1 and 12, while each value
  // event repeats the index of its value's node.
  EXPECT_EQ(r.joined(),
            "obj(2)@0 key@0 str(n)@1 keyValue num(1.5e3,1,3)@6 value@6 key@0 str(a)@12 keyValue "
            "arr(2)@17 true@18 value@18 i64(-3)@23 value@23 end@17 value@17 end@0");
}

TEST(BufferedValue, EmptyContainersReplayAsOpenAndEnd) {
  RecordingVisitor r;
  BV::transform(obj({}, 4), r);
  BV::transform(Arr{{}, 9}, r);
  EXPECT_EQ(r.joined(), "obj(0)@4 end@4 arr(0)@9 end@9");
}

// Accepts 32-bit ints and arrays; other events are left to the base class, whose refusal text
// starts with expectedMsg().
class RefuseSecond final : public SimpleVisitor<Any, Any> {
 public:
  std::string expectedMsg() const override { return "expected int"; }
  Any visitInt32(std::int32_t v, std::int32_t) override { return v; }
  ArrVisitorPtr<Any, Any> visitArray(std::int32_t, std::int32_t) override {
    class Ctx final : public ArrVisitor<Any, Any> {
     public:
      explicit Ctx(AnyVisitor& v) : v_(v) {}
      // Elements go back to the same visitor, so an element is refused by the same rules as a
      // top-level value.
      AnyVisitor& subVisitor() override { return v_; }
      void visitValue(Any&&, std::int32_t) override {}
      Any visitEnd(std::int32_t) override { return {}; }
      AnyVisitor& v_;
    };
    return std::make_unique<Ctx>(*this);
  }
};

TEST(BufferedValue, RefusalsCarryTheIndexOfTheRefusedNode) {
  RefuseSecond v;
  const struct {
    BV tree;
    // In the first case the array at 1 and the int at 3 are accepted, so the error must carry 7,
    // the index of the refused element, not that of its array.
    std::string message;
  } cases[] = {
      {Arr{{Int32{1, 3}, True{7}}, 1}, "expected int got boolean at index 7"},
      {True{5}, "expected int got boolean at index 5"},
      {obj({}, 2), "expected int got dictionary at index 2"},
  };
  for (const auto& c : cases) {
    try {
      BV::transform(c.tree, v);
      ADD_FAILURE() << c.message;
    } catch (const AbortException& e) {
      EXPECT_EQ(e.messageOrEmpty(), c.message);
    }
  }
}

// Lists the entries in their present order as key=value texts. The tree must hold an Obj, since
// as<Obj>() is null for any other variant.
std::string keysOf(const BV& tree) {
  std::string out;
  for (const auto& [k, v] : tree.as<Obj>()->value0)
    out += BV::valueToSortKey(k) + "=" + BV::valueToSortKey(v) + " ";
  return out;
}

// Equal keys keep their order, so b=1 stays before b=3. Int32 keys 10, 9, -1 sort as numbers, but
// one Int64 among them switches the whole object to text order, where "10" precedes "9". Doubles
// need a total order: -0.0 comes before 0.0 and NaN last. Num keys compare by value, so 9 precedes
// 1e1, which is 10.
TEST(BufferedValue, SortKeysIsStableAndNumericOnlyForOneNumericVariant) {
  const struct {
    std::vector<std::pair<BV, BV>> pairs;
    std::string sorted;
  } cases[] = {
      {{{Str{"b", -1}, Int32{1, -1}}, {Str{"a", -1}, Int32{2, -1}}, {Str{"b", -1}, Int32{3, -1}}},
       "a=2 b=1 b=3 "},
      {{{Int32{10, -1}, Null{-1}}, {Int32{9, -1}, Null{-1}}, {Int32{-1, -1}, Null{-1}}},
       "-1=null 9=null 10=null "},
      {{{Int32{10, -1}, Null{-1}}, {Int64{9, -1}, Null{-1}}, {Int32{-1, -1}, Null{-1}}},
       "-1=null 10=null 9=null "},
      {{{UInt64{0, -1}, Null{-1}}, {UInt64{-1, -1}, Null{-1}}}, "-1=null 0=null "},
      {{{NumRaw{std::nan(""), -1}, Null{-1}},
        {NumRaw{1.0, -1}, Null{-1}},
        {NumRaw{-0.0, -1}, Null{-1}},
        {NumRaw{0.0, -1}, Null{-1}}},
       "-0.0=null 0.0=null 1.0=null NaN=null "},
      {{{Num{"1e1", -1, 1, -1}, Null{-1}}, {Num{"9", -1, -1, -1}, Null{-1}}}, "9=null 1e1=null "},
  };
  for (const auto& c : cases) {
    BV tree = obj(c.pairs);
    BV::sortKeys(tree);
    EXPECT_EQ(keysOf(tree), c.sorted);
  }
}

TEST(BufferedValue, SortReachesNestedValuesButNotKeys) {
  // Used as a key below, this object must keep z before y, while the object stored as a value
  // under "b" has d and c swapped.
  BV keyObj = obj({{Str{"z", -1}, Null{-1}}, {Str{"y", -1}, Null{-1}}});
  BV tree = Arr{{obj({{Str{"b", -1}, obj({{Str{"d", -1}, Null{-1}}, {Str{"c", -1}, Null{-1}}})},
                      {Str{"a", -1}, Null{-1}}}),
                 obj({{keyObj, Null{-1}}})},
                -1};
  BV::sortKeys(tree);
  RecordingVisitor r;
  BV::transform(tree, r);
  EXPECT_EQ(r.joined(),
            "arr(2)@-1 obj(2)@-1 key@-1 str(a)@-1 keyValue null@-1 value@-1 key@-1 str(b)@-1 "
            "keyValue obj(2)@-1 key@-1 str(c)@-1 keyValue null@-1 value@-1 key@-1 str(d)@-1 "
            "keyValue null@-1 value@-1 end@-1 value@-1 end@-1 value@-1 obj(1)@-1 key@-1 obj(2)@-1 "
            "key@-1 str(z)@-1 keyValue null@-1 value@-1 key@-1 str(y)@-1 keyValue null@-1 "
            "value@-1 end@-1 keyValue null@-1 value@-1 end@-1 value@-1 end@-1");
}

TEST(BufferedValue, SortFailsOnANumberKeyThatIsNoNumber) {
  // Both keys are of the Num variant, which selects comparison by number and so forces "x" to be
  // parsed.
  BV tree = obj({{Num{"x", -1, -1, -1}, Null{-1}}, {Num{"1", -1, -1, -1}, Null{-1}}});
  EXPECT_THROW(BV::sortKeys(tree), vantle::base::NumberFormatException);
}

// Container texts are their parts joined without brackets or separators, so [1, 2] gives "12". An
// Ext puts its tag before its bytes, and the byte 0xFF, which is not valid UTF-8, becomes U+FFFD.
TEST(BufferedValue, SortKeyTexts) {
  auto bytes = [](std::vector<std::uint8_t> b) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(b));
  };
  const struct {
    BV node;
    std::string key;
  } cases[] = {
      {Arr{{Int32{1, -1}, Int32{2, -1}}, -1}, "12"},
      {obj({{Str{"a", -1}, True{-1}}}), "atrue"},
      {NumRaw{1.0e7, -1}, "1.0E7"},
      {NumRaw{100.0, -1}, "100.0"},
      {Float32{1.0f, -1}, "1.0"},
      {Ext{-1, bytes({'x'}), 0, 1, -1}, "-1x"},
      {Binary{bytes({0xFF}), 0, 1, -1}, "\xEF\xBF\xBD"},
      {Char{u'q', -1}, "q"},
      {Num{"1e3", -1, 1, -1}, "1e3"},
      {UInt64{-1, -1}, "-1"},
      {Null{-1}, "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(BV::valueToSortKey(c.node), c.key) << c.key;
  // The node claims 5 bytes of a one-byte buffer; the range is checked when the text is made, not
  // when the node is built.
  EXPECT_THROW(BV::valueToSortKey(Binary{bytes({1}), 0, 5, -1}),
               vantle::base::IndexOutOfBoundsException);
}

// Emits an object of two entries with the keys in descending order, b then a, so that sorting
// visibly changes the event order.
class ArrayOfThree final : public Transformer<int> {
 public:
  mutable int calls = 0;
  Any transform(const int& value, AnyVisitor& v) const override {
    ++calls;
    auto o = v.visitObject(2, true, -1);
    o->visitKeyValue(o->visitKey(-1).visitString("b", -1));
    o->visitValue(o->subVisitor().visitInt32(value, -1), -1);
    o->visitKeyValue(o->visitKey(-1).visitString("a", -1));
    o->visitValue(o->subVisitor().visitInt32(value + 1, -1), -1);
    return o->visitEnd(-1);
  }
};

TEST(BufferedValue, MaybeSortKeysTransform) {
  ArrayOfThree t;
  RecordingVisitor direct, sorted;
  BV::maybeSortKeysTransform(t, 1, false, direct);
  BV::maybeSortKeysTransform(t, 1, true, sorted);
  EXPECT_EQ(direct.joined(),
            "obj(2)@-1 key@-1 str(b)@-1 keyValue i32(1)@-1 value@-1 key@-1 str(a)@-1 keyValue "
            "i32(2)@-1 value@-1 end@-1");
  EXPECT_EQ(sorted.joined(),
            "obj(2)@-1 key@-1 str(a)@-1 keyValue i32(2)@-1 value@-1 key@-1 str(b)@-1 keyValue "
            "i32(1)@-1 value@-1 end@-1");
}

TEST(BufferedValue, DeepTreesAreReplayedSortedAndDestroyedWithoutRecursion) {
  constexpr int kDepth = 100000;
  BV tree = Arr{{}, 0};
  BV* leaf = &tree;
  for (int i = 1; i < kDepth; ++i) {
    // The pointer to the new leaf stays valid because each vector receives exactly one element and
    // is not touched again.
    leaf->as<Arr>()->value.push_back(Arr{{}, i});
    leaf = &leaf->as<Arr>()->value.back();
  }
  BV::sortKeys(tree);
  EXPECT_EQ(BV::valueToSortKey(tree), "");
  // Copies by replaying into the builder, since the defaulted copy constructor would recurse once
  // per level.
  BV copy = BV::transform(tree, BV::builder()).take<BV>();
  EXPECT_EQ(copy.index(), 0);
}

}  // namespace
}  // namespace quarlo::core
