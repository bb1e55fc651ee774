// The stream copy with an adaptive buffer: small sources are copied with a
// small allocation, long ones with few reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "fsproc/stream.h"

namespace strevo {

/// The stream copy with an adaptive buffer.
struct Internal {
  /// Receives the first `count` bytes of `buffer`; it must consume them before
  /// it returns, because the buffer is filled again by the next read.
  using Sink = std::function<void(const std::uint8_t* buffer, std::size_t count)>;

  /// Copies the whole of `src` into `dest`, each filled part of the buffer as
  /// one write, then closes `src`; `dest` is neither flushed nor closed. The
  /// buffer starts between 64 and 65536 bytes and grows by doubling. A failing
  /// read or write propagates and leaves `src` open.
  static void transfer(InputStream& src, OutputStream& dest);

  /// The one copy loop: reads `src` to its end into `sink`, leaving `src` open.
  /// The buffer starts at what `src` reports available (asked only when the
  /// bounds differ), clamped to [`minSize`, `maxSize`]; once more than
  /// `growthFactor` buffer lengths have been copied in total it doubles (never
  /// above `maxSize`). A failing read or sink propagates.
  static void copyAll(InputStream& src, const Sink& sink, std::int32_t minSize,
                      std::int32_t maxSize, std::int32_t growthFactor);

  /// Copies `src` into `sink` and closes `src` at its end. The buffer starts at
  /// what `src` reports available, clamped to [`minSize`, `maxSize`]; once more
  /// than `growthFactor` buffer lengths have been copied in total it doubles
  /// (never above `maxSize`). A failing read or sink propagates and leaves `src`
  /// open.
  static void transfer0(InputStream& src, const Sink& sink, std::int32_t minSize,
                        std::int32_t maxSize, std::int32_t growthFactor);
};

}  // namespace strevo
