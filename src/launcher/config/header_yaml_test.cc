/*
 * Checks the reading of a build header from its text up to typed values, mostly with tables of
 * inputs and exact expected results. Small helpers run one parse and return the JSON, the events
 * or the failure; they report an unexpected outcome without stopping, so the other rows still run.
 * The first tests look at events, positions and failure texts, later ones at key lookup, the
 * choice of build file, the interpolation variables and the array form of OneOrMore.
 */
#include "launcher/config/header_yaml.h"
#include "launcher/config/header_values.h"
#include "launcher/config/interpolation_env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "serial/core/recording_visitor.h"
#include "serial/core/simple_visitor.h"
#include "testsupport/test_support.h"

namespace vantle::internal {

// GoogleTest finds this printer by argument-dependent lookup, so it must stand in the namespace of
// HeaderFailure and not in the unnamed one below.
void PrintTo(const HeaderFailure& f, std::ostream* os) {
  *os << "{" << f.error << " | " << (f.path ? *f.path : "no path") << " | " << f.index << "}";
}

namespace {

using testing::ScopedEnv;
using testing::ScopedTempDir;
using testing::writeFile;

// The header as a JSON text.
std::string parsed(std::string_view text) {
  auto r = parseYaml0(text, quarjson::Value::builder());
  EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.failure().error);
  // After a failure the result is an empty text, which equals none of the expected JSON texts.
  return r.ok() ? r.value().take<quarjson::Value>().render() : "";
}

// The header's events with their input indices.
std::string events(std::string_view text) {
  quarlo::core::testing::RecordingVisitor recorder;
  auto r = parseYaml0(text, recorder);
  EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.failure().error);
  return recorder.joined();
}

HeaderFailure failed(std::string_view text) {
  // Goes through parseHeaderMap, so refusals come from HeaderMapReader. An unexpected success
  // returns a default failure with an empty error.
  auto r = parseHeaderMap(text);
  EXPECT_FALSE(r.ok()) << text;
  return r.ok() ? HeaderFailure{} : r.failure();
}

