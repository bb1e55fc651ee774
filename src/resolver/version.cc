#include "resolver/version.h"

#include <algorithm>
#include <cctype>

namespace vantle::resolver {

namespace {

using Item = Version::Item;

int tagLevel(const std::string& t) {
  if (t == "ga" || t == "final" || t.empty()) return 0;
  if (t == "sp" || t == "bin") return 1;
  if (t == "snapshot") return -1;
  if (t == "rc" || t == "cr") return -2;
  if (t == "beta" || t == "b") return -3;
  if (t == "alpha" || t == "a") return -4;
  if (t == "dev") return -6;
  return -5;
}

std::vector<Item> tokenize(std::string_view text) {
  std::vector<Item> items;
  const auto plus = text.find('+');
  // "1.2.+" style markers are handled by the constraint parser; here a "+"
  // only starts build metadata.
  std::string_view s = text.substr(0, plus);
  std::size_t i = 0;
  bool afterDot = false;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '.' || c == '-' || c == '_') {
      afterDot = c == '.';
      ++i;
      continue;
    }
    std::size_t j = i;
    const bool digit = std::isdigit(static_cast<unsigned char>(c));
    while (j < s.size() && s[j] != '.' && s[j] != '-' && s[j] != '_' &&
           (std::isdigit(static_cast<unsigned char>(s[j])) != 0) == digit)
      ++j;
    std::string tok(s.substr(i, j - i));
    if (digit) {
      const auto nz = tok.find_first_not_of('0');
      items.push_back({Item::Kind::Number, nz == std::string::npos ? "0" : tok.substr(nz), 0});
    } else {
      std::transform(tok.begin(), tok.end(), tok.begin(),
                     [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
      if ((afterDot && (tok == "x" || tok == "*")) || tok == "max") {
        items.push_back({Item::Kind::Max, "", 0});
      } else if (tok == "min") {
        items.push_back({Item::Kind::Min, "", 0});
      } else {
        const int level = tagLevel(tok);
        items.push_back({Item::Kind::Tag, tok, level});
      }
    }
    afterDot = false;
    i = j;
  }
  return items;
}

// Where an item stands against a missing item: 0 when it counts as nothing
// (a zero, "ga"), above or below otherwise.
int compareToEmpty(const Item& it) {
  switch (it.kind) {
    case Item::Kind::Number: return it.text == "0" ? 0 : 1;
    case Item::Kind::Tag: return it.level < 0 ? -1 : (it.level > 0 ? 1 : 0);
    case Item::Kind::Min: return -1;
    case Item::Kind::Max: return 1;
  }
  return 0;
}

int order(const Item& it) {
  switch (it.kind) {
    case Item::Kind::Min: return -2;
    case Item::Kind::Tag: return -1;
    case Item::Kind::Number: return 0;
    case Item::Kind::Max: return 2;
  }
  return 0;
}

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

int compareItems(const Item& a, const Item& b) {
  if (a.kind == Item::Kind::Number && b.kind == Item::Kind::Number) {
    if (a.text.size() != b.text.size()) return a.text.size() < b.text.size() ? -1 : 1;
    return sign(a.text.compare(b.text));
  }
  if (a.kind == Item::Kind::Tag && b.kind == Item::Kind::Tag) {
    if (a.level != b.level) return a.level < b.level ? -1 : 1;
    // Known words are equal to their synonyms; other words compare as text.
    return a.level == -5 ? sign(a.text.compare(b.text)) : 0;
  }
  if (a.kind == b.kind) return 0;
  const int ra = compareToEmpty(a), rb = compareToEmpty(b);
  if (ra == rb) return sign(order(a) - order(b));
  return ra < rb ? -1 : 1;
}

}  // namespace

Version::Version(std::string text) : text_(std::move(text)), items_(tokenize(text_)) {}

int Version::compare(const Version& a, const Version& b) {
  const auto& x = a.items_;
  const auto& y = b.items_;
  std::size_t i = 0;
  for (; i < x.size() && i < y.size(); ++i)
    if (int c = compareItems(x[i], y[i]); c != 0) return c;
  for (; i < x.size(); ++i)
    if (int c = compareToEmpty(x[i]); c != 0) return c;
  for (; i < y.size(); ++i)
    if (int c = compareToEmpty(y[i]); c != 0) return -c;
  return 0;
}

bool VersionInterval::contains(const Version& v) const {
  if (from) {
    const int c = Version::compare(*from, v);
    if (c > 0 || (c == 0 && !fromIncluded)) return false;
  }
  if (to) {
    const int c = Version::compare(v, *to);
    if (c > 0 || (c == 0 && !toIncluded)) return false;
  }
  return true;
}

bool VersionInterval::empty() const {
  if (!from || !to) return false;
  const int c = Version::compare(*from, *to);
  return c > 0 || (c == 0 && !(fromIncluded && toIncluded));
}

VersionInterval VersionInterval::intersect(const VersionInterval& a, const VersionInterval& b) {
  VersionInterval r = a;
  if (b.from) {
    const int c = r.from ? Version::compare(*b.from, *r.from) : 1;
    if (c > 0) {
      r.from = b.from;
      r.fromIncluded = b.fromIncluded;
    } else if (c == 0) {
      r.fromIncluded = r.fromIncluded && b.fromIncluded;
    }
  }
  if (b.to) {
    const int c = r.to ? Version::compare(*b.to, *r.to) : -1;
    if (c < 0) {
      r.to = b.to;
      r.toIncluded = b.toIncluded;
    } else if (c == 0) {
      r.toIncluded = r.toIncluded && b.toIncluded;
    }
  }
  return r;
}

std::string VersionInterval::text() const {
  return std::string(fromIncluded ? "[" : "(") + (from ? from->text() : "") + "," +
         (to ? to->text() : "") + (toIncluded ? "]" : ")");
}

std::optional<VersionConstraint> VersionConstraint::parse(std::string_view raw) {
  VersionConstraint c;
  c.text = std::string(raw);
  std::string_view t = raw;
  if (t.substr(0, 7) == "latest.") {
    c.latest = true;
    c.interval = VersionInterval::all();
    return c;
  }
  if (!t.empty() && (t.front() == '[' || t.front() == '(')) {
    // Of a union of intervals only the last counts.
    const auto lastStart = t.find_last_of("[(");
    std::string_view itv = t.substr(lastStart);
    if (itv.size() < 2 || (itv.back() != ']' && itv.back() != ')')) return std::nullopt;
    const bool fromInc = itv.front() == '[';
    const bool toInc = itv.back() == ']';
    std::string_view body = itv.substr(1, itv.size() - 2);
    VersionInterval i;
    const auto comma = body.find(',');
    auto trim = [](std::string_view s) {
      while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
      while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
      return s;
    };
    if (comma == std::string_view::npos) {
      const auto v = trim(body);
      if (v.empty() || !fromInc || !toInc) return std::nullopt;
      i.from = i.to = Version(std::string(v));
      i.fromIncluded = i.toIncluded = true;
    } else {
      const auto a = trim(body.substr(0, comma));
      const auto b = trim(body.substr(comma + 1));
      if (!a.empty()) i.from = Version(std::string(a)), i.fromIncluded = fromInc;
      if (!b.empty()) i.to = Version(std::string(b)), i.toIncluded = toInc;
    }
    c.interval = i;
    return c;
  }
  if (t.size() >= 1 && t.back() == '+') {
    // "1.2.+" and "1.2+": from 1.2 up to the highest 1.2.x
    std::string_view base = t.substr(0, t.size() - 1);
    if (!base.empty() && base.back() == '.') base.remove_suffix(1);
    VersionInterval i;
    i.from = Version(std::string(base));
    i.fromIncluded = true;
    i.to = Version(std::string(base) + ".max");
    i.toIncluded = true;
    c.interval = i;
    return c;
  }
  c.preferred = Version(std::string(t));
  return c;
}

std::optional<VersionConstraint> reconcile(const std::vector<VersionConstraint>& constraints) {
  if (constraints.empty()) return std::nullopt;
  std::optional<VersionInterval> itv;
  bool latest = false;
  std::vector<const VersionConstraint*> preferred;
  for (const auto& c : constraints) {
    if (c.interval) itv = itv ? VersionInterval::intersect(*itv, *c.interval) : *c.interval;
    if (c.latest) latest = true;
    if (c.preferred) preferred.push_back(&c);
  }
  if (itv && itv->empty()) return std::nullopt;
  const VersionConstraint* best = nullptr;
  for (const auto* p : preferred) {
    if (itv) {
      if (itv->contains(*p->preferred)) {
        // in the interval
      } else if (itv->to && (*itv->to < *p->preferred ||
                             (*itv->to == *p->preferred && !itv->toIncluded))) {
        return std::nullopt;  // above the interval
      } else {
        continue;  // below it: dropped
      }
    }
    if (!best || *best->preferred < *p->preferred) best = p;
  }
  if (best) return *best;
  // Only intervals: the combined one, resolved against the available versions.
  VersionConstraint r;
  r.interval = itv;
  r.latest = latest;
  r.text = constraints.size() == 1 ? constraints.front().text : itv->text();
  return r;
}

}  // namespace vantle::resolver
