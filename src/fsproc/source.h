// Data that can be written into a file or a child's standard input: a text,
// an input stream or any other writable value.
#pragma once

#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "fsproc/stream.h"
#include "fsproc/writable.h"

namespace fylo {

/// Wraps one `strevo::Writable` (its field `writable`). Made implicitly from a
/// text (written as UTF-8), an input stream (copied to its end and closed, so
/// such a source is written once) or any writable value.
class Source final : public strevo::Writable {
 public:
  Source(std::string text)  // NOLINT: implicit by design
      : writable_(std::make_shared<strevo::Writable::StringWritable>(std::move(text))) {}
  Source(std::string_view text) : Source(std::string(text)) {}  // NOLINT
  Source(const char* text) : Source(std::string(text)) {}       // NOLINT
  template <std::derived_from<strevo::InputStream> S>
  Source(std::shared_ptr<S> in)  // NOLINT
      : writable_(std::make_shared<strevo::Readable::InputStreamReadable>(std::move(in))) {}
  template <std::derived_from<strevo::InputStream> S>
  Source(std::unique_ptr<S> in)  // NOLINT
      : Source(std::shared_ptr<S>(std::move(in))) {}
  Source(std::shared_ptr<const strevo::Writable> writable)  // NOLINT
      : writable_(std::move(writable)) {}
  /// A copy of a writable value.
  template <typename W>
  requires std::derived_from<std::decay_t<W>, strevo::Writable> &&
      (!std::same_as<std::decay_t<W>, Source>)Source(W&& writable)  // NOLINT
      : writable_(std::make_shared<std::decay_t<W>>(std::forward<W>(writable))) {}

  /// The wrapped writable.
  const strevo::Writable& getHandle() const noexcept { return *writable_; }
  const strevo::Writable& writable() const noexcept { return *writable_; }

  /// The writable writes itself straight into `out`.
  void writeBytesTo(strevo::OutputStream& out) const override { writable_->writeBytesTo(out); }
  /// Writes into a channel through an output buffer of up to 8192 bytes,
  /// emptied at the end; the channel is neither flushed nor closed.
  void writeToChannel(strevo::OutputStream& channel) const;

 private:
  std::shared_ptr<const strevo::Writable> writable_;
};

}  // namespace fylo
