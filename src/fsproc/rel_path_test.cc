/*
 * Checks relative paths from parsing through joining to sorting. Tables pair an input with its
 * exact ups, segments and text, or a lambda with the full error text that `errorOf` returns for
 * it. Joins and orderings are compared mostly through `toString`, so a change to the text form
 * shows up in several tests at once.
 */
#include "fsproc/rel_path.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fsproc/path.h"
#include "testsupport/test_support.h"

namespace fylo {
namespace {

using vantle::testing::errorOf;

using Segments = std::vector<std::string>;

TEST(RelPath, FromText) {
  struct Case {
    std::string text;
    int ups;
    Segments segments;
    std::string shown;
  };
  // Empty text, "." and "./" all mean the empty path. In "a/../../b" the first ".." cancels "a"
  // and the second stays as an up.
  const Case cases[] = {
      {"", 0, {}, ""},
      {".", 0, {}, ""},
      {"./", 0, {}, ""},
      {"a/../../b", 1, {"b"}, "../b"},
      {"../../a/b", 2, {"a", "b"}, "../../a/b"},
      {"a//b/./c/", 0, {"a", "b", "c"}, "a/b/c"},
      {"..", 1, {}, ".."},
  };
  for (const Case& c : cases) {
    const RelPath r(c.text);
    EXPECT_EQ(r.ups(), c.ups) << c.text;
    EXPECT_EQ(r.segments(), c.segments) << c.text;
    EXPECT_EQ(r.toString(), c.shown) << c.text;
  }
}

TEST(RelPath, Errors) {
  // The refused path is shown as parsed, "/a/b", not as given. The NUL case passes an explicit
  // length of 2, since a plain C string would end before the NUL.
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[] { RelPath("/a//b/"); },
       "java.lang.IllegalArgumentException: requirement failed: /a/b is not a relative path"},
      {[] { RelPath("/"); },
       "java.lang.IllegalArgumentException: requirement failed: / is not a relative path"},
      {[] { SubPath("../a"); },
       "java.lang.IllegalArgumentException: requirement failed: ups must be zero, but it is 1 "
       "in ../a"},
      {[] { RelPath(Segments{"a"}, -2); },
       "java.lang.IllegalArgumentException: requirement failed: ups must be non-negative, but "
       "it is -2 in a"},
      {[] { RelPath(std::string("a\0", 2)); },
       "java.nio.file.InvalidPathException: Nul character not allowed: " + std::string("a\0", 2)},
      {[] {
         RelPath::fromStringSegments({"a", "."});
       },
       "fylo.PathError.InvalidSegment: [.] is not a valid path segment. Tavrin does not allow "
       "[.] in a non-literal path segment. If you are dealing with dynamic path-strings coming "
       "from external sources, use the Path(...)/RelPath(...)/SubPath(...) constructor calls "
       "to convert them."},
      {[] { SubPath("a") / up / up; },
       "java.lang.IllegalArgumentException: requirement failed: ups must be zero, but it is 1 "
       "in .."},
      {[] { rel.last(); }, "fylo.PathError.LastOnEmptyPath: empty path has no last segment"},
  };
  for (const auto& [run, expected] : cases) EXPECT_EQ(errorOf(run), expected);
}

TEST(RelPath, FromStringSegments) {
  // The first ".." removes "a", the second finds nothing to remove and becomes an up, and "b"
  // lands after it.
  const RelPath r = RelPath::fromStringSegments({"a", "..", "..", "b"});
  EXPECT_EQ(r.ups(), 1);
  EXPECT_EQ(r.segments(), Segments{"b"});
  EXPECT_EQ(RelPath::fromStringSegments({}), rel);
}

TEST(RelPath, AppendChunks) {
  struct Case {
    RelPath start;
    PathChunk chunk;
    std::string expected;
  };
  // The cases cover a climb that uses up the segments exactly, one that starts from nothing, one
  // that goes past the start and adds to existing ups, and chunks that do not climb.
  const Case cases[] = {
      {RelPath("a"), up, ""},
      {rel, up, ".."},
      {RelPath("../a/b"), RelPath("../../../c"), "../../c"},
      {RelPath("a"), SubPath("b/c"), "a/b/c"},
      {RelPath("../a"), "b", "../a/b"},
      {RelPath("a/b"), rel, "a/b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ((c.start / c.chunk).toString(), c.expected)
        << c.start.toString() << " / " << c.chunk.toString();
  }
  EXPECT_EQ((SubPath("a/b") / up / "c").toString(), "a/c");
  // `make` replaces the segments but adds the ups: "a" is gone, and 1 + 2 gives three steps up.
  EXPECT_EQ(RelPath("../a").make({"x"}, 2).toString(), "../../../x");
}

TEST(RelPath, ChunkKinds) {
  EXPECT_EQ(PathChunk("a").kind(), PathChunk::Kind::String);
  EXPECT_EQ(PathChunk(up).kind(), PathChunk::Kind::Rel);
  EXPECT_EQ(PathChunk(up).ups(), 1);
  EXPECT_EQ(PathChunk(up).toString(), "..");
  EXPECT_EQ(PathChunk(SubPath("a/b")).kind(), PathChunk::Kind::Sub);
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(PathChunk(SubPath("a/b")).segments(), (Segments{"a", "b"}));
}

TEST(RelPath, EqualityAcrossKinds) {
  EXPECT_EQ(RelPath("a"), SubPath("a"));
  // Only the `RelPath` == `SubPath` operator is declared; C++20 tries it with the operands
  // swapped, which this order exercises.
  EXPECT_EQ(SubPath("a"), RelPath("a"));
  // Values that compare equal must hash alike, across the kinds too.
  EXPECT_EQ(std::hash<RelPath>{}(RelPath("a")), std::hash<SubPath>{}(SubPath("a")));
  EXPECT_EQ(std::hash<RelPath>{}(rel), std::hash<SubPath>{}(sub));
  EXPECT_NE(RelPath("../a"), SubPath("a"));
  EXPECT_NE(RelPath("../a"), RelPath("a"));
  EXPECT_EQ(rel, sub);
  EXPECT_EQ(RelPath("a").asSubPath(), SubPath("a"));
  EXPECT_EQ(RelPath("a/b").last(), "b");
  // An up is not a segment, so there is no last one.
  EXPECT_EQ(up.lastOpt(), std::nullopt);
}

TEST(RelPath, Orderings) {
  std::vector<RelPath> rels{RelPath("../a"),    RelPath("b/a"), RelPath("b"),
                            RelPath("../../a"), RelPath("B"),   RelPath("a/a")};
  std::sort(rels.begin(), rels.end());
  std::vector<std::string> texts;
  for (const RelPath& r : rels) texts.push_back(r.toString());
  // Ups decide first, then segment count, then code units: "B" (0x42) precedes "b" (0x62), and
  // both precede the two-segment "a/a".
  EXPECT_EQ(texts, (Segments{"B", "b", "a/a", "b/a", "../a", "../../a"}));

  std::vector<SubPath> subs{SubPath("a/b"), SubPath("z"), SubPath("a/B")};
  std::sort(subs.begin(), subs.end());
  texts.clear();
  for (const SubPath& s : subs) texts.push_back(s.toString());
  // "z" comes first because it has one segment against two.
  EXPECT_EQ(texts, (Segments{"z", "a/B", "a/b"}));
  EXPECT_EQ(subPathOrdering(sub, sub), 0);
  // No ups sorts before one up, although "z" has more segments than `up`.
  EXPECT_LT(relPathOrdering(RelPath("z"), up), 0);
}

}  // namespace
}  // namespace fylo
