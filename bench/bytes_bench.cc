// Byte copies and text encoding: the adaptive copy keeps small sources cheap
// and long ones at few reads; writing a text and reading lines grow linearly
// with the length of the data.
#include <benchmark/benchmark.h>

#include <string>

#include "fsproc/line_reader.h"
#include "fsproc/stream.h"
#include "fsproc/transfer.h"
#include "fsproc/writable.h"

namespace {

// Discards what is written.
class NullOutput final : public strevo::OutputStream {
 public:
  using OutputStream::write;
  void write(const std::uint8_t*, std::size_t size) override { bytes_ += size; }
  void flush() override {}
  void close() override {}

 private:
  std::size_t bytes_ = 0;
};

void BM_TransferMemory(benchmark::State& state) {
  const std::string data(static_cast<std::size_t>(state.range(0)), 'x');
  NullOutput out;
  for (auto _ : state) {
    strevo::MemoryInputStream in(data);
    strevo::Internal::transfer(in, out);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TransferMemory)->Range(16, 1 << 24);

void BM_StringWritable(benchmark::State& state) {
  std::string text;
  while (text.size() < static_cast<std::size_t>(state.range(0)))
    text += "ascii \xC3\xA9 \xF0\x9F\x98\x80 ";
  const strevo::Writable::StringWritable writable(text);
  NullOutput out;
  for (auto _ : state) writable.writeBytesTo(out);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_StringWritable)->Range(64, 1 << 22);

void BM_ReadLines(benchmark::State& state) {
  std::string data;
  while (data.size() < static_cast<std::size_t>(state.range(0)))
    data += "a line of text \xC3\xA9\r\n";
  for (auto _ : state) {
    strevo::MemoryInputStream in(data);
    fylo::LineReader reader(in);
    std::size_t lines = 0;
    while (reader.readLine()) ++lines;
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_ReadLines)->Range(64, 1 << 22);

}  // namespace
