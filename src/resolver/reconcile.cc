#include "resolver/reconcile.h"

namespace vantle::resolver {

VersionInterval intersect(const VersionInterval& a, const VersionInterval& b) {
  VersionInterval r = a;
  if (b.from) {
    const auto c = r.from ? (*b.from <=> *r.from) : std::strong_ordering::greater;
    if (c > 0) {
      r.from = b.from;
      r.fromIncluded = b.fromIncluded;
    } else if (c == 0) {
      r.fromIncluded = r.fromIncluded && b.fromIncluded;
    }
  }
  if (b.to) {
    const auto c = r.to ? (*b.to <=> *r.to) : std::strong_ordering::less;
    if (c < 0) {
      r.to = b.to;
      r.toIncluded = b.toIncluded;
    } else if (c == 0) {
      r.toIncluded = r.toIncluded && b.toIncluded;
    }
  }
  return r;
}

std::string intervalText(const VersionInterval& i) {
  return std::string(i.fromIncluded ? "[" : "(") + (i.from ? i.from->repr() : "") + "," +
         (i.to ? i.to->repr() : "") + (i.toIncluded ? "]" : ")");
}

std::optional<VersionConstraint> reconcile(const std::vector<VersionConstraint>& constraints) {
  if (constraints.empty()) return std::nullopt;
  VersionInterval itv = VersionInterval::all();
  for (const auto& c : constraints) itv = intersect(itv, c.interval);
  if (!itv.isValid()) return std::nullopt;
  const Version* best = nullptr;
  for (const auto& c : constraints) {
    if (!c.preferred) continue;
    const Version& v = *c.preferred;
    if (!itv.contains(v)) {
      const bool above = itv.to && (v > *itv.to || (v == *itv.to && !itv.toIncluded));
      if (above) return std::nullopt;
      continue;  // below the interval: dropped
    }
    if (!best || *best < v) best = &v;
  }
  if (best) return VersionConstraint{*best, VersionInterval::all()};
  return VersionConstraint{std::nullopt, itv};
}

}  // namespace vantle::resolver
