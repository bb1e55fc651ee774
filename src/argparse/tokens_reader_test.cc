/*
 * Checks what the token readers say about themselves and what they make of lists of words. The
 * plain readers are shared instances, while the composite ones are built around an element reader
 * and pass words on to it. Most results go through `outcome`, which flattens a value or a refusal
 * into one string, so that a single comparison covers success and failure alike. Refusals are
 * compared as whole texts, so a change in the wording of a message breaks these tests.
 */
#include "argparse/tokens_reader.h"

#include <gtest/gtest.h>

namespace clivo {
namespace {

// "L:" + the refusal or "R:" + the value as text.
template <typename T, typename Show>
std::string outcome(const Either<std::string, T>& r, Show show) {
  // The prefix keeps a refusal apart from a value that has the same text. `show` runs for the
  // right side alone and need not cope with errors.
  return r.isLeft() ? "L:" + r.leftValue() : "R:" + show(r.rightValue());
}

std::string showInt(std::int32_t v) { return std::to_string(v); }

TEST(TokensReader, Answers) {
  // The composite readers stay in locals because the table below holds raw pointers to them; a
  // temporary would be gone before the loop runs.
  const auto opt = optionRead(BooleanRead::instance());
  const auto seq = seqRead(StringRead::instance());
  const auto map = mapRead(StringRead::instance(), StringRead::instance());
  const auto left = leftoverRead(StringRead::instance());
  const struct {
    const char* name;
    const TokensReader::ShortNamed* reader;
    std::string shortName;
    bool allowEmpty, alwaysRepeatable;
  } cases[] = {
      {"bool", BooleanRead::instance().get(), "bool", false, false},
      {"int", IntRead::instance().get(), "int", false, false},
      {"str", StringRead::instance().get(), "str", false, false},
      {"option", opt.get(), "bool", true, false},
      {"seq", seq.get(), "str", true, true},
      {"map", map.get(), "k=v", true, true},
  };
  for (const auto& c : cases) {
    // static_cast makes no check at run time, so each row must really hold a Simple reader. The
    // leftover and flag readers are therefore checked separately after the loop.
    const auto& simple = static_cast<const TokensReader::Simple&>(*c.reader);
    EXPECT_EQ(simple.kind(), TokensReader::Kind::Simple) << c.name;
    EXPECT_EQ(simple.shortName(), c.shortName) << c.name;
    EXPECT_EQ(simple.allowEmpty(), c.allowEmpty) << c.name;
    EXPECT_EQ(simple.alwaysRepeatable(), c.alwaysRepeatable) << c.name;
    EXPECT_FALSE(simple.isLeftover()) << c.name;
    EXPECT_FALSE(simple.isConstant()) << c.name;
  }
  EXPECT_EQ(left->kind(), TokensReader::Kind::Leftover);
  EXPECT_TRUE(left->isLeftover());
  // The short name comes from the element reader, as it does for the option and seq rows above.
  EXPECT_EQ(left->shortName(), "str");
  EXPECT_EQ(FlagRead::instance()->kind(), TokensReader::Kind::Flag);
  EXPECT_FALSE(FlagRead::instance()->isLeftover());
  // Compares what two calls return, so the reader must be shared and not built anew.
  EXPECT_EQ(BooleanRead::instance(), BooleanRead::instance());
}

TEST(BooleanRead, LastWordInAnyCase) {
  // The first row shows that the last word decides when several are given. The bytes c5 bf are the
  // long s (U+017F), which equals "s" when case is ignored; the literal is split there so that the
  // "e" is not read as part of the hex escape. Blanks are not trimmed, so " true" is refused.
  const struct {
    Words in;
    std::string out;
  } cases[] = {
      {{"false", "true"}, "R:true"},
      {{"TRUE"}, "R:true"},
      {{"tRuE"}, "R:true"},
      {{"False"}, "R:false"},
      {{"fal\xc5\xbf"
        "e"},
       "R:false"},
      {{"yes"}, R"(L:java.lang.IllegalArgumentException: For input string: "yes")"},
      {{"1"}, R"(L:java.lang.IllegalArgumentException: For input string: "1")"},
      {{""}, R"(L:java.lang.IllegalArgumentException: For input string: "")"},
      {{" true"}, R"(L:java.lang.IllegalArgumentException: For input string: " true")"},
      {{"truee"}, R"(L:java.lang.IllegalArgumentException: For input string: "truee")"},
  };
  // The failure message calls `back()`, so each row needs at least one word.
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(BooleanRead::instance()->read(c.in),
                      [](bool b) { return std::string(b ? "true" : "false"); }),
              c.out)
        << c.in.back();
  }
}

TEST(IntRead, DecimalThirtyTwoBit) {
  const auto refused = [](const std::string& w) {
    return "L:java.lang.NumberFormatException: For input string: \"" + w + "\"";
  };
  // The rows pin both ends of the 32-bit range: 2147483647 and -2147483648 are read, one step
  // further is refused. The bytes d9 a3 d9 a4 are the Arabic-Indic digits 3 and 4, giving 34, and
  // ef bc 95 is a fullwidth 5. The last row is a digit outside the Basic Multilingual Plane, which
  // is refused although Unicode calls it a digit.
  const struct {
    std::string in, out;
  } cases[] = {
      {"2147483647", "R:2147483647"},
      {"-2147483648", "R:-2147483648"},
      {"+7", "R:7"},
      {"007", "R:7"},
      {"-0", "R:0"},
      {"\xd9\xa3\xd9\xa4", "R:34"},
      {"\xef\xbc\x95", "R:5"},
      {"2147483648", refused("2147483648")},
      {"-2147483649", refused("-2147483649")},
      {"99999999999999999999", refused("99999999999999999999")},
      {"1.5", refused("1.5")},
      {"0x10", refused("0x10")},
      {"", refused("")},
      {"-", refused("-")},
      {"+", refused("+")},
      {"1 ", refused("1 ")},
      {"\xf0\x9d\x9f\x8e", refused("\xf0\x9d\x9f\x8e")},
  };
  for (const auto& c : cases) {
    // The leading "ignored" is no number, so each accepted row also proves that earlier words are
    // not parsed.
    EXPECT_EQ(outcome(IntRead::instance()->read({"ignored", c.in}), showInt), c.out) << c.in;
  }
}

