#include "fsproc/transfer.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/error.h"

namespace strevo {
namespace {

// A source of `total` bytes that reports `available` and delivers at most
// `perRead` bytes per read, recording the buffer size of every read.
class FakeSource final : public InputStream {
 public:
  FakeSource(std::size_t total, std::size_t available, std::size_t perRead)
      : left_(total), available_(available), perRead_(perRead) {}
  std::size_t available() override {
    ++asked;
    return available_;
  }
  std::size_t read(std::uint8_t* buffer, std::size_t size) override {
    sizes.push_back(size);
    if (failAt && sizes.size() == failAt) throw vantle::base::IOException("read broke");
    const std::size_t n = std::min({size, left_, perRead_});
    for (std::size_t i = 0; i < n; ++i) buffer[i] = static_cast<std::uint8_t>(sent_++);
    left_ -= n;
    return n;
  }
  void close() override { ++closes; }

  std::vector<std::size_t> sizes;
  int asked = 0;  // calls of `available`
  int closes = 0;
  std::size_t failAt = 0;

 private:
  std::size_t left_;
  std::size_t available_;
  std::size_t perRead_;
  std::size_t sent_ = 0;
};

constexpr std::size_t kAll = static_cast<std::size_t>(-1);

// Runs `transfer` and returns the buffer sizes of the reads, checking that
// every byte arrived in order and that the source was closed once.
std::vector<std::size_t> bufferSizes(FakeSource& src, std::size_t total) {
  StringOutputStream out;
  Internal::transfer(src, out);
  EXPECT_EQ(out.str().size(), total);
  for (std::size_t i = 0; i < out.str().size(); ++i) {
    if (static_cast<std::uint8_t>(out.str()[i]) != static_cast<std::uint8_t>(i)) {
      ADD_FAILURE() << "byte " << i << " out of order";
      break;
    }
  }
  EXPECT_EQ(src.closes, 1);
  return src.sizes;
}

TEST(Transfer, EmptySourceReadsOnceWithSmallestBuffer) {
  FakeSource src(0, 0, kAll);
  EXPECT_EQ(bufferSizes(src, 0), std::vector<std::size_t>{64});
}

TEST(Transfer, LargeAvailableStartsAtMaximumAndNeverGrows) {
  FakeSource src(300000, 1000000, kAll);
  const std::vector<std::size_t> sizes = bufferSizes(src, 300000);
  ASSERT_EQ(sizes.size(), 6u) << "five reads of 65536 (the last partial) and end of stream";
  for (std::size_t s : sizes) EXPECT_EQ(s, 65536u);
}

TEST(Transfer, AvailableWithinBoundsIsTheStartSize) {
  FakeSource src(1000, 1000, kAll);
  EXPECT_EQ(bufferSizes(src, 1000), (std::vector<std::size_t>{1000, 1000}));
}

TEST(Transfer, GrowsOnceMoreThanFourBufferLengthsWereCopied) {
  FakeSource src(320, 0, 64);
  EXPECT_EQ(bufferSizes(src, 320), (std::vector<std::size_t>{64, 64, 64, 64, 64, 128}));
}

TEST(Transfer, DoublesEverySecondReadUpToTheMaximum) {
  // A source that fills the buffer on every read: 64 for 5 reads, then each
  // size for 2 reads up to 65536, where it stays.
  std::vector<std::size_t> expected(5, 64);
  std::size_t total = 5 * 64;
  for (std::size_t size = 128; size <= 32768; size *= 2) {
    expected.insert(expected.end(), 2, size);
    total += 2 * size;
  }
  expected.insert(expected.end(), 3, 65536);
  total += 2 * 65536;
  FakeSource src(total, 0, kAll);
  EXPECT_EQ(bufferSizes(src, total), expected) << "the last read of 65536 meets end of stream";
}

// Equal bounds fix the buffer: the source is not asked what it holds.
TEST(Transfer, EqualBoundsNeverAskWhatIsAvailable) {
  for (const std::size_t available : {std::size_t{0}, std::size_t{100000}}) {
    FakeSource src(9000, available, kAll);
    std::size_t copied = 0;
    Internal::copyAll(
        src, [&](const std::uint8_t*, std::size_t n) { copied += n; }, 8192, 8192, 1);
    EXPECT_EQ(copied, 9000u);
    EXPECT_EQ(src.sizes, (std::vector<std::size_t>{8192, 8192, 8192})) << available;
    EXPECT_EQ(src.asked, 0) << available;
  }
}

TEST(Transfer, FailureLeavesTheSourceOpen) {
  FakeSource failingRead(1000, 0, kAll);
  failingRead.failAt = 2;
  StringOutputStream out;
  EXPECT_THROW(Internal::transfer(failingRead, out), vantle::base::IOException);
  EXPECT_EQ(out.str().size(), 64u);
  EXPECT_EQ(failingRead.closes, 0);

  FakeSource src(1000, 0, kAll);
  EXPECT_THROW(Internal::transfer0(
                   src, [](const std::uint8_t*, std::size_t) { throw std::runtime_error("sink"); },
                   64, 65536, 4),
               std::runtime_error);
  EXPECT_EQ(src.closes, 0);
}

}  // namespace
}  // namespace strevo
