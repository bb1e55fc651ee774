/*
 * Runs the archive cache on small real archives in a temporary directory, and tests the path lock
 * on its own. The fixture supplies one good archive and a source that counts its calls and can
 * hand out a different file after each discard. The tests then steer the cache by setting
 * modification times, damaging archive bytes or throwing from the plan check. They judge it by the
 * files left on disk and by the number of discards or extractions.
 */
#include "resolver/archive_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "resolver/arc_files.h"
#include "resolver/archive_fixture.h"
#include "resolver/jvm_errors.h"
#include "resolver/local_files.h"
#include "testsupport/test_support.h"

namespace vantle::resolver {
namespace {

using testing::FixtureEntry;
namespace fs = std::filesystem;

class ArchiveCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    good_ = tmp_.file("jdk.tgz");
    testing::writeArchive(good_, "tgz", testing::tinyJdk("jdk-25"));
    // Only the path is set. The directory and its parents don't exist yet, so the cache has to
    // make them.
    dir_ = tmp_.file("arc/file/x/jdk.tgz");
  }

  // A source handing out `files` in turn: each discard moves to the next.
  ArchiveSource source(std::vector<std::string> files) {
    // Both functions share this state, also when the source is copied, so a discard changes what
    // the next fetch returns.
    auto state =
        std::make_shared<std::pair<std::vector<std::string>, std::size_t>>(std::move(files), 0);
    return {[this, state] {
              ++fetches_;
              // The index stops at the last file. With one file and one discard it is min(1, 0) =
              // 0, so the retry gets the same file again.
              return state->first[std::min(state->second, state->first.size() - 1)];
            },
            [this, state] {
              ++discards_;
              ++state->second;
            },
            "file:///x/jdk.tgz"};
  }

  std::string variant(const std::string& name, const std::string& content) {
    std::string path = tmp_.file(name);
    vantle::testing::writeFile(path, content);
    return path;
  }

  // Nothing of an extraction is left: no directory, no temporary one.
  void expectNothingLeft() {
    EXPECT_FALSE(fs::exists(dir_));
    EXPECT_FALSE(fs::exists(tmp_.file("arc/file/x/.jdk.tgz.part")));
    EXPECT_FALSE(fs::exists(dir_ + ".lock"));
  }

  vantle::testing::ScopedTempDir tmp_;
  ArchiveCache cache_{tmp_.file("arc")};
  std::string good_, dir_;
  std::atomic<int> fetches_{0}, discards_{0};  // sources run on several threads
};

TEST_F(ArchiveCacheTest, ExtractsOnceThenUsesTheDirectory) {
  EXPECT_EQ(cache_.get(dir_, source({good_})), dir_);
  EXPECT_TRUE(fs::is_regular_file(dir_ + "/jdk-25/bin/java"));
  EXPECT_EQ(modificationTime(dir_), modificationTime(good_));
  EXPECT_TRUE(fs::exists(integrityMarkerOf(good_)));
  EXPECT_EQ(integrityMarkerOf(good_), tmp_.file(".jdk.tgz__integrity"));
  EXPECT_FALSE(fs::exists(tmp_.file("arc/file/x/.jdk.tgz.part")));
  EXPECT_FALSE(fs::exists(dir_ + ".lock"));

  // A warm run reads no archive: one that is now garbage with the same time
  // still gives the directory.
  auto time = *modificationTime(good_);
  // Rewriting the archive changes its time, so the old one is put back on the next line. The cache
  // then compares equal times and has no reason to open the garbage.
  vantle::testing::writeFile(good_, "garbage");
  setModificationTime(good_, time);
  // Shows that the directory was not replaced, as a new extraction would have dropped this file.
  // Writing it changes the time of jdk-25 but not that of dir_, which is the one compared.
  vantle::testing::writeFile(dir_ + "/jdk-25/marker", "kept");
  EXPECT_EQ(cache_.get(dir_, source({good_})), dir_);
  EXPECT_TRUE(fs::exists(dir_ + "/jdk-25/marker"));
  EXPECT_EQ(discards_, 0);
}

