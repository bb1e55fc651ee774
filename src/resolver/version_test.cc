/*
 * Checks version order, version equality and constraint parsing against tables of example texts.
 * Ordered pairs are compared in both directions, so an operator that ignores which side is which
 * fails. Accepted constraints are judged by the versions their interval holds or lacks, and
 * refused ones by an empty result.
 */
#include "resolver/version.h"

#include <gtest/gtest.h>

namespace vantle::resolver {
namespace {

// "2.0.0-M3" sorts below alpha1 because m is an unknown word of level -5 and alpha has -4; "1.9"
// against "1.10" would fail if numbers were compared as plain text.
TEST(Version, Order) {
  // Each pair: the first is below the second.
  const struct {
    const char* low;
    const char* high;
  } cases[] = {
      {"1.0", "1.1"},
      {"1.9", "1.10"},
      {"17.0.9", "17.0.18"},
      {"17.0.4", "17.0.4.1"},
      {"8.0-302", "8.0-312"},
      {"2.0.0-M3", "2.0.0-alpha1"},
      {"2.0.0-alpha1", "2.0.0-beta"},
      {"2.0.0-b2", "2.0.0-RC1"},
      {"2.0.0-RC1", "2.0.0-SNAPSHOT"},
      {"2.0.0-SNAPSHOT", "2.0.0"},
      {"1.0-dev", "1.0-foo"},
      {"1.0", "1.0-sp1"},
      {"1.0-sp1", "1.0.1"},
      {"1.0.0-rc1", "1.0"},
      {"17", "17.max"},
      {"17.0.18", "17.max"},
      {"17.max", "18"},
      {"1.min", "1.0"},
      {"1.2.x", "1.3"},
      {"1.2", "1.2.*"},
      {"9999999999", "10000000000"},
      {"1.0-abc", "1.0-abd"},
  };
  for (const auto& c : cases) {
    EXPECT_LT(Version(c.low), Version(c.high)) << c.low << " < " << c.high;
    EXPECT_GT(Version(c.high), Version(c.low)) << c.high << " > " << c.low;
  }
}

// "1-RC1" and "1.rc.1" split into the same items 1, rc and 1, and "a" and "alpha" share level -4.
TEST(Version, Equal) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.0", "1.0.0"},    {"1.0-ga", "1.0"},      {"1.0.final", "1.0"},
      {"1-RC1", "1.rc.1"}, {"1.0+build.5", "1.0"}, {"1.0-CR2", "1.0-rc2"},
      {"007", "7"},        {"1.0-Foo", "1.0-foo"}, {"1.0-a1", "1.0-alpha-1"},
  };
  for (const auto& [a, b] : cases) EXPECT_EQ(Version(a), Version(b)) << a << " == " << b;
}

TEST(VersionConstraint, Parse) {
  const struct {
    const char* text;
    const char* inside;   // versions the constraint's interval holds, "|"-separated
    const char* outside;  // versions it does not hold
  } cases[] = {
      {"[17,18)", "17|17.0.18|17.max", "18|16.0.2"},
      {"(17,18]", "17.0.1|18", "17|18.0.1"},
      {"[17]", "17|17.0", "17.0.1"},
      {"(,11]", "8|11|11.0", "11.0.1"},
      {"[21,)", "21|25.0.1", "17"},
      {"[1,2),[5,6)", "5.5", "1.5"},
      {"17+", "17|17.0.18", "18|16"},
      {"17.0.+", "17.0.2", "17.1"},
      {"latest.release", "1|25", ""},
      {"latest.stable", "8.0-302", ""},
      {"+", "3", ""},
  };
  // Splits at "|", so "17|17.0" gives two texts. An empty string gives no text at all, which lets
  // a table row leave out its outside versions.
  auto parts = [](std::string s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (!s.empty() && start <= s.size()) {
      std::size_t bar = s.find('|', start);
      if (bar == std::string::npos) bar = s.size();
      out.push_back(s.substr(start, bar - start));
      start = bar + 1;
    }
    return out;
  };
  for (const auto& c : cases) {
    auto parsed = parseVersionConstraint(c.text);
    // ASSERT stops the test here, because the lines below dereference the result.
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_FALSE(parsed->preferred) << c.text;
    for (const auto& v : parts(c.inside)) {
      EXPECT_TRUE(parsed->interval.contains(Version(v))) << c.text << " holds " << v;
    }
    for (const auto& v : parts(c.outside)) {
      EXPECT_FALSE(parsed->interval.contains(Version(v))) << c.text << " lacks " << v;
    }
  }
}

TEST(VersionConstraint, PlainAndInvalid) {
  auto plain = parseVersionConstraint("17.0.2");
  ASSERT_TRUE(plain);
  ASSERT_TRUE(plain->preferred);
  EXPECT_EQ(plain->preferred->repr(), "17.0.2");

  // The refusals have different causes: "[18,17]" and "(17,17)" hold no version, "[,]x" and "[1,2)
  // junk" have text after a valid interval, and "1,2" has a comma without brackets.
  for (const char* bad : {"", "  ", "[17", "[17,18", "(17]", "[18,17]", "(17,17)", "[,]x",
                          "[1,2,3]", "1,2", "17)", "[1,2) junk"}) {
    EXPECT_FALSE(parseVersionConstraint(bad)) << "'" << bad << "'";
  }
}

}  // namespace
}  // namespace vantle::resolver
