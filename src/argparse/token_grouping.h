// The first stage of a parse: assigning the command-line words, left to
// right, to the options they name (long options, clusters of short options,
// positional words), then checking for missing, unknown and duplicated
// options. No word is converted here; grouping never raises an error.
#pragma once

#include "argparse/arg_sig.h"
#include "argparse/result.h"
#include "argparse/util.h"

namespace clivo {

/// The words given for each option, in the order met; only options that
/// were given have an entry, and no entry is empty.
using GroupedMap = AppendMap<ArgSig, std::string>;

/// The result of a successful grouping.
struct TokenGrouping {
  /// The words from the first word that no option took to the end.
  Words remaining;
  GroupedMap grouped;

  /// The words grouped for `sig`, or null when it was not given.
  const Words* find(const ArgSig& sig) const noexcept;

  friend bool operator==(const TokenGrouping&, const TokenGrouping&) = default;

  /// Groups `flatArgs0` for the descriptions `argSigs`. A value option that
  /// is the last word gives `MismatchedArguments` with only `incomplete`;
  /// otherwise missing, unknown (unless `allowLeftover`) and duplicated
  /// (unless `allowRepeats`) options are reported together.
  static Result<TokenGrouping> groupArgs(const Words& flatArgs0, const FlatArgSigs& argSigs,
                                         bool allowPositional, bool allowRepeats,
                                         bool allowLeftover, const NameMapper& nameMapper);
  /// Whether grouping takes `word` as the name of options: a dash and then
  /// anything but dashes alone ("-v", "-j4", "--jobs", "--x=1"; not "-",
  /// "--" or "compile"). Any other word is positional or the first leftover.
  static bool isOptionWord(const std::string& word) noexcept;

  /// `groupArgs` for descriptions read by their own readers (a record's
  /// `argSigs0`), with no pairs made first.
  static Result<TokenGrouping> groupArgs(const Words& flatArgs0, const std::vector<ArgSig>& argSigs,
                                         bool allowPositional, bool allowRepeats,
                                         bool allowLeftover, const NameMapper& nameMapper);
};

}  // namespace clivo
