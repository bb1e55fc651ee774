/*
 * Checks the copy loop with a fake source that logs the size of each read, counts closes and can
 * fail at a chosen read. The log reveals the buffer size and the number of reads, while the close
 * count shows who ended up closing the source.
 */
#include "fsproc/internals.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/error.h"

namespace fylo {
namespace {

// Delivers `total` bytes, fails at read `failAt` when set, counts closes and
// records the size asked for by each read.
class Source final : public strevo::InputStream {
 public:
  explicit Source(std::size_t total, std::size_t failAt = 0) : left_(total), failAt_(failAt) {}
  std::size_t available() override { return 0; }
  std::size_t read(std::uint8_t* buffer, std::size_t size) override {
    sizes.push_back(size);
    // The current read is already in `sizes`, so `failAt` counts from 1 and 0 disables the
    // failure.
    if (sizes.size() == failAt_) throw vantle::base::IOException("broken");
    const std::size_t n = std::min(size, left_);
    std::fill_n(buffer, n, 'x');
    left_ -= n;
    return n;
  }
  void close() override { ++closes; }
  std::vector<std::size_t> sizes;
  int closes = 0;

 private:
  std::size_t left_;
  std::size_t failAt_;
};

TEST(InternalsTransfer, CopiesThroughOneFixedBuffer) {
  Source src(20000);
  strevo::StringOutputStream out;
  Internals::transfer(src, out);
  EXPECT_EQ(out.str(), std::string(20000, 'x'));
  // The reads return 8192, 8192, 3616 and finally 0, which ends the copy.
  EXPECT_EQ(src.sizes, (std::vector<std::size_t>{8192, 8192, 8192, 8192}));
  EXPECT_EQ(src.closes, 1);
}

TEST(InternalsTransfer0, ClosesOnlyWhenAskedAndNeverOnFailure) {
  std::vector<std::size_t> counts;
  const Internals::Sink sink = [&counts](const std::uint8_t*, std::size_t n) {
    counts.push_back(n);
  };
  Source kept(10);
  Internals::transfer0(kept, sink, false);
  EXPECT_EQ(counts, std::vector<std::size_t>{10});
  EXPECT_EQ(kept.closes, 0);

  Source empty(0);
  counts.clear();
  Internals::transfer0(empty, sink, true);
  EXPECT_TRUE(counts.empty()) << "the sink is never called for an empty source";
  EXPECT_EQ(empty.closes, 1);

  // The first read delivers 8192 bytes and the second throws, so the requested close is not
  // reached.
  Source failing(100000, 2);
  EXPECT_THROW(Internals::transfer0(failing, sink, true), vantle::base::IOException);
  EXPECT_EQ(failing.closes, 0);
  EXPECT_TRUE(Internals::emptyStringArray().empty());
}

}  // namespace
}  // namespace fylo
