/*
 * Checks how paths are parsed, normalised, resolved, relativised and tested for prefixes, judging
 * results mostly by their text. Every path is parsed afresh through one local helper, and the
 * tests share no state. Parsing keeps dots as elements, so the later tests also pin down which
 * operations remove them and which pass them through.
 */
#include "fsproc/platform_path.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace fylo {
namespace {

// Names no file system, so these paths share the default one; only the equality test passes
// another.
PlatformPath parse(std::string_view text) { return PlatformPath::parse(text); }

TEST(PlatformPath, ParsesSeparatorsAndKeepsDotsUntilNormalised) {
  struct Case {
    const char* text;
    bool absolute;
    std::vector<std::string> elements;
    const char* shown;
  };
  // The empty text is a single empty element, while the root is absolute with no elements at all,
  // and only the former counts as empty.
  const Case cases[] = {
      {"", false, {""}, ""},
      {"/", true, {}, "/"},
      {"///", true, {}, "/"},
      {"/a//b/", true, {"a", "b"}, "/a/b"},
      {"a/./b/..", false, {"a", ".", "b", ".."}, "a/./b/.."},
      {"..", false, {".."}, ".."},
      {"a b\\c", false, {"a b\\c"}, "a b\\c"},
  };
  for (const Case& c : cases) {
    const PlatformPath p = parse(c.text);
    EXPECT_EQ(p.isAbsolute(), c.absolute) << c.text;
    EXPECT_EQ(p.elements(), c.elements) << c.text;
    EXPECT_EQ(p.text(), c.shown) << c.text;
  }
  EXPECT_TRUE(parse("").isEmpty());
  EXPECT_FALSE(parse("/").isEmpty());
}

TEST(PlatformPath, RefusesNulCharacter) {
  // The length of 3 keeps the Nul and what follows it; a plain literal would end at "a" and parse
  // without complaint.
  const std::string text("a\0b", 3);
  try {
    parse(text);
    FAIL() << "expected InvalidPathException";
  } catch (const vantle::base::InvalidPathException& e) {
    EXPECT_EQ(e.messageOrEmpty(), "Nul character not allowed: " + text);
    EXPECT_EQ(e.typeName(), "java.nio.file.InvalidPathException");
  }
}

TEST(PlatformPath, Normalises) {
  // A ".." cancels the element before it. In "a/../../b" the second one finds nothing to cancel
  // and stays, giving "../b"; below a root such a surplus is dropped, so "/../../a" gives "/a".
  const std::pair<const char*, const char*> cases[] = {
      {"/a/./b/../c", "/a/c"},
      {"/..", "/"},
      {"/../../a", "/a"},
      {"a/..", ""},
      {"a/../../b", "../b"},
      {"../a/./../..", "../.."},
      {".", ""},
      {"", ""},
      {"/a/b/../../..", "/"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parse(text).normalize().text(), expected) << text;
  }
  EXPECT_TRUE(parse("a/..").normalize().isEmpty());
}

TEST(PlatformPath, ResolvesRelativisesAndTestsPrefixes) {
  EXPECT_EQ(parse("/").resolve(parse("a")).text(), "/a");
  EXPECT_EQ(parse("/x").resolve(parse("/y")).text(), "/y");
  EXPECT_EQ(parse("/x").resolve(parse("")).text(), "/x");
  EXPECT_EQ(parse("").resolve(parse("a/b")).text(), "a/b");
  EXPECT_EQ(parse("/x").resolve(parse("../y")).text(), "/x/../y");

  // The argument is the starting point and the receiver the goal: from /a/b, one step up and then
  // c/d.
  EXPECT_EQ(parse("/a/c/d").relativize(parse("/a/b")).text(), "../c/d");
  EXPECT_TRUE(parse("/a/b").relativize(parse("/a/b")).isEmpty());
  EXPECT_EQ(parse("/a").relativize(parse("/a/b/c")).text(), "../..");
  EXPECT_EQ(parse("/").relativize(parse("/")).text(), "");

  EXPECT_TRUE(parse("/a/b").startsWith(parse("/a")));
  EXPECT_TRUE(parse("/a/b").startsWith(parse("/")));
  // Prefixes are compared by whole elements, not by characters.
  EXPECT_FALSE(parse("/ab").startsWith(parse("/a")));
  EXPECT_FALSE(parse("a/b").startsWith(parse("/a")));
  EXPECT_FALSE(parse("/a").startsWith(parse("/a/b")));
}

TEST(PlatformPath, EqualityFollowsTextAndFileSystem) {
  EXPECT_EQ(parse("/a//b"), parse("/a/b"));
  EXPECT_EQ(parse("/a//b").hash(), parse("/a/b").hash());
  EXPECT_NE(parse("a"), parse("/a"));
  const FileSystem other("other");
  EXPECT_NE(PlatformPath::parse("/a", other), parse("/a"));
}

TEST(PlatformPath, ChunkifyDropsDotsAndEmptyElements) {
  EXPECT_EQ(chunkify(parse("")), std::vector<std::string>{});
  EXPECT_EQ(chunkify(parse(".")), std::vector<std::string>{});
  // Only "." goes; ".." stays and cancels nothing.
  EXPECT_EQ(chunkify(parse("./a/../b")), (std::vector<std::string>{"a", "..", "b"}));
}

TEST(PlatformPath, HugeInputStaysLinear) {
  std::string text;
  // A million characters whose pairs all cancel. No time is asserted, so quadratic work would show
  // only as a very slow test.
  for (int i = 0; i < 200000; ++i) text += "a/../";
  EXPECT_TRUE(parse(text).normalize().isEmpty());
}

}  // namespace
}  // namespace fylo
