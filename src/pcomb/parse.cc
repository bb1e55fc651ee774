/*
 * Runs a parser over an input and turns the state it leaves into a result, with the texts for
 * showing that result. Both `parse` overloads end in `parseInputRaw`, which builds the run and
 * calls the parser on it; `fromParsingRun` then reads success or failure out of the run. The two
 * terminals at the end show the contract: set a fresh outcome, then report a message if failures
 * are verbose.
 */
#include "pcomb/parse.h"

#include <vector>

#include "base/text.h"
#include "pcomb/util.h"

namespace grammo {

// `any_cast` matches the exact type held, so a value of a type not listed ends as "<value>". A
// vector of "a" and "b" gives "[a, b]".
std::string valueText(const std::any& value) {
  if (!value.has_value() || value.type() == typeid(Unit)) return "()";
  if (const auto* s = std::any_cast<std::string>(&value)) return *s;
  if (const auto* b = std::any_cast<bool>(&value)) return *b ? "true" : "false";
  if (const auto* i = std::any_cast<std::int32_t>(&value)) return std::to_string(*i);
  if (const auto* l = std::any_cast<std::int64_t>(&value)) return std::to_string(*l);
  if (const auto* v = std::any_cast<std::vector<std::string>>(&value)) {
    std::string out = "[";
    for (std::size_t i = 0; i < v->size(); ++i) out += (i ? ", " : "") + (*v)[i];
    return out + "]";
  }
  return "<value>";
}

std::string Parsed::Success::toString() const {
  return "Parsed.Success(" + valueText(value) + ", " + std::to_string(index) + ")";
}

std::string Parsed::Failure::msg() const {
  const ParserInput& input = *extra.input;
  // Without a label there is nothing to name as expected, so the text gives just the position and
  // what was found there.
  if (label.empty()) {
    return "Position " + input.prettyIndex(index) + ", found " + formatTrailing(input, index);
  }
  return formatMsg(input, {{label, index}}, index);
}

std::string Parsed::Failure::formatMsg(const ParserInput& input, const FailureStack& stack,
                                       std::int32_t index) {
  return "Expected " + formatStack(input, stack) + ", found " + formatTrailing(input, index);
}

std::string Parsed::Failure::formatStack(const ParserInput& input, const FailureStack& stack) {
  std::string out;
  for (std::size_t i = 0; i < stack.size(); ++i) {
    if (i > 0) out += " / ";
    out += stack[i].first + ":" + input.prettyIndex(stack[i].second);
  }
  return out;
}

std::string Parsed::Failure::formatTrailing(const ParserInput& input, std::int32_t index) {
  constexpr std::size_t kUnits = 10;
  // Ten UTF-16 units take at most 30 bytes of UTF-8 (or WTF-8).
  const std::string_view bytes = input.slice(index, index + 40);
  // `pos` marks the end of what fits. Forty bytes hold more than ten units even at three bytes a
  // unit, so a character cut by the slice's end lies beyond the stopping point.
  std::size_t pos = 0;
  std::size_t units = 0;
  while (pos < bytes.size()) {
    std::size_t next = pos;
    const char32_t cp = vantle::base::nextCodePoint(bytes, next);
    const std::size_t width = cp > 0xFFFF ? 2 : 1;
    // A code point above 0xFFFF counts as two units and is left out whole rather than split: after
    // nine units it would make eleven, so the text ends at nine.
    if (units + width > kUnits) break;
    units += width;
    pos = next;
  }
  return internal::literalize(bytes.substr(0, pos));
}

Parsed Parsed::fromParsingRun(ParsingRun& run) {
  // Moves the value out of the run, so a successful run should be converted once.
  if (run.isSuccess) return Parsed(Success{std::move(run.successValue), run.index});
  Failure f;
  f.label = run.lastFailureMsg ? run.lastFailureMsg->render() : std::string();
  f.index = run.index;
  // `msg` reads the input through `extra` to turn the index into a position and to quote what
  // follows it.
  f.extra = Extra{run.input, run.startIndex, run.index, run.originalParser, run.failureStack};
  return Parsed(std::move(f));
}

ParsingRun parseInputRaw(std::shared_ptr<const ParserInput> input, Parser parser,
                         bool verboseFailures, std::int32_t startIndex, std::int32_t traceIndex,
                         internal::Instrument* instrument, bool /*enableLogging*/) {
  // Shared ownership, because the run is given the parser too and outlives this function's
  // variables.
  auto top = std::make_shared<const Parser>(std::move(parser));
  ParsingRun run(std::move(input), startIndex, top, traceIndex, instrument, verboseFailures);
  (*top)(run);
  // The parser's returned reference is ignored: the outcome is in `run` itself.
  return run;
}

Parsed parse(std::shared_ptr<const ParserInput> input, Parser parser, bool verboseFailures,
             std::int32_t startIndex, internal::Instrument* instrument) {
  ParsingRun run = parseInputRaw(std::move(input), std::move(parser), verboseFailures, startIndex,
                                 -1, instrument);
  return Parsed::fromParsingRun(run);
}

Parsed parse(std::string text, Parser parser, bool verboseFailures, std::int32_t startIndex,
             internal::Instrument* instrument) {
  return parse(std::make_shared<const IndexedParserInput>(std::move(text)), std::move(parser),
               verboseFailures, startIndex, instrument);
}

namespace {

// Captures the pointer, not the characters, so `text` must outlive the message; string literals
// do.
internal::Msgs terminalMsg(const char* text) {
  return internal::Msgs::fromFunction([text] { return std::string(text); });
}

}  // namespace

ParsingRun& AnyChar(ParsingRun& run) {
  const std::int32_t start = run.index;
  if (run.input->isReachable(start)) {
    // Indexes count bytes, and a UTF-8 code point takes at most four. `pos` comes back as the
    // width read: a two-byte character at 5 moves the run to 7.
    const std::string_view rest = run.input->slice(start, start + 4);
    std::size_t pos = 0;
    (void)vantle::base::nextCodePoint(rest, pos);
    run.freshSuccessUnit(start + static_cast<std::int32_t>(pos));
  } else {
    run.freshFailure();
  }
  // Reports at `start`, since a success has already moved the run's index on. Without verbose
  // failures no message is allocated.
  if (run.verboseFailures) run.reportTerminalMsg(start, terminalMsg("any-char"));
  return run;
}

ParsingRun& End(ParsingRun& run) {
  const std::int32_t start = run.index;
  // The reverse of the test in `AnyChar`. Success consumes nothing: the index stays at `start`.
  if (!run.input->isReachable(start)) {
    run.freshSuccessUnit(start);
  } else {
    run.freshFailure();
  }
  if (run.verboseFailures) run.reportTerminalMsg(start, terminalMsg("end-of-input"));
  return run;
}

}  // namespace grammo
