/*
 * Checks `Record` from end to end: words go into `constructEither` and come back as a filled
 * struct or as the exact error text. One shared table, `opts()`, covers flag, simple, option,
 * sequence, map and leftover readers, with `launcherLike` giving the settings and `parseOk`
 * unwrapping successes. The last two tests use `Named`, which has to be built by a custom builder.
 * Error texts are compared with their spacing and final line breaks, so a change of layout in the
 * renderer shows up here.
 */
#include "argparse/record.h"

#include <gtest/gtest.h>

namespace clivo {
namespace {

// Gives the defaults something to read: an absent `name` becomes the base object's "anon".
struct Base {
  std::string fallbackName;
};

// A record with every reader kind, flags (one hidden), custom names and
// leftover words.
struct Opts {
  Flag verbose;
  Flag secret;
  // These initialisers differ from the field defaults (true and 1), so the test without words can
  // tell that the defaults were really applied.
  bool watch = false;
  std::int32_t level = 0;
  std::string name;
  std::optional<bool> color;
  std::optional<std::int32_t> metaLevel;
  std::optional<std::string> threadCountRaw;
  std::vector<std::string> imports;
  std::map<std::string, std::string> extraSystemProperties;
  Leftover<std::string> leftoverArgs;
};

using R = Record<Opts, Base>;

// The table is built at the first call and then shared by the tests; it is const, so no test can
// disturb another. Declared order also fixes the order in which errors are reported.
const R& opts() {
  const auto str = StringRead::instance();
  static const R kOpts(
      {
          R::field("verbose", &Opts::verbose, {.shortName = 'v', .doc = "Print more"},
                   FlagRead::instance()),
          R::field("secret", &Opts::secret, {.hidden = true}, FlagRead::instance()),
          R::field("watch", &Opts::watch, {.doc = "Watch files"}, BooleanRead::instance(),
                   R::Default<bool>([](const Base&) { return true; })),
          R::field("level", &Opts::level, {}, IntRead::instance(),
                   R::Default<std::int32_t>([](const Base&) { return 1; })),
          R::field("name", &Opts::name, {}, str,
                   R::Default<std::string>([](const Base& b) { return b.fallbackName; })),
          R::field("color", &Opts::color, {}, optionRead(BooleanRead::instance())),
          R::field("metaLevel", &Opts::metaLevel, {.shortName = 'L'},
                   optionRead(IntRead::instance())),
          R::field("threadCountRaw", &Opts::threadCountRaw,
                   {.name = "jobs", .shortName = 'j', .doc = "Threads"}, optionRead(str)),
          R::field("imports", &Opts::imports, {.name = "import"}, seqRead(str)),
          R::field("extraSystemProperties", &Opts::extraSystemProperties,
                   {.name = "define", .shortName = 'D', .doc = "Define a property"},
                   mapRead(str, str)),
          R::field("leftoverArgs", &Opts::leftoverArgs, {.name = "task", .doc = "The tasks"},
                   leftoverRead(str)),
      },
      MainDecl{}, Base{"anon"});
  return kOpts;
}

// Repeats are allowed here, unlike in the default settings, which is what lets a test give `--jobs
// 4` and `-j8` together.
ParseSettings launcherLike() {
  ParseSettings s;
  s.allowPositional = false;
  s.allowRepeats = true;
  s.helpWidth = 100;
  s.customName = "Tool, version 1";
  s.customDescription = "\nUsage: tool [options] task\n";
  return s;
}

// Uses `EXPECT_TRUE` because `ASSERT_TRUE` cannot be used in a function that returns a value.
// After a failure the caller goes on with a default `Opts`, so further mismatches may follow the
// error text.
Opts parseOk(const Words& words) {
  Either<std::string, Opts> r = opts().constructEither(words, launcherLike());
  EXPECT_TRUE(r.isRight()) << (r.isLeft() ? r.leftValue() : "");
  return r.isRight() ? std::move(r).rightValue() : Opts{};
}

TEST(Record, DefaultsWhenNothingIsGiven) {
  const Opts o = parseOk({});
  EXPECT_FALSE(o.verbose.value);
  EXPECT_FALSE(o.secret.value);
  EXPECT_TRUE(o.watch);
  EXPECT_EQ(o.level, 1);
  EXPECT_EQ(o.name, "anon");
  EXPECT_EQ(o.color, std::nullopt);
  EXPECT_EQ(o.metaLevel, std::nullopt);
  EXPECT_EQ(o.threadCountRaw, std::nullopt);
  EXPECT_TRUE(o.imports.empty());
  EXPECT_TRUE(o.extraSystemProperties.empty());
  EXPECT_TRUE(o.leftoverArgs.value.empty());
}

// Mixes the spellings of a value: a separate word, joined to a short name (`-j8`, `-Dx=y`) and
// after an equals sign (`--import=q`). `-1` after `-L` is read as a value in spite of its dash,
// and "TRUE" is accepted in capitals.
TEST(Record, EveryReaderKind) {
  const Opts o = parseOk(
      {"-v",       "--jobs", "4",          "-j8",     "-Dx=y",         "--define", "a=b",
       "--import", "p",      "--import=q", "--color", "TRUE",          "-L",       "-1",
       "--level",  "3",      "--name",     "n",       "--watch=false", "--secret", "compile",
       "--verbose"});
  EXPECT_TRUE(o.verbose.value);
  EXPECT_TRUE(o.secret.value);
  EXPECT_FALSE(o.watch);
  EXPECT_EQ(o.level, 3);
  EXPECT_EQ(o.name, "n");
  EXPECT_EQ(o.color, true);
  EXPECT_EQ(o.metaLevel, -1);
  // Of "4" and "8" the later one wins for a single value, while `imports` keeps both of its values
  // in order.
  EXPECT_EQ(o.threadCountRaw, "8");
  EXPECT_EQ(o.imports, (std::vector<std::string>{"p", "q"}));
  EXPECT_EQ(o.extraSystemProperties, (std::map<std::string, std::string>{{"a", "b"}, {"x", "y"}}));
  // `compile` ends the options, so the `--verbose` after it is a plain word; the flag is true
  // because of `-v`.
  EXPECT_EQ(o.leftoverArgs.value, (std::vector<std::string>{"compile", "--verbose"}));
}

// A custom name replaces the field's name: `threadCountRaw` answers to `--jobs`, and both
// spellings of the field name fall through to the leftover words. `metaLevel` has no custom name,
// so `--metaLevel` works although the signature prints `--meta-level`. A flag takes no value, so
// `--verbose=true` is left over as well.
TEST(Record, CustomNamesAnswerOnlyToThemselves) {
  const struct {
    Words in;
    std::vector<std::string> task;
  } cases[] = {
      {{"--threadCountRaw", "4"}, {"--threadCountRaw", "4"}},
      {{"--thread-count-raw", "4"}, {"--thread-count-raw", "4"}},
      {{"--metaLevel", "2", "x"}, {"x"}},
      {{"--verbose=true", "x"}, {"--verbose=true", "x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseOk(c.in).leftoverArgs.value, c.task);
  EXPECT_EQ(parseOk({"--metaLevel", "2"}).metaLevel, 2);
}

// The hidden `secret` is absent. Options sort by short name, or by long name if they have none,
// with capitals first, so `-j` falls between `import` and `level`; leftover words come last. The
// widest form, `-L --meta-level <int>`, has 21 characters, so help texts start at column 25.
const std::string kSignature =
    "Expected Signature: Tool, version 1\n"
    "Usage: tool [options] task\n"
    "  -D --define <k=v>      Define a property\n"
    "  -L --meta-level <int>\n"
    "  --color <bool>\n"
    "  --import <str>\n"
    "  -j --jobs <str>        Threads\n"
    "  --level <int>\n"
    "  --name <str>\n"
    "  -v --verbose           Print more\n"
    "  --watch <bool>         Watch files\n"
    "  task <str>...          The tasks\n";

TEST(Record, FailuresAreFinishedTexts) {
  // Reader failures are listed one per line and their text ends with ten blanks after the last
  // line break; an incomplete option ends with the line break alone.
  const struct {
    Words in;
    std::string text;
  } cases[] = {
      {{"--level", "x"},
       "Invalid argument --level <int> failed to parse \"x\" due to "
       "java.lang.NumberFormatException: For input string: \"x\"\n" +
           kSignature + "\n          "},
      {{"--color", "yes", "-D", "oops"},
       "Invalid argument --color <bool> failed to parse \"yes\" due to "
       "java.lang.IllegalArgumentException: For input string: \"yes\"\n"
       "Invalid argument -D --define <k=v> failed to parse \"oops\" due to "
       "parameter must be in k=v format\n" +
           kSignature + "\n          "},
      {{"-v", "--jobs"},
       "Incomplete argument -j --jobs <str> is missing a corresponding value\n" + kSignature +
           "\n"},
  };
  for (const auto& c : cases) {
    const Either<std::string, Opts> r = opts().constructEither(c.in, launcherLike());
    ASSERT_TRUE(r.isLeft());
    EXPECT_EQ(r.leftValue(), c.text);
  }
  // Without the custom texts the title falls back to "apply" and no description line is printed.
  // At width 30 the help texts wrap, so only the part before the first option is compared.
  ParseSettings plain = launcherLike();
  plain.customName.reset();
  plain.customDescription.reset();
  plain.printHelpOnError = true;
  plain.helpWidth = 30;
  const Either<std::string, Opts> r = opts().constructEither({"--jobs"}, plain);
  ASSERT_TRUE(r.isLeft());
  EXPECT_EQ(r.leftValue().substr(0, r.leftValue().find("  -D")),
            "Incomplete argument -j --jobs <str> is missing a corresponding value\n"
            "Expected Signature: apply\n");
}

// Declaring this constructor removes the default one, which rules out the `Record` constructor
// that assigns fields one by one.
struct Named {
  explicit Named(std::string n, Flag f) : name(std::move(n)), flag(f) {}
  std::string name;
  Flag flag;
};

TEST(Record, CustomBuilder) {
  using N = Record<Named>;
  const N named({N::field("name", &Named::name, {}, StringRead::instance()),
                 N::field("flag", &Named::flag, {}, FlagRead::instance())},
                [](const NoBase&, std::vector<std::any>& values) {
                  // The indexes follow the order of the field table, and each cast must name the
                  // reader's exact value type or it throws.
                  return Named(std::any_cast<std::string&>(values[0]),
                               std::any_cast<Flag&>(values[1]));
                });
  const Either<std::string, Named> r = named.constructEither({"--name", "x", "--flag"}, {});
  ASSERT_TRUE(r.isRight());
  EXPECT_EQ(r.rightValue().name, "x");
  EXPECT_TRUE(r.rightValue().flag.value);
  const Either<std::string, Named> missing = named.constructEither({}, {});
  ASSERT_TRUE(missing.isLeft());
  // An absent flag is simply false, so only `name` is missing. The signature is sorted and lists
  // `--flag` first although it is declared second.
  EXPECT_EQ(missing.leftValue(),
            "Missing argument: --name <str>\n"
            "Expected Signature: apply\n"
            "  --flag\n"
            "  --name <str>\n"
            "\n");
}

// Without leftover words, a word that no option takes is unknown; the text
// carries the signature only when asked to.
TEST(Record, UnknownWordsWithoutLeftover) {
  using N = Record<Named>;
  const N named({N::field("name", &Named::name, {}, StringRead::instance()),
                 N::field("flag", &Named::flag, {}, FlagRead::instance())},
                [](const NoBase&, std::vector<std::any>& values) {
                  return Named(std::any_cast<std::string&>(values[0]),
                               std::any_cast<Flag&>(values[1]));
                });
  // After the unknown `--nope`, `y` is unknown too. In the second case `--flag=1` is unknown
  // because a flag takes no value, and the missing argument is reported ahead of it. With the
  // signature turned off, only an empty line follows the messages.
  const struct {
    Words in;
    bool printHelpOnError;
    std::string text;
  } cases[] = {
      {{"--name", "x", "--nope", "y"},
       true,
       "Unknown arguments: \"--nope\" \"y\"\n"
       "Expected Signature: apply\n"
       "  --flag\n"
       "  --name <str>\n"
       "\n"},
      {{"--flag", "--flag=1"},
       false,
       "Missing argument: --name <str>\n"
       "Unknown argument: \"--flag=1\"\n"
       "\n"},
  };
  for (const auto& c : cases) {
    ParseSettings settings;
    settings.printHelpOnError = c.printHelpOnError;
    const Either<std::string, Named> r = named.constructEither(c.in, settings);
    ASSERT_TRUE(r.isLeft());
    EXPECT_EQ(r.leftValue(), c.text);
  }
}

}  // namespace
}  // namespace clivo
