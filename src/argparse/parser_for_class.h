// The parser of one record type and its one entry, `constructEither`: the
// words become the record (Right) or the finished error text (Left).
// Nothing is printed and the process is never ended here.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "argparse/arg_sig.h"
#include "argparse/either.h"
#include "argparse/util.h"

namespace clivo {

/// How `constructEither` parses and renders.
struct ParseSettings {
  /// Plain words may fill options with a simple reader.
  bool allowPositional = false;
  /// An option may be given more than once.
  bool allowRepeats = false;
  /// Total width of rendered text, in UTF-16 units.
  std::int32_t helpWidth = 100;
  /// Failure texts end with the expected signature.
  bool printHelpOnError = true;
  /// Each help text starts on the line below its option.
  bool docsOnSeparateLine = false;
  /// The title of the usage block instead of the record's name.
  std::optional<std::string> customName;
  /// The description under the title instead of the record's doc.
  std::optional<std::string> customDescription;
  /// Options are rendered in sorted order.
  bool sorted = true;
  NameMapper nameMapper = Util::kebabCaseNameMapper;
};

class ParserForClass {
 public:
  /// `companion` yields the base object handed to defaults and the builder.
  ParserForClass(MainData main, std::function<std::any()> companion)
      : main_(std::move(main)), companion_(std::move(companion)) {}

  const MainData& main() const noexcept { return main_; }
  const std::function<std::any()>& companion() const noexcept { return companion_; }

  /// Right(record) or Left(error text). Errors raised while the words are
  /// grouped pass to the caller; nothing else is raised.
  Either<std::string, std::any> constructEither(const Words& args,
                                                const ParseSettings& settings) const;

 private:
  MainData main_;
  std::function<std::any()> companion_;
};

}  // namespace clivo
