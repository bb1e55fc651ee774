/*
 * Moves a run between success and failure and gathers the messages that explain a failure. Parsers
 * set the outcome first and report afterwards, because the reports read `isSuccess`, `index` and
 * `cut`. Terminal, aggregate and repetition reports all end in `reportParseMsg0`, which updates
 * the label and both message sets.
 */
#include "pcomb/parsing_run.h"

namespace grammo {

ParsingRun& ParsingRun::freshSuccessUnit() {
  isSuccess = true;
  successValue = Unit{};
  return *this;
}

ParsingRun& ParsingRun::freshSuccessUnit(std::int32_t at) {
  index = at;
  return freshSuccessUnit();
}

ParsingRun& ParsingRun::freshFailure() {
  // Clearing the old label lets the next report supply a new one.
  if (verboseFailures) {
    lastFailureMsg.reset();
    failureStack.clear();
  }
  isSuccess = false;
  return *this;
}

ParsingRun& ParsingRun::freshFailure(std::int32_t at) {
  freshFailure();
  index = at;
  return *this;
}

ParsingRun& ParsingRun::augmentFailure(std::int32_t at, bool cutFlag) {
  index = at;
  cut = cutFlag;
  return *this;
}

void ParsingRun::reportTerminalMsg(std::int32_t startAt, const internal::Msgs& msg) {
  if (!isSuccess && index == traceIndex) terminalMsgs = terminalMsgs.prependAll(msg);
  // A parser that began before the trace index reports empty messages: with trace index 1, a start
  // at 0 does not count.
  const bool counts = startAt >= traceIndex;
  const internal::Msgs& reported = counts ? msg : internal::Msgs::empty();
  reportParseMsg0(reported, reported, false, counts);
}

void ParsingRun::reportAggregateMsg(const internal::Msgs& msg) {
  reportAggregateMsg(msg, aggregateMsgs, false);
}

void ParsingRun::reportAggregateMsg(const internal::Msgs& msg, bool force) {
  reportAggregateMsg(msg, aggregateMsgs, force);
}

void ParsingRun::reportAggregateMsg(const internal::Msgs& msg, const internal::Msgs& aggregate,
                                    bool force) {
  reportParseMsg0(msg, aggregate, force, !aggregate.isEmpty());
}

void ParsingRun::reportParseMsg0(const internal::Msgs& msg, const internal::Msgs& aggregate,
                                 bool force, bool setShortMsg) {
  // The first report after a fresh failure wins, so enclosing combinators do not replace the
  // innermost label.
  if (!isSuccess && !lastFailureMsg) lastFailureMsg = msg;
  shortMsg = setShortMsg ? msg : internal::Msgs::empty();
  // An uncommitted failure at or past the trace index is summed up by its short message; a cut, a
  // success or `force` keeps the detailed aggregate.
  if (!force && !cut && !isSuccess && index >= traceIndex) {
    aggregateMsgs = shortMsg;
  } else {
    aggregateMsgs = aggregate;
  }
}

void ParsingRun::reportRuleFailure(const locamark::Name& rule, std::int32_t startAt) {
  if (!verboseFailures || isSuccess) return;
  // Inner rules report before outer ones, so inserting at the front puts the outermost rule first.
  failureStack.insert(failureStack.begin(), {rule.value(), startAt});
}

namespace internal {

void reportParseMsgInRep(std::int32_t /*startIndex*/, std::int32_t min, ParsingRun& run,
                         const std::optional<Msgs>& sepMsg, const Msgs& msg,
                         const std::optional<Msgs>& lastAgg, bool precut) {
  // After an earlier cut, or without a separator, the run's own aggregate is used; otherwise
  // separator and element are joined, as in `, ~ x`.
  const Msgs newAgg = (!sepMsg || precut) ? run.aggregateMsgs : joinBinOp(*sepMsg, msg);
  const Msgs repMsg = Msgs::fromFunction([msg, min] {
    std::string text = parenthize(msg.value()) + ".rep";
    // A minimum of 0 is left out: `x.rep`, but `x.rep(3)`.
    if (min != 0) text += "(" + std::to_string(min) + ")";
    return text;
  });
  const Msgs aggregate = lastAgg ? lastAgg->prependAll(newAgg) : newAgg;
  run.reportAggregateMsg(repMsg, aggregate, false);
}

}  // namespace internal

}  // namespace grammo
