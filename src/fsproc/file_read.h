// Reading files: the whole file as text (malformed UTF-8 becomes U+FFFD), as
// bytes, as a stream, or line by line (strict UTF-8, failing on malformed
// input). Only UTF-8 is ever asked for, so no character set is taken.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fsproc/generator.h"
#include "fsproc/path.h"
#include "fsproc/stream.h"

namespace fylo {

struct Read {
  struct Bytes {
    /// The whole file's bytes. Throws the platform's file errors naming the
    /// path (`NoSuchFileException`, ...) and `IOException` on a failed read
    /// (a directory, for one).
    std::string operator()(const Path& arg) const;
  };
  struct InputStream {
    /// A stream open on the file at its start; the caller closes it. Throws
    /// the platform's file errors naming the path.
    std::unique_ptr<strevo::InputStream> operator()(const Path& arg) const;
  };
  struct Lines {
    struct Stream {
      /// The file's lines, without their "\n", "\r\n" or "\r" ends; each run
      /// opens the file anew and closes it when the run ends, however it
      /// ends. A run throws `MalformedInputException` on input that is not
      /// UTF-8, and the errors of `read.inputStream`.
      strevo::Generator<std::string> operator()(const Path& arg) const;
    };
    /// Every line of the file, in order, as `stream` delivers them.
    std::vector<std::string> operator()(const Path& arg) const;
    Stream stream{};
  };

  /// The whole file decoded as UTF-8, malformed input becoming U+FFFD; fails
  /// as `bytes` does.
  std::string operator()(const Path& arg) const;
  Bytes bytes{};
  InputStream inputStream{};
  Lines lines{};
};
inline constexpr Read read{};

}  // namespace fylo
