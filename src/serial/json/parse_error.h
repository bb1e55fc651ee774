// The JSON parser's failures: ParseException (a clue and the index, in 16-bit
// code units, of the offending unit) and IncompleteParseException ("exhausted
// input"); both are ParsingFailedException. A sink's refusal leaves the
// parser as quarlo::core::AbortException instead.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace quarjson {

/// The kind of every parse failure.
class ParsingFailedException : public vantle::base::Exception {
 protected:
  ParsingFailedException(std::string typeName, std::string message)
      : Exception(std::move(typeName), std::move(message), nullptr) {}
};

/// Malformed input: the message is clue + " at index " + index.
class ParseException final : public ParsingFailedException {
 public:
  ParseException(std::string clue, std::int32_t index);
  const std::string& clue() const noexcept { return clue_; }
  std::int32_t index() const noexcept { return index_; }
  friend bool operator==(const ParseException& a, const ParseException& b) {
    return a.clue_ == b.clue_ && a.index_ == b.index_;
  }

 private:
  std::string clue_;
  std::int32_t index_;
};

/// The text ended where the grammar needs more; the message is msg.
class IncompleteParseException final : public ParsingFailedException {
 public:
  explicit IncompleteParseException(std::string msg)
      : ParsingFailedException("quarjson.IncompleteParseException", std::move(msg)) {}
};

}  // namespace quarjson
