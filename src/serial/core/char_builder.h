// Growable output buffers: CharBuilder collects text (UTF-8) and ByteBuilder
// bytes. Renderers and writers append into them and drain them into a text
// writer or a byte stream in large pieces. Storage starts at 32 places, grows
// by doubling and never shrinks, so a buffer is reused across documents.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "fsproc/stream.h"

namespace quarlo::core {

template <class Unit>
class OutputBuffer {
 public:
  static constexpr std::int32_t kInitialSize = 32;
  static constexpr std::int64_t kMaxSize = std::int64_t{1} << 30;

  OutputBuffer() : arr_(new Unit[kInitialSize]), size_(kInitialSize) {}
  OutputBuffer(OutputBuffer&&) noexcept = default;
  OutputBuffer& operator=(OutputBuffer&&) noexcept = default;

  /// The storage; valid until the next append.
  Unit* arr() noexcept { return arr_.get(); }
  const Unit* arr() const noexcept { return arr_.get(); }
  std::int32_t length() const noexcept { return length_; }
  void setLength(std::int32_t n) noexcept { length_ = n; }
  /// The storage size (places that can be used without growing).
  std::int32_t capacity() const noexcept { return size_; }
  /// The pending contents.
  std::basic_string_view<Unit> view() const noexcept {
    return {arr_.get(), static_cast<std::size_t>(length_)};
  }

  /// Adds one unit, doubling the storage first when it is full.
  void append(Unit c) {
    if (length_ == size_) growFor(1);
    arr_[length_++] = c;
  }
  /// Adds src[start, start + count).
  void appendAll(const Unit* src, std::int32_t start, std::int32_t count) {
    ensureLength(count);
    std::memcpy(arr_.get() + length_, src + start, static_cast<std::size_t>(count) * sizeof(Unit));
    length_ += count;
  }
  void appendAll(std::basic_string_view<Unit> s) {
    appendAll(s.data(), 0, static_cast<std::int32_t>(s.size()));
  }
  /// Makes room for length() + increment units by doubling the storage
  /// size as often as needed; throws std::bad_alloc past 2^30 places.
  void ensureLength(std::int32_t increment) {
    if (static_cast<std::int64_t>(length_) + increment > size_) growFor(increment);
  }
  /// Empties the buffer, keeping its storage.
  void clear() noexcept { length_ = 0; }

 protected:
  // Kept out of line: the callers' fast path is the capacity check alone.
  [[gnu::noinline]] void growFor(std::int32_t increment) {
    const std::int64_t need = static_cast<std::int64_t>(length_) + increment;
    std::int64_t n = size_;
    while (n < need) n *= 2;
    grow(n);
  }
  void grow(std::int64_t n) {
    if (n > kMaxSize) throw std::bad_alloc();
    std::unique_ptr<Unit[]> bigger(new Unit[static_cast<std::size_t>(n)]);
    std::memcpy(bigger.get(), arr_.get(), static_cast<std::size_t>(length_) * sizeof(Unit));
    arr_ = std::move(bigger);
    size_ = static_cast<std::int32_t>(n);
  }

  std::unique_ptr<Unit[]> arr_;
  std::int32_t size_;
  std::int32_t length_ = 0;
};

/// A text buffer; its text writer is a std::string that receives appends.
class CharBuilder : public OutputBuffer<char> {
 public:
  /// When more than `threshold` units are pending, appends them all to
  /// `out` in one piece and empties the buffer; otherwise does nothing.
  void writeOutToIfLongerThan(std::string& out, std::int32_t threshold) {
    if (length_ > threshold) writeOutTo(out);
  }
  /// Appends the pending contents to `out` and empties the buffer.
  [[gnu::noinline]] void writeOutTo(std::string& out) {
    out.append(arr_.get(), static_cast<std::size_t>(length_));
    length_ = 0;
  }
  /// A new text holding the pending contents.
  std::string makeString() const {
    return std::string(arr_.get(), static_cast<std::size_t>(length_));
  }
};

/// A byte buffer drained into a byte stream.
class ByteBuilder : public OutputBuffer<std::uint8_t> {
 public:
  /// When more than `threshold` bytes are pending, writes them to `out` in
  /// one write call and empties the buffer; write errors pass unchanged and
  /// leave the bytes pending.
  void writeOutToIfLongerThan(strevo::OutputStream& out, std::int32_t threshold) {
    if (length_ > threshold) writeOutTo(out);
  }
  /// Writes the pending bytes to `out` in one write call and empties the
  /// buffer; a write error passes unchanged and leaves the bytes pending.
  [[gnu::noinline]] void writeOutTo(strevo::OutputStream& out) {
    out.write(arr_.get(), static_cast<std::size_t>(length_));
    length_ = 0;
  }
};

}  // namespace quarlo::core
