/*
 * Runs `parse` end to end over a small comma-separated grammar and checks values, positions,
 * labels and messages. The combinators are plain functions over one shared run: a parser reads
 * `index`, then leaves its outcome, position and value there for its caller. `cut` carries
 * commitment upward: `quoted` sets it after the opening quote, and `either` and `repJoined` clear
 * it before trying a parser, so a set flag after a failure means that parser committed. Since a
 * later parser overwrites the success value, callers copy it out before running the next one.
 */
#include "pcomb/parse.h"

#include <gtest/gtest.h>

#include "pcomb/implicits.h"

namespace grammo {
namespace {

// A small grammar written with local combinators, the way a grammar uses the
// run time: comma-separated items, each an unquoted run or a double-quoted
// text with backslash escapes (committed after the opening quote), then the
// end of the input.

Parser literal(char c) {
  return [c](ParsingRun& run) -> ParsingRun& {
    const std::int32_t start = run.index;
    // The reachability test must come first, because `apply` requires an index that exists.
    if (run.input->isReachable(start) && run.input->apply(start) == c) {
      run.freshSuccessUnit(start + 1);
    } else {
      // The index stays at `start`, so a missing closing quote is reported where it was expected:
      // `"abc` fails at index 4, column 5.
      run.freshFailure();
    }
    return run;
  };
}

// A run of at least `min` bytes that are not in `stops`, captured as text.
Parser runOf(std::string stops, int min) {
  // Scans with a local index, so a run that is too short fails with `run.index` unmoved. A minimum
  // of 1 also matters to `repJoined`: an element that succeeded without consuming would repeat
  // forever when there is no separator.
  return [stops, min](ParsingRun& run) -> ParsingRun& {
    const std::int32_t start = run.index;
    std::int32_t at = start;
    while (run.input->isReachable(at) && stops.find(run.input->apply(at)) == std::string::npos) {
      ++at;
    }
    if (at - start < min) return run.freshFailure();
    return run.freshSuccess(std::string(run.input->slice(start, at)), at);
  };
}

// A backslash and any one character: the character.
ParsingRun& escape(ParsingRun& run) {
  const std::int32_t start = run.index;
  if (!literal('\\')(run).isSuccess) return run;
  const std::int32_t after = run.index;
  // Goes back to the backslash, so a failed escape consumes nothing.
  if (!AnyChar(run).isSuccess) return run.freshFailure(start);
  // Slices up to wherever `AnyChar` stopped, so an escaped emoji keeps all four of its bytes.
  return run.freshSuccess(std::string(run.input->slice(after, run.index)));
}

// The first alternative that succeeds; a committed failure ends the choice.
Parser either(std::vector<Parser> alternatives) {
  return [alternatives](ParsingRun& run) -> ParsingRun& {
    const std::int32_t start = run.index;
    const bool entryCut = run.cut;
    for (const Parser& p : alternatives) {
      run.index = start;
      // A new run starts with `cut` set; without this reset, an ordinary failure of the first
      // alternative would look committed and end the choice.
      run.cut = false;
      p(run);
      if (run.isSuccess) {
        // The caller's commitment must survive the reset above, whether or not this alternative
        // cut.
        run.cut = run.cut || entryCut;
        return run;
      }
      // Index and cut stay as the alternative left them, so the message points at the inner
      // failure, not at the start of the choice.
      if (run.cut) return run;
    }
    run.cut = entryCut;
    return run.freshFailure(start);
  };
}

// At least `min` text values joined into one; with a separator between them.
Parser repJoined(Parser element, int min, Parser sep = nullptr) {
  // The success value depends on `sep`: a vector of texts with one, a single joined string
  // without. Callers must ask `successAs` for the matching type.
  return [element, min, sep](ParsingRun& run) -> ParsingRun& {
    auto acc = Implicits::kGenericRepeater.initial<std::string>();
    std::int32_t resume = run.index;
    const bool precut = run.cut;
    bool sawCut = false;
    for (;;) {
      run.cut = false;
      element(run);
      if (!run.isSuccess) {
        // A committed failure fails the whole repetition, even when `min` elements have already
        // been read.
        if (run.cut) return run;
        break;
      }
      sawCut = sawCut || run.cut;
      Implicits::kGenericRepeater.accumulate(run.successAs<std::string>(), acc);
      // Marks the end of the last element, before any separator. In `a,,b` the separator moves to
      // index 2, the next item fails there, and the repetition succeeds at index 1, giving the
      // comma back.
      resume = run.index;
      if (sep && !sep(run).isSuccess) break;
    }
    run.cut = precut || sawCut;
    // Without any element `resume` is still the entry index, so the failure consumes nothing.
    if (static_cast<int>(acc.size()) < min) return run.freshFailure(resume);
    std::vector<std::string> items = Implicits::kGenericRepeater.result(std::move(acc));
    if (sep) return run.freshSuccess(std::move(items), resume);
    std::string joined;
    for (const std::string& s : items) joined += s;
    return run.freshSuccess(std::move(joined), resume);
  };
}

// A failure before the opening quote is uncommitted and lets `either` try its other alternatives;
// after that quote the text must be closed.
ParsingRun& quoted(ParsingRun& run) {
  if (!literal('"')(run).isSuccess) return run;
  run.cut = true;
  // The minimum of 0 admits an empty quoted text.
  repJoined(either({escape, runOf("\"\\", 1)}), 0)(run);
  if (!run.isSuccess) return run;
  // Moved ahead of the closing quote because `literal` replaces the success value with the unit
  // value.
  std::string text = run.successAs<std::string>();
  if (!literal('"')(run).isSuccess) return run;
  run.cut = true;
  return run.freshSuccess(Implicits::kUnitSequencer.apply(std::move(text), Unit{}));
}

// Glues adjacent parts into one text: `ab"c,d"e\,f` becomes `abc,de,f`, as commas inside quotes or
// after a backslash do not separate items.
ParsingRun& item(ParsingRun& run) {
  static const Parser part = either({quoted, escape, runOf(",\"\\", 1)});
  static const Parser joined = repJoined(part, 1);
  const std::int32_t start = run.index;
  joined(run);
  // Uses the saved start, since a committed failure has moved `run.index` into the item.
  if (!run.isSuccess) run.reportRuleFailure(locamark::Name("item"), start);
  return run;
}

// Accepts empty input as an empty list. Unread text after the last item makes `End` fail where the
// repetition stopped.
ParsingRun& items(ParsingRun& run) {
  static const Parser list = repJoined(item, 0, literal(','));
  if (!list(run).isSuccess) return run;
  // Copied before `End` reports its own outcome in the same run.
  std::vector<std::string> values = run.successAs<std::vector<std::string>>();
  if (!End(run).isSuccess) return run;
  return run.freshSuccess(std::move(values));
}

TEST(Parse, TestGrammarSucceeds) {
  const struct {
    std::string in;
    std::vector<std::string> items;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a,b,c", {"a", "b", "c"}},
      {R"("x\"y",z)", {"x\"y", "z"}},
      {R"(ab"c,d"e\,f)", {"abc,de,f"}},
      {"\xc3\xa9,\xf0\x9f\x98\x80", {"\xc3\xa9", "\xf0\x9f\x98\x80"}},
      {R"(\)"
       "\xf0\x9f\x98\x80",
       {"\xf0\x9f\x98\x80"}},
  };
  for (const auto& c : cases) {
    const Parsed parsed = parse(c.in, items);
    ASSERT_TRUE(parsed.isSuccess()) << c.in << ": " << parsed.toString();
    EXPECT_EQ(parsed.success().get<std::vector<std::string>>(), c.items) << c.in;
    // The index counts bytes, not characters: the accented letter, comma and emoji make 2 + 1 + 4
    // = 7.
    EXPECT_EQ(parsed.success().index, static_cast<std::int32_t>(c.in.size()));
  }
}

