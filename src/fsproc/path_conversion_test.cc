/*
 * Checks how texts, URIs, file objects and platform paths become paths and how paths turn back
 * into them. URI cases run through `fromUri`, which folds results and failures into one string, so
 * a single table covers both. The later tests look at the parts of a parsed URI, the other value
 * kinds and the filesystem test of `PathConvertible`. The last one swaps in a serializer with
 * visible effects to show which operations consult the setting and that leaving the scope restores
 * it.
 */
#include <gtest/gtest.h>

#include <string>

#include "fsproc/path.h"
#include "testsupport/test_support.h"

namespace fylo {
namespace {

using vantle::testing::errorOf;

// The path a URI text names, or "error " and the error's text form.
std::string fromUri(const std::string& text) {
  // Parsing happens inside the lambda too, so a malformed URI and a refused path are reported in
  // the same form.
  std::string got;
  const std::string error = errorOf([&] { got = Path(Uri::parse(text)).toString(); });
  return error == "no error" ? got : "error " + error;
}

TEST(PathConversion, FileUris) {
  const std::string iae = "error java.lang.IllegalArgumentException: ";
  const std::pair<std::string, std::string> cases[] = {
      {"file:///tmp/a%20b", "/tmp/a b"},
      {"file:/tmp/x/", "/tmp/x"},
      {"file:///", "/"},
      {"file:///a/../b", "/b"},
      {"file:///%E2%82%AC", "/\xE2\x82\xAC"},
      {"file:///\xE2\x82\xAC", "/\xE2\x82\xAC"},
      {"file:///a%2Fb", "/a/b"},
      {"file:///..",
       "error fylo.PathError.AbsolutePathOutsideRoot: The path created has enough "
       "..s that it would start outside the root directory"},
      {"FILE:///tmp", iae + "fylo.Path can only be created from a \"file\" URI scheme, but "
                            "found \"FILE\""},
      {"http://h/x", iae + "fylo.Path can only be created from a \"file\" URI scheme, but "
                           "found \"http\""},
      {"a/b", iae + "fylo.Path can only be created from a \"file\" URI scheme, but found "
                    "\"null\""},
      {"", iae + "fylo.Path can only be created from a \"file\" URI scheme, but found \"null\""},
      {"file:a/b", iae + "URI is not hierarchical"},
      {"file://host/a", iae + "URI has an authority component"},
      {"file:///a#f", iae + "URI has a fragment component"},
      {"file:///a?q", iae + "URI has a query component"},
      {"file:///a%00b", iae + "Nul character not allowed"},
      {"file:///%zz", iae + "Malformed escape pair at index 8: file:///%zz"},
      {"file:///a%2", iae + "Malformed escape pair at index 9: file:///a%2"},
      {"file:///%", iae + "Malformed escape pair at index 8: file:///%"},
      {"file:///a b", iae + "Illegal character in path at index 9: file:///a b"},
      {"file:///\xE2\x82\xAC b",
       iae + "Illegal character in path at index 9: file:///\xE2\x82\xAC b"},
      {"file:///\xFF", iae + "Illegal character in path at index 8: file:///\xFF"},
      {std::string("file:///a\0", 10),
       iae + "Illegal character in path at index 9: " + std::string("file:///a\0", 10)},
      {"file:", iae + "Expected scheme-specific part at index 5: file:"},
      {"file://", iae + "Expected authority at index 7: file://"},
      {":x", iae + "Expected scheme name at index 0: :x"},
      {"1a:x", iae + "Illegal character in scheme name at index 0: 1a:x"},
      {"a b:x", iae + "Illegal character in scheme name at index 1: a b:x"},
      {"file:///a#b c", iae + "Illegal character in fragment at index 11: file:///a#b c"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(fromUri(text), expected) << text;
}

// Each "/%41" decodes to the segment "/A", so about 400,000 characters give 100,000 segments. No
// time is measured; a step of quadratic cost would show as a very slow run.
TEST(PathConversion, HugeUriIsLinear) {
  std::string text = "file://";
  for (int i = 0; i < 100000; ++i) text += "/%41";
  EXPECT_EQ(Path(Uri::parse(text)).segmentCount(), 100000);
}

TEST(PathConversion, UriComponents) {
  // The raw parts keep their escapes: "%20" is still there in the path, since decoding is left to
  // the conversion into a `Path`.
  const Uri u = Uri::parse("http://user@h:80/p%20q?x=1#frag");
  EXPECT_EQ(u.scheme(), "http");
  EXPECT_EQ(u.rawAuthority(), "user@h:80");
  EXPECT_EQ(u.rawPath(), "/p%20q");
  EXPECT_EQ(u.rawQuery(), "x=1");
  EXPECT_EQ(u.rawFragment(), "frag");
  EXPECT_FALSE(u.isOpaque());
  // With no slash after the scheme the URI is opaque, the kind that `Path` refuses as not
  // hierarchical.
  EXPECT_TRUE(Uri::parse("mailto:a@b").isOpaque());
  EXPECT_FALSE(Uri::parse("a/b").isAbsolute());
}

TEST(PathConversion, FileObjectsAndPlatformPaths) {
  EXPECT_EQ(Path(std::filesystem::path("/a//b/")).toString(), "/a/b");
  EXPECT_EQ(Path("/a/b").toIO(), std::filesystem::path("/a/b"));
  EXPECT_EQ(Path("/a/b").toNIO(), PlatformPath::parse("/a/b"));
  EXPECT_EQ(Path(PlatformPath::parse("/x/./y")).toString(), "/x/y");
  // The "a" cancels the first ".." and the second remains as a climb, which a `RelPath` may hold
  // and a `Path` may not.
  EXPECT_EQ(RelPath(std::filesystem::path("a/../../b")).toString(), "../b");
  EXPECT_EQ(SubPath(PlatformPath::parse("a/b")).toString(), "a/b");
  EXPECT_EQ(errorOf([] { Path(std::filesystem::path("a")); }),
            "java.lang.IllegalArgumentException: requirement failed: a is not an absolute path");

  EXPECT_FALSE(PathConvertible<PlatformPath>::isCustomFs(PlatformPath::parse("/a")));
  // `isCustomFs` compares addresses with the default filesystem, so a second object counts as
  // custom whatever its name.
  const FileSystem other("other");
  EXPECT_TRUE(PathConvertible<PlatformPath>::isCustomFs(PlatformPath::parse("/a", other)));
  EXPECT_FALSE(PathConvertible<std::string_view>::isCustomFs("/a"));
  EXPECT_FALSE(PathConvertible<Uri>::isCustomFs(Uri::parse("file:///a")));
}

// Shows every text in upper case and reads every text with a prefix, to see
// that conversions and text forms go through the serializer in effect.
class ShoutingSerializer final : public Path::Serializer {
 public:
  std::string serializeString(const Path& p) const override {
    // Takes the wrapped text, because `p.toString()` would call this method again while the
    // serializer is in effect.
    std::string s = p.wrapped().text();
    // `toupper` is defined only for values of `unsigned char` and EOF, so a negative `char` must
    // be cast first.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  std::filesystem::path serializeFile(const Path& p) const override {
    return defaultPathSerializer()->serializeFile(p);
  }
  PlatformPath serializePath(const Path& p) const override { return p.wrapped(); }
  PlatformPath deserialize(std::string_view text) const override {
    // The prefix makes a relative text absolute, so `Path("x")` passes the absolute requirement
    // that it fails by default.
    return PlatformPath::parse("/in/" + std::string(text));
  }
  PlatformPath deserialize(const std::filesystem::path& f) const override {
    return PlatformPath::fromFile(f);
  }
  PlatformPath deserialize(const PlatformPath& p) const override { return p; }
  PlatformPath deserialize(const Uri& u) const override {
    return defaultPathSerializer()->deserialize(u);
  }
};

TEST(PathConversion, ScopedSerializer) {
  const Path p("/a/b");
  pathSerializer().withValue(std::make_shared<ShoutingSerializer>(), [&] {
    // `p` was made before the scope, so only its text form changes; the stored path does not.
    EXPECT_EQ(p.toString(), "/A/B");
    // `wrapped().text()` goes past the serializer, so this shows the effect of reading alone;
    // `toString()` would give "/IN/X".
    EXPECT_EQ(Path("x").wrapped().text(), "/in/x");
  });
  EXPECT_EQ(p.toString(), "/a/b");
  EXPECT_EQ(pathSerializer().value(), defaultPathSerializer());
}

}  // namespace
}  // namespace fylo
