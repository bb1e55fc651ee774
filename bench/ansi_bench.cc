// Styled text: parsing, rendering and overlaying grow linearly with the
// length of the text, with or without escapes.
#include <benchmark/benchmark.h>

#include <string>

#include "ansi/category.h"
#include "ansi/str.h"

namespace {

// Lines like a coloured directory listing: a named colour, a true colour,
// bold, and plain text between them.
std::string colouredText(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += "\x1b[34mdirectory\x1b[39m \x1b[38;2;255;128;0mfile.txt\x1b[0m ";
    text += "\x1b[1mbold\x1b[0m and some plain words\n";
  }
  return text;
}

void BM_ParseColoured(benchmark::State& state) {
  const std::string text = colouredText(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(tintra::Str::implicitApply(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseColoured)->Range(8, 8192);

void BM_ParsePlain(benchmark::State& state) {
  const std::string text(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) benchmark::DoNotOptimize(tintra::Str::implicitApply(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParsePlain)->Range(64, 1 << 20);

void BM_Render(benchmark::State& state) {
  const tintra::Str s = tintra::Str::implicitApply(colouredText(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(s.render());
  state.SetItemsProcessed(state.iterations() * s.length());
}
BENCHMARK(BM_Render)->Range(8, 8192);

void BM_Overlay(benchmark::State& state) {
  const tintra::Str s = tintra::Str::implicitApply(colouredText(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.overlay(*tintra::Underlined().On, 0, s.length()));
  }
  state.SetItemsProcessed(state.iterations() * s.length());
}
BENCHMARK(BM_Overlay)->Range(8, 8192);

}  // namespace
