/*
 * Assigns command-line words to the options they belong to. A Grouper is made for each groupArgs()
 * call; run() walks the words from left to right, trying a cluster of short names, then a long
 * name, then a positional candidate. The first word that fits nowhere ends the walk, and it and
 * the words after it are the remainder. complete() then checks for duplicates, missing options and
 * unknown words together, whereas an option lacking its value fails at once. Where two options
 * share a name, the later one wins, except that a flag beats a valued option for a short name.
 */
#include "argparse/token_grouping.h"

#include <optional>
#include <string_view>

#include "base/text.h"

namespace clivo {

namespace {

using Kind = TokensReader::Kind;

// The cast is unchecked, so callers must first see kind() == Kind::Simple.
const TokensReader::Simple& asSimple(const TokensReader& r) {
  return static_cast<const TokensReader::Simple&>(r);
}

// The description and reader of an entry of either form of description list.
const ArgSig& sigOf(const ArgSig& sig) { return sig; }
const ArgSig& sigOf(const FlatArgSigs::value_type& pair) { return pair.first; }
const TokensReader& readerOf(const ArgSig& sig) { return *sig.reader; }
const TokensReader& readerOf(const FlatArgSigs::value_type& pair) { return *pair.second; }

// One call of `groupArgs`: the inputs, the lookup tables (built on first
// need) and the positional candidates.
template <typename Sigs>
class Grouper {
 public:
  Grouper(const Sigs& argSigs, bool allowPositional, bool allowRepeats, bool allowLeftover,
          const NameMapper& nameMapper)
      : argSigs_(argSigs),
        allowRepeats_(allowRepeats),
        allowLeftover_(allowLeftover),
        nameMapper_(nameMapper) {
    for (std::size_t i = 0; i < argSigs_.size(); ++i) {
      // Candidates keep the order of the descriptions, since positional words are handed out in
      // that order.
      if (readerAt(i).kind() == Kind::Simple && (allowPositional || sigAt(i).positional)) {
        positional_.push_back(i);
      }
    }
  }

  Result<TokenGrouping> run(const Words& words);

 private:
  enum class Cluster { Done, Incomplete, Unknown };

  bool given(const GroupedMap& g, const ArgSig& sig) const {
    for (const auto& entry : g) {
      if (entry.first == sig) return true;
    }
    return false;
  }
  const ArgSig& sigAt(std::size_t i) const { return sigOf(argSigs_[i]); }
  const TokensReader& readerAt(std::size_t i) const { return readerOf(argSigs_[i]); }

  std::optional<std::size_t> lookupShort(char16_t unit, bool flagsOnly) const;
  void buildLongTable();
  std::optional<std::size_t> lookupLong(std::string_view word);
  Cluster parseCombinedShortTokens(const std::string& word, std::size_t& next, const Words& words,
                                   GroupedMap& g, std::size_t& incomplete);
  Result<TokenGrouping> complete(Words remaining, GroupedMap g) const;
  static Failure incompleteFailure(const ArgSig& sig) {
    Failure::MismatchedArguments m;
    m.incomplete = sig;
    return Failure{std::move(m)};
  }

