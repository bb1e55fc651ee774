/*
 * Runs `Invoker::construct` on hand-built argument tables and checks the values, errors and call
 * counts that come back. The tests of `construct` fill the fixture's `sigs`, pass words to `run`
 * and unwrap the `Result`. The base object is the int 42 and the builder hands back the raw value
 * vector, so what a field read can be checked by its position. The fixture's counters add up over
 * several runs until a test resets them. The last test exercises `tryEither` on its own.
 */
#include "argparse/invoker.h"

#include <gtest/gtest.h>

#include "argparse/parser_for_class.h"

namespace clivo {
namespace {

using vantle::base::IllegalStateException;

// Raises from `read` instead of returning a Left, so the field's error must arrive as
// `ParamError::Exception` and not as `ParamError::Failed`.
class ThrowingRead final : public TokensReader::SimpleOf<std::int32_t> {
 public:
  std::string shortName() const override { return "int"; }
  Either<std::string, std::int32_t> read(const Words&) const override {
    throw IllegalStateException("reader broke");
  }
};

// Ignores the base object and gives `value` at each call. `calls` is captured as a raw pointer, so
// the counter must outlive the function; null turns counting off.
std::shared_ptr<const DefaultFn> defaultOf(std::any value, int* calls = nullptr) {
  return std::make_shared<const DefaultFn>([value, calls](const std::any&) {
    if (calls) ++*calls;
    return value;
  });
}

// On a field whose reader settles an absent option by itself, this shows that the default is not
// evaluated: if it were, the run would fail.
const auto kThrowingDefault = std::make_shared<const DefaultFn>(
    [](const std::any&) -> std::any { throw IllegalStateException("no default"); });

// A parser whose builder returns the field values as they arrive.
struct Fixture {
  std::vector<ArgSig> sigs;
  int builds = 0;
  int companions = 0;
  bool builderThrows = false;

