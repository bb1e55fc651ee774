/*
 * Calls the builders directly, without a parser, and pins what they make of their parts: values
 * kept in order, unit values dropped from sequences, tuples kept flat.
 */
#include "pcomb/implicits.h"

#include <gtest/gtest.h>

#include <string>

namespace grammo {
namespace {

TEST(Repeater, KeepsEveryValueInOrder) {
  auto acc = Implicits::kGenericRepeater.initial<std::string>();
  EXPECT_GE(acc.capacity(), 16u);
  EXPECT_TRUE(Implicits::kGenericRepeater.result(std::move(acc)).empty());

  auto many = Implicits::kGenericRepeater.initial<int>();
  // Forty values outgrow the reserved 16, so the order must survive the buffer's reallocation.
  for (int i = 0; i < 40; ++i) Implicits::kGenericRepeater.accumulate(i, many);
  const std::vector<int> out = Implicits::kGenericRepeater.result(std::move(many));
  ASSERT_EQ(out.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(out[static_cast<std::size_t>(i)], i);
}

TEST(Sequencer, CombinesBothSides) {
  EXPECT_EQ(Implicits::kUnitSequencer.apply(std::string("t"), Unit{}), "t");
  EXPECT_EQ(Implicits::kSingleSequencer.apply(Unit{}, std::string("t")), "t");
  const auto plus = Implicits::Sequencer0([](int a, int b) { return a + b; });
  EXPECT_EQ(plus.apply(2, 3), 5);
  // The pair grows to a flat triple; a nested pair would not compare equal to it.
  const auto three = Implicits::kBaseSequencer.apply(std::make_tuple(1, std::string("b")), 'c');
  EXPECT_EQ(three, std::make_tuple(1, std::string("b"), 'c'));
}

TEST(Optioner, UnitEitherWay) {
  EXPECT_EQ(Implicits::kUnitOptioner.some(Unit{}), Unit{});
  EXPECT_EQ(Implicits::kUnitOptioner.none(), Unit{});
}

}  // namespace
}  // namespace grammo
