/*
 * Exercises fylo's path types mostly through small tables that pair an input with the complete
 * expected text. Code that may throw runs in a lambda handed to errorOf, whose string is "no
 * error" or the exception's class name and message, so one comparison checks both the error type
 * and its wording. Successful results are usually compared through toString, and some tests also
 * build one path by two routes and require equality and text to agree. Error texts are matched
 * exactly, so rewording a message in the library means changing it here too.
 */
#include "fsproc/path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_set>

#include "base/error.h"
#include "fsproc/path_error.h"
#include "testsupport/test_support.h"

namespace fylo {
namespace {

using vantle::testing::errorOf;

// Ends without a space, so the extra advice expected for ".." starts directly after its full stop;
// the exact comparison depends on that.
const std::string kHint =
    "If you are dealing with dynamic path-strings coming from external sources, use the "
    "Path(...)/RelPath(...)/SubPath(...) constructor calls to convert them.";
// Contains the class name as errorOf shows it. Path.FromText puts "error " in front to tell
// failures from path texts; the other tests compare it as it stands.
const std::string kOutside =
    "fylo.PathError.AbsolutePathOutsideRoot: The path created has enough ..s that it would "
    "start outside the root directory";

// Dots count only when they are the whole segment: "a/.." is reported for its slash, and "..."
// passes, as do a space and a backslash.
TEST(CheckSegment, ReasonsInOrder) {
  const std::string invalid = "fylo.PathError.InvalidSegment: ";
  const std::pair<std::string, std::string> cases[] = {
      {"a/b", invalid +
                  "[a/b] is not a valid path segment. [/] is not a valid character to "
                  "appear in a non-literal path segment. " +
                  kHint},
      {"a/..", invalid +
                   "[a/..] is not a valid path segment. [/] is not a valid character to "
                   "appear in a non-literal path segment. " +
                   kHint},
      {"", invalid +
               "[] is not a valid path segment. Tavrin does not allow empty path "
               "segments. " +
               kHint},
      {".", invalid +
                "[.] is not a valid path segment. Tavrin does not allow [.] in a "
                "non-literal path segment. " +
                kHint},
      {"..", invalid +
                 "[..] is not a valid path segment. Tavrin does not allow [..] in a "
                 "non-literal path segment. " +
                 kHint +
                 "If you want to use the `..` segment manually to represent going up one level "
                 "in the path, use the `up` segment from `fylo.up` e.g. an external path "
                 "foo/bar/../baz translates into 'foo/'bar/up/'baz."},
      {"...", "no error"},
      {" ", "no error"},
      {"a\\b", "no error"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(errorOf([&] { checkSegment(c.first); }), c.second) << c.first;
  }
}

// msg() is the reason alone, without the leading "[] is not a valid path segment. " of the full
// message. Equality looks at segment and reason, so an error rebuilt from these two must equal the
// caught one.
TEST(CheckSegment, ErrorCarriesSegmentAndReason) {
  try {
    checkSegment("");
    FAIL();
  } catch (const PathError::InvalidSegment& e) {
    EXPECT_EQ(e.segment(), "");
    EXPECT_EQ(e.msg(), "Tavrin does not allow empty path segments. " + kHint);
    EXPECT_EQ(e, PathError::InvalidSegment("", e.msg()));
  }
}

// Surplus ".." steps vanish when a name follows them, so "/../../a/b/c" gives "/a/b/c", but
// "/a/../.." ends above the root and is an error. "a/.." reduces to the empty path, which is why
// its message has two spaces where the path text would stand. The NUL cases pass a length because
// a plain literal would be cut at the NUL.
TEST(Path, FromText) {
  const std::pair<std::string, std::string> cases[] = {
      {"/", "/"},
      {"/a//b/", "/a/b"},
      {"/a/./b/../c", "/a/c"},
      {"/../a", "/a"},
      {"/a/..", "/"},
      {"/../../a/b/c", "/a/b/c"},
      {"..", "error " + kOutside},
      {"/..", "error " + kOutside},
      {"/a/../..", "error " + kOutside},
      {"a/..",
       "error java.lang.IllegalArgumentException: requirement failed:  is not an "
       "absolute path"},
      {"",
       "error java.lang.IllegalArgumentException: requirement failed:  is not an absolute "
       "path"},
      {"a/b",
       "error java.lang.IllegalArgumentException: requirement failed: a/b is not an "
       "absolute path"},
      {std::string("/a\0b", 4),
       "error java.nio.file.InvalidPathException: Nul character not allowed: " +
           std::string("/a\0b", 4)},
  };
  for (const auto& c : cases) {
    // Stays empty when the constructor throws; the error text then decides what is compared.
    std::string got;
    const std::string error = errorOf([&] { got = Path(c.first).toString(); });
    EXPECT_EQ(error == "no error" ? got : "error " + error, c.second) << c.first;
  }
}

TEST(Path, Segments) {
  const Path root("/");
  EXPECT_EQ(root.segmentCount(), 0);
  EXPECT_EQ(root.lastOpt(), std::nullopt);
  EXPECT_EQ(errorOf([&] { root.last(); }),
            "fylo.PathError.LastOnEmptyPath: empty path has no last segment");
  const Path p("/a/b c");
  EXPECT_EQ(p.segmentCount(), 2);
  EXPECT_EQ(p.getSegment(0), "a");
  EXPECT_EQ(p.getSegment(1), "b c");
  EXPECT_EQ(p.last(), "b c");
  // With two segments the valid indexes are 0 and 1, so the values just outside at both ends must
  // throw.
  EXPECT_THROW(p.getSegment(2), vantle::base::IllegalArgumentException);
  EXPECT_THROW(p.getSegment(-1), vantle::base::IllegalArgumentException);
  EXPECT_TRUE(p.startsWith(Path("/a")));
  EXPECT_TRUE(p.startsWith(root));
  // Prefixes match by whole segments, not by characters.
  EXPECT_FALSE(Path("/ab").startsWith(Path("/a")));
}

TEST(Path, AppendChunks) {
  const Path a("/a");
  EXPECT_EQ((a / "b" / "c").toString(), "/a/b/c");
  EXPECT_EQ((a / up).toString(), "/");
  EXPECT_EQ((a / rel).toString(), "/a");
  EXPECT_EQ((a / sub).toString(), "/a");
  EXPECT_EQ((a / SubPath("x/y")).toString(), "/a/x/y");
  // Two steps up from "/a/b" land exactly on the root, which is allowed. From "/a" the same two
  // steps go one too far and fail below.
  EXPECT_EQ((Path("/a/b") / RelPath("../../c")).toString(), "/c");
  EXPECT_EQ(errorOf([] { Path("/") / up; }), kOutside);
  EXPECT_EQ(errorOf([&] { a / RelPath("../.."); }), kOutside);
  // A string operand is one literal segment, so ".." is refused here although up and RelPath may
  // climb. The prefix "fylo.PathError.InvalidSegment: [..] " is exactly 36 characters long.
  EXPECT_EQ(errorOf([&] { a / ".."; }).substr(0, 36), "fylo.PathError.InvalidSegment: [..] ");
  EXPECT_EQ(
      errorOf([&] { a / std::string("x\0y", 3); }),
      "java.nio.file.InvalidPathException: Nul character not allowed: " + std::string("x\0y", 3));
}

// A literal name is appended without being parsed: the result is the path
// that the parsed form of the same name gives.
TEST(Path, ANameAppendsAsItsParsedForm) {
  // Must outlive the paths in bases, which refer to it, so it is declared first. The third base
  // lies on it to check that both routes settle on the same filesystem.
  const FileSystem other("other");
  const Path bases[] = {Path("/"), Path("/a/b"), Path(PlatformPath::parse("/x", other))};
  for (const Path& base : bases) {
    for (const char* name : {"c", "...", ".hidden", "with space", "\xc3\xbc"}) {
      const Path appended = base / name;
      const Path parsed = base / SubPath(name);
      EXPECT_EQ(appended, parsed) << name;
      EXPECT_EQ(appended.toString(), parsed.toString()) << name;
      EXPECT_EQ(appended.hash(), parsed.hash()) << name;
      // Addresses are compared because a FileSystem cannot be copied and its identity is what path
      // equality uses.
      EXPECT_EQ(&appended.fileSystem(), &parsed.fileSystem()) << name;
    }
    // Plain relative texts resolved against a base likewise.
    for (const char* text : {"out", "a/b", "x.y/...", "with space/\xc3\xbc"}) {
      const Path resolved(text, base);
      const Path parsed = base / RelPath(text);
      EXPECT_EQ(resolved, parsed) << text;
      EXPECT_EQ(resolved.toString(), parsed.toString()) << text;
      EXPECT_EQ(&resolved.fileSystem(), &parsed.fileSystem()) << text;
    }
  }
}

// An absolute text ignores the base and an empty one yields the base itself. Leading ".." steps
// consume base segments: "../y" on "/b/c" leaves "/b/y", while "/" has nothing to give up.
TEST(Path, WithBase) {
  const Path base("/b/c");
  EXPECT_EQ(Path("/x", base).toString(), "/x");
  EXPECT_EQ(Path("x/y", base).toString(), "/b/c/x/y");
  EXPECT_EQ(Path("../y", base).toString(), "/b/y");
  EXPECT_EQ(Path("", base).toString(), "/b/c");
  EXPECT_EQ(errorOf([] { Path("../y", Path("/")); }), kOutside);
}

// From "/a/b" to "/a/c/d" the common run is "a"; the leftover "b" costs one "..", then "c/d"
// follows, so ups is 1.
TEST(Path, RelativeTo) {
  const std::tuple<const char*, const char*, const char*, int> cases[] = {
      {"/a/c/d", "/a/b", "../c/d", 1}, {"/a/b", "/a/b", "", 0}, {"/a", "/a/b/c", "../..", 2},
      {"/a/b", "/", "a/b", 0},         {"/", "/x", "..", 1},
  };
  for (const auto& [target, base, text, ups] : cases) {
    const RelPath r = Path(target).relativeTo(Path(base));
    EXPECT_EQ(r.toString(), text) << target << " " << base;
    EXPECT_EQ(r.ups(), ups) << target << " " << base;
  }
  EXPECT_EQ(Path("/a").relativeTo(Path("/a")), rel);

  const FileSystem other("other");
  const Path elsewhere(PlatformPath::parse("/x", other));
  EXPECT_EQ(errorOf([&] { Path("/a").relativeTo(elsewhere); }),
            "java.lang.IllegalArgumentException: Paths /a and /x are on different filesystems");
}

TEST(Path, EqualityHashAndOrdering) {
  EXPECT_EQ(Path("/a//b/"), Path("/a/b"));
  EXPECT_EQ(std::hash<Path>{}(Path("/a//b/")), std::hash<Path>{}(Path("/a/b")));
  EXPECT_NE(Path("/a"), Path("/b"));
  const std::unordered_set<Path> set{Path("/a"), Path("/a/"), Path("/b")};
  EXPECT_EQ(set.size(), 2u);

  // Sorting by raw UTF-8 bytes would swap the last two paths, since F0 is greater than EF. "/a/B"
  // precedes "/a/a" because upper-case letters have smaller code units.
  std::vector<Path> paths{Path("/a/b"),         Path("/a/a"), Path("/b"),
                          Path("/a/B"),         Path("/"),    Path("/\xF0\x9F\x98\x80"),
                          Path("/\xEF\xBD\xA1")};
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> texts;
  for (const Path& p : paths) texts.push_back(p.toString());
  // Fewer segments first; then UTF-16 code units, so a supplementary
  // character (surrogates D83D..) sorts before U+FF61.
  EXPECT_EQ(texts, (std::vector<std::string>{"/", "/b", "/\xF0\x9F\x98\x80", "/\xEF\xBD\xA1",
                                             "/a/B", "/a/a", "/a/b"}));
  EXPECT_EQ(pathOrdering(Path("/"), Path("/")), 0);
  EXPECT_LT(pathOrdering(Path("/b"), Path("/a/a")), 0);
}

// The kind follows from the reduced text, not the raw one: "a/../.." becomes ".." and so needs a
// RelPath, while the empty text counts as a SubPath.
TEST(FilePath, ChoosesKind) {
  struct Case {
    const char* text;
    std::size_t kind;  // index in FilePath::Value: Path, SubPath, RelPath
    const char* shown;
  };
  const Case cases[] = {
      {"/x", 0, "/x"}, {"a/b", 1, "a/b"}, {"", 1, ""}, {"../a", 2, "../a"}, {"a/../..", 2, ".."},
  };
  for (const Case& c : cases) {
    const FilePath p = FilePath::apply(c.text);
    EXPECT_EQ(p.value().index(), c.kind) << c.text;
    EXPECT_EQ(p.toString(), c.shown) << c.text;
  }
  EXPECT_EQ(errorOf([] { FilePath::apply("/.."); }), kOutside);
}

}  // namespace
}  // namespace fylo