TEST(Parse, FailuresNameThePosition) {
  const struct {
    std::string in;
    std::string msg;
  } cases[] = {
      // An unclosed quote is a committed failure at the end of the input.
      {R"("abc)", R"(Position 1:5, found "")"},
      {R"(x,"a\")", R"(Position 1:7, found "")"},
      // A backslash at the end: the items stop before it and End fails there.
      {R"(a,b\)", R"(Position 1:4, found "\\")"},
      // An empty item after a separator: the separator is given back.
      {"a,,b", R"(Position 1:2, found ",,b")"},
      {"a\n\"b", R"(Position 2:3, found "")"},
      {"a\r\n\"b", R"(Position 2:3, found "")"},
      // Columns count UTF-16 units: the emoji is two.
      {"\xf0\x9f\x98\x80\xc3\xa9,\"", R"(Position 1:6, found "")"},
      {"long,,0123456789abcdef", R"(Position 1:5, found ",,01234567")"},
  };
  // In the emoji case the failure is at byte 8, but the units before it are 2 + 1 + 1 + 1 = 5,
  // hence column 6.
  for (const auto& c : cases) {
    const Parsed parsed = parse(c.in, items);
    ASSERT_FALSE(parsed.isSuccess()) << c.in;
    EXPECT_EQ(parsed.failure().label, "") << c.in;
    EXPECT_EQ(parsed.failure().msg(), c.msg) << c.in;
    EXPECT_TRUE(parsed.failure().extra.stack.empty());
  }
  // The parser fails away from its start, which shows that `index` and `startIndex` are kept
  // apart.
  const Parsed parsed =
      parse("abc", [](ParsingRun& run) -> ParsingRun& { return run.freshFailure(1); });
  EXPECT_EQ(parsed.toString(), R"(Parsed.Failure(Position 1:2, found "bc"))");
  EXPECT_EQ(parsed.failure().extra.index, 1);
  EXPECT_EQ(parsed.failure().extra.startIndex, 0);
}