TEST_F(ArchiveCacheTest, ReplacesADirectoryOfAnotherTime) {
  cache_.get(dir_, source({good_}));
  vantle::testing::writeFile(dir_ + "/jdk-25/stray", "x");
  // Set after the stray file is in place. At 1000 seconds the directory no longer matches the
  // archive, so the whole tree is replaced and the stray file goes with it.
  setModificationTime(dir_, {1000, 0});
  cache_.get(dir_, source({good_}));
  EXPECT_FALSE(fs::exists(dir_ + "/jdk-25/stray"));
  EXPECT_TRUE(fs::exists(dir_ + "/jdk-25/release"));
  EXPECT_EQ(modificationTime(dir_)->millis(), modificationTime(good_)->millis());
}

TEST_F(ArchiveCacheTest, FetchesACorruptArchiveOnceMore) {
  std::string bytes = vantle::testing::readFile(good_);
  std::string truncated = variant("cut.tgz", bytes.substr(0, bytes.size() / 2));
  // The first two fetches, one in get and one under the lock, both return the cut file. Its failed
  // check causes the single discard, and the third fetch returns the good archive.
  EXPECT_EQ(cache_.get(dir_, source({truncated, good_})), dir_);
  EXPECT_EQ(discards_, 1);
  EXPECT_TRUE(fs::exists(dir_ + "/jdk-25/bin/java"));
}

TEST_F(ArchiveCacheTest, AMarkerNewerThanTheArchiveStandsForItsChecksum) {
  std::string bytes = vantle::testing::readFile(good_);
  // A gzip file ends with a four-byte CRC and a four-byte length, so the sixth byte from the end
  // lies in the CRC. The compressed data itself stays intact and can still be unpacked.
  bytes[bytes.size() - 6] = static_cast<char>(bytes[bytes.size() - 6] ^ 0x5a);  // the CRC
  std::string flipped = variant("flipped.tgz", bytes);
  // The archive is dated to second 1000, so the marker written next, with the current time, is
  // newer and the checksum is not read.
  setModificationTime(flipped, {1000, 0});
  vantle::testing::writeFile(integrityMarkerOf(flipped), "");
  EXPECT_EQ(cache_.get(dir_, source({flipped})), dir_);
  EXPECT_EQ(discards_, 0);
  // A marker older than the archive counts for nothing.
  fs::remove_all(dir_);
  // Second 999 is before the archive's 1000, so the checksum is read again and fails. The one
  // discard leads back to the same file, whose second failure reaches the caller.
  setModificationTime(integrityMarkerOf(flipped), {999, 0});
  EXPECT_NE(vantle::testing::errorOf([&] {
              cache_.get(dir_, source({flipped}));
            }).find("incorrect data check"),
            std::string::npos);
  EXPECT_EQ(discards_, 1);
}

