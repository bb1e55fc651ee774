/*
 * Feeds small command lines to `groupArgs` and compares a one-line text of each outcome with the
 * text expected. Each test picks a list of descriptions and hands a table of cases to `check`,
 * which groups every input with the same three switches and the kebab-case name mapper. `show`
 * renders either a grouping or a mismatch, so the order and spacing of its output, trailing spaces
 * included, are part of each expectation.
 */
#include "argparse/token_grouping.h"

#include <gtest/gtest.h>

namespace clivo {
namespace {

// Only its presence matters: an option with a default may be left out without being reported as
// missing.
const auto kDefault = std::make_shared<const DefaultFn>([](const std::any&) { return std::any(); });

// Gives the name before the name mapper is applied, so `--no-daemon` is shown as `noDaemon`.
std::string label(const ArgSig& sig) {
  if (const auto& name = sig.unMappedName()) return *name;
  return sig.shortNameText();
}

// Words are quoted, so an empty word shows as `""`. That keeps a flag given once, `[""]`, apart
// from an empty list.
std::string words(const Words& ws) {
  std::string out;
  for (std::size_t i = 0; i < ws.size(); ++i) out += (i ? "," : "") + Util::literalize(ws[i]);
  return out;
}

// A compact, exact picture of a grouping result.
std::string show(const Result<TokenGrouping>& r) {
  std::string out;
  if (r.isSuccess()) {
    for (const auto& [sig, ws] : r.value().grouped) out += label(sig) + "=[" + words(ws) + "] ";
    return out + "rest[" + words(r.value().remaining) + "]";
  }
  // `std::get` throws for any other kind of failure, so an unexpected kind fails the test instead
  // of printing misleading text.
  const auto& m = std::get<Failure::MismatchedArguments>(r.failure().value);
  for (const ArgSig& sig : m.missing) out += "missing(" + label(sig) + ") ";
  if (!m.unknown.empty()) out += "unknown[" + words(m.unknown) + "] ";
  for (const auto& [sig, ws] : m.duplicate) out += "dup(" + label(sig) + ":" + words(ws) + ") ";
  if (m.incomplete) out += "incomplete(" + label(*m.incomplete) + ")";
  return out;
}

// Pairs each description with its own reader.
FlatArgSigs flat(const std::vector<ArgSig>& sigs) {
  FlatArgSigs out;
  for (const ArgSig& s : sigs) out.emplace_back(s, s.reader);
  return out;
}

// Each of these may be left out: they are flags, have a default, read from no words, or take the
// leftovers. An empty command line therefore gives `rest[]`, and the cases show only what their
// words cause.
const FlatArgSigs& options() {
  static const FlatArgSigs kOptions = flat({
      ArgSig::create("v", {.name = "v"}, nullptr, FlagRead::instance()),
      ArgSig::create("a", {}, nullptr, FlagRead::instance()),
      ArgSig::create("b", {}, nullptr, FlagRead::instance()),
      ArgSig::create("jobs", {.shortName = 'j'}, nullptr, optionRead(StringRead::instance())),
      ArgSig::create("count", {}, kDefault, IntRead::instance()),
      ArgSig::create("name", {}, kDefault, StringRead::instance()),
      ArgSig::create("noDaemon", {}, nullptr, FlagRead::instance()),
      ArgSig::create("showVersion", {.name = "version"}, nullptr, FlagRead::instance()),
      ArgSig::create("imports", {}, nullptr, seqRead(StringRead::instance())),
      ArgSig::create("task", {}, nullptr, leftoverRead(StringRead::instance())),
  });
  return kOptions;
}

struct Case {
  Words in;
  std::string out;
};

void check(const std::vector<Case>& cases, const FlatArgSigs& sigs, bool allowPositional,
           bool allowRepeats, bool allowLeftover) {
  // `EXPECT_EQ` does not stop the loop, so one run reports all failing cases, each with its input
  // words.
  for (const Case& c : cases) {
    EXPECT_EQ(show(TokenGrouping::groupArgs(c.in, sigs, allowPositional, allowRepeats,
                                            allowLeftover, Util::kebabCaseNameMapper)),
              c.out)
        << words(c.in);
  }
}

// Letters are taken as flags until one names a value option, which takes the rest of the word less
// one leading `=`, or else the next word. So `-abj4` gives a, b and jobs `4`, while `-ja` gives
// jobs the value `a`. A cluster counts as a whole: the unknown x in `-axb` leaves a unrecorded and
// the word goes to the rest.
TEST(TokenGrouping, ShortClusters) {
  check(
      {
          {{"-ab"}, R"(a=[""] b=[""] rest[])"},
          {{"-j4"}, R"(jobs=["4"] rest[])"},
          {{"-j=4"}, R"(jobs=["4"] rest[])"},
          {{"-j==4"}, R"(jobs=["=4"] rest[])"},
          {{"-abj4"}, R"(a=[""] b=[""] jobs=["4"] rest[])"},
          {{"-ja"}, R"(jobs=["a"] rest[])"},
          {{"-abj", "8", "x"}, R"(a=[""] b=[""] jobs=["8"] rest["x"])"},
          {{"-aj"}, "incomplete(jobs)"},
          {{"-v", "-axb", "c"}, R"(v=[""] rest["-axb","c"])"},
          {{"-j", "4", "-v"}, R"(jobs=["4"] v=[""] rest[])"},
          {{"-vj4"}, R"(v=[""] jobs=["4"] rest[])"},
          {{"-jv"}, R"(jobs=["v"] rest[])"},
          {{"-5"}, R"(rest["-5"])"},
          {{"-="}, R"(rest["-="])"},
      },
      options(), false, true, true);
}

// A value option takes the next word even if it starts with a dash, and an inline value starts
// after the first `=`, so `--name=a=b` gives `a=b`. `noDaemon` answers to both spellings, but the
// explicit name `version` replaces `showVersion` in either spelling. The leftover option `task`
// cannot be given by name.
TEST(TokenGrouping, LongOptions) {
  check(
      {
          {{}, "rest[]"},
          {{"--name", "value"}, R"(name=["value"] rest[])"},
          {{"--name=value"}, R"(name=["value"] rest[])"},
          {{"--name="}, R"(name=[""] rest[])"},
          {{"--name=a=b"}, R"(name=["a=b"] rest[])"},
          {{"--name", "-x"}, R"(name=["-x"] rest[])"},
          {{"--name"}, "incomplete(name)"},
          {{"--count", "-5"}, R"(count=["-5"] rest[])"},
          {{"--v=true", "x"}, R"(rest["--v=true","x"])"},
          {{"--no-daemon", "--noDaemon"}, R"(noDaemon=["",""] rest[])"},
          {{"--version"}, R"(version=[""] rest[])"},
          {{"--showVersion"}, R"(rest["--showVersion"])"},
          {{"--show-version"}, R"(rest["--show-version"])"},
          {{"--imports", "a", "--imports", "b"}, R"(imports=["a","b"] rest[])"},
          {{"--task", "x"}, R"(rest["--task","x"])"},
          {{"--nope", "--v"}, R"(rest["--nope","--v"])"},
      },
      options(), false, true, true);
}

// With positional words off, the first word that is no option ends the grouping, so the known flag
// in `-v compile -a` stays in the rest.
TEST(TokenGrouping, PlainWordsEndTheOptions) {
  check(
      {
          {{"a", "--v"}, R"(rest["a","--v"])"},
          {{"-", "x"}, R"(rest["-","x"])"},
          {{"--", "x"}, R"(rest["--","x"])"},
          {{"---"}, R"(rest["---"])"},
          {{""}, R"(rest[""])"},
          {{"-v", "compile", "-a"}, R"(v=[""] rest["compile","-a"])"},
      },
      options(), false, true, true);
  // Without leftover words they are unknown.
  check(
      {
          {{"a", "--v"}, R"(unknown["a","--v"] )"},
          {{"-v", "--nope"}, R"(unknown["--nope"] )"},
      },
      options(), false, true, false);
}

// A duplicate is reported with all its words, not just the extra ones. `imports` is exempt even
// with repeats off, because its sequence reader is always repeatable.
TEST(TokenGrouping, Repeats) {
  check(
      {
          {{"-v", "-v"}, R"(dup(v:"","") )"},
          {{"--name", "x", "--name", "y", "-v", "-v"}, R"(dup(name:"x","y") dup(v:"","") )"},
          {{"--imports", "a", "--imports", "b", "--imports", "c"},
           R"(imports=["a","b","c"] rest[])"},
          {{"-D"}, R"(rest["-D"])"},
      },
      options(), false, false, true);
  // The same input with repeats allowed keeps one empty word per occurrence.
  check({{{"-v", "-v"}, R"(v=["",""] rest[])"}}, options(), false, true, true);
}

TEST(TokenGrouping, MissingOptions) {
  // Only `req` and `other` can be missing: `opt` reads from no words, and a flag may be absent.
  const FlatArgSigs sigs = flat({
      ArgSig::create("req", {}, nullptr, IntRead::instance()),
      ArgSig::create("other", {}, nullptr, StringRead::instance()),
      ArgSig::create("opt", {}, nullptr, optionRead(IntRead::instance())),
      ArgSig::create("flag", {}, nullptr, FlagRead::instance()),
  });
  // Missing options and unknown words are reported together, but a value option without its value
  // is reported alone: `--other` does not mention the absent `req`.
  check(
      {
          {{}, "missing(req) missing(other) "},
          {{"--req", "1", "x"}, R"(missing(other) unknown["x"] )"},
          {{"--other"}, "incomplete(other)"},
      },
      sigs, false, false, false);
}

TEST(TokenGrouping, PositionalWords) {
  // Options marked positional take plain words even with the switch off, in declaration order and
  // around flags. Each takes one word, even the sequence `second`, so `z` is left over. They
  // cannot be given by name, hence `--first` is unknown.
  const FlatArgSigs declared = flat({
      ArgSig::create("first", {.positional = true}, nullptr, StringRead::instance()),
      ArgSig::create("flag", {}, nullptr, FlagRead::instance()),
      ArgSig::create("second", {.positional = true}, nullptr, seqRead(StringRead::instance())),
  });
  check(
      {
          {{"x", "--flag", "y"}, R"(first=["x"] flag=[""] second=["y"] rest[])"},
          {{"x", "y", "z"}, R"(unknown["z"] )"},
          {{"--", "-"}, R"(first=["--"] second=["-"] rest[])"},
          {{"--first", "x"}, R"(missing(first) unknown["--first","x"] )"},
      },
      declared, false, true, false);
  // None is marked positional here, so the switch lets plain words fill the value options not yet
  // given. After `--count 1`, `x` goes to `name`; `y` is left over because a flag takes no plain
  // word.
  const FlatArgSigs plain = flat({
      ArgSig::create("count", {}, kDefault, IntRead::instance()),
      ArgSig::create("name", {}, kDefault, StringRead::instance()),
      ArgSig::create("flag", {}, nullptr, FlagRead::instance()),
  });
  check(
      {
          {{"--count", "1", "x", "y"}, R"(count=["1"] name=["x"] rest["y"])"},
          {{"x", "y", "--flag"}, R"(count=["x"] name=["y"] flag=[""] rest[])"},
      },
      plain, true, true, true);
}

}  // namespace
}  // namespace clivo
