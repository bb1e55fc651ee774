// The entry of a parse run and its result: `parse` runs a parser over a text
// and turns the final run into `Parsed`, a success with the parsed value or a
// failure whose message names the position ("Position 1:2, found ...").
// Also the two built-in terminal parsers, `AnyChar` and `End`.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "pcomb/parser_input.h"
#include "pcomb/parsing_run.h"

namespace grammo {

/// Details of a failure: the run's input, start and final index, top-level
/// parser and failure stack.
struct Extra {
  std::shared_ptr<const ParserInput> input;
  std::int32_t startIndex = 0;
  std::int32_t index = 0;
  std::shared_ptr<const Parser> originalParser;
  FailureStack stack;
};

/// The result of `parse`: `Success` or `Failure`.
class Parsed {
 public:
  struct Success {
    std::any value;
    std::int32_t index = 0;

    /// The value as T; throws std::bad_any_cast when it holds another type.
    template <typename T>
    const T& get() const {
      return std::any_cast<const T&>(value);
    }
    /// "Parsed.Success(" + the value's text + ", " + index + ")".
    std::string toString() const;
  };

  struct Failure {
    std::string label;
    std::int32_t index = 0;
    Extra extra;

    /// With an empty label "Position L:C, found " + the trailing text;
    /// otherwise "Expected " + label + ":L:C, found " + the trailing text.
    std::string msg() const;
    /// "Parsed.Failure(" + msg() + ")".
    std::string toString() const { return "Parsed.Failure(" + msg() + ")"; }

    /// "Expected " + formatStack + ", found " + formatTrailing.
    static std::string formatMsg(const ParserInput& input, const FailureStack& stack,
                                 std::int32_t index);
    /// Each (name, index) as name + ":" + prettyIndex, joined by " / ".
    static std::string formatStack(const ParserInput& input, const FailureStack& stack);
    /// The next (at most) 10 UTF-16 units from `index`, quoted; the cut never
    /// splits a surrogate pair (the pair is left out instead).
    static std::string formatTrailing(const ParserInput& input, std::int32_t index);
  };

  /// Converts a final run: its success value and index, or its failure.
  static Parsed fromParsingRun(ParsingRun& run);

  explicit Parsed(Success s) : state_(std::move(s)) {}
  explicit Parsed(Failure f) : state_(std::move(f)) {}

  bool isSuccess() const noexcept { return state_.ok(); }
  /// The success; the caller has checked `isSuccess()`.
  const Success& success() const { return state_.value(); }
  /// The failure; the caller has checked `!isSuccess()`.
  const Failure& failure() const { return state_.failure(); }
  std::string toString() const { return isSuccess() ? success().toString() : failure().toString(); }

 private:
  vantle::base::Result<Success, Failure> state_;
};

/// Runs `parser` over `input` from `startIndex` and returns the final run.
/// Exceptions of the parser pass through unchanged.
ParsingRun parseInputRaw(std::shared_ptr<const ParserInput> input, Parser parser,
                         bool verboseFailures, std::int32_t startIndex, std::int32_t traceIndex,
                         internal::Instrument* instrument, bool enableLogging = true);

/// Runs `parser` over `input` with trace index -1 and converts the result.
/// A failed parse is no error; exceptions of the parser pass through.
Parsed parse(std::shared_ptr<const ParserInput> input, Parser parser, bool verboseFailures = false,
             std::int32_t startIndex = 0, internal::Instrument* instrument = nullptr);
/// The same over a text, held as an `IndexedParserInput`.
Parsed parse(std::string text, Parser parser, bool verboseFailures = false,
             std::int32_t startIndex = 0, internal::Instrument* instrument = nullptr);

/// Consumes one character (one code point, all of its bytes); fails at the
/// end of the input. Reports "any-char" in verbose runs.
ParsingRun& AnyChar(ParsingRun& run);
/// Succeeds only at the end of the input, consuming nothing. Reports
/// "end-of-input" in verbose runs.
ParsingRun& End(ParsingRun& run);

/// The text form of a parsed value: "()" for the unit value, a text as
/// itself, numbers and booleans in decimal and "true"/"false", a list of
/// texts as "[a, b]"; any other type as "<value>".
std::string valueText(const std::any& value);

}  // namespace grammo
