// The build header as data: a JSON-like tree of nulls, strings, arrays and
// objects (scalars always arrive as strings), each with the code-point offset
// of the YAML node it came from.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vantle::internal {

/// One value of the header tree.
struct HeaderValue {
  enum class Kind { Null, Str, Arr, Obj };
  struct Entry;
  Kind kind = Kind::Null;
  std::string str;
  std::vector<HeaderValue> items;  // an array's elements
  std::vector<Entry> entries;      // an object's, in order
  std::int64_t index = 0;

  static HeaderValue null(std::int64_t at);
  static HeaderValue string(std::string s, std::int64_t at);
  static HeaderValue object(std::int64_t at);
  static HeaderValue array(std::int64_t at);
  /// The kind as readers name it in refusals: "null", "string", "sequence",
  /// "dictionary".
  const char* kindText() const;
  /// A compact JSON text of the value.
  std::string toJson() const;

  /// Equal kinds and contents; positions are not compared.
  friend bool operator==(const HeaderValue& a, const HeaderValue& b);
};

/// One key and value of an object.
struct HeaderValue::Entry {
  std::string key;
  HeaderValue value;
  friend bool operator==(const Entry&, const Entry&) = default;
};

}  // namespace vantle::internal
