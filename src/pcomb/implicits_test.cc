#include "pcomb/implicits.h"

#include <gtest/gtest.h>

#include <string>

namespace grammo::Implicits {
namespace {

TEST(Repeater, KeepsEveryValueInOrder) {
  auto acc = kGenericRepeater.initial<std::string>();
  EXPECT_GE(acc.capacity(), 16u);
  EXPECT_TRUE(kGenericRepeater.result(std::move(acc)).empty());

  auto many = kGenericRepeater.initial<int>();
  for (int i = 0; i < 40; ++i) kGenericRepeater.accumulate(i, many);
  const std::vector<int> out = kGenericRepeater.result(std::move(many));
  ASSERT_EQ(out.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(out[static_cast<std::size_t>(i)], i);
}

TEST(Sequencer, CombinesBothSides) {
  EXPECT_EQ(kUnitSequencer.apply(std::string("t"), Unit{}), "t");
  EXPECT_EQ(kSingleSequencer.apply(Unit{}, std::string("t")), "t");
  const auto plus = Sequencer0([](int a, int b) { return a + b; });
  EXPECT_EQ(plus.apply(2, 3), 5);
  const auto three = kBaseSequencer.apply(std::make_tuple(1, std::string("b")), 'c');
  EXPECT_EQ(three, std::make_tuple(1, std::string("b"), 'c'));
}

TEST(Optioner, UnitEitherWay) {
  EXPECT_EQ(kUnitOptioner.some(Unit{}), Unit{});
  EXPECT_EQ(kUnitOptioner.none(), Unit{});
}

}  // namespace
}  // namespace grammo::Implicits
