/*
 * Derives option names from field declarations and gives the descriptions their equality, hash and
 * text form. `ArgSig::create` settles the short and unmapped long names once, while mapped names
 * are worked out on each request because the mapper comes from the caller. `MainData` checks at
 * construction that every description has a reader, and its later methods rely on that. Default
 * functions, readers and builders are compared and hashed by address, since their behavior cannot
 * be compared.
 */
#include "argparse/arg_sig.h"

#include "base/error.h"
#include "base/text.h"

namespace clivo {

namespace {

std::string optionalText(const std::optional<std::string_view>& v) {
  return v ? "Some(" + std::string(*v) + ")" : "None";
}

// Every description has a reader.
void requireReader(const ArgSig& sig) {
  if (!sig.reader) throw vantle::base::MatchError("ArgSig without a reader");
}

// The running hash is shifted and added back in, so the order of the mixed values counts.
void mix(std::size_t& h, std::size_t v) noexcept {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
}

}  // namespace

ArgSig ArgSig::create(std::string name, const arg& a, std::shared_ptr<const DefaultFn> defaultFn,
                      std::shared_ptr<const TokensReader> reader) {
  // One UTF-16 unit never takes more than four bytes.
  const bool oneChar = name.size() <= 4 && vantle::base::utf16Length(name) == 1;
  ArgSig sig;
  // A declared short name wins, even with `noDefaultName`. Otherwise field "v" gives 'v', while
  // "watch" gives no short name. A single character outside the basic plane takes two UTF-16
  // units, so it counts as a long name.
  if (a.shortName != 0) {
    sig.shortName = a.shortName;
  } else if (oneChar && !a.noDefaultName) {
    std::size_t pos = 0;
    sig.shortName = static_cast<char16_t>(vantle::base::nextCodePoint(name, pos));
  }
  sig.doc = a.doc;
  // `name` is moved from here, so the short name has to be decoded before this line.
  if (!a.noDefaultName && !oneChar) sig.defaultLongName = std::move(name);
  if (a.name) sig.argName = std::string(*a.name);
  sig.defaultFn = std::move(defaultFn);
  sig.reader = std::move(reader);
  sig.positional = a.positional;
  sig.hidden = a.hidden;
  return sig;
}

std::optional<std::string> ArgSig::longName(const NameMapper& nameMapper) const {
  // A custom name is returned as declared and never reaches the mapper; the field name is the
  // fallback when the mapper gives nothing.
  if (argName) return argName;
  if (auto mapped = mappedName(nameMapper)) return mapped;
  return defaultLongName;
}

std::optional<std::string> ArgSig::mappedName(const NameMapper& nameMapper) const {
  if (argName || !defaultLongName) return std::nullopt;
  return nameMapper(*defaultLongName);
}

std::string ArgSig::shortNameText() const {
  std::string out;
  if (shortName) vantle::base::appendUtf16Unit(out, *shortName);
  return out;
}

bool operator==(const ArgSig& a, const ArgSig& b) noexcept {
  // Only the effective unmapped name is compared, so field "jobs" can equal field "other" with the
  // custom name "jobs".
  return a.unMappedName() == b.unMappedName() && a.shortName == b.shortName && a.doc == b.doc &&
         a.defaultFn == b.defaultFn && a.reader == b.reader && a.positional == b.positional &&
         a.hidden == b.hidden;
}

// Mixes the same properties that `==` compares; a field added to one must be added to the other,
// or equal descriptions could hash differently.
std::size_t ArgSig::hash() const noexcept {
  std::size_t h = 0;
  mix(h, std::hash<std::optional<std::string>>()(unMappedName()));
  // The added 1 keeps an absent short name (0) apart from a unit of value 0 (1); 'a' mixes in 98.
  mix(h, shortName ? *shortName + 1u : 0u);
  // Hashes the characters of the view, not its address, so equal help texts stored in different
  // places agree.
  mix(h, std::hash<std::optional<std::string_view>>()(doc));
  mix(h, std::hash<const void*>()(defaultFn.get()));
  mix(h, std::hash<const void*>()(reader.get()));
  mix(h, positional ? 1 : 2);
  mix(h, hidden ? 1 : 2);
  return h;
}

std::string ArgSig::toString() const {
  return "ArgSig(" + optionalText(defaultLongName) + "," + optionalText(argName) + "," +
         (shortName ? "Some(" + shortNameText() + ")" : "None") + "," + optionalText(doc) + "," +
         (defaultFn ? "Some(<function>)" : "None") + ",<reader>," +
         (positional ? "true" : "false") + "," + (hidden ? "true" : "false") + ")";
}

// The builder gets a new shared holder here. Copies of this object keep that holder and stay
// equal, while a second object built from the same arguments is unequal.
MainData::MainData(std::optional<std::string> mainName, std::string defaultName,
                   std::vector<ArgSig> argSigs0, std::optional<std::string> doc,
                   InvokeRaw invokeRaw)
    : mainName_(std::move(mainName)),
      defaultName_(std::move(defaultName)),
      argSigs0_(std::move(argSigs0)),
      doc_(std::move(doc)),
      invokeRaw_(std::make_shared<const InvokeRaw>(std::move(invokeRaw))) {
  // Reads the member, as the parameter has already been moved from. `renderedArgSigs` later
  // dereferences each reader without a check.
  for (const ArgSig& sig : argSigs0_) requireReader(sig);
}

FlatArgSigs MainData::flattenedArgSigs() const {
  FlatArgSigs flattened;
  flattened.reserve(argSigs0_.size());
  for (const ArgSig& sig : argSigs0_) flattened.emplace_back(sig, sig.reader);
  return flattened;
}

std::vector<ArgSig> MainData::renderedArgSigs() const {
  std::vector<ArgSig> rendered;
  for (const ArgSig& sig : argSigs0_) {
    if (!sig.hidden && !sig.reader->isConstant()) rendered.push_back(sig);
  }
  return rendered;
}

bool operator==(const MainData& a, const MainData& b) noexcept {
  return a.mainName_ == b.mainName_ && a.defaultName_ == b.defaultName_ &&
         a.argSigs0_ == b.argSigs0_ && a.doc_ == b.doc_ && a.invokeRaw_ == b.invokeRaw_;
}

std::size_t MainData::hash() const noexcept {
  std::size_t h = 0;
  mix(h, std::hash<std::optional<std::string>>()(mainName_));
  mix(h, std::hash<std::string>()(defaultName_));
  for (const ArgSig& sig : argSigs0_) mix(h, sig.hash());
  mix(h, std::hash<std::optional<std::string>>()(doc_));
  mix(h, std::hash<const void*>()(invokeRaw_.get()));
  return h;
}

std::string MainData::name(const NameMapper& nameMapper) const {
  if (mainName_) return *mainName_;
  if (auto mapped = mappedName(nameMapper)) return *mapped;
  return defaultName_;
}

std::optional<std::string> MainData::mappedName(const NameMapper& nameMapper) const {
  if (mainName_) return std::nullopt;
  return nameMapper(defaultName_);
}

FlatArgSigs MainData::flatten(const ArgSig& sig) {
  // The description comes straight from the caller and has not passed the constructor's check.
  requireReader(sig);
  return {{sig, sig.reader}};
}

}  // namespace clivo
