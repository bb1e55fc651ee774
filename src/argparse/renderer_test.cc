/*
 * Pins the exact text of failed parses and of the usage block. The first tests share one record:
 * mismatch() builds a failure, render() passes it on with a fixed name, description and mapper,
 * and kSignature holds the block expected at width 60. The later tests build their own option
 * lists for ordering and margins, or call the helpers directly. Trailing line feeds and blanks are
 * part of the expected strings.
 */
#include "argparse/renderer.h"

#include <gtest/gtest.h>

namespace clivo {
namespace {

const std::string kJobsDoc =
    "How many tasks may run at the same time; the default is the number of processor cores on "
    "this machine";

// Built once, on the first call, so the references from jobs() and verbose() stay valid between
// tests. Those two pick entries by index, so the order of this list must not change under them.
const MainData& example() {
  static const MainData kMain(
      std::nullopt, "apply",
      {ArgSig::create("verbose", {.shortName = 'v', .doc = "Print more detail"}, nullptr,
                      FlagRead::instance()),
       ArgSig::create("jobs", {.shortName = 'j', .doc = kJobsDoc}, nullptr, IntRead::instance()),
       ArgSig::create("task", {.doc = "The tasks to run"}, nullptr,
                      leftoverRead(StringRead::instance()))},
      std::nullopt, nullptr);
  return kMain;
}

const ArgSig& jobs() { return example().argSigs0()[1]; }
const ArgSig& verbose() { return example().argSigs0()[0]; }

// The description begins and ends with a line feed, yet the expected blocks show no blank line
// around it.
std::string render(const Failure& failure, bool printHelpOnError = true,
                   bool docsOnSeparateLine = false, std::int32_t helpWidth = 60,
                   bool sorted = true) {
  return Renderer::renderResult(example(), failure, helpWidth, printHelpOnError, docsOnSeparateLine,
                                std::string("prog"), std::string("\nUsage: prog [options] task\n"),
                                sorted, Util::kebabCaseNameMapper);
}

Failure mismatch(std::vector<ArgSig> missing, Words unknown,
                 std::vector<std::pair<ArgSig, Words>> duplicate,
                 std::optional<ArgSig> incomplete) {
  return Failure{Failure::MismatchedArguments{std::move(missing), std::move(unknown),
                                              std::move(duplicate), std::move(incomplete)}};
}

// The widest short form, "-j --jobs <int>", takes 15 columns; with 2 blanks on either side, help
// text starts after 19. The first help line is 19 + 40 = 59 wide, and " the" would make it 63,
// past 60, so it wraps there.
const std::string kSignature =
    "Expected Signature: prog\n"
    "Usage: prog [options] task\n"
    "  -j --jobs <int>  How many tasks may run at the same time;\n"
    "                   the default is the number of processor\n"
    "                   cores on this machine\n"
    "  -v --verbose     Print more detail\n"
    "  task <str>...    The tasks to run\n";

TEST(Renderer, IncompleteWithSignature) {
  EXPECT_EQ(
      render(mismatch({}, {}, {}, jobs())),
      "Incomplete argument -j --jobs <int> is missing a corresponding value\n" + kSignature + "\n");
}

TEST(Renderer, DeclarationOrderKeepsTheColumnWidth) {
  // Verbose now comes first but is still padded to the 15 columns of jobs, as the width does not
  // depend on the row order.
  EXPECT_EQ(render(mismatch({}, {}, {}, jobs()), true, false, 60, false),
            "Incomplete argument -j --jobs <int> is missing a corresponding value\n"
            "Expected Signature: prog\n"
            "Usage: prog [options] task\n"
            "  -v --verbose     Print more detail\n"
            "  -j --jobs <int>  How many tasks may run at the same time;\n"
            "                   the default is the number of processor\n"
            "                   cores on this machine\n"
            "  task <str>...    The tasks to run\n"
            "\n");
}

TEST(Renderer, DocsOnSeparateLines) {
  // Help text stands behind 8 blanks here. Its first line is 8 + 52 = 60 wide, so a line that
  // exactly reaches the width is kept whole.
  EXPECT_EQ(render(mismatch({}, {}, {}, jobs()), true, true),
            "Incomplete argument -j --jobs <int> is missing a corresponding value\n"
            "Expected Signature: prog\n"
            "Usage: prog [options] task\n"
            "  -j --jobs <int>\n"
            "        How many tasks may run at the same time; the default\n"
            "        is the number of processor cores on this machine\n"
            "  -v --verbose\n"
            "        Print more detail\n"
            "  task <str>...\n"
            "        The tasks to run\n"
            "\n");
}

TEST(Renderer, MismatchSections) {
  const struct {
    const char* name;
    Failure failure;
    std::string text;
  } cases[] = {
      {"one missing", mismatch({jobs()}, {}, {}, std::nullopt),
       "Missing argument: -j --jobs <int>\n\n"},
      {"two missing", mismatch({jobs(), verbose()}, {}, {}, std::nullopt),
       "Missing arguments: -j --jobs <int> -v --verbose\n\n"},
      {"unknown", mismatch({}, {"a\"b\\c", "t\tx\x01", "\xc3\xa9"}, {}, std::nullopt),
       "Unknown arguments: \"a\\\"b\\\\c\" \"t\\tx\\u0001\" \"\xc3\xa9\"\n\n"},
      {"one unknown", mismatch({}, {"--x"}, {}, std::nullopt), "Unknown argument: \"--x\"\n\n"},
      {"duplicates", mismatch({}, {}, {{verbose(), {"", ""}}, {jobs(), {"1", "2"}}}, std::nullopt),
       "Duplicate arguments for -v --verbose: \"\" \"\"\n"
       "Duplicate arguments for -j --jobs <int>: \"1\" \"2\"\n\n"},
      {"all", mismatch({jobs()}, {"x"}, {{verbose(), {"", ""}}}, std::nullopt),
       "Missing argument: -j --jobs <int>\nUnknown argument: \"x\"\n"
       "Duplicate arguments for -v --verbose: \"\" \"\"\n\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render(c.failure, false), c.text) << c.name;
    const std::string withSignature = render(c.failure, true);
    // The plain text ends in two line feeds. The usage block goes between them, so it follows the
    // messages without a blank line and one line feed still closes the text.
    EXPECT_EQ(withSignature, c.text.substr(0, c.text.size() - 1) + kSignature + "\n") << c.name;
  }
}

TEST(Renderer, InvalidArguments) {
  const auto ex = std::make_exception_ptr(vantle::base::IllegalStateException("broken"));
  const Failure failure{Failure::InvalidArguments{{
      ParamError{ParamError::Failed{jobs(), {"1", "x"}, "bad number"}},
      ParamError{ParamError::Exception{jobs(), {"\n"}, ex}},
      ParamError{ParamError::DefaultFailed{jobs(), ex}},
  }}};
  const std::string lines =
      "Invalid argument -j --jobs <int> failed to parse \"1\" \"x\" due to bad number\n"
      "Invalid argument -j --jobs <int> failed to parse \"\\n\" due to "
      "java.lang.IllegalStateException: broken\n"
      "Invalid argument -j --jobs <int>'s default value failed to evaluate with "
      "java.lang.IllegalStateException: broken\n";
  // The blanks after the last line feed belong to this failure's text, and they stay last when the
  // usage block is added.
  EXPECT_EQ(render(failure, false), lines + "\n          ");
  EXPECT_EQ(render(failure, true), lines + kSignature + "\n          ");
}

TEST(Renderer, ExceptionIsItsStackTraceAlone) {
  vantle::base::IllegalArgumentException cause("inner");
  // Set before make_exception_ptr copies the object below; frames added to cause later would not
  // reach the chain.
  cause.setStack({{"a.Inner", "run", "Inner.java", 3}, {"a.Main", "main", "Main.java", 9}});
  vantle::base::IllegalStateException outer("outer", std::make_exception_ptr(cause));
  // A frame without a file prints as Unknown Source. The last frame equals the cause's last one,
  // which is why the cause sums it up as "... 1 more".
  outer.setStack({{"a.Outer", "go", std::nullopt, -1}, {"a.Main", "main", "Main.java", 9}});
  EXPECT_EQ(render(Failure{Failure::Exception{std::make_exception_ptr(outer)}}),
            "java.lang.IllegalStateException: outer\n"
            "\tat a.Outer.go(Unknown Source)\n"
            "\tat a.Main.main(Main.java:9)\n"
            "Caused by: java.lang.IllegalArgumentException: inner\n"
            "\tat a.Inner.run(Inner.java:3)\n"
            "\t... 1 more\n");
}

TEST(Renderer, ShortForms) {
  const auto str = StringRead::instance();
  // Positional and leftover options print their names without dashes, and a flag shows no value.
  // The one-letter declared name j becomes a short form with one dash. With no default name and no
  // short name, a flag has nothing to show and gives the empty text.
  const struct {
    ArgSig sig;
    std::string form;
  } cases[] = {
      {ArgSig::create("verbose", {.shortName = 'v'}, nullptr, FlagRead::instance()),
       "-v --verbose"},
      {ArgSig::create("bsp", {}, nullptr, FlagRead::instance()), "--bsp"},
      {ArgSig::create("noDaemon", {}, nullptr, FlagRead::instance()), "--no-daemon"},
      {ArgSig::create("x", {.noDefaultName = true}, nullptr, FlagRead::instance()), ""},
      {ArgSig::create("extraSystemProperties", {.name = "define", .shortName = 'D'}, nullptr,
                      mapRead(str, str)),
       "-D --define <k=v>"},
      {ArgSig::create("imports", {.name = "import"}, nullptr, seqRead(str)), "--import <str>"},
      {ArgSig::create("name", {.positional = true}, nullptr, str), "name <str>"},
      {ArgSig::create("j", {}, nullptr, optionRead(IntRead::instance())), "-j <int>"},
      {ArgSig::create("leftoverArgs", {.name = "task"}, nullptr, leftoverRead(str)),
       "task <str>..."},
      {ArgSig::create("rest", {.noDefaultName = true}, nullptr, leftoverRead(str)), "<str>..."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Renderer::renderArgShort(c.sig, Util::kebabCaseNameMapper), c.form);
  }
}

TEST(Renderer, SoftWrap) {
  // The offset is not taken off the width: "a b" is 3 wide and fits 3 with an offset of 2. A word
  // wider than the limit gets a line of its own, and a negative offset indents by nothing. The
  // last two rows measure 3 + 1 + 1 = 5 units, which fits 5 but not 4.
  const struct {
    std::string text;
    std::int32_t leftOffset, maxWidth;
    std::string out;
  } cases[] = {
      {"", 4, 10, ""},
      {"  \n \r\n ", 4, 10, ""},
      {"a b c", 2, 3, "a b\n  c"},
      {"abc defg", 0, 8, "abc defg"},
      {"abc defgh", 0, 8, "abc\ndefgh"},
      {"verylongword x", 3, 5, "verylongword\n   x"},
      {"x verylongword y", 1, 5, "x\n verylongword\n y"},
      {"a\r\nb\rc\nd   e", 0, 100, "a b c d e"},
      {"a\tb c", 0, 100, "a\tb c"},
      {"a b c", 2, 0, "a\n  b\n  c"},
      {"a b", -3, 1, "a\nb"},
      // Widths count UTF-16 units: the first word is 3 wide, not 6 bytes.
      {"\xc3\xa9\xf0\x9f\x98\x80 x", 0, 5, "\xc3\xa9\xf0\x9f\x98\x80 x"},
      {"\xc3\xa9\xf0\x9f\x98\x80 x", 0, 4, "\xc3\xa9\xf0\x9f\x98\x80\nx"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Renderer::softWrap(c.text, c.leftOffset, c.maxWidth), c.out) << c.text;
  }
}

TEST(Renderer, SignatureOrderAndLayout) {
  const auto flag = FlagRead::instance();
  const MainData main(
      std::nullopt, "apply",
      {ArgSig::create("task", {}, nullptr, leftoverRead(StringRead::instance())),
       ArgSig::create("noServer", {}, nullptr, flag),
       ArgSig::create("define", {.shortName = 'D'}, nullptr,
                      mapRead(StringRead::instance(), StringRead::instance())),
       ArgSig::create("noDaemon", {.doc = "   |no daemon"}, nullptr, flag),
       ArgSig::create("b", {}, nullptr, flag), ArgSig::create("alpha", {}, nullptr, flag),
       ArgSig::create("hiddenOne", {.hidden = true}, nullptr, flag),
       ArgSig::create("zeta", {}, nullptr, flag)},
      std::nullopt, nullptr);
  const auto block = [&](bool sorted, bool separate) {
    Renderer::SignatureLayout layout;
    layout.helpWidth = 40;
    // Measured over the rendered options and handed in through the layout; "-D --define <k=v>" is
    // the widest, with 17 columns.
    layout.leftColWidth =
        Renderer::getLeftColWidth(main.renderedArgSigs(), Util::kebabCaseNameMapper);
    layout.docsOnSeparateLine = separate;
    layout.customDescription = "  |Usage: x";
    layout.sorted = sorted;
    return Renderer::formatMainMethodSignature(main, layout, Util::kebabCaseNameMapper);
  };
  // Capital D sorts before alpha, as characters compare by value. The bar before "no daemon"
  // survives because the option's short form comes first on that line. Rows without help text get
  // no trailing padding, and hiddenOne is left out.
  EXPECT_EQ(block(true, false),
            "apply\nUsage: x\n"
            "  -D --define <k=v>\n"
            "  --alpha\n"
            "  -b\n"
            "  --no-daemon        |no daemon\n"
            "  --no-server\n"
            "  --zeta\n"
            "  task <str>...\n");
  // On its own line the help text starts with blanks and the bar, so the margin rule cuts both,
  // indent included.
  EXPECT_EQ(block(false, true),
            "apply\nUsage: x\n"
            "  task <str>...\n"
            "  --no-server\n"
            "  -D --define <k=v>\n"
            "  --no-daemon\n"
            "no daemon\n"
            "  -b\n"
            "  --alpha\n"
            "  --zeta\n");
  EXPECT_LT(Renderer::ArgOrd::compare(main.argSigs0()[2], main.argSigs0()[4]), 0);
  EXPECT_LT(Renderer::ArgOrd::compare(main.argSigs0()[3], main.argSigs0()[1]), 0);
  // The leftover option sorts after zeta, although task would come first by name.
  EXPECT_GT(Renderer::ArgOrd::compare(main.argSigs0()[0], main.argSigs0()[7]), 0);
  EXPECT_EQ(Renderer::ArgOrd::compare(main.argSigs0()[0], main.argSigs0()[0]), 0);
}

// The margin rule runs over the usage block and again over the whole text:
// a continuation line of help text that starts with two bars loses both.
TEST(Renderer, MarginRuleAppliesTwice) {
  const MainData main(
      std::nullopt, "apply",
      {ArgSig::create("count", {.doc = "one ||two |three"}, nullptr, IntRead::instance())},
      std::nullopt, nullptr);
  const Failure failure = mismatch({}, {}, {}, main.argSigs0()[0]);
  // At width 100 the bars stand inside the row and stay. At 22, 17 columns go to the short form
  // and its blanks, which leaves 5, so each word gets its own line. "||two" then loses one bar in
  // each pass, and "|three" loses its only bar in the first.
  const auto text = [&](std::int32_t helpWidth) {
    return Renderer::renderResult(main, failure, helpWidth, true, false, std::nullopt, std::nullopt,
                                  true, Util::kebabCaseNameMapper);
  };
  EXPECT_EQ(text(100),
            "Incomplete argument --count <int> is missing a corresponding value\n"
            "Expected Signature: apply\n"
            "  --count <int>  one ||two |three\n"
            "\n");
  EXPECT_EQ(text(22),
            "Incomplete argument --count <int> is missing a corresponding value\n"
            "Expected Signature: apply\n"
            "  --count <int>  one\n"
            "two\n"
            "three\n"
            "\n");
}

TEST(Renderer, EqualSortKeysKeepDeclarationOrder) {
  // Both sort under x, one by its long and one by its short name, so compare() gives 0 and the
  // sort must be stable to keep them as declared. The same holds between the two leftover options.
  // A one-letter name set through .name stays long and prints as --x.
  const ArgSig longX = ArgSig::create("other", {.name = "x"}, nullptr, FlagRead::instance());
  const ArgSig shortX = ArgSig::create("alpha", {.shortName = 'x'}, nullptr, FlagRead::instance());
  const ArgSig rest = ArgSig::create("rest", {}, nullptr, leftoverRead(StringRead::instance()));
  const ArgSig more = ArgSig::create("more", {}, nullptr, leftoverRead(StringRead::instance()));
  const struct {
    std::vector<ArgSig> sigs;
    std::string rows;
  } cases[] = {
      {{rest, longX, more, shortX}, "  --x\n  -x --alpha\n  rest <str>...\n  more <str>...\n"},
      {{more, shortX, rest, longX}, "  -x --alpha\n  --x\n  more <str>...\n  rest <str>...\n"},
  };
  for (const auto& c : cases) {
    const MainData main(std::nullopt, "apply", c.sigs, std::nullopt, nullptr);
    EXPECT_EQ(Renderer::formatMainMethodSignature(main, {}, Util::kebabCaseNameMapper),
              "apply\n" + c.rows);
    EXPECT_EQ(Renderer::ArgOrd::compare(longX, shortX), 0);
  }
}

TEST(Renderer, SmallHelpers) {
  EXPECT_EQ(Renderer::pluralize("argument", 0), "arguments");
  EXPECT_EQ(Renderer::pluralize("argument", 1), "argument");
  EXPECT_EQ(Renderer::pluralize("argument", 2), "arguments");
  EXPECT_EQ(Renderer::normalizeNewlines("a\r\nb\rc\n"), "a\nbc\n");
  // For the margin rule a lone carriage return ends a line too, so " |e" loses its bar, while the
  // separators are kept as written. A tab counts as blank. The bar in "c|d" stays because c comes
  // first.
  EXPECT_EQ(Renderer::stripMargin("  |a\n\t|b\r\nc|d\r |e\n|"), "a\nb\r\nc|d\re\n");
  EXPECT_EQ(Renderer::getLeftColWidth({}, Util::kebabCaseNameMapper), 0);
}

}  // namespace
}  // namespace clivo
