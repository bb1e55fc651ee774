#include "resolver/version.h"

#include <gtest/gtest.h>

namespace vantle::resolver {
namespace {

TEST(Version, Order) {
  // each version is below the next one
  const std::vector<std::string> ascending = {
      "1.0-dev",  "1.0-M1",   "1.0-milestone2", "1.0-alpha", "1.0-a2",   "1.0-beta1",
      "1.0-rc1",  "1.0-cr2",  "1.0-SNAPSHOT",   "1.0",       "1.0-sp1",  "1.0.1",
      "1.2",      "1.10",     "2.0.0-M3",       "2.0.0-alpha1", "2.0.0-RC1", "2.0.0",
      "10.0",     "12345678901.0"};
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i)
    EXPECT_LT(Version(ascending[i]), Version(ascending[i + 1]))
        << ascending[i] << " < " << ascending[i + 1];
  const std::vector<std::pair<std::string, std::string>> equal = {
      {"1.0", "1.0.0"}, {"1.0", "1.0-ga"}, {"1.0.final", "1"}, {"1.0+build.5", "1.0"},
      {"1.0-RC1", "1.0.rc.1"}, {"1.0-Foo", "1.0-foo"}};
  for (const auto& [a, b] : equal) EXPECT_TRUE(Version(a) == Version(b)) << a << " == " << b;
  EXPECT_LT(Version("1.0-abc"), Version("1.0-abd"));
  EXPECT_LT(Version("1.2.9"), Version("1.2.max"));
  EXPECT_LT(Version("1.2.x"), Version("1.3"));
}

std::string reconciled(const std::vector<std::string>& texts) {
  std::vector<VersionConstraint> cs;
  for (const auto& t : texts) cs.push_back(*VersionConstraint::parse(t));
  auto r = reconcile(cs);
  if (!r) return "conflict";
  if (r->preferred) return r->preferred->text();
  return "interval " + r->interval->text();
}

TEST(Version, Reconciliation) {
  EXPECT_EQ(reconciled({"1.0", "1.2", "1.1"}), "1.2");
  EXPECT_EQ(reconciled({"1.0", "[1.1,2.0)"}), "interval [1.1,2.0)");
  EXPECT_EQ(reconciled({"1.5", "[1.1,2.0)"}), "1.5");
  EXPECT_EQ(reconciled({"2.5", "[1.1,2.0)"}), "conflict");
  EXPECT_EQ(reconciled({"[1.0,1.5)", "[1.6,2.0)"}), "conflict");
  EXPECT_EQ(reconciled({"[1.0,2.0)", "(,1.5]"}), "interval [1.0,1.5]");
  EXPECT_EQ(reconciled({"1.2.+", "1.2.7"}), "1.2.7");
  EXPECT_EQ(reconciled({"[1.0,1.1),[1.5,)", "1.7"}), "1.7");
  EXPECT_EQ(reconciled({"[1.3]", "1.2"}), "interval [1.3,1.3]");
}

TEST(Version, Intervals) {
  auto c = *VersionConstraint::parse("[1.0,2.0)");
  EXPECT_TRUE(c.interval->contains(Version("1.0")));
  EXPECT_TRUE(c.interval->contains(Version("1.9.9")));
  EXPECT_FALSE(c.interval->contains(Version("2.0")));
  auto plus = *VersionConstraint::parse("1.2+");
  EXPECT_TRUE(plus.interval->contains(Version("1.2.15")));
  EXPECT_FALSE(plus.interval->contains(Version("1.3")));
  EXPECT_TRUE(VersionConstraint::parse("latest.release")->latest);
  EXPECT_FALSE(VersionConstraint::parse("[1.0").has_value());
}

}  // namespace
}  // namespace vantle::resolver
