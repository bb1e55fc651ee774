// Reads the lines of a UTF-8 byte stream, decoding strictly: a line ends at
// "\n", "\r\n" or "\r", the terminator is not part of it, and malformed input
// stops the reading with a malformed-input error. Only one line and one
// 8192-byte block are held at a time.
#pragma once

#include <optional>
#include <string>

#include "fsproc/stream.h"

namespace fylo {

class LineReader {
 public:
  /// Reads from `in`, which the caller keeps open and closes.
  explicit LineReader(strevo::InputStream& in) : in_(in) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  /// The next line without its terminator, or nothing at the end of the
  /// stream (text after the last terminator is a last line; a terminator at
  /// the very end adds no empty line). Throws `MalformedInputException` on
  /// input that is not UTF-8 and whatever the stream's read throws.
  std::optional<std::string> readLine();

 private:
  /// Reads and validates the next block into `block_`; false at the end.
  bool fill();

  strevo::InputStream& in_;
  std::string block_;  // validated bytes
  std::size_t pos_ = 0;
  std::string carry_;  // an incomplete sequence at the end of the last block
  bool skipLineFeed_ = false;
  bool ended_ = false;
};

}  // namespace fylo
