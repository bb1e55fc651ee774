// The fixed-buffer copy loop that file reading and the output pumps of child
// processes use, and one shared empty list of texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fsproc/stream.h"

namespace fylo {

/// The copy loop of file reading and the output pumps, and one shared list.
struct Internals {
  /// Receives the first `count` bytes of `buffer` (at least 1); it must consume
  /// them before it returns, because the buffer is filled again.
  using Sink = std::function<void(const std::uint8_t* buffer, std::size_t count)>;

  /// Copies `src` into `sink` through one 8192-byte buffer, then closes `src`
  /// when `closeSource` is set. A failing read or sink propagates and leaves
  /// `src` open.
  static void transfer0(strevo::InputStream& src, const Sink& sink, bool closeSource);

  /// `transfer0` into `dest` (each filled part of the buffer as one write),
  /// closing `src`; `dest` is neither flushed nor closed.
  static void transfer(strevo::InputStream& src, strevo::OutputStream& dest);

  /// One shared empty list of texts.
  static const std::vector<std::string>& emptyStringArray() noexcept;
};

}  // namespace fylo