  // Builds a new parser from the current `sigs` at each call, so a test may change them between
  // runs. The lambdas capture `this` and are used only while the call lasts. Positional words are
  // off and repeated options are on.
  Result<std::any> run(const Words& words) {
    ParserForClass parser(MainData(std::nullopt, "apply", sigs, std::nullopt,
                                   [this](const std::any& base, std::vector<std::any>& values) {
                                     // Shows that the object made by the companion is the one that
                                     // reaches the builder; a base of another type would make the
                                     // cast throw.
                                     EXPECT_EQ(std::any_cast<int>(base), 42);
                                     ++builds;
                                     if (builderThrows) throw IllegalStateException("builder");
                                     return std::any(values);
                                   }),
                          [this] {
                            ++companions;
                            return std::any(42);
                          });
    return Invoker::construct(parser, words, false, true, Util::kebabCaseNameMapper);
  }
};

TEST(Invoker, ReadsEveryFieldWithDefaultsAndEmptyReads) {
  int boolDefaults = 0;
  Fixture f;
  f.sigs = {
      ArgSig::create("verbose", {}, kThrowingDefault, FlagRead::instance()),
      ArgSig::create("jobs", {}, kThrowingDefault, optionRead(IntRead::instance())),
      ArgSig::create("watch", {}, defaultOf(true, &boolDefaults), BooleanRead::instance()),
      ArgSig::create("define", {}, nullptr,
                     mapRead(StringRead::instance(), StringRead::instance())),
      ArgSig::create("task", {}, nullptr, leftoverRead(StringRead::instance())),
  };
  // With no words, `watch` takes its default and the counter reaches 1; with `--watch false` the
  // default is not called and it stays 0. `-x` matches no option and becomes a task word. In the
  // last case `compile` starts the leftover words, so the `--verbose` behind it is a task word too
  // and the flag stays false.
  const struct {
    Words in;
    bool verbose;
    std::optional<std::int32_t> jobs;
    bool watch;
    std::size_t defines;
    Words task;
    int boolDefaults;
  } cases[] = {
      {{}, false, std::nullopt, true, 0, {}, 1},
      {{"--verbose", "--jobs", "3", "--watch", "false", "-x"}, true, 3, false, 0, {"-x"}, 0},
      {{"--define", "a=1", "--define", "b=2", "compile", "--verbose"},
       false,
       std::nullopt,
       true,
       2,
       {"compile", "--verbose"},
       1},
  };
  for (const auto& c : cases) {
    // The default writes to this one counter through its captured pointer, so it must start from
    // zero for each case.
    boolDefaults = 0;
    Result<std::any> r = f.run(c.in);
    ASSERT_TRUE(r.isSuccess()) << r.failure().toString();
    // Refers to the vector held inside `r`, so it is valid only as long as `r` is.
    const auto& values = std::any_cast<const std::vector<std::any>&>(r.value());
    ASSERT_EQ(values.size(), 5u);
    EXPECT_EQ(std::any_cast<Flag>(values[0]), Flag{c.verbose});
    EXPECT_EQ(std::any_cast<std::optional<std::int32_t>>(values[1]), c.jobs);
    EXPECT_EQ(std::any_cast<bool>(values[2]), c.watch);
    EXPECT_EQ((std::any_cast<std::map<std::string, std::string>>(values[3]).size()), c.defines);
    EXPECT_EQ(std::any_cast<Leftover<std::string>>(values[4]).value, c.task);
    EXPECT_EQ(boolDefaults, c.boolDefaults);
  }
}

TEST(Invoker, CollectsEveryFieldErrorInOrder) {
  Fixture f;
  const auto throwing = std::make_shared<const ThrowingRead>();
  f.sigs = {
      ArgSig::create("watch", {}, defaultOf(true), BooleanRead::instance()),
      ArgSig::create("count", {}, defaultOf(1), throwing),
      ArgSig::create("home", {}, kThrowingDefault, StringRead::instance()),
      ArgSig::create("level", {}, nullptr, optionRead(IntRead::instance())),
  };
  // Each of the four fields fails in its own way, and reading goes on after the first failure.
  // `--watch` is given twice, so its reader gets both words, but the message names only the last,
  // "nope". `home` is absent and falls back to the throwing default.
  Result<std::any> r = f.run({"--watch", "yes", "--watch", "nope", "--count", "7", "--level", "x"});
  ASSERT_FALSE(r.isSuccess());
  const auto& errors = std::get<Failure::InvalidArguments>(r.failure().value).values;
  ASSERT_EQ(errors.size(), 4u);
  const auto& failed = std::get<ParamError::Failed>(errors[0].value);
  EXPECT_EQ(failed.arg, f.sigs[0]);
  EXPECT_EQ(failed.tokens, (Words{"yes", "nope"}));
  EXPECT_EQ(failed.errMsg, R"(java.lang.IllegalArgumentException: For input string: "nope")");
  const auto& raised = std::get<ParamError::Exception>(errors[1].value);
  EXPECT_EQ(raised.tokens, (Words{"7"}));
  EXPECT_EQ(vantle::base::errorText(raised.ex), "java.lang.IllegalStateException: reader broke");
  const auto& noDefault = std::get<ParamError::DefaultFailed>(errors[2].value);
  EXPECT_EQ(noDefault.arg, f.sigs[2]);
  EXPECT_EQ(vantle::base::errorText(noDefault.ex), "java.lang.IllegalStateException: no default");
  EXPECT_EQ(std::get<ParamError::Failed>(errors[3].value).tokens, (Words{"x"}));
  // One failed field is enough to keep the builder from running.
  EXPECT_EQ(f.builds, 0);
}

TEST(Invoker, BuilderAndGroupingFailures) {
  Fixture f;
  // Without a default, an absent `count` is a missing argument, which the second run relies on.
  f.sigs = {ArgSig::create("count", {}, nullptr, IntRead::instance())};
  f.builderThrows = true;
  Result<std::any> built = f.run({"--count", "1"});
  ASSERT_FALSE(built.isSuccess());
  EXPECT_EQ(vantle::base::errorText(std::get<Failure::Exception>(built.failure().value).t),
            "java.lang.IllegalStateException: builder");

  // A grouping failure reads nothing: no base object, no default, no builder.
  f.builds = 0;
  // The first run left `builds` at 1, since the builder counts before it throws, so both counters
  // are cleared before the zero checks below.
  f.companions = 0;
  Result<std::any> missing = f.run({});
  ASSERT_FALSE(missing.isSuccess());
  EXPECT_EQ(std::get<Failure::MismatchedArguments>(missing.failure().value).missing,
            std::vector<ArgSig>{f.sigs[0]});
  EXPECT_EQ(f.companions, 0);
  EXPECT_EQ(f.builds, 0);
}

TEST(Invoker, TryEither) {
  const auto onError = [](std::exception_ptr e) { return vantle::base::errorText(e); };
  EXPECT_EQ((Invoker::tryEither<int, std::string>([] { return 5; }, onError).rightValue()), 5);
  EXPECT_EQ((Invoker::tryEither<int, std::string>([]() -> int { throw IllegalStateException("x"); },
                                                  onError)
                 .leftValue()),
            "java.lang.IllegalStateException: x");
  // An allocation failure is not turned into a Left; it passes through to the caller.
  EXPECT_THROW(
      (Invoker::tryEither<int, std::string>([]() -> int { throw std::bad_alloc(); }, onError)),
      std::bad_alloc);
}

}  // namespace
}  // namespace clivo
