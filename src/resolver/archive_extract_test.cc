#include "resolver/archive_extract.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "resolver/archive_fixture.h"
#include "resolver/tree_writer.h"
#include "testsupport/test_support.h"

namespace vantle::resolver {
namespace {

using testing::FixtureEntry;
namespace fs = std::filesystem;

class ArchiveExtractTest : public ::testing::Test {
 protected:
  std::string archive(const std::string& type, const std::vector<FixtureEntry>& entries) {
    std::string path = dir_.file("a." + type);
    testing::writeArchive(path, type, entries);
    return path;
  }
  std::string out() {
    std::string path = dir_.file("out");
    fs::create_directories(path);
    return path;
  }
  vantle::testing::ScopedTempDir dir_;
};

std::uint32_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST_F(ArchiveExtractTest, EveryFormatKeepsModesAndLinks) {
  for (const char* type : {"tgz", "txz", "tbz2", "tzst", "tar", "zip"}) {
    SCOPED_TRACE(type);
    std::string a = archive(type, testing::tinyJdk("jdk-25"));
    ArchivePlan plan = checkArchive(a);
    EXPECT_EQ(plan.topLevel(), (std::vector<std::pair<std::string, bool>>{{"jdk-25", true}}));
    std::string o = out();
    extractArchive(a, plan, o);
    EXPECT_EQ(modeOf(o + "/jdk-25/bin/java"), 0755u);
    EXPECT_EQ(modeOf(o + "/jdk-25/release"), 0644u);
    EXPECT_EQ(modeOf(o + "/jdk-25/lib"), 0555u);
    EXPECT_EQ(vantle::testing::readFile(o + "/jdk-25/lib/modules"), std::string(5000, 'm'));
    EXPECT_TRUE(fs::is_symlink(o + "/jdk-25/lib/current"));
    EXPECT_EQ(fs::read_symlink(o + "/jdk-25/lib/current"), "modules");
    EXPECT_EQ(fs::last_write_time(o + "/jdk-25/release").time_since_epoch(),
              fs::last_write_time(o + "/jdk-25/lib/modules").time_since_epoch());
    fs::permissions(o + "/jdk-25/lib", fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(o);
  }
}

TEST_F(ArchiveExtractTest, HardLinksAndDotPrefixes) {
  std::string a = archive("tgz", {FixtureEntry::dir("./"), FixtureEntry::file("./j/a", "A", 0700),
                                  FixtureEntry::hardlink("./j/b", "j/a")});
  ArchivePlan plan = checkArchive(a);
  ASSERT_EQ(plan.entries.size(), 2u);
  std::string o = out();
  extractArchive(a, plan, o);
  EXPECT_EQ(vantle::testing::readFile(o + "/j/b"), "A");
  EXPECT_EQ(fs::hard_link_count(o + "/j/a"), 2u);
}

TEST_F(ArchiveExtractTest, RefusesEntriesLeavingTheDirectory) {
  const auto ok = FixtureEntry::file("jdk/bin/java", "x", 0755);
  const struct {
    const char* what;
    std::vector<FixtureEntry> entries;
    std::string message;  // after "Refusing to extract <archive>: "
  } cases[] = {
      {"dot-dot step", {ok, FixtureEntry::file("../evil", "x")}, "entry '../evil' has a '..' step"},
      {"inner dot-dot",
       {FixtureEntry::file("jdk/../../evil", "x")},
       "entry 'jdk/../../evil' has a '..' step"},
      {"absolute", {FixtureEntry::file("/tmp/evil", "x")}, "entry '/tmp/evil' is an absolute path"},
      {"absolute link",
       {ok, FixtureEntry::symlink("jdk/l", "/etc/passwd")},
       "symbolic link 'jdk/l' -> '/etc/passwd' points outside the extraction directory"},
      {"climbing link",
       {ok, FixtureEntry::symlink("jdk/l", "../../x")},
       "symbolic link 'jdk/l' -> '../../x' points outside the extraction directory"},
      {"link through a link",
       {FixtureEntry::symlink("b", "."), FixtureEntry::symlink("a", "b/..")},
       "symbolic link 'a' -> 'b/..' points outside the extraction directory"},
      {"link loop",
       {FixtureEntry::symlink("a", "b"), FixtureEntry::symlink("b", "a/x")},
       "symbolic link 'a' -> 'b' forms a loop"},
      {"entry under a link",
       {FixtureEntry::dir("jdk/sub/"), FixtureEntry::symlink("jdk/l", "sub"),
        FixtureEntry::file("jdk/l/f", "x")},
       "entry 'jdk/l/f' lies under the symbolic link 'jdk/l'"},
      {"hard link out",
       {ok, FixtureEntry::hardlink("jdk/h", "../../etc/passwd")},
       "hard link 'jdk/h' -> '../../etc/passwd' points outside the extraction directory"},
      {"hard link absolute",
       {ok, FixtureEntry::hardlink("jdk/h", "/etc/passwd")},
       "hard link 'jdk/h' -> '/etc/passwd' points outside the extraction directory"},
      {"hard link to nothing",
       {ok, FixtureEntry::hardlink("jdk/h", "jdk/none")},
       "hard link 'jdk/h' -> 'jdk/none' names no earlier file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string a = archive("tgz", c.entries);
    EXPECT_EQ(vantle::testing::errorOf([&] { checkArchive(a); }),
              "java.io.IOException: Refusing to extract " + a + ": " + c.message);
  }
  // Links that stay inside pass.
  std::string a = archive("tgz", {ok, FixtureEntry::symlink("jdk/legal", "bin/../bin"),
                                  FixtureEntry::symlink("jdk/bin/j", "../legal/java"),
                                  FixtureEntry::symlink("jdk/dangling", "missing/x")});
  EXPECT_EQ(checkArchive(a).entries.size(), 4u);
}

TEST_F(ArchiveExtractTest, CorruptArchives) {
  std::string good = archive("tgz", testing::tinyJdk("jdk"));
  std::string bytes = vantle::testing::readFile(good);
  auto variant = [&](const std::string& name, std::string content) {
    std::string path = dir_.file(name);
    vantle::testing::writeFile(path, content);
    return path;
  };
  std::string flipped = bytes;
  flipped[flipped.size() - 6] = static_cast<char>(flipped[flipped.size() - 6] ^ 0x5a);
  std::string badZip = vantle::testing::readFile(archive("stored-zip", testing::tinyJdk("jdk")));
  badZip[badZip.find(std::string(50, 'm')) + 10] = 'x';

  const struct {
    std::string path;
    std::string reason;  // a part of the message
  } cases[] = {
      {variant("truncated.tgz", bytes.substr(0, bytes.size() / 2)), ""},
      {variant("crc.tgz", flipped), "incorrect data check"},
      {variant("noise.tgz", "this is no archive"), "Unrecognized archive format"},
      {variant("empty.tgz", ""), ""},
      {variant("bad.zip", badZip), "CRC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error = vantle::testing::errorOf([&] { checkArchive(c.path); });
    EXPECT_EQ(error.rfind("java.io.IOException: Corrupt archive " + c.path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST_F(ArchiveExtractTest, WriterNeverFollowsLinks) {
  std::string o = out();
  std::string outside = dir_.file("outside");
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, o + "/jdk");
  TreeWriter writer(o);
  EXPECT_NE(vantle::testing::errorOf([&] {
              writer.writeFile({"jdk", "x"}, {}, [](const auto&) {});
            }),
            "no error");
  EXPECT_NE(vantle::testing::errorOf([&] { writer.makeDir({"jdk", "d"}, 0755); }), "no error");
  EXPECT_TRUE(fs::is_empty(outside));
}

}  // namespace
}  // namespace vantle::resolver
