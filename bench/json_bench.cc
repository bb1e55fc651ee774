// JSON parse + render through the value tree, beside the DOMs of RapidJSON
// and nlohmann/json on the same inputs: (a) many small wire-sized messages,
// (b) one large document of mixed content. Throughput counts input bytes.
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <vector>

#include "serial/json/string_parser.h"
#include "serial/json/value.h"

namespace {

// Each message is an object nested in an object, and its text holds escaped quotes and an escaped
// line feed, so a round trip has to decode escapes and write them again. The step repeats every 97
// messages: message 100 says step "3".
std::vector<std::string> messages() {
  std::vector<std::string> out;
  out.reserve(100000);
  for (int i = 0; i < 100000; ++i) {
    out.push_back("{\"$type\":\"Stdout\",\"msg\":{\"$type\":\"Print\",\"s\":\"compiling module " +
                  std::to_string(i) + " of the build, step \\\"" + std::to_string(i % 97) +
                  "\\\"\\n\"}}");
  }
  return out;
}

// About 20 MB of objects holding strings (with escapes and non-ASCII),
// integers, floats, booleans, nulls and nested arrays.
std::string mixedDocument() {
  // The fixed seed gives every run of the same binary the same document, so figures from separate
  // runs can be compared.
  std::mt19937 rng(7);
  std::string doc = "[";
  // The size is tested before an entry is added, never inside one, so the text ends slightly above
  // 20,000,000 bytes, on a whole entry that the closing bracket can follow.
  for (int i = 0; doc.size() < 20'000'000; ++i) {
    if (i) doc += ',';
    doc += "{\"id\":" + std::to_string(rng() % 1000000) + ",\"name\":\"entry " + std::to_string(i) +
           " caf\xc3\xa9 \\u00e9\\t\",\"score\":" + std::to_string((rng() % 100000) / 97.0) +
           ",\"ok\":" + (rng() % 2 ? "true" : "false") +
           ",\"none\":null,\"tags\":[\"a\",\"bb\",\"ccc\"]," +
           "\"nums\":[1,2.5,-3e5,4,5],\"nested\":{\"x\":" + std::to_string(i % 13) +
           ",\"y\":[[],{}]}}";
  }
  return doc + "]";
}

// Built on the first call and kept until exit. The benchmarks call this before their timed loop,
// so building the input is not measured and the three libraries read the same strings.
const std::vector<std::string>& theMessages() {
  static const std::vector<std::string> m = messages();
  return m;
}
const std::string& theDocument() {
  static const std::string d = mixedDocument();
  return d;
}

std::size_t totalSize(const std::vector<std::string>& texts) {
  std::size_t n = 0;
  for (const auto& t : texts) n += t.size();
  return n;
}

// The builder makes the parser produce a value tree, which is taken out of the result and
// rendered, so both directions are timed together.
std::string ours(const std::string& text) {
  const quarjson::Value v =
      quarjson::StringParser::parse(text, quarjson::Value::builder()).take<quarjson::Value>();
  return v.render();
}

std::string rapid(const std::string& text) {
  rapidjson::Document d;
  d.Parse(text.data(), text.size());
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  // Accept walks the finished DOM and feeds it to the writer. The copy into a string below gives
  // this function the signature that the benchmark templates require, and its cost is part of the
  // measured time.
  d.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string nlohmannRoundTrip(const std::string& text) {
  return nlohmann::json::parse(text).dump();
}

// The round trip is a template argument, so each library gets its own instantiation around an
// identical loop.
template <std::string (*RoundTrip)(const std::string&)>
void BM_Messages(benchmark::State& state) {
  const auto& texts = theMessages();
  for (auto _ : state) {
    for (const auto& t : texts) benchmark::DoNotOptimize(RoundTrip(t));
  }
  // One iteration covers the whole batch, so the bytes are iterations times the sum of the input
  // sizes; the rendered output is not counted.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalSize(texts)));
}

template <std::string (*RoundTrip)(const std::string&)>
void BM_Document(benchmark::State& state) {
  const auto& doc = theDocument();
  for (auto _ : state) benchmark::DoNotOptimize(RoundTrip(doc));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

BENCHMARK(BM_Messages<ours>)->Name("Messages/quarjson")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Messages<rapid>)->Name("Messages/rapidjson")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Messages<nlohmannRoundTrip>)->Name("Messages/nlohmann")->Unit(benchmark::kMillisecond);
// Several rounds each, so the figures are those of a warm heap.
BENCHMARK(BM_Document<ours>)->Name("Document/quarjson")->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Document<rapid>)
    ->Name("Document/rapidjson")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);
BENCHMARK(BM_Document<nlohmannRoundTrip>)
    ->Name("Document/nlohmann")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);

}  // namespace
