// Small codecs of text and 32-bit integers for the tests of this layer, so
// that containers, records and families are tested on their own.
#pragma once

#include <string>

#include "serial/core/parse_utils.h"
#include "serial/typed/types.h"

namespace quarlo::testing {

// Only text is accepted here; other events fall through to the base class, which refuses them
// using the words of `expectedMsg`.
class TestTextReader final : public SimpleVisitor {
 public:
  std::string expectedMsg() const override { return "expected string"; }
  // Copies the view so that the result owns its text and holds a std::string, the type
  // `Reader<std::string>` promises.
  Any visitString(std::string_view s, std::int32_t) override { return std::string(s); }
};

class TestIntReader final : public SimpleVisitor {
 public:
  std::string expectedMsg() const override { return "expected number"; }
  Any visitInt32(std::int32_t v, std::int32_t) override { return v; }
  Any visitFloat64StringParts(std::string_view s, std::int32_t d, std::int32_t e,
                              std::int32_t i) override {
    // The cast fixes the type held by the result: `Reader<std::int32_t>::map` takes out exactly
    // that type.
    return static_cast<std::int32_t>(core::ParseUtils::parseIntegralNum(s, d, e, i));
  }
};

// Built on the first call; the copies returned share one visitor and one writer implementation.
inline ReadWriter<std::string> textCodec() {
  static const ReadWriter<std::string> rw{
      Reader<std::string>(std::make_shared<TestTextReader>()),
      makeWriter<std::string>(
          [](AnyVisitor& out, const std::string& s) { return out.visitString(s, -1); })};
  return rw;
}

inline ReadWriter<std::int32_t> intCodec() {
  static const ReadWriter<std::int32_t> rw{
      Reader<std::int32_t>(std::make_shared<TestIntReader>()),
      makeWriter<std::int32_t>(
          [](AnyVisitor& out, std::int32_t v) { return out.visitInt32(v, -1); })};
  return rw;
}

}  // namespace quarlo::testing
