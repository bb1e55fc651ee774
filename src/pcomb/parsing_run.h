// The mutable state of one run of a grammar. A parser is a function from the
// run to the same run: it reads `index`, and reports success or failure
// through the operations below. Parsers report failure messages only when
// `verboseFailures` is on; otherwise a run allocates no messages at all.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ansi/name.h"
#include "pcomb/msgs.h"
#include "pcomb/parser_input.h"

namespace grammo {

class ParsingRun;

/// The value of a parser that yields nothing.
struct Unit {
  friend bool operator==(Unit, Unit) noexcept { return true; }
};

/// A parser: updates the run in place and returns it.
using Parser = std::function<ParsingRun&(ParsingRun&)>;

/// Named rules that failed, each with the index at which it began, newest first.
using FailureStack = std::vector<std::pair<std::string, std::int32_t>>;

namespace internal {
/// The hook object a run may carry; no operation is defined on it here.
class Instrument {
 public:
  virtual ~Instrument() = default;
};
}  // namespace internal

class ParsingRun {
 public:
  ParsingRun(std::shared_ptr<const ParserInput> in, std::int32_t start,
             std::shared_ptr<const Parser> parser, std::int32_t trace, internal::Instrument* hook,
             bool verbose)
      : input(std::move(in)),
        startIndex(start),
        originalParser(std::move(parser)),
        traceIndex(trace),
        instrument(hook),
        index(start),
        verboseFailures(verbose) {}
  ParsingRun(ParsingRun&&) = default;
  ParsingRun& operator=(ParsingRun&&) = default;

  // The fields, read and written directly by parsers.
  std::shared_ptr<const ParserInput> input;
  std::int32_t startIndex;
  std::shared_ptr<const Parser> originalParser;
  std::int32_t traceIndex;
  internal::Instrument* instrument;
  internal::Msgs terminalMsgs;
  internal::Msgs aggregateMsgs;
  internal::Msgs shortMsg;
  std::optional<internal::Msgs> lastFailureMsg;
  FailureStack failureStack;
  bool isSuccess = true;
  std::int32_t index;
  bool cut = true;
  std::any successValue = Unit{};
  bool verboseFailures;
  bool noDropBuffer = false;
  std::unordered_map<std::string, std::any> misc;

  /// Success with `value` (and the given index and cut flag).
  template <typename V>
  ParsingRun& freshSuccess(V&& value) {
    isSuccess = true;
    successValue = std::forward<V>(value);
    return *this;
  }
  template <typename V>
  ParsingRun& freshSuccess(V&& value, std::int32_t at) {
    index = at;
    return freshSuccess(std::forward<V>(value));
  }
  template <typename V>
  ParsingRun& freshSuccess(V&& value, std::int32_t at, bool cutFlag) {
    cut = cutFlag;
    return freshSuccess(std::forward<V>(value), at);
  }
  /// The last success value as T; throws std::bad_any_cast for another type.
  template <typename T>
  T& successAs() {
    return std::any_cast<T&>(successValue);
  }

  /// Success with the unit value (and the given index).
  ParsingRun& freshSuccessUnit();
  ParsingRun& freshSuccessUnit(std::int32_t at);
  /// Failure; in verbose runs it also clears `lastFailureMsg` and the stack.
  ParsingRun& freshFailure();
  ParsingRun& freshFailure(std::int32_t at);
  /// Keeps the failure and sets `index` and `cut`.
  ParsingRun& augmentFailure(std::int32_t at, bool cutFlag);
  /// Whether a cutting combinator may let the input drop its text before
  /// `index`.
  bool checkForDrop() const noexcept { return !noDropBuffer && cut; }

  /// The failure report of a terminal parser that started at `startAt`.
  void reportTerminalMsg(std::int32_t startAt, const internal::Msgs& msg);
  /// The failure report of a combinator: `msg`, the aggregate and whether
  /// the aggregate is forced.
  void reportAggregateMsg(const internal::Msgs& msg);
  void reportAggregateMsg(const internal::Msgs& msg, bool force);
  void reportAggregateMsg(const internal::Msgs& msg, const internal::Msgs& aggregate,
                          bool force = false);
  /// The common step of the reports.
  void reportParseMsg0(const internal::Msgs& msg, const internal::Msgs& aggregate, bool force,
                       bool setShortMsg);

  /// In verbose runs that failed, records the failure of the named rule
  /// that began at `startAt` on top of `failureStack`.
  void reportRuleFailure(const locamark::Name& rule, std::int32_t startAt);
};

namespace internal {

/// Reports the failure of a repetition with minimum `min`: `sepMsg` is the
/// separator's messages (none without a separator), `msg` the repeated
/// parser's, `lastAgg` the aggregate of the last successful repetition and
/// `precut` whether a cut came before the repetition.
void reportParseMsgInRep(std::int32_t startIndex, std::int32_t min, ParsingRun& run,
                         const std::optional<Msgs>& sepMsg, const Msgs& msg,
                         const std::optional<Msgs>& lastAgg, bool precut);

}  // namespace internal

}  // namespace grammo
