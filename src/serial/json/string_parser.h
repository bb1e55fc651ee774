// quarjson::StringParser: the transformer of JSON texts. Each transform runs
// a new CharParser over the text into the visitor.
#pragma once

#include <string>
#include <string_view>

#include "serial/json/char_parser.h"

namespace quarjson {

class StringParser final : public quarlo::core::Transformer<std::string> {
 public:
  static const StringParser& instance();
  /// Parses the text into the visitor (see CharParser::parse).
  Any transform(const std::string& text, AnyVisitor& visitor) const override {
    return parse(text, visitor);
  }
  /// The same for any visitor type; a final sink's events are called directly.
  template <class V>
  static Any parse(std::string_view text, V& visitor) {
    CharParser parser(text);
    return parser.parse(visitor);
  }
};

}  // namespace quarjson
