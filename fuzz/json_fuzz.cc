// The JSON parser on arbitrary bytes, and the round trips through the value
// tree: parsing the direct way and through events agree (value or exact
// failure), rendering and parsing back gives the same tree, the byte
// renderer writes what the text renderer writes, and buffered values replay
// with sorted keys.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/text.h"
#include "serial/core/buffered_value.h"
#include "serial/core/delegate.h"
#include "serial/json/renderer.h"
#include "serial/json/string_parser.h"
#include "serial/json/value.h"

namespace {

using quarjson::Value;

// The parse's tree, or the failure's text.
struct Outcome {
  std::optional<Value> value;
  std::string failure;
};

Outcome parse(std::string_view text, quarjson::AnyVisitor& sink) {
  Outcome o;
  try {
    o.value = quarjson::StringParser::parse(text, sink).take<Value>();
  } catch (const vantle::base::Error& e) {
    o.failure = vantle::base::errorText(e);
  }
  return o;
}

void check(bool ok) {
  if (!ok) std::abort();
}

// Rendered text parses back to a tree that renders the same text (numbers
// too large for a float became "Infinity" strings in the first rendering).
void roundTrip(const Value& v, int indent, bool escapeUnicode) {
  const std::string text = v.render(indent, escapeUnicode);
  const Value back = quarjson::StringParser::parse(text, Value::builder()).take<Value>();
  check(back.render(indent, escapeUnicode) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  quarlo::core::Delegate<quarjson::Any, quarjson::Any> events(Value::builder());
  const Outcome direct = parse(raw, Value::builder());
  const Outcome evented = parse(raw, events);
  check(direct.failure == evented.failure);
  if (!direct.value) return 0;
  check(*direct.value == *evented.value);
  roundTrip(*direct.value, -1, false);
  roundTrip(*direct.value, 2, false);

  // Valid UTF-8 text (surrogates only from escapes, paired ones joined) also
  // survives the round trip with \u escapes, and the byte renderer writes
  // what the text renderer writes, or refuses a lone surrogate ("overflow"
  // at the end of a key, whose quotes are not part of the escaped text).
  const std::string text = vantle::base::decodeUtf8Lossy(raw);
  const Outcome decoded = parse(text, Value::builder());
  if (decoded.value) {
    roundTrip(*decoded.value, -1, true);
    strevo::StringOutputStream bytes;
    try {
      decoded.value->writeBytesTo(bytes);
      check(bytes.str() == decoded.value->render());
    } catch (const vantle::base::Exception& e) {
      check(e.messageOrEmpty() == "malformed" || e.messageOrEmpty() == "overflow");
    }
  }

  quarjson::StringRenderer sorted;
  quarlo::core::BufferedValue::maybeSortKeysTransform(quarjson::ValueTransformer::instance(),
                                                      *direct.value, true, sorted);
  const Value sortedBack =
      quarjson::StringParser::parse(sorted.text(), Value::builder()).take<Value>();
  check(sortedBack.render() == sorted.text());
  return 0;
}
