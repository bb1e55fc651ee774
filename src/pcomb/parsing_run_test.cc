#include "pcomb/parsing_run.h"

#include <gtest/gtest.h>

namespace grammo {
namespace {

using internal::Msgs;

ParsingRun makeRun(bool verbose, std::int32_t traceIndex = -1) {
  return ParsingRun(std::make_shared<const IndexedParserInput>("abc"), 0, nullptr, traceIndex,
                    nullptr, verbose);
}

Msgs msg(const char* text) {
  return Msgs::fromFunction([text] { return std::string(text); });
}

TEST(ParsingRun, StartsInTheDocumentedState) {
  ParsingRun run(std::make_shared<const IndexedParserInput>("abc"), 2, nullptr, -1, nullptr, false);
  EXPECT_TRUE(run.isSuccess);
  EXPECT_EQ(run.index, 2);
  EXPECT_EQ(run.startIndex, 2);
  EXPECT_TRUE(run.cut);
  EXPECT_EQ(run.traceIndex, -1);
  EXPECT_EQ(run.successValue.type(), typeid(Unit));
  EXPECT_FALSE(run.lastFailureMsg);
  EXPECT_TRUE(run.failureStack.empty());
  EXPECT_TRUE(run.misc.empty());
  EXPECT_FALSE(run.noDropBuffer);
}

TEST(ParsingRun, Transitions) {
  ParsingRun run = makeRun(false);
  run.freshSuccess(std::string("v"), 2, false);
  EXPECT_TRUE(run.isSuccess);
  EXPECT_EQ(std::any_cast<std::string>(run.successValue), "v");
  EXPECT_EQ(run.index, 2);
  EXPECT_FALSE(run.cut);
  EXPECT_FALSE(run.checkForDrop());

  run.lastFailureMsg = msg("kept");
  run.failureStack = {{"rule", 0}};
  run.freshFailure(1);
  EXPECT_FALSE(run.isSuccess);
  EXPECT_EQ(run.index, 1);
  // Without verbose failures the failure details stay as they were.
  EXPECT_TRUE(run.lastFailureMsg);
  EXPECT_EQ(run.failureStack.size(), 1u);

  run.augmentFailure(3, true);
  EXPECT_FALSE(run.isSuccess);
  EXPECT_EQ(run.index, 3);
  EXPECT_TRUE(run.checkForDrop());
  run.freshSuccessUnit(0);
  EXPECT_EQ(run.successValue.type(), typeid(Unit));

  ParsingRun verbose = makeRun(true);
  verbose.lastFailureMsg = msg("old");
  verbose.failureStack = {{"rule", 0}};
  verbose.freshFailure();
  EXPECT_FALSE(verbose.lastFailureMsg);
  EXPECT_TRUE(verbose.failureStack.empty());
}

TEST(ParsingRun, TerminalReportsFollowTheTraceIndex) {
  // Ordinary run: terminal messages stay empty; short and aggregate take M.
  ParsingRun run = makeRun(true);
  run.freshFailure(1);
  const Msgs m = msg("m");
  run.reportTerminalMsg(0, m);
  EXPECT_TRUE(run.terminalMsgs.isEmpty());
  EXPECT_EQ(run.shortMsg, m);
  EXPECT_EQ(run.aggregateMsgs, m);
  ASSERT_TRUE(run.lastFailureMsg);
  EXPECT_EQ(*run.lastFailureMsg, m);

  // Tracing at index 1: a failure there collects M; a parser that started
  // before the trace index reports nothing.
  ParsingRun traced = makeRun(true, 1);
  traced.freshFailure(1);
  traced.reportTerminalMsg(0, m);
  EXPECT_EQ(traced.terminalMsgs, m);
  EXPECT_TRUE(traced.shortMsg.isEmpty());
  EXPECT_TRUE(traced.aggregateMsgs.isEmpty());
  const Msgs n = msg("n");
  traced.reportTerminalMsg(1, n);
  ASSERT_EQ(traced.terminalMsgs.value().size(), 2u);
  EXPECT_EQ(traced.terminalMsgs.value()[0], n.value()[0]);
}

TEST(ParsingRun, AggregateReports) {
  const Msgs m = msg("m"), a = msg("a");
  ParsingRun run = makeRun(true);
  run.cut = false;
  run.freshFailure(0);
  // Not cut, failed, at or past the trace index: the aggregate is the short message.
  run.reportAggregateMsg(m, a);
  EXPECT_EQ(run.shortMsg, m);
  EXPECT_EQ(run.aggregateMsgs, m);
  // Forced: the given aggregate.
  run.reportAggregateMsg(m, a, true);
  EXPECT_EQ(run.aggregateMsgs, a);
  // An empty aggregate clears the short message.
  run.reportAggregateMsg(m, Msgs::empty());
  EXPECT_TRUE(run.shortMsg.isEmpty());
  // Cut: the given aggregate.
  run.cut = true;
  run.reportAggregateMsg(m, a);
  EXPECT_EQ(run.aggregateMsgs, a);
  // The first report after a fresh failure stays the label.
  ASSERT_TRUE(run.lastFailureMsg);
  EXPECT_EQ(*run.lastFailureMsg, m);
}

TEST(ParsingRun, RepetitionMessages) {
  const struct {
    std::int32_t min;
    std::string text;
  } cases[] = {{0, "x.rep"}, {1, "x.rep(1)"}, {3, "x.rep(3)"}};
  for (const auto& c : cases) {
    ParsingRun run = makeRun(true);
    run.freshFailure(0);
    internal::reportParseMsgInRep(0, c.min, run, std::nullopt, msg("x"), std::nullopt, false);
    ASSERT_TRUE(run.lastFailureMsg);
    EXPECT_EQ(run.lastFailureMsg->render(), c.text);
  }
  // With a separator and no cut before it the aggregate joins both messages,
  // followed by the aggregate of the last successful repetition.
  ParsingRun run = makeRun(true);
  run.cut = true;
  run.freshFailure(0);
  internal::reportParseMsgInRep(0, 0, run, msg(","), msg("x"), msg("last"), false);
  EXPECT_EQ(run.aggregateMsgs.render(), "(last | , ~ x)");
}

TEST(ParsingRun, RuleFailuresStackUpInVerboseRunsOnly) {
  ParsingRun run = makeRun(true);
  run.freshFailure(2);
  run.reportRuleFailure(locamark::Name("inner"), 1);
  run.reportRuleFailure(locamark::Name("outer"), 0);
  EXPECT_EQ(run.failureStack, (FailureStack{{"outer", 0}, {"inner", 1}}));

  ParsingRun quiet = makeRun(false);
  quiet.freshFailure(2);
  quiet.reportRuleFailure(locamark::Name("inner"), 1);
  EXPECT_TRUE(quiet.failureStack.empty());
}

}  // namespace
}  // namespace grammo
