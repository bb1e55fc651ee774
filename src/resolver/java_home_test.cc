#include "resolver/java_home.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "resolver/archive_fixture.h"
#include "testsupport/test_support.h"

namespace vantle::resolver {
namespace {

using testing::FixtureEntry;
namespace fs = std::filesystem;

TEST(JavaHomeIn, TopLevelRules) {
  vantle::testing::ScopedTempDir tmp;
  // Builds one unpacked tree per case under its own name, with the given directories and empty
  // files at its top, and returns its path for use in the expected message.
  auto dir = [&](const std::string& name, const std::vector<std::string>& dirs,
                 const std::vector<std::string>& files) {
    std::string d = tmp.file(name);
    fs::create_directories(d);
    for (const auto& s : dirs) fs::create_directories(d + "/" + s);
    for (const auto& f : files) vantle::testing::writeFile(d + "/" + f, "");
    return d;
  };
  const std::string url = "https://h/j.tgz";
  // The hidden directory and the hidden file must both be ignored, or this tree would count as
  // having three top-level names.
  std::string one = dir("one", {"jdk-17", ".hidden"}, {".f"});
  EXPECT_EQ(javaHomeIn(one, url), one + "/jdk-17");
  // A tree that holds nothing but hidden names counts as empty.
  std::string empty = dir("empty", {".x"}, {});
  EXPECT_EQ(vantle::testing::errorOf([&] { javaHomeIn(empty, url); }),
            "java.lang.Exception: " + empty + " is empty (from https://h/j.tgz)");
  std::string file = dir("file", {}, {"README"});
  EXPECT_EQ(
      vantle::testing::errorOf([&] { javaHomeIn(file, url); }),
      "java.lang.Exception: " + file + " does not contain a directory (from https://h/j.tgz)");
  // Created in the order b, a, c but reported as a, b, c: the home rule does not sort, so the
  // directory listing has to return sorted names.
  std::string many = dir("many", {"b", "a"}, {"c"});
  EXPECT_EQ(vantle::testing::errorOf([&] { javaHomeIn(many, url); }),
            "java.lang.Exception: Unexpected content at the root of " + many +
                " (from https://h/j.tgz): a, b, c");
}

class JvmCacheTest : public ::testing::Test {
 protected:
  std::string archive(const std::string& name, const std::string& type,
                      const std::vector<FixtureEntry>& entries) {
    std::string path = tmp_.file("repo/" + name);
    fs::create_directories(tmp_.file("repo"));
    testing::writeArchive(path, type, entries);
    return path;
  }

  // The index source counts its calls, so a test can tell whether an id was resolved without it.
  // Two of the sources capture the fixture, so the returned cache must not outlive it.
  JvmCache cache(const std::string& indexJson) {
    JvmCache::Sources sources{[this, indexJson] {
                                ++indexLoads_;
                                return JvmIndex::fromShortJson(indexJson, platform_);
                              },
                              [](const std::string& url) {
                                std::string file = url.substr(std::string("file://").size());
                                return ArchiveSource{[file] { return file; }, {}, url};
                              },
                              [this](const std::string& url) {
                                // An archive at /t/repo/j.zip unpacks to "arc/file/t/repo/j.zip"
                                // below the temporary directory; the expected paths in the tests
                                // are built by the same rule.
                                return tmp_.file("arc/file") +
                                       url.substr(std::string("file://").size());
                              }};
    return JvmCache(platform_, ArchiveCache(tmp_.file("arc")), std::move(sources));
  }

