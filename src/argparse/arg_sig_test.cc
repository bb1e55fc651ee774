/*
 * Checks how option and record names are derived, what makes two descriptions equal, and which
 * descriptions a record lists. Names are tested with the kebab-case mapper, and the table covers
 * custom, short and suppressed names together with their fallbacks. Equality cases start from a
 * matching pair and then change one property at a time. Records are built with an empty builder,
 * which is enough because no test calls it.
 */
#include "argparse/arg_sig.h"

#include <gtest/gtest.h>

namespace clivo {
namespace {

// Shows an absent name as "-", so the table can hold plain strings; no case uses "-" as a real
// name.
std::string opt(const std::optional<std::string>& v) { return v ? *v : "-"; }

TEST(ArgSig, CreateDerivesTheNames) {
  const struct {
    std::string field;
    arg decl;
    // An empty `shortName` means none. `longName` and `mappedName` are the results under the
    // kebab-case mapper, so "noDaemon" gives "no-daemon" for both but stays "noDaemon" unmapped.
    std::string shortName, defaultLongName, argName, longName, mappedName, unMappedName;
  } cases[] = {
      {"v", {}, "v", "-", "-", "-", "-", "-"},
      {"v", {.name = "verbose"}, "v", "-", "verbose", "verbose", "-", "verbose"},
      {"v", {.noDefaultName = true}, "", "-", "-", "-", "-", "-"},
      {"watch", {.shortName = 'w'}, "w", "watch", "-", "watch", "watch", "watch"},
      {"showVersion",
       {.name = "version", .shortName = 'v'},
       "v",
       "showVersion",
       "version",
       "version",
       "-",
       "version"},
      {"noDaemon", {}, "", "noDaemon", "-", "no-daemon", "no-daemon", "noDaemon"},
      {"noDaemon", {.noDefaultName = true}, "", "-", "-", "-", "-", "-"},
  };
  for (const auto& c : cases) {
    // The names depend only on the field and its declaration, so one reader and no default serve
    // every case.
    const ArgSig sig = ArgSig::create(c.field, c.decl, nullptr, FlagRead::instance());
    EXPECT_EQ(sig.shortNameText(), c.shortName) << c.field;
    EXPECT_EQ(opt(sig.defaultLongName), c.defaultLongName) << c.field;
    EXPECT_EQ(opt(sig.argName), c.argName) << c.field;
    EXPECT_EQ(opt(sig.longName(Util::kebabCaseNameMapper)), c.longName) << c.field;
    EXPECT_EQ(opt(sig.mappedName(Util::kebabCaseNameMapper)), c.mappedName) << c.field;
    EXPECT_EQ(opt(sig.unMappedName()), c.unMappedName) << c.field;
  }
  const ArgSig full = ArgSig::create("x1", {.doc = "help", .positional = true, .hidden = true},
                                     nullptr, StringRead::instance());
  EXPECT_EQ(full.doc, std::optional<std::string>("help"));
  EXPECT_TRUE(full.positional);
  EXPECT_TRUE(full.hidden);
}

TEST(ArgSig, EqualityFollowsTheUnmappedNameAndIdentities) {
  // Both functions return 1 but are separate objects, which shows that equality looks at identity
  // and not at behavior.
  const auto f1 = std::make_shared<const DefaultFn>([](const std::any&) { return std::any(1); });
  const auto f2 = std::make_shared<const DefaultFn>([](const std::any&) { return std::any(1); });
  const ArgSig a = ArgSig::create("jobs", {.doc = "d"}, f1, IntRead::instance());
  // The same unmapped name, once as a field name and once as a custom name.
  const ArgSig sameName =
      ArgSig::create("other", {.name = "jobs", .doc = "d"}, f1, IntRead::instance());
  // The first has only a default long name and the second a custom name over "other". Both field
  // names are longer than one character, so neither adds a short name that would tell them apart.
  EXPECT_EQ(a, sameName);
  // Equal descriptions must hash alike for unordered containers to find them.
  EXPECT_EQ(std::hash<ArgSig>()(a), std::hash<ArgSig>()(sameName));
  // Each of these four differs from `a` in one property: the default function object, the reader
  // object, the help text, then the hidden flag.
  EXPECT_FALSE(a == ArgSig::create("jobs", {.doc = "d"}, f2, IntRead::instance()));
  EXPECT_FALSE(a == ArgSig::create("jobs", {.doc = "d"}, f1, optionRead(IntRead::instance())));
  EXPECT_FALSE(a == ArgSig::create("jobs", {.doc = "e"}, f1, IntRead::instance()));
  EXPECT_FALSE(a == ArgSig::create("jobs", {.doc = "d", .hidden = true}, f1, IntRead::instance()));
}

TEST(MainData, DerivesItsListsAndName) {
  std::vector<ArgSig> sigs = {
      ArgSig::create("shown", {}, nullptr, FlagRead::instance()),
      ArgSig::create("secret", {.hidden = true}, nullptr, FlagRead::instance()),
      ArgSig::create("task", {}, nullptr, leftoverRead(StringRead::instance())),
  };
  // The null builder becomes an empty function inside the record; it could be compared and hashed
  // but not called.
  const MainData main(std::nullopt, "apply", sigs, std::nullopt, nullptr);
  ASSERT_EQ(main.flattenedArgSigs().size(), 3u);
  // Flattening keeps the hidden description in its place, with the very same reader object.
  EXPECT_EQ(main.flattenedArgSigs()[1].first, sigs[1]);
  EXPECT_EQ(main.flattenedArgSigs()[1].second, sigs[1].reader);
  // Only "secret" drops out, so the entries at 0 and 2 remain in field order.
  EXPECT_EQ(main.renderedArgSigs(), (std::vector<ArgSig>{sigs[0], sigs[2]}));
  EXPECT_EQ(main.name(Util::kebabCaseNameMapper), "apply");
  // The mapper returns a value even when the name needs no change, so "apply" is present here
  // rather than absent.
  EXPECT_EQ(main.mappedName(Util::kebabCaseNameMapper), std::optional<std::string>("apply"));
  const MainData named("prog", "apply", {}, std::nullopt, nullptr);
  EXPECT_EQ(named.name(Util::kebabCaseNameMapper), "prog");
  EXPECT_EQ(named.mappedName(Util::kebabCaseNameMapper), std::nullopt);
  EXPECT_EQ(
      MainData(std::nullopt, "runMain", {}, std::nullopt, nullptr).name(Util::kebabCaseNameMapper),
      "run-main");

  // Equal by the five declared fields; the builder by identity (copies share it).
  const MainData copy = main;
  // Takes the same arguments as `main` but gets a builder holder of its own, which alone makes it
  // unequal below.
  const MainData rebuilt(std::nullopt, "apply", sigs, std::nullopt, nullptr);
  const MainData withDoc(std::nullopt, "apply", sigs, "doc", nullptr);
  EXPECT_EQ(copy, main);
  EXPECT_EQ(copy.hash(), main.hash());
  EXPECT_FALSE(rebuilt == main);
  EXPECT_FALSE(withDoc == main);

  // Works on a copy, so `sigs` keeps its reader; the missing one is caught when the record is
  // constructed.
  ArgSig broken = sigs[0];
  broken.reader = nullptr;
  EXPECT_THROW(MainData(std::nullopt, "apply", {broken}, std::nullopt, nullptr),
               vantle::base::MatchError);
}

}  // namespace
}  // namespace clivo