TEST(ParseYaml0, ValuesAndPositions) {
  // Offsets count code points: in the row with é the array starts at 3, where bytes would give 4.
  // An !append node starts at its tag, so the added object and the array both carry 3 while x
  // stands at 12. A document marker with nothing after it puts the empty object at 6, the end of
  // the text.
  const struct {
    const char* text;
    const char* events;
  } eventCases[] = {
      {"a: 1\nb: true",
       "obj(2)@0 key@0 str(a)@0 keyValue str(1)@3 value@3 key@5 str(b)@5 "
       "keyValue str(true)@8 value@8 end@0"},
      {"", "obj(0)@0 end@0"},
      {"\n\n---\n", "obj(0)@6 end@6"},
      {"  null", "obj(0)@2 end@2"},
      {"k: !append [x]",
       "obj(1)@0 key@0 str(k)@0 keyValue obj(1)@3 key@3 str($vantleAppend)@3 "
       "keyValue arr(1)@3 str(x)@12 value@12 end@3 value@3 end@3 value@3 end@0"},
      {"é: [~, ]",
       "obj(1)@0 key@0 str(é)@0 keyValue arr(1)@3 str(~)@4 value@4 end@3 value@3 "
       "end@0"},
  };
  for (const auto& c : eventCases) EXPECT_EQ(events(c.text), c.events) << c.text;

  // A missing value and a plain null are null, but ~ and a quoted 'null' stay text. The !append
  // tag changes sequences only and leaves no trace on a scalar or a mapping. A sequence used as a
  // key becomes its description: the two lines before it take 8 and 6 characters and the "? "
  // takes 2, hence index 16.
  const struct {
    const char* text;
    const char* json;
  } cases[] = {
      {"", "{}"},
      {"# comment\n\n", "{}"},
      {"---\n", "{}"},
      {"null", "{}"},
      {"k:\nt: ~\nq: 'null'", R"({"k":null,"t":"~","q":"null"})"},
      {"vantle-opts: !append [a, b]", R"({"vantle-opts":{"$vantleAppend":["a","b"]}})"},
      {"s: !append x\nm: !append {a: b}", R"({"s":"x","m":{"a":"b"}})"},
      {"null: 1\n\"\": 2\n? [a]\n: 3",
       R"({"null":"1","":"2","<sequence node (tag=tag:yaml.org,2002:seq) at index 16>":"3"})"},
      {"a: &x [1, 2]\nb: *x", R"({"a":["1","2"],"b":["1","2"]})"},
      {"a: 1\n---\nb: 2\n", R"({"a":"1"})"},
      {"a: 1\na: 2", R"({"a":"2"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.json) << c.text;
}

TEST(ParseHeaderMap, RepeatedKeyKeepsLaterValueAndPairsAreRead) {
  auto map = parseHeaderMap("a: 1\na: 2\n");
  ASSERT_TRUE(map.ok());
  EXPECT_EQ(map.value().at("a").str(), "2");
  // A list of pairs is accepted too, and a value may itself be an array, whose number arrives as
  // text.
  auto pairs = parseHeaderMap("- [k, v]\n- [j, [1]]\n");
  ASSERT_TRUE(pairs.ok());
  EXPECT_EQ(pairs.value().at("k").str(), "v");
  EXPECT_EQ(pairs.value().at("j").render(), R"(["1"])");
}

TEST(ParseHeaderMap, Failures) {
  // The name depends on the environment and the working directory, so the expected texts are put
  // together at run time.
  const std::string p = headerName().toString();
  // Each line holds the one before it twice, so l0 takes 3 visits, l1 takes 7 and l17 would take
  // 524287. The text has 55 nodes (the root, 26 keys, 26 sequences, 2 scalars), which makes the
  // budget 1000055. The root and l0 to l16 use 524268 visits, so the walk stops inside l17.
  std::string laughs = "l0: &l0 [x, x]\n";
  for (int i = 1; i <= 25; ++i) {
    laughs += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [*l" +
              std::to_string(i - 1) + ", *l" + std::to_string(i - 1) + "]\n";
  }
  // Few aliases of one long scalar: cheap to write, each use copies the text.
  std::string copies = "a: &a " + std::string(std::size_t{1} << 20, 'x') + "\nb: [";
  // The text is 1 MiB and 293 bytes long, so the budget is 65 MiB and 293 bytes. The scalar itself
  // and the aliases 0 to 63 send 65 MiB, the two keys 2 bytes more; the alias at index 64 is the
  // first to go beyond.
  for (int i = 0; i < 70; ++i) copies += "*a, ";
  copies += "]\n";
  // Under a the sequences lie at depths 1 to 999 and just pass. Under b the same node starts at
  // depth 3, so its nesting meets the limit at depth 1000. Only the alias takes it there.
  std::string deep = "a: &a " + std::string(999, '[') + std::string(999, ']') + "\nb: [[*a]]\n";
  // A refusal with a position has a colon after the JSON path and the header's name in path; a
  // failure without one begins with the name. The pair of three is reported at 2, where the inner
  // array starts, because its own visitEnd refuses it. The unclosed bracket is reported at 5, the
  // end of the text.
  const struct {
    const char* what;
    std::string text;
    HeaderFailure expected;
  } cases[] = {
      {"top-level word",
       "word",
       {"Failed de-serializing config key $: expected map or sequence got string", p, 0}},
      {"top-level tilde",
       "  ~",
       {"Failed de-serializing config key $: expected map or sequence got string", p, 2}},
      {"pair of three",
       "- [a, 1, 2]",
       {"Failed de-serializing config key $[0]: expected 2 items in sequence, found 3", p, 2}},
      {"syntax error", "a: [1", {"did not find expected ',' or ']'", p, 5}},
      {"scanner error",
       "a: b: c",
       {p + " Failed de-serializing config key $ mapping values are not allowed in this context at "
            "line 1, column 5",
        std::nullopt, -1}},
      {"alias cycle",
       "a: &x [b, *x]",
       {p + " Failed de-serializing config key $['a'][1] Alias cycle: the node at index 3 contains "
            "itself",
        std::nullopt, -1}},
      {"exponential aliases",
       laughs,
       {p + " Failed de-serializing config key "
            "$['l17'][1][1][1][0][1][0][0][0][0][1][0][1][0][0][0][0][0] Aliases expand the header "
            "beyond 1000055 nodes",
        std::nullopt, -1}},
      {"aliases of a long scalar",
       copies,
       {p + " Failed de-serializing config key $['b'][64] Aliases expand the header beyond " +
            std::to_string(copies.size() + kMaxAliasTextExpansion) + " bytes of text",
        std::nullopt, -1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failed(c.text), c.expected) << c.what << ": " << failed(c.text).error;
  }
  // The full error also holds a JSON path of many hundred steps, so only the message is looked
  // for.
  const HeaderFailure tooDeep = failed(deep);
  EXPECT_NE(tooDeep.error.find("Nesting exceeds the limit of 1000 levels"), std::string::npos)
      << tooDeep.error;
}

TEST(ParseYaml0, RefusalsOfTheWalkCarryThePosition) {
  const std::string p = headerName().toString();
  const struct {
    const char* text;
    HeaderFailure expected;
  } cases[] = {
      {"  a: 1", {"Failed de-serializing config key $: expected string got dictionary", p, 2}},
      {"[x]", {"Failed de-serializing config key $: expected string got sequence", p, 0}},
      // The empty object of an empty header is sent outside the walk.
      {"",
       {p + " Failed de-serializing config key $ expected string got dictionary", std::nullopt,
        -1}},
  };
  for (const auto& c : cases) {
    // This visitor takes strings only, so the root container itself is refused and the position is
    // the root's: 2 for the indented mapping.
    auto r = parseYaml0(c.text, quarlo::core::StringVisitor::instance());
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.failure(), c.expected) << c.text << ": " << r.failure().error;
  }
}

std::vector<std::string> strings(const std::string& header) {
  // No row writes the text of the default, which tells an absent key apart from one that is
  // present but null.
  return parseBuildHeaderValue(header, "vantle-opts",
                               api::internal::OneOrMore<std::string>{{"default"}},
                               configValuesReader())
      .value;
}

TEST(ParseBuildHeaderValue, OneOrMoreTexts) {
  using V = std::vector<std::string>;
  // A null or an empty list gives no values, while an absent key or an empty header gives the
  // default. Null elements drop out of a list, but ~ is text and stays.
  const struct {
    const char* header;
    V expected;
  } cases[] = {
      {"vantle-opts: -Dx=1", {"-Dx=1"}},
      {"vantle-opts: [a, b]", {"a", "b"}},
      {"vantle-opts:\n  - a\n  - ~\n  - null\n  -\n", {"a", "~"}},
      {"vantle-opts: []", {}},
      {"vantle-opts:", {}},
      {"vantle-opts: null", {}},
      {"other: 1", {"default"}},
      {"", {"default"}},
  };
  for (const auto& c : cases) EXPECT_EQ(strings(c.header), c.expected) << c.header;
}

TEST(ParseBuildHeaderValue, Failures) {
  // The typed reader works on JSON values, which have lost their YAML offsets, hence index -1. A
  // header that does not parse ends earlier, in a VantleException, and has no cause to compare.
  const struct {
    const char* header;
    const char* text;
    const char* cause;
  } cases[] = {
      {"vantle-opts: !append [a]", "quarlo.core.TraceVisitor.TraceException: $",
       "quarlo.core.AbortException: expected string got dictionary at index -1"},
      {"vantle-opts: [a, [b]]", "quarlo.core.TraceVisitor.TraceException: $",
       "quarlo.core.AbortException: expected string got sequence at index -1"},
      {"word",
       "vantle.api.daemon.VantleException: Failed parsing build header: Failed "
       "de-serializing config key $: expected map or sequence got string",
       nullptr},
      {"a: [1",
       "vantle.api.daemon.VantleException: Failed parsing build header: did not find "
       "expected ',' or ']'",
       nullptr},
  };
  for (const auto& c : cases) {
    try {
      strings(c.header);
      // Reached only when nothing was thrown.
      ADD_FAILURE() << c.header;
    } catch (const base::Error& e) {
      EXPECT_EQ(e.toString(), c.text) << c.header;
      if (c.cause != nullptr) {
        EXPECT_EQ(base::errorText(e.cause()), c.cause) << c.header;
      }
    }
  }
}

TEST(ParseBuildHeaderValue, TypedReader) {
  // The nested ~ stays text on this way too; below, the absent key returns the null passed as
  // default.
  const quarjson::Value v = parseBuildHeaderValue<quarjson::Value>(
      "k: [a, {b: ~}]\n", "k", quarjson::Value::null(), quarlo::JsValueR());
  EXPECT_EQ(v.render(), R"(["a",{"b":"~"}])");
  EXPECT_TRUE(parseBuildHeaderValue<quarjson::Value>("x: 1", "k", quarjson::Value::null(),
                                                     quarlo::JsValueR())
                  .isNull());
}

TEST(ReadBooleanFromBuildHeader, ReadsFirstExistingFile) {
  const std::vector<std::string> files = {"build.vantle.yaml", "build.vantle"};
  const std::string key = "vantle-separate-bsp-output-dir";
  // The first existing file decides alone. A yaml file without the key gives false although
  // build.vantle says true, and in the last row the malformed second file does no harm because it
  // is not read.
  const struct {
    const char* yaml;  // nullptr: no build.vantle.yaml
    const char* vantle;
    bool expected;
  } cases[] = {
      {nullptr, nullptr, false},
      {nullptr, "//| vantle-separate-bsp-output-dir: TRUE\n", true},
      {nullptr, "//| vantle-separate-bsp-output-dir: False\n", false},
      {nullptr, "//| vantle-separate-bsp-output-dir:\n", false},
      {nullptr, "//| vantle-separate-bsp-output-dir: null\n", false},
      {"other: 1\n", "//| vantle-separate-bsp-output-dir: true\n", false},
      {"vantle-separate-bsp-output-dir: true\n", "//|bad\n", true},
  };
  for (const auto& c : cases) {
    ScopedTempDir dir;
    if (c.yaml != nullptr) writeFile(dir.file("build.vantle.yaml"), c.yaml);
    if (c.vantle != nullptr) writeFile(dir.file("build.vantle"), c.vantle);
    EXPECT_EQ(readBooleanFromBuildHeader(fylo::Path(dir.path()), key, files), c.expected)
        << (c.yaml ? c.yaml : "") << (c.vantle ? c.vantle : "");
  }
  ScopedTempDir dir;
  // The word yes is not taken as a boolean. The trace starts at the value that was looked up, so
  // the path is $ and does not name the key.
  writeFile(dir.file("build.vantle"), "//| vantle-separate-bsp-output-dir: yes\n");
  try {
    readBooleanFromBuildHeader(fylo::Path(dir.path()), key, files);
    ADD_FAILURE();
  } catch (const quarlo::core::TraceException& e) {
    EXPECT_EQ(e.jsonPath(), "$");
    EXPECT_EQ(base::errorText(e.cause()),
              "java.lang.IllegalArgumentException: For input string: \"yes\"");
  }
}

TEST(EnvForInterpolation, AddsWorkspaceVariables) {
  ScopedTempDir dir;
  // The space must stay as it is in PWD and become %20 in the URI.
  const std::string ws = dir.file("w s");
  writeFile(ws + "x", "");  // a sibling, so that only the directory check differs
  ASSERT_EQ(::mkdir(ws.c_str(), 0755), 0);
  // Differs from the workspace path, to show that the path replaces a value from the environment.
  ScopedEnv workspace("WORKSPACE", "from env");
  const constants::VarMap vars = envForInterpolation(fylo::Path(ws));
  EXPECT_EQ(vars.at("PWD"), ws);
  EXPECT_EQ(vars.at("WORKSPACE"), ws);
  // The URI of a directory ends in a slash; that of the sibling file below does not.
  EXPECT_EQ(vars.at("PWD_URI"), "file://" + dir.path() + "/w%20s/");
  EXPECT_EQ(vars.at("VANTLE_BIN_PLATFORM"), "1");
  EXPECT_FALSE(vars.at("VANTLE_VERSION").empty());
  EXPECT_EQ(fileUri(ws + "x"), "file://" + dir.path() + "/w%20sx");
  // Escapes are made per UTF-8 byte, so é gives two of them.
  EXPECT_EQ(fileUri("/a/é#?%[]"), "file:///a/%C3%A9%23%3F%25%5B%5D");
}

}  // namespace
}  // namespace vantle::internal

namespace vantle::api::internal {
namespace {

TEST(OneOrMore, WritesAnArrayAlways) {
  const auto rw = OneOrMore<std::string>::rw(quarlo::join(
      quarlo::Reader<std::string>(std::make_shared<quarlo::core::StringVisitor>()),
      quarlo::makeWriter<std::string>([](quarlo::core::AnyVisitor& out, const std::string& s) {
        // A value being written has no place in an input, so its index is -1.
        return out.visitString(s, -1);
      })));
  const struct {
    OneOrMore<std::string> value;
    const char* json;
  } cases[] = {{{}, "[]"}, {{{"a"}}, R"(["a"])"}, {{{"a", "b"}}, R"(["a","b"])"}};
  // Each value goes both ways: even none or a single item is written as an array, and reading that
  // text gives an equal value.
  for (const auto& c : cases) {
    EXPECT_EQ(quarlo::write(c.value, rw.writer), c.json);
    EXPECT_EQ(quarlo::read(c.json, rw.reader), c.value) << c.json;
  }
  // Reading accepts more than writing produces: a bare string is a list of one, and a null element
  // is dropped.
  EXPECT_EQ(quarlo::read(R"("x")", rw.reader), OneOrMore<std::string>{{"x"}});
  EXPECT_EQ(quarlo::read(R"(["x", null])", rw.reader), OneOrMore<std::string>{{"x"}});
}

}  // namespace
}  // namespace vantle::api::internal