  vantle::testing::ScopedTempDir tmp_;
  JvmPlatform platform_{"linux", "amd64"};
  int indexLoads_ = 0;
};

TEST_F(JvmCacheTest, EveryArchiveFormatGivesAHome) {
  std::string index = "{\"zulu\": {";
  const std::vector<std::pair<std::string, std::string>> formats = {{"tgz", ".tar.gz"},
                                                                    {"txz", ".tar.xz"},
                                                                    {"tbz2", ".tar.bz2"},
                                                                    {"tzst", ".tar.zst"},
                                                                    {"zip", ".zip"}};
  // Writes one archive per format and gives each its own version, so "25.0.0" maps to the tgz file
  // and "25.0.4" to the zip. The digit in the top directory's name shows later which archive was
  // opened.
  for (std::size_t i = 0; i < formats.size(); ++i) {
    const auto& [type, suffix] = formats[i];
    std::string file = archive("zulu25." + std::to_string(i) + suffix, type,
                               testing::tinyJdk("zulu-25." + std::to_string(i)));
    index += (i ? "," : "") + std::string("\"25.0.") + std::to_string(i) + "\": \"" + type +
             "+file://" + file + "\"";
  }
  index += "}}";
  JvmCache jvms = cache(index);
  for (std::size_t i = 0; i < formats.size(); ++i) {
    // The full version is a key of the index, so each id selects exactly one format.
    std::string id = "zulu:25.0." + std::to_string(i);
    SCOPED_TRACE(id);
    std::string home = jvms.get(id);
    EXPECT_EQ(home, tmp_.file("arc/file") +
                        tmp_.file("repo/zulu25." + std::to_string(i) + formats[i].second) +
                        "/zulu-25." + std::to_string(i));
    // The launcher's mode must come out as 0755 whichever format carried it.
    EXPECT_TRUE(fs::status(home + "/bin/java").permissions() == fs::perms(0755));
  }
  // The default id form picks the highest 25.
  EXPECT_EQ(fs::path(jvms.get("zulu:25")).filename(), "zulu-25.4");
}

TEST_F(JvmCacheTest, ArchiveUrlIdsNeedNoIndex) {
  std::string file = archive("j.tar.gz", "tgz", testing::tinyJdk("jdk"));
  // An empty index makes a lookup by name fail, so success here already shows that the ids were
  // taken as URLs.
  JvmCache jvms = cache("{}");
  EXPECT_TRUE(fs::exists(jvms.get("file://" + file) + "/bin/java"));
  // The type prefix is split off before the URL is used, so this id leads to the same extraction
  // directory as the one above.
  EXPECT_TRUE(fs::exists(jvms.get("tgz+file://" + file) + "/release"));
  EXPECT_EQ(indexLoads_, 0);
}

TEST_F(JvmCacheTest, BadInput) {
  std::string several = archive("several.tgz", "tgz",
                                {FixtureEntry::file("a/x", "1"), FixtureEntry::file("b/y", "2")});
  std::string none = archive("none.tgz", "tgz", {FixtureEntry::dir("./")});
  std::string lone = archive("lone.tgz", "tgz", {FixtureEntry::file("java", "1")});
  // The files behind 1.4 and 1.5 do not exist and need not: 1.4 is refused for its type before any
  // fetch, and 1.5 has no type prefix, so the lookup itself fails.
  std::string index = std::string("{\"zulu\": {") +                 //
                      "\"1.1\": \"tgz+file://" + several + "\"," +  //
                      "\"1.2\": \"tgz+file://" + none + "\"," +     //
                      "\"1.3\": \"tgz+file://" + lone + "\"," +     //
                      "\"1.4\": \"gz+file:///h/j.gz\"," +           //
                      "\"1.5\": \"file:///h/j.tgz\"}}";
  JvmCache jvms = cache(index);
  auto dir = [&](const std::string& f) { return tmp_.file("arc/file") + f; };
  // The ids fail at different stages: 1.1 to 1.3 on the archive's layout, 1.4 on its type, the
  // next four in the index and "-1" while being split. The bare "17" becomes a temurin id because
  // the fixture's platform is linux-amd64.
  const struct {
    const char* id;
    std::string message;
  } cases[] = {
      {"zulu:1.1", "java.lang.Exception: Unexpected content at the root of " + dir(several) +
                       " (from file://" + several + "): a, b"},
      {"zulu:1.2", "java.lang.Exception: " + dir(none) + " is empty (from file://" + none + ")"},
      {"zulu:1.3", "java.lang.Exception: " + dir(lone) +
                       " does not contain a directory (from file://" + lone + ")"},
      {"zulu:1.4",
       "java.lang.Exception: Unsupported archive type 'gz' for a JVM (from file:///h/j.gz)"},
      {"zulu:1.5",
       "coursier.jvm.JvmCache$JvmNotFoundInIndex: JVM zulu:1.5 not found in index: "
       "Malformed url descriptor 'file:///h/j.tgz'"},
      {"zulu:9",
       "coursier.jvm.JvmCache$JvmNotFoundInIndex: JVM zulu:9 not found in index: "
       "No zulu version matching '1.9' found"},  // every key starts with 1.
      {"temurin:17",
       "coursier.jvm.JvmCache$JvmNotFoundInIndex: JVM temurin:17 not found in "
       "index: JVM temurin not found"},
      {"17",
       "coursier.jvm.JvmCache$JvmNotFoundInIndex: JVM 17 not found in index: JVM temurin "
       "not found"},
      {"-1", "coursier.jvm.JvmCache$MalformedJvmId: Malformed JVM id '-1'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vantle::testing::errorOf([&] { jvms.get(c.id); }), c.message) << c.id;
  }
  // The layout is checked on the archive's entries before unpacking, so a refused archive must not
  // leave an extraction directory that a later call could take for a finished one.
  for (const auto& f : {several, none, lone}) EXPECT_FALSE(fs::exists(dir(f))) << f;
}

}  // namespace
}  // namespace vantle::resolver