TEST_F(ArchiveCacheTest, FailuresLeaveNothing) {
  std::string bytes = vantle::testing::readFile(good_);
  std::string truncated = variant("cut.tgz", bytes.substr(0, bytes.size() / 2));
  std::string escaping = tmp_.file("escape.tgz");
  testing::writeArchive(
      escaping, "tgz",
      {FixtureEntry::file("jdk/a", "x"), FixtureEntry::file("../../outside", "x")});
  // jdk/a is written as a file first, so jdk/a/b then has no directory to go into.
  std::string clashing = tmp_.file("clash.tgz");  // passes the checks, fails to write
  testing::writeArchive(clashing, "tgz",
                        {FixtureEntry::file("jdk/a", "x"), FixtureEntry::file("jdk/a/b", "x")});

  const struct {
    const char* what;
    std::vector<std::string> files;
    std::string errorStart;
    // Only a corrupt archive is discarded, and only once, even when the second copy is bad too.
    // The other two failures would not be cured by another download.
    int discards;
  } cases[] = {
      {"corrupt twice", {truncated, truncated}, "java.io.IOException: Corrupt archive", 1},
      {"escaping entry", {escaping}, "java.io.IOException: Refusing to extract", 0},
      {"write failure", {clashing}, "java.nio.file.", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one fixture, so the count starts again for each of them.
    discards_ = 0;
    std::string error = vantle::testing::errorOf([&] { cache_.get(dir_, source(c.files)); });
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(error.rfind(c.errorStart, 0), 0u) << error;
    EXPECT_EQ(discards_, c.discards);
    expectNothingLeft();
  }
  EXPECT_FALSE(fs::exists(tmp_.file("outside")));

  // The archive itself is good here, so the failure comes from the plan check alone. It runs while
  // the lock is held but before the temporary directory is made, and its exception must arrive
  // unchanged.
  std::string error = vantle::testing::errorOf([&] {
    cache_.get(dir_, source({good_}),
               [](const ArchivePlan&, const std::string&) { throw base::Exception("no"); });
  });
  EXPECT_EQ(error, "java.lang.Exception: no");
  expectNothingLeft();
}

TEST_F(ArchiveCacheTest, LocalArchivesAreNeverDiscarded) {
  std::string bytes = vantle::testing::readFile(good_);
  std::string truncated = variant("cut.tgz", bytes.substr(0, bytes.size() / 2));
  // The empty discard function marks the archive as local, so a corrupt one is reported at once
  // without a second fetch.
  ArchiveSource local{[&] { return truncated; }, {}, "file:///cut.tgz"};
  EXPECT_NE(vantle::testing::errorOf([&] { cache_.get(dir_, local); }).find("Corrupt archive"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(truncated));
  // A good local archive is unpacked without a marker beside it.
  ArchiveSource good{[&] { return good_; }, {}, "file:///jdk.tgz"};
  EXPECT_EQ(cache_.get(dir_, good), dir_);
  EXPECT_FALSE(fs::exists(integrityMarkerOf(good_)));
}

// The plan check runs under the archive's lock and only when an extraction is due, so counting its
// calls counts extractions. A caller that waited for the lock finds the directory up to date and
// returns before the check.
TEST_F(ArchiveCacheTest, ConcurrentCallersExtractOnce) {
  std::atomic<int> extractions{0};
  auto count = [&](const ArchivePlan&, const std::string&) { ++extractions; };
  std::vector<std::thread> callers;
  std::vector<std::string> results(4);
  for (std::size_t i = 0; i < results.size(); ++i) {
    // i is captured by value because the loop goes on changing it. The results are sized
    // beforehand, so each thread writes its own element and nothing is moved.
    callers.emplace_back([&, i] { results[i] = cache_.get(dir_, source({good_}), count); });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(extractions, 1);
  for (const auto& r : results) EXPECT_EQ(r, dir_);
  EXPECT_TRUE(fs::exists(dir_ + "/jdk-25/bin/java"));
  // Unlike the archive's own lock file, this one is kept after release.
  EXPECT_TRUE(fs::exists(tmp_.file("arc/.structure.lock")));
}

// Both holders are threads of one process. Ordinary POSIX record locks belong to the process and
// would let the second one in, so this passes only with locks tied to the open file.
TEST(PathLock, ExcludesOtherHolders) {
  vantle::testing::ScopedTempDir tmp;
  std::string path = tmp.file("d.lock");
  std::atomic<bool> taken{false};
  // Declared outside the block so that the first lock is released before the join. Joining inside
  // would wait forever, as the thread can't finish while the lock is held.
  std::thread other;
  {
    PathLock held(path, true);
    other = std::thread([&] {
      PathLock second(path, true);
      taken = true;
    });
    // Gives the thread time to reach the lock. If it starts late, the check below still passes, so
    // a slow machine can't fail the test.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(taken);
  }
  other.join();
  EXPECT_TRUE(taken);
  // The second holder made or found a new file after the first removed its own, and must remove
  // that one as well.
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace vantle::resolver