TEST(CompositeReaders, ReadTheirWords) {
  const auto opt = optionRead(IntRead::instance());
  const auto showOpt = [](const std::optional<std::int32_t>& v) {
    return v ? std::to_string(*v) : std::string("none");
  };
  // No words at all is a success with an empty optional, not an error.
  EXPECT_EQ(outcome(opt->read({}), showOpt), "R:none");
  // The last word is the one handed to the element: "x" before "1" does no harm, while the reverse
  // order is refused.
  EXPECT_EQ(outcome(opt->read({"x", "1"}), showOpt), "R:1");
  EXPECT_EQ(outcome(opt->read({"1", "x"}), showOpt),
            R"(L:java.lang.NumberFormatException: For input string: "x")");

  const auto join = [](const std::vector<std::string>& v) {
    std::string out;
    // The brackets show where each word ends, so an empty list gives "" but a list with one empty
    // word would give "[]".
    for (const auto& s : v) out += "[" + s + "]";
    return out;
  };
  const auto seq = seqRead(StringRead::instance());
  EXPECT_EQ(outcome(seq->read({}), join), "R:");
  EXPECT_EQ(outcome(seq->read({"a", "b", "a"}), join), "R:[a][b][a]");
  const auto ints = seqRead(IntRead::instance());
  // Reading stops at the first bad word: "x" is reported, not "y".
  EXPECT_EQ(ints->read({"1", "x", "y"}).leftValue(),
            R"(java.lang.NumberFormatException: For input string: "x")");

  const auto map = mapRead(StringRead::instance(), StringRead::instance());
  const auto showMap = [](const std::map<std::string, std::string>& m) {
    std::string out;
    // std::map iterates in key order, so the expected texts are sorted by key whatever the order
    // of the words.
    for (const auto& [k, v] : m) out += "[" + k + "=" + v + "]";
    return out;
  };
  EXPECT_EQ(outcome(map->read({}), showMap), "R:");
  // A word is split at its first "=", so "b=2=3" gives key "b" and value "2=3". The later "a=4"
  // replaces "a=1".
  EXPECT_EQ(outcome(map->read({"a=1", "b=2=3", "a=4"}), showMap), "R:[a=4][b=2=3]");
  // Empty keys and values are accepted. "=x" stores "x" under the empty key, then "=" replaces it
  // with an empty value, leaving [=] ahead of [k=].
  EXPECT_EQ(outcome(map->read({"=x", "k=", "="}), showMap), "R:[=][k=]");
  // One word without "=" refuses the whole list, even with good words on both sides.
  EXPECT_EQ(outcome(map->read({"a=1", "oops", "c=3"}), showMap),
            "L:parameter must be in k=v format");

  const auto left = leftoverRead(StringRead::instance());
  EXPECT_TRUE(left->read({}).rightValue().value.empty());
  // A word that looks like an option, such as "--x", is kept as an ordinary value.
  EXPECT_EQ(left->read({"compile", "--x"}).rightValue(),
            (Leftover<std::string>{{"compile", "--x"}}));
  const auto leftInts = leftoverRead(IntRead::instance());
  EXPECT_EQ(leftInts->read({"1", "a", "b"}).leftValue(),
            R"(java.lang.NumberFormatException: For input string: "a")");
}

TEST(DeferredRead, ReadsAtOnceThroughItsElement) {
  const auto deferred = deferredRead(IntRead::instance());
  EXPECT_EQ(deferred->kind(), TokensReader::Kind::Simple);
  EXPECT_EQ(deferred->shortName(), "int");
  EXPECT_FALSE(deferred->allowEmpty());
  EXPECT_FALSE(deferred->alwaysRepeatable());
  const auto read = deferred->read({"x", "7"});
  ASSERT_TRUE(read.isRight());
  // Asked before the value is dereferenced, so the computing must have happened inside `read`.
  EXPECT_TRUE(read.rightValue().computed());
  EXPECT_EQ(*read.rightValue(), 7);
  // A bad word comes back as a refusal from `read` itself and does not wait until the value is
  // used.
  EXPECT_EQ(deferred->read({"7", "x"}).leftValue(),
            R"(java.lang.NumberFormatException: For input string: "x")");
  // The answer follows the element: false for the int reader above, true for a sequence.
  EXPECT_TRUE(deferredRead(seqRead(StringRead::instance()))->alwaysRepeatable());
}

TEST(TokensReader, TryEitherGivesTheErrorText) {
  const auto ok = TokensReader::tryEither([] { return 3; });
  EXPECT_EQ(ok.rightValue(), 3);
  // The lambda needs its `-> int` because a body that just throws would be deduced as void.
  const auto bad =
      TokensReader::tryEither([]() -> int { throw vantle::base::IllegalStateException("broken"); });
  EXPECT_EQ(bad.leftValue(), "java.lang.IllegalStateException: broken");
}

}  // namespace
}  // namespace clivo