TEST(Parse, VerboseFailuresCarryALabelAndTheStack) {
  // The second item's failure is uncommitted and absorbed by the repetition, so the label comes
  // from `End`.
  const Parsed atEnd = parse("a,,b", items, true);
  ASSERT_FALSE(atEnd.isSuccess());
  EXPECT_EQ(atEnd.failure().label, "end-of-input");
  EXPECT_EQ(atEnd.failure().msg(), R"(Expected end-of-input:1:2, found ",,b")");

  // The local parsers report no messages, so the label stays empty even in a verbose run, while
  // `item` still records itself on the stack.
  const Parsed unclosed = parse(R"(a,"b\)", items, true);
  ASSERT_FALSE(unclosed.isSuccess());
  EXPECT_EQ(unclosed.failure().label, "");
  EXPECT_EQ(unclosed.failure().extra.stack, (FailureStack{{"item", 2}}));
  EXPECT_EQ(
      Parsed::Failure::formatStack(*unclosed.failure().extra.input, {{"item", 2}, {"items", 0}}),
      "item:1:3 / items:1:1");
}

TEST(Parse, FailureMessageForms) {
  const auto input = std::make_shared<const IndexedParserInput>("abc\ndef");
  const struct {
    std::string label;
    std::int32_t index;
    std::string msg;
  } cases[] = {
      {"", 1, R"(Position 1:2, found "bc\ndef")"},
      {"x", 0, R"(Expected x:1:1, found "abc\ndef")"},
      {"(a | b)", 5, R"(Expected (a | b):2:2, found "ef")"},
      {"x", 7, R"(Expected x:2:4, found "")"},
  };
  for (const auto& c : cases) {
    Parsed::Failure f;
    f.label = c.label;
    f.index = c.index;
    f.extra = Extra{input, 0, c.index, nullptr, {}};
    EXPECT_EQ(f.msg(), c.msg) << c.label;
    EXPECT_EQ(f.toString(), "Parsed.Failure(" + c.msg + ")") << c.label;
  }
}

TEST(Parse, StartIndexAndSuccessText) {
  // The resulting index is absolute: two bytes read from index 2 end at 4.
  const Parsed parsed = parse("xxab", runOf(",", 1), false, 2);
  ASSERT_TRUE(parsed.isSuccess());
  EXPECT_EQ(parsed.success().get<std::string>(), "ab");
  EXPECT_EQ(parsed.toString(), "Parsed.Success(ab, 4)");
  EXPECT_EQ(parse("", End).toString(), "Parsed.Success((), 0)");
  EXPECT_EQ(parse("a,b", items).toString(), "Parsed.Success([a, b], 3)");
}

TEST(Parse, AnyCharAndEnd) {
  // One code point, but four bytes consumed.
  EXPECT_EQ(parse("\xf0\x9f\x98\x80", AnyChar).success().index, 4);
  EXPECT_EQ(parse("", AnyChar).failure().msg(), R"(Position 1:1, found "")");
  EXPECT_EQ(parse("", AnyChar, true).failure().label, "any-char");
  EXPECT_EQ(parse("q", End).failure().index, 0);
}

TEST(Parse, ParserExceptionsPassThrough) {
  // The exception must reach the caller rather than become a `Failure`.
  EXPECT_THROW((void)parse("x", [](ParsingRun&) -> ParsingRun& { throw std::logic_error("x"); }),
               std::logic_error);
}

}  // namespace
}  // namespace grammo