  // Held by reference, so the list and the mapper must outlive the Grouper; both groupArgs()
  // overloads keep it local to the call.
  const Sigs& argSigs_;
  bool allowRepeats_;
  bool allowLeftover_;
  const NameMapper& nameMapper_;
  std::vector<std::size_t> positional_;
  // The options a "--" word may name, in field order, each with its name
  // through the mapper (its unmapped name is the description's own).
  struct LongName {
    std::size_t index;
    std::optional<std::string> mapped;
  };
  // Kept apart from the table itself, which may still be empty after it was built.
  bool longBuilt_ = false;
  std::vector<LongName> longNames_;
};

// The last option with short name `unit` (the last flag with it, when
// `flagsOnly`); a positional option has none.
template <typename Sigs>
std::optional<std::size_t> Grouper<Sigs>::lookupShort(char16_t unit, bool flagsOnly) const {
  for (std::size_t i = argSigs_.size(); i-- > 0;) {
    const ArgSig& sig = sigAt(i);
    if (sig.positional || sig.shortName != unit) continue;
    if (!flagsOnly || readerAt(i).kind() == Kind::Flag) return i;
  }
  return std::nullopt;
}

template <typename Sigs>
void Grouper<Sigs>::buildLongTable() {
  if (longBuilt_) return;
  longBuilt_ = true;
  for (std::size_t i = 0; i < argSigs_.size(); ++i) {
    const ArgSig& sig = sigAt(i);
    const Kind kind = readerAt(i).kind();
    // Positional valued options stay out, so "--" cannot name them; flags are taken whether
    // positional or not.
    if (!(kind == Kind::Flag || (kind == Kind::Simple && !sig.positional))) continue;
    longNames_.push_back(LongName{i, sig.mappedName(nameMapper_)});
  }
}

// The last option that "--" and `word` names by its mapped or its unmapped
// name.
template <typename Sigs>
std::optional<std::size_t> Grouper<Sigs>::lookupLong(std::string_view word) {
  if (!word.starts_with("--")) return std::nullopt;
  const std::string_view name = word.substr(2);
  buildLongTable();
  for (auto it = longNames_.rbegin(); it != longNames_.rend(); ++it) {
    const std::optional<std::string>& plain = sigAt(it->index).unMappedName();
    // Either spelling works: with the kebab-case mapper, noDaemon answers to --no-daemon and
    // --noDaemon.
    if ((it->mapped && *it->mapped == name) || (plain && *plain == name)) return it->index;
  }
  return std::nullopt;
}

// Reads a word such as -vj4 letter by letter: v is a flag and gets an empty entry, j takes the
// rest, 4, and ends the word. With -vj the value is the following word, and next moves past it.
// Entries go into g as they are found, so the caller passes a copy and drops it unless the result
// is Done.
template <typename Sigs>
typename Grouper<Sigs>::Cluster Grouper<Sigs>::parseCombinedShortTokens(const std::string& word,
                                                                        std::size_t& next,
                                                                        const Words& words,
                                                                        GroupedMap& g,
                                                                        std::size_t& incomplete) {
  std::size_t pos = 1;  // after the dash
  while (pos < word.size()) {
    const char32_t cp = vantle::base::nextCodePoint(word, pos);
    // Short names are single UTF-16 units, so a code point above 0xFFFF cannot match one.
    if (cp > 0xFFFF) return Cluster::Unknown;
    const auto unit = static_cast<char16_t>(cp);
    if (const auto flag = lookupShort(unit, /*flagsOnly=*/true)) {
      g = Util::appendMap(std::move(g), sigAt(*flag), std::string());
      continue;
    }
    // No flag has this letter, so whatever is found takes a value.
    const auto opt = lookupShort(unit, /*flagsOnly=*/false);
    if (!opt) return Cluster::Unknown;
    if (pos < word.size()) {
      std::string value = word.substr(pos);
      // Only one equals sign is dropped: -j=4 gives 4, -j==4 gives =4.
      if (value[0] == '=') value.erase(0, 1);
      g = Util::appendMap(std::move(g), sigAt(*opt), std::move(value));
    } else if (next < words.size()) {
      g = Util::appendMap(std::move(g), sigAt(*opt), words[next]);
      ++next;
    } else {
      incomplete = *opt;
      return Cluster::Incomplete;
    }
    return Cluster::Done;
  }
  return Cluster::Done;
}

template <typename Sigs>
Result<TokenGrouping> Grouper<Sigs>::run(const Words& words) {
  GroupedMap g;
  std::size_t i = 0;
  const auto rest = [&](std::size_t from) {
    return Words(words.begin() + static_cast<std::ptrdiff_t>(from), words.end());
  };
  while (i < words.size()) {
    const std::string& w = words[i];
    const bool dash = !w.empty() && w[0] == '-';
    if (dash && w.size() > 1 && w[1] != '-') {
      // Works on a copy: in -vq with q unknown, the entry for v must not stay, as the whole word
      // goes to the remainder.
      GroupedMap g2 = g;
      std::size_t next = i + 1;
      std::size_t incomplete = 0;
      switch (parseCombinedShortTokens(w, next, words, g2, incomplete)) {
        case Cluster::Done:
          g = std::move(g2);
          i = next;
          continue;
        case Cluster::Incomplete:
          return incompleteFailure(sigAt(incomplete));
        case Cluster::Unknown:
          return complete(rest(i), std::move(g));
      }
    }
    if (TokenGrouping::isOptionWord(w)) {
      const std::size_t eq = w.find('=');
      // Split at the first equals sign, so --define=k=v gives the value k=v.
      if (eq != std::string::npos) {
        const auto found = lookupLong(std::string_view(w).substr(0, eq));
        // A flag takes no value this way: --verbose=true fits nowhere and ends the walk.
        if (!found || readerAt(*found).kind() != Kind::Simple)
          return complete(rest(i), std::move(g));
        g = Util::appendMap(std::move(g), sigAt(*found), w.substr(eq + 1));
        ++i;
        continue;
      }
      const auto found = lookupLong(w);
      if (!found) return complete(rest(i), std::move(g));
      if (readerAt(*found).kind() == Kind::Flag) {
        g = Util::appendMap(std::move(g), sigAt(*found), std::string());
        ++i;
        continue;
      }
      if (i + 1 >= words.size()) return incompleteFailure(sigAt(*found));
      // The next word is the value whatever it looks like, so --jobs --verbose gives jobs the
      // value --verbose.
      g = Util::appendMap(std::move(g), sigAt(*found), words[i + 1]);
      i += 2;
      continue;
    }
    // A positional word: the next candidate that has no entry yet.
    const std::size_t* free = nullptr;
    for (const std::size_t& candidate : positional_) {
      // An option already given by name is passed over, so after --name a the word b goes to the
      // candidate after name.
      if (!given(g, sigAt(candidate))) {
        free = &candidate;
        break;
      }
    }
    if (!free) return complete(rest(i), std::move(g));
    g = Util::appendMap(std::move(g), sigAt(*free), w);
    ++i;
  }
  return complete({}, std::move(g));
}

template <typename Sigs>
Result<TokenGrouping> Grouper<Sigs>::complete(Words remaining, GroupedMap g) const {
  Failure::MismatchedArguments m;
  for (const auto& [sig, words] : g) {
    // A flag given twice has two empty words here, so counting words works for flags as well.
    if (words.size() < 2) continue;
    const TokensReader& reader = *sig.reader;
    const bool dup =
        (reader.kind() == Kind::Flag && !allowRepeats_) ||
        (reader.kind() == Kind::Simple && !allowRepeats_ && !asSimple(reader).alwaysRepeatable());
    if (dup) m.duplicate.emplace_back(sig, words);
  }
  for (std::size_t i = 0; i < argSigs_.size(); ++i) {
    const ArgSig& sig = sigAt(i);
    const TokensReader& reader = readerAt(i);
    // Flags are never reported missing. A valued option is, unless its reader allows emptiness or
    // a default function can supply the value.
    if (reader.kind() == Kind::Simple && !asSimple(reader).allowEmpty() && !sig.defaultFn &&
        !given(g, sig)) {
      m.missing.push_back(sig);
    }
  }
  // With leftovers allowed, the remainder goes out in the success instead of being reported as
  // unknown.
  if (!allowLeftover_) m.unknown = remaining;
  if (!m.missing.empty() || !m.unknown.empty() || !m.duplicate.empty()) {
    return Failure{std::move(m)};
  }
  return Result<TokenGrouping>::success(TokenGrouping{std::move(remaining), std::move(g)});
}

}  // namespace

// Dashes alone, "-" or "--", are no option word; run() treats them as positional words.
bool TokenGrouping::isOptionWord(const std::string& word) noexcept {
  return !word.empty() && word[0] == '-' && word.find_first_not_of('-') != std::string::npos;
}

// Null means the option was not given; otherwise the pointer leads into this grouping and lasts no
// longer than it.
const Words* TokenGrouping::find(const ArgSig& sig) const noexcept {
  for (const auto& entry : grouped) {
    if (entry.first == sig) return &entry.second;
  }
  return nullptr;
}

Result<TokenGrouping> TokenGrouping::groupArgs(const Words& flatArgs0, const FlatArgSigs& argSigs,
                                               bool allowPositional, bool allowRepeats,
                                               bool allowLeftover, const NameMapper& nameMapper) {
  Grouper<FlatArgSigs> grouper(argSigs, allowPositional, allowRepeats, allowLeftover, nameMapper);
  return grouper.run(flatArgs0);
}

Result<TokenGrouping> TokenGrouping::groupArgs(const Words& flatArgs0,
                                               const std::vector<ArgSig>& argSigs,
                                               bool allowPositional, bool allowRepeats,
                                               bool allowLeftover, const NameMapper& nameMapper) {
  Grouper<std::vector<ArgSig>> grouper(argSigs, allowPositional, allowRepeats, allowLeftover,
                                       nameMapper);
  return grouper.run(flatArgs0);
}

}  // namespace clivo
