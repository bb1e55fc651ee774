/*
 * Implements equality, hashing, text forms and element access for styling changes, and merges
 * several attributes into one. Equality first casts the other side to its own class, so two kinds
 * with the same masks never match. Merging walks the list backwards, tracking the bits that later
 * attributes already reset, and yields a lone attribute or a combination over a shared, immutable
 * member list.
 */
#include "ansi/attr.h"

#include <functional>
#include <string>

#include "base/error.h"

namespace tintra {

namespace {

// Order-sensitive, and unsigned, so overflow wraps: seed 1 with values 2 then 3 gives 33, then
// 1026.
std::size_t combineHash(std::size_t seed, std::size_t value) noexcept { return seed * 31 + value; }

std::size_t maskHash(std::int64_t resetMask, std::int64_t applyMask) noexcept {
  return combineHash(std::hash<std::int64_t>()(resetMask), std::hash<std::int64_t>()(applyMask));
}

[[noreturn]] void badElement(int index) {
  throw vantle::base::IndexOutOfBoundsException(std::to_string(index));
}

}  // namespace

EscapeAttr::EscapeAttr(std::string escape, std::int64_t resetMask, std::int64_t applyMask,
                       std::string name)
    : Attr(std::move(name), resetMask, applyMask), escape_(std::move(escape)) {}

bool EscapeAttr::equals(const Attrs& other) const noexcept {
  const auto* o = dynamic_cast<const EscapeAttr*>(&other);
  return o != nullptr && *o->escape_ == *escape_ && o->resetMask() == resetMask() &&
         o->applyMask() == applyMask();
}

std::size_t EscapeAttr::hashCode() const noexcept {
  return combineHash(std::hash<std::string>()(*escape_), maskHash(resetMask(), applyMask()));
}

std::string EscapeAttr::toString() const { return *escape_ + name() + "\x1b[0m"; }

AttrElement EscapeAttr::productElement(int index) const {
  switch (index) {
    case 0:
      return *escape_;
    case 1:
      return resetMask();
    case 2:
      return applyMask();
    default:
      badElement(index);
  }
}

const std::optional<std::string>& ResetAttr::escapeOpt() const noexcept {
  // Static because the caller receives a reference that must outlive the call.
  static const std::optional<std::string> kNone;
  return kNone;
}

bool ResetAttr::equals(const Attrs& other) const noexcept {
  const auto* o = dynamic_cast<const ResetAttr*>(&other);
  return o != nullptr && o->resetMask() == resetMask() && o->applyMask() == applyMask();
}

std::size_t ResetAttr::hashCode() const noexcept { return maskHash(resetMask(), applyMask()); }

AttrElement ResetAttr::productElement(int index) const {
  switch (index) {
    case 0:
      return resetMask();
    case 1:
      return applyMask();
    default:
      badElement(index);
  }
}

Attrs::Multiple::Multiple(std::int64_t resetMask, std::int64_t applyMask, Members members)
    : resetMask_(resetMask), applyMask_(applyMask), members_(std::move(members)) {
  // Tests the member, as the parameter has been moved from. A lone attribute must stand by itself,
  // as Attrs::apply returns it.
  if (members_->size() == 1) throw vantle::base::AssertionError("assertion failed");
}

bool Attrs::Multiple::equals(const Attrs& other) const noexcept {
  const auto* o = dynamic_cast<const Multiple*>(&other);
  // Compares the shared pointers, not the lists: a copied list with equal members makes an unequal
  // combination. Hashing by content still agrees, since one shared list has one hash.
  return o != nullptr && o->members_ == members_;
}

std::size_t Attrs::Multiple::hashCode() const noexcept {
  std::size_t h = 1;
  for (const AttrPtr& a : *members_) h = combineHash(h, a->hashCode());
  return h;
}

std::string Attrs::Multiple::toString() const {
  std::string out = "Attrs(";
  for (std::size_t i = 0; i < members_->size(); ++i) {
    if (i > 0) out += ",";
    out += (*members_)[i]->toString();
  }
  return out + ")";
}

AttrsPtr Attrs::apply(const std::vector<AttrPtr>& attrs) {
  std::int64_t reset = 0;
  std::int64_t applied = 0;
  // Walked from the last argument so that later attributes win; the members
  // of a combination stay in this walk's order, last argument first.
  std::vector<AttrPtr> survivors;
  for (auto it = attrs.rbegin(); it != attrs.rend(); ++it) {
    const Attr& a = **it;
    // With Red, Bold.On, Blue, the walk takes Blue, then Bold.On, then skips Red, whose colour
    // bits Blue already resets.
    if ((a.resetMask() & ~reset) == 0) continue;
    // Must run before reset takes in this attribute's own bits, which may cover the very bits it
    // applies.
    if ((a.applyMask() & reset) == 0) applied |= a.applyMask();
    reset |= a.resetMask();
    survivors.push_back(*it);
  }
  if (survivors.size() == 1) return survivors.front();
  // Also reached with no survivors, giving zero masks and so a change that leaves states as they
  // are.
  return std::make_shared<Multiple>(
      reset, applied, std::make_shared<const std::vector<AttrPtr>>(std::move(survivors)));
}

}  // namespace tintra
