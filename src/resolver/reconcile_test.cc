#include "resolver/reconcile.h"

#include <gtest/gtest.h>

namespace vantle::resolver {
namespace {

std::string reconciled(const std::vector<std::string>& texts) {
  std::vector<VersionConstraint> cs;
  for (const auto& t : texts) cs.push_back(*parseVersionConstraint(t));
  auto r = reconcile(cs);
  if (!r) return "conflict";
  if (r->preferred) return r->preferred->repr();
  return "interval " + intervalText(r->interval);
}

TEST(Reconcile, HighestWinsWithinTheIntervals) {
  const struct {
    std::vector<std::string> constraints;
    std::string expected;
  } cases[] = {
      {{"1.0", "1.2", "1.1"}, "1.2"},
      {{"1.10", "1.9"}, "1.10"},
      {{"1.0", "[1.1,2.0)"}, "interval [1.1,2.0)"},
      {{"1.5", "[1.1,2.0)"}, "1.5"},
      {{"2.5", "[1.1,2.0)"}, "conflict"},
      {{"2.0", "[1.1,2.0)"}, "conflict"},
      {{"[1.0,1.5)", "[1.6,2.0)"}, "conflict"},
      {{"[1.0,2.0)", "(,1.5]"}, "interval [1.0,1.5]"},
      {{"1.2.+", "1.2.7"}, "1.2.7"},
      {{"[1.0,1.1),[1.5,)", "1.7"}, "1.7"},
      {{"[1.3]", "1.2"}, "interval [1.3,1.3]"},
      {{"latest.release", "1.4"}, "1.4"},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& t : c.constraints) label += t + " ";
    EXPECT_EQ(reconciled(c.constraints), c.expected) << label;
  }
}

}  // namespace
}  // namespace vantle::resolver
