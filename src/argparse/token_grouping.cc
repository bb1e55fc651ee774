#include "argparse/token_grouping.h"

#include <unordered_map>

#include "base/text.h"

namespace clivo {

namespace {

using Kind = TokensReader::Kind;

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

  void buildShortTables();
  void buildLongTable();
  const std::size_t* lookupLong(const std::string& name);
  Cluster parseCombinedShortTokens(const std::string& word, std::size_t& next, const Words& words,
                                   GroupedMap& g, std::size_t& incomplete);
  Result<TokenGrouping> complete(Words remaining, GroupedMap g) const;
  static Failure incompleteFailure(const ArgSig& sig) {
    Failure::MismatchedArguments m;
    m.incomplete = sig;
    return Failure{std::move(m)};
  }

  const Sigs& argSigs_;
  bool allowRepeats_;
  bool allowLeftover_;
  const NameMapper& nameMapper_;
  std::vector<std::size_t> positional_;
  bool shortBuilt_ = false;
  std::unordered_map<char16_t, std::size_t> shortArgMap_;
  std::unordered_map<char16_t, std::size_t> shortFlagArgMap_;
  bool longBuilt_ = false;
  std::unordered_map<std::string, std::size_t> longKeywordArgMap_;
};

template <typename Sigs>
void Grouper<Sigs>::buildShortTables() {
  if (shortBuilt_) return;
  shortBuilt_ = true;
  for (std::size_t i = 0; i < argSigs_.size(); ++i) {
    const ArgSig& sig = sigAt(i);
    if (sig.positional || !sig.shortName) continue;
    shortArgMap_.insert_or_assign(*sig.shortName, i);
    if (readerAt(i).kind() == Kind::Flag) shortFlagArgMap_.insert_or_assign(*sig.shortName, i);
  }
}

template <typename Sigs>
void Grouper<Sigs>::buildLongTable() {
  if (longBuilt_) return;
  longBuilt_ = true;
  for (std::size_t i = 0; i < argSigs_.size(); ++i) {
    const ArgSig& sig = sigAt(i);
    const Kind kind = readerAt(i).kind();
    if (!(kind == Kind::Flag || (kind == Kind::Simple && !sig.positional))) continue;
    if (auto mapped = sig.mappedName(nameMapper_)) {
      longKeywordArgMap_.insert_or_assign("--" + *mapped, i);
    }
    if (auto plain = sig.longName(Util::nullNameMapper)) {
      longKeywordArgMap_.insert_or_assign("--" + *plain, i);
    }
  }
}

template <typename Sigs>
const std::size_t* Grouper<Sigs>::lookupLong(const std::string& name) {
  buildLongTable();
  const auto it = longKeywordArgMap_.find(name);
  return it == longKeywordArgMap_.end() ? nullptr : &it->second;
}

template <typename Sigs>
typename Grouper<Sigs>::Cluster Grouper<Sigs>::parseCombinedShortTokens(const std::string& word,
                                                                        std::size_t& next,
                                                                        const Words& words,
                                                                        GroupedMap& g,
                                                                        std::size_t& incomplete) {
  buildShortTables();
  std::size_t pos = 1;  // after the dash
  while (pos < word.size()) {
    const char32_t cp = vantle::base::nextCodePoint(word, pos);
    if (cp > 0xFFFF) return Cluster::Unknown;
    const auto unit = static_cast<char16_t>(cp);
    if (const auto flag = shortFlagArgMap_.find(unit); flag != shortFlagArgMap_.end()) {
      g = Util::appendMap(std::move(g), sigAt(flag->second), std::string());
      continue;
    }
    const auto opt = shortArgMap_.find(unit);
    if (opt == shortArgMap_.end()) return Cluster::Unknown;
    if (pos < word.size()) {
      std::string value = word.substr(pos);
      if (value[0] == '=') value.erase(0, 1);
      g = Util::appendMap(std::move(g), sigAt(opt->second), std::move(value));
    } else if (next < words.size()) {
      g = Util::appendMap(std::move(g), sigAt(opt->second), words[next]);
      ++next;
    } else {
      incomplete = opt->second;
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
      if (eq != std::string::npos) {
        const std::size_t* found = lookupLong(w.substr(0, eq));
        if (!found || readerAt(*found).kind() != Kind::Simple)
          return complete(rest(i), std::move(g));
        g = Util::appendMap(std::move(g), sigAt(*found), w.substr(eq + 1));
        ++i;
        continue;
      }
      const std::size_t* found = lookupLong(w);
      if (!found) return complete(rest(i), std::move(g));
      if (readerAt(*found).kind() == Kind::Flag) {
        g = Util::appendMap(std::move(g), sigAt(*found), std::string());
        ++i;
        continue;
      }
      if (i + 1 >= words.size()) return incompleteFailure(sigAt(*found));
      g = Util::appendMap(std::move(g), sigAt(*found), words[i + 1]);
      i += 2;
      continue;
    }
    // A positional word: the next candidate that has no entry yet.
    const std::size_t* free = nullptr;
    for (const std::size_t& candidate : positional_) {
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
    if (reader.kind() == Kind::Simple && !asSimple(reader).allowEmpty() && !sig.defaultFn &&
        !given(g, sig)) {
      m.missing.push_back(sig);
    }
  }
  if (!allowLeftover_) m.unknown = remaining;
  if (!m.missing.empty() || !m.unknown.empty() || !m.duplicate.empty()) {
    return Failure{std::move(m)};
  }
  return Result<TokenGrouping>::success(TokenGrouping{std::move(remaining), std::move(g)});
}

}  // namespace

bool TokenGrouping::isOptionWord(const std::string& word) noexcept {
  return !word.empty() && word[0] == '-' && word.find_first_not_of('-') != std::string::npos;
}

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
