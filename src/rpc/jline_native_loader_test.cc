/*
 * Checks where the library's cache path lands and how the loader treats whatever it finds there.
 * Path tests feed `environmentOf` tables straight to `JLineNativePaths::resolve`; loader tests go
 * through a fixture that points `XDG_CACHE_HOME` into a temporary directory, plant a file or a
 * hook, run `initJLineNative()` and then inspect the directory. The embedded library is the real
 * one except where a test swaps `resource`, so these runs do load native code into the test
 * process. Each loader keeps its own flag, so a test that needs a second real attempt must build a
 * new loader or make the first attempt fail.
 */
#include "rpc/jline_native_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "base/system_properties.h"
#include "fsproc/files.h"
#include "rpc/ordinary_exception.h"
#include "rpc/termlib/native_terminal.h"
#include "testsupport/test_support.h"

namespace vantle::launcher {
namespace {

using testing::ScopedTempDir;

// The library as the launcher carries it for this platform.
std::string_view embedded() {
  // The file name is the Linux one, so these tests expect a resource under that name in the
  // current platform's folder.
  const std::string name =
      "org/jline/nativ/" + termlib::nativeLibFolderPathForCurrentOS() + "/libjlinenative.so";
  // `value()` throws when the resource is absent, so a build without the library fails here and
  // not in a later comparison with nothing.
  return termlib::embeddedResource(name).value();
}

// An environment over a variable table, a home and a fixed OS name.
JLineNativeEnvironment environmentOf(std::map<std::string, std::string> vars, std::string home,
                                     std::string osName = "Linux") {
  // Starting from the process environment keeps the real platform folder, library version and
  // embedded resource; just the three sources set below are replaced.
  JLineNativeEnvironment e = JLineNativeEnvironment::processEnvironment();
  // A name missing from the table gives nothing, while a name mapped to "" gives an empty string.
  // `resolve` treats the two differently, so the distinction must survive here.
  e.env = [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    const auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
  e.home = [home = std::move(home)] { return fylo::Path(home); };
  e.osName = [osName = std::move(osName)] { return osName; };
  return e;
}

TEST(JLineNativePaths, CacheLocations) {
  // The library version is spelled out here, in the fixture's `libraryDir()` and in further
  // expectations, so a version change must be made in all of them.
  const std::string tail = "/vantle/jline/3.29.0/" + termlib::nativeLibFolderPathForCurrentOS();
  struct Case {
    const char* description;
    std::map<std::string, std::string> vars;
    const char* osName;
    std::string expected;
  };
  // The OS name selects the base directory and the file name but not the platform folder. The
  // Windows row therefore expects `jlinenative.dll` below the folder of the machine that runs the
  // test.
  const Case cases[] = {
      {"XDG_CACHE_HOME wins over the home",
       {{"XDG_CACHE_HOME", "/xdg/c"}},
       "Linux",
       "/xdg/c" + tail + "/libjlinenative.so"},
      {"the home's .cache without it", {}, "Linux", "/home/u/.cache" + tail + "/libjlinenative.so"},
      {"UserProfile on Windows, even with XDG_CACHE_HOME",
       {{"UserProfile", "/profile"}, {"XDG_CACHE_HOME", "/xdg"}},
       "Windows 11",
       "/profile/.cache" + tail + "/jlinenative.dll"},
      {"the path normalised",
       {{"XDG_CACHE_HOME", "/xdg/./a/../c/"}},
       "Linux",
       "/xdg/c" + tail + "/libjlinenative.so"},
  };
  for (const Case& c : cases) {
    const JLineNativePaths paths =
        JLineNativePaths::resolve(environmentOf(c.vars, "/home/u", c.osName));
    EXPECT_EQ(paths.libraryFile().toString(), c.expected) << c.description;
  }
  const JLineNativePaths paths = JLineNativePaths::resolve(environmentOf({}, "/home/u"));
  EXPECT_EQ(paths.libraryDir.toString(), "/home/u/.cache/vantle/jline/3.29.0");
  EXPECT_EQ(paths.resourceName(),
            "org/jline/nativ/" + termlib::nativeLibFolderPathForCurrentOS() + "/libjlinenative.so");
}

TEST(JLineNativePaths, RefusesAnEmptyOrRelativeCacheBase) {
  const auto errorFor = [](const std::string& xdg) {
    return testing::errorOf([&] {
      JLineNativePaths::resolve(environmentOf({{"XDG_CACHE_HOME", xdg}}, "/home/u"));
    });
  };
  EXPECT_EQ(
      errorFor("cache"),
      "java.lang.IllegalArgumentException: requirement failed: cache is not an absolute path");
  // An empty variable counts as set, so it must fail and not fall back to `/home/u`. The wording
  // of the error is left open.
  EXPECT_NE(errorFor(""), "no error");
}

// Gives each test its own cache below a temporary directory. The helpers here look at the file
// system directly and not through the loader, so they can contradict what it reports.
class JLineNativeLoaderTest : public ::testing::Test {
 protected:
  JLineNativeEnvironment environment() const {
    return environmentOf({{"XDG_CACHE_HOME", tmp_.file("cache")}}, tmp_.file("home"));
  }
  std::string libraryDir() const {
    // Unlike `JLineNativePaths::libraryDir`, this includes the platform folder: it is the
    // directory that directly holds the library.
    return tmp_.file("cache/vantle/jline/3.29.0/") + termlib::nativeLibFolderPathForCurrentOS();
  }
  std::string libraryFile() const { return libraryDir() + "/libjlinenative.so"; }
  // Puts `content` at the library's path with `mode`.
  void plant(std::string_view content, mode_t mode) const {
    // `chmod` follows the write because the mode of a newly created file is cut down by the umask,
    // which would turn 0775 into something else. A failed assertion leaves this helper only, not
    // the calling test.
    std::filesystem::create_directories(libraryDir());
    testing::writeFile(libraryFile(), std::string(content));
    ASSERT_EQ(::chmod(libraryFile().c_str(), mode), 0);
  }
  struct stat statOf(const std::string& file) const {
    // `lstat` reports a symbolic link as a link. With `stat`, a link to a good copy would look
    // like a regular file and `expectFreshLibrary` would accept it.
    struct stat st {};
    EXPECT_EQ(::lstat(file.c_str(), &st), 0) << file;
    return st;
  }
  // The directory's entries other than the library itself.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    // The iterator throws when the directory does not exist, so callers need the library's
    // directory to be there already.
    for (const auto& entry : std::filesystem::directory_iterator(libraryDir())) {
      if (entry.path().filename() != "libjlinenative.so") names.push_back(entry.path().filename());
    }
    return names;
  }
  void expectFreshLibrary() const {
    const struct stat st = statOf(libraryFile());
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // 022 selects the write bits of group and others: 0755 & 022 is 0, while 0775 leaves 020 and
    // 0646 leaves 002.
    EXPECT_EQ(st.st_mode & 022, 0u);
    EXPECT_EQ(testing::readFile(libraryFile()), embedded());
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }

  ScopedTempDir tmp_;
};

TEST_F(JLineNativeLoaderTest, ExtractsThenLoadsOnce) {
  JLineNativeLoader loader(environment());
  EXPECT_FALSE(loader.loaded());
  loader.initJLineNative();
  EXPECT_TRUE(loader.loaded());
  EXPECT_TRUE(termlib::loaded());
  expectFreshLibrary();
  // The property names the version directory, without the platform folder that `libraryDir()`
  // adds.
  EXPECT_EQ(base::systemProperty("library.jline.path"), tmp_.file("cache/vantle/jline/3.29.0"));
  EXPECT_EQ(base::systemProperty("library.jline.name"), "libjlinenative.so");
  // Once loaded, nothing is looked at again.
  std::filesystem::remove_all(tmp_.file("cache"));
  // A second extraction would have to recreate the cache directory, so its absence afterwards
  // shows that the flag alone answered this call.
  loader.initJLineNative();
  EXPECT_FALSE(std::filesystem::exists(tmp_.file("cache")));
}

TEST_F(JLineNativeLoaderTest, LoadsATrustedCopyUnchanged) {
  plant(embedded(), 0755);
  const struct stat before = statOf(libraryFile());
  JLineNativeLoader loader(environment());
  loader.initJLineNative();
  EXPECT_TRUE(loader.loaded());
  const struct stat after = statOf(libraryFile());
  // A move would bring a new inode and a rewrite in place a new modification time, so the two
  // checks cover both ways of replacing the file.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// A cached file that anyone else could have written, or that is not the
// launcher's library, is never loaded: a fresh copy takes its place.
TEST_F(JLineNativeLoaderTest, ReplacesAnUntrustedCopy) {
  std::string tampered(embedded());
  // XOR with a non-zero value is certain to change the byte while the size stays equal, so a
  // comparison of sizes alone would not notice.
  tampered[tampered.size() / 2] ^= 0x5a;
  struct Case {
    const char* description;
    std::function<void()> plantIt;
  };
  const Case cases[] = {
      {"same size, one byte changed", [&] { plant(tampered, 0755); }},
      {"not a library at all", [&] { plant("garbage", 0755); }},
      {"truncated", [&] { plant(embedded().substr(0, 100), 0755); }},
      {"writable by the group", [&] { plant(embedded(), 0775); }},
      {"writable by others", [&] { plant(embedded(), 0646); }},
      {"a link to a good copy elsewhere",
       [&] {
         testing::writeFile(tmp_.file("elsewhere.so"), std::string(embedded()));
         // `plant` is not used for the link, so the directories have to be made here. The link's
         // target lies outside the cache and must not count as a trusted copy.
         std::filesystem::create_directories(libraryDir());
         std::filesystem::create_symlink(tmp_.file("elsewhere.so"), libraryFile());
       }},
      {"owned by another user",
       [&] {
         plant(embedded(), 0755);
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(libraryFile().c_str(), 65534, 65534), 0);
         }
       }},
  };
  for (const Case& c : cases) {
    // Giving a file away needs root. For other users the planted file would remain a good copy of
    // their own, and the case would test nothing.
    if (std::string(c.description) == "owned by another user" && ::geteuid() != 0) continue;
    // Clearing the cache drops the fresh library left by the case before; otherwise creating the
    // link would fail on an existing file.
    std::filesystem::remove_all(tmp_.file("cache"));
    c.plantIt();
    JLineNativeLoader loader(environment());
    loader.initJLineNative();
    EXPECT_TRUE(loader.loaded()) << c.description;
    expectFreshLibrary();
    EXPECT_EQ(statOf(libraryFile()).st_uid, ::geteuid()) << c.description;
  }
}

TEST_F(JLineNativeLoaderTest, FailsAsAnExceptionWhenTheCopyCannotBeReplaced) {
  // A non-empty directory where the library belongs: nothing can move there.
  std::filesystem::create_directories(libraryFile() + "/inside");
  JLineNativeLoader loader(environment());
  std::exception_ptr failure;
  try {
    loader.initJLineNative();
  } catch (...) {
    // Catching everything also captures errors that are not exceptions in the launcher's sense, so
    // that the check below can tell them apart.
    failure = std::current_exception();
  }
  ASSERT_TRUE(failure);
  EXPECT_TRUE(rpc::isOrdinaryException(failure)) << base::errorText(failure);
  EXPECT_FALSE(loader.loaded());
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  // Once the obstacle is gone, the next attempt succeeds.
  std::filesystem::remove_all(libraryFile());
  // The same loader is used again, which shows that the failed attempt released its lock and left
  // the flag unset.
  loader.initJLineNative();
  EXPECT_TRUE(loader.loaded());
}

TEST_F(JLineNativeLoaderTest, AcceptsATargetThatAnotherLauncherMovedFirst) {
  JLineNativeEnvironment e = environment();
  // Without this flag the test could pass by an ordinary extraction that never ran the hook.
  bool raced = false;
  e.beforeMove = [&] {
    raced = true;
    testing::writeFile(libraryFile(), std::string(embedded()));
    ::chmod(libraryFile().c_str(), 0644);
  };
  JLineNativeLoader loader(std::move(e));
  loader.initJLineNative();
  EXPECT_TRUE(raced);
  EXPECT_TRUE(loader.loaded());
  EXPECT_EQ(statOf(libraryFile()).st_mode & 0777, 0644u);  // the winner's file stays
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(JLineNativeLoaderTest, WithoutAnEmbeddedLibraryNothingIsLeftBehind) {
  JLineNativeEnvironment e = environment();
  e.resource = [](std::string_view) { return std::optional<std::string_view>(); };
  plant("", 0755);  // with nothing to compare against, not even this is loaded
  JLineNativeLoader loader(std::move(e));
  EXPECT_EQ(testing::errorOf([&] { loader.initJLineNative(); }),
            "java.io.IOException: The launcher carries no terminal library org/jline/nativ/" +
                termlib::nativeLibFolderPathForCurrentOS() + "/libjlinenative.so");
  EXPECT_FALSE(loader.loaded());
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(JLineNativeLoaderTest, ConcurrentLoadersAllSucceed) {
  std::vector<std::unique_ptr<JLineNativeLoader>> loaders;
  // Separate loaders share neither mutex nor flag, so they meet only in the file system, as
  // separate launcher processes would.
  for (int i = 0; i < 4; ++i) loaders.push_back(std::make_unique<JLineNativeLoader>(environment()));
  std::vector<std::thread> threads;
  // Each thread refers to an element of `loaders`, which must not grow until the joins are done.
  // An error escaping a thread would end the whole test process.
  for (auto& loader : loaders) threads.emplace_back([&loader] { loader->initJLineNative(); });
  for (auto& t : threads) t.join();
  for (auto& loader : loaders) EXPECT_TRUE(loader->loaded());
  expectFreshLibrary();
}

}  // namespace
}  // namespace vantle::launcher
