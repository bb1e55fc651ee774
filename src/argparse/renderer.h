// The texts of a failed parse: what was wrong with the words and, when asked
// for, "Expected Signature: " with the usage block of the record (title,
// description, one row per option). Pure functions; lines are separated by a
// single line feed and widths count UTF-16 units.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "argparse/arg_sig.h"
#include "argparse/result.h"
#include "argparse/util.h"

namespace clivo {

/// The texts of a failed parse and the usage block.
struct Renderer {
  // yet a struct

  /// The line separator of all rendered text.
  static constexpr std::string_view newLine = "\n";

  /// How the usage block is laid out.
  struct SignatureLayout {
    std::int32_t leftIndent = 0;
    std::int32_t helpWidth = 100;
    std::int32_t leftColWidth = 0;
    bool docsOnSeparateLine = false;
    std::optional<std::string> customName;
    std::optional<std::string> customDescription;
    bool sorted = true;
  };

  /// The finished error text of `failure`. An `Exception` failure is its
  /// error's stack trace alone.
  static std::string renderResult(const MainData& main, const Failure& failure,
                                  std::int32_t helpWidth, bool printHelpOnError,
                                  bool docsOnSeparateLine,
                                  const std::optional<std::string>& customName,
                                  const std::optional<std::string>& customDescription, bool sorted,
                                  const NameMapper& nameMapper);

  /// The usage block: title, description and one row per rendered option,
  /// each row ending with a line break.
  static std::string formatMainMethodSignature(const MainData& main, const SignatureLayout& layout,
                                               const NameMapper& nameMapper);

  /// The widest short form of `args` (0 for none).
  static std::int32_t getLeftColWidth(const std::vector<ArgSig>& args,
                                      const NameMapper& nameMapper);

  /// The short form of `arg` and its help text wrapped from `leftOffset`.
  static std::pair<std::string, std::string> renderArg(const ArgSig& arg, std::int32_t leftOffset,
                                                       std::int32_t helpWidth,
                                                       const NameMapper& nameMapper);

  /// "-v --verbose", "-D --define <k=v>", "name <str>", "task <str>...".
  /// A leftover option without a long name is "<str>..." alone.
  static std::string renderArgShort(const ArgSig& arg, const NameMapper& nameMapper);

  /// The words of `text` (line breaks and runs of blanks become one blank)
  /// wrapped so that lines do not pass `maxWidth`, continuation lines indented
  /// by `leftOffset` blanks; a word is never broken. Empty text, and text with
  /// no word at all, give the empty text.
  static std::string softWrap(std::string_view text, std::int32_t leftOffset,
                              std::int32_t maxWidth);

  /// The word, with "s" unless n is 1.
  static std::string pluralize(std::string_view word, std::int64_t n);

  /// Carriage returns removed, line feeds as `newLine`.
  static std::string normalizeNewlines(std::string_view text);

  /// The margin rule: every line whose first character above blank is "|"
  /// loses everything up to and including that bar.
  static std::string stripMargin(std::string_view text);

  /// The order of options in the usage block: by short name, else by the
  /// unmapped long name; the leftover option last.
  struct ArgOrd {
    static int compare(const ArgSig& x, const ArgSig& y);
  };
};

}  // namespace clivo
