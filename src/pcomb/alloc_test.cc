// The success path of a run allocates nothing per character: a parser that
// steps over every character of a long text makes as many allocations as one
// over a short text.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "pcomb/parse.h"

namespace {
std::atomic<long> gAllocations{0};
}  // namespace

void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace grammo {
namespace {

// Every character through AnyChar, then End.
ParsingRun& everyChar(ParsingRun& run) {
  while (AnyChar(run).isSuccess) {
  }
  return End(run);
}

long allocationsFor(const std::string& text) {
  std::string copy = text;  // the input's own copy is made before counting
  const long before = gAllocations.load();
  const Parsed parsed = parse(std::move(copy), everyChar);
  const long after = gAllocations.load();
  EXPECT_TRUE(parsed.isSuccess());
  return after - before;
}

TEST(Allocation, NonePerCharacterOnTheSuccessPath) {
  const long few = allocationsFor(std::string(10, 'x'));
  const long many = allocationsFor(std::string(100000, 'x'));
  EXPECT_EQ(few, many);
}

}  // namespace
}  // namespace grammo
