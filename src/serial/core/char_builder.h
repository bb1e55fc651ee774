// Growable output buffers: CharBuilder collects text (UTF-8) and ByteBuilder
// bytes. Renderers and writers append into them and drain them into a text
// writer or a byte stream in large pieces. Storage starts at 32 places (or on
// storage the owner provides), grows by doubling and never shrinks, so a
// buffer is reused across documents.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "base/text.h"
#include "fsproc/stream.h"

namespace quarlo::core {

template <class Unit>
class OutputBuffer {
 public:
  static constexpr std::int32_t kInitialSize = 32;
  static constexpr std::int64_t kMaxSize = std::int64_t{1} << 30;

  OutputBuffer() : owned_(new Unit[kInitialSize]), arr_(owned_.get()), size_(kInitialSize) {}
  /// Starts on the caller's `storage` of `size` places, which must stay
  /// alive and in place while the buffer uses it; growing moves the
  /// contents to storage of the buffer's own.
  OutputBuffer(Unit* storage, std::int32_t size) : arr_(storage), size_(size) {}
  /// Takes the other's contents; the other is left empty, without storage.
  OutputBuffer(OutputBuffer&& other) noexcept { take(other); }
  OutputBuffer& operator=(OutputBuffer&& other) noexcept {
    if (this != &other) take(other);
    return *this;
  }

  /// The storage; valid until the next append.
  Unit* arr() noexcept { return arr_; }
  const Unit* arr() const noexcept { return arr_; }
  std::int32_t length() const noexcept { return length_; }
  void setLength(std::int32_t n) noexcept { length_ = n; }
  /// The storage size (places that can be used without growing).
  std::int32_t capacity() const noexcept { return size_; }
  /// The pending contents.
  std::basic_string_view<Unit> view() const noexcept {
    return {arr_, static_cast<std::size_t>(length_)};
  }

  /// Adds one unit, doubling the storage first when it is full.
  void append(Unit c) {
    if (length_ == size_) growFor(1);
    arr_[length_++] = c;
  }
  /// Adds src[start, start + count).
  void appendAll(const Unit* src, std::int32_t start, std::int32_t count) {
    ensureLength(count);
    std::memcpy(arr_ + length_, src + start, static_cast<std::size_t>(count) * sizeof(Unit));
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
  /// ensureLength for an increment of any size: one past 2^30 places fails
  /// the same way, with std::bad_alloc.
  void ensureRoom(std::uint64_t increment) {
    ensureLength(static_cast<std::int32_t>(
        increment > static_cast<std::uint64_t>(kMaxSize) ? kMaxSize + 1 : increment));
  }
  /// Empties the buffer, keeping its storage.
  void clear() noexcept { length_ = 0; }

 protected:
  // Kept out of line: the callers' fast path is the capacity check alone.
  [[gnu::noinline]] void growFor(std::int32_t increment) {
    const std::int64_t need = static_cast<std::int64_t>(length_) + increment;
    std::int64_t n = size_ > 0 ? size_ : kInitialSize;
    while (n < need) n *= 2;
    grow(n);
  }
  void grow(std::int64_t n) {
    if (n > kMaxSize) throw std::bad_alloc();
    std::unique_ptr<Unit[]> bigger(new Unit[static_cast<std::size_t>(n)]);
    if (length_ > 0)
      std::memcpy(bigger.get(), arr_, static_cast<std::size_t>(length_) * sizeof(Unit));
    owned_ = std::move(bigger);
    arr_ = owned_.get();
    size_ = static_cast<std::int32_t>(n);
  }
  void take(OutputBuffer& other) noexcept {
    if (other.owned_ || other.arr_ == nullptr) {
      owned_ = std::move(other.owned_);
      arr_ = other.arr_;
      size_ = other.size_;
      length_ = other.length_;
    } else {
      // The other's storage is its owner's: the contents move to storage of
      // this buffer's own, or the buffer starts over empty without any.
      owned_.reset(new (std::nothrow) Unit[static_cast<std::size_t>(other.size_)]);
      arr_ = owned_.get();
      size_ = arr_ ? other.size_ : 0;
      length_ = arr_ ? other.length_ : 0;
      if (length_ > 0)
        std::memcpy(arr_, other.arr_, static_cast<std::size_t>(length_) * sizeof(Unit));
    }
    other.arr_ = nullptr;
    other.size_ = 0;
    other.length_ = 0;
  }

  std::unique_ptr<Unit[]> owned_;  // null while on the caller's storage
  Unit* arr_ = nullptr;
  std::int32_t size_ = 0;
  std::int32_t length_ = 0;
};

/// A text buffer; its text writer is a std::string that receives appends.
class CharBuilder : public OutputBuffer<char> {
 public:
  using OutputBuffer::OutputBuffer;
  /// When more than `threshold` units are pending, appends them all to
  /// `out` in one piece and empties the buffer; otherwise does nothing.
  void writeOutToIfLongerThan(std::string& out, std::int32_t threshold) {
    if (length_ > threshold) writeOutTo(out);
  }
  /// Appends the pending contents to `out` and empties the buffer.
  [[gnu::noinline]] void writeOutTo(std::string& out) {
    out.append(arr_, static_cast<std::size_t>(length_));
    length_ = 0;
  }
  /// A new text holding the pending contents.
  std::string makeString() const { return std::string(arr_, static_cast<std::size_t>(length_)); }
  /// The same for a byte stream: the pending text is encoded for output
  /// (`vantle::base::toOutputUtf8`, a lone surrogate as "?") and written in
  /// one write call. The callers drain between values, so no character is
  /// ever split between two drains.
  void writeOutToIfLongerThan(strevo::OutputStream& out, std::int32_t threshold) {
    if (length_ > threshold) writeOutTo(out);
  }
  /// Writes the pending text, encoded for output, and empties the buffer; a
  /// write error passes unchanged and leaves the text pending.
  [[gnu::noinline]] void writeOutTo(strevo::OutputStream& out) {
    const std::string_view pending(arr_, static_cast<std::size_t>(length_));
    if (vantle::base::hasLoneSurrogate(pending)) {
      out.write(vantle::base::toOutputUtf8(pending));
    } else {
      out.write(pending);
    }
    length_ = 0;
  }
};

/// A byte buffer drained into a byte stream.
class ByteBuilder : public OutputBuffer<std::uint8_t> {
 public:
  using OutputBuffer::OutputBuffer;
  /// When more than `threshold` bytes are pending, writes them to `out` in
  /// one write call and empties the buffer; write errors pass unchanged and
  /// leave the bytes pending.
  void writeOutToIfLongerThan(strevo::OutputStream& out, std::int32_t threshold) {
    if (length_ > threshold) writeOutTo(out);
  }
  /// Writes the pending bytes to `out` in one write call and empties the
  /// buffer; a write error passes unchanged and leaves the bytes pending.
  [[gnu::noinline]] void writeOutTo(strevo::OutputStream& out) {
    out.write(arr_, static_cast<std::size_t>(length_));
    length_ = 0;
  }
};

}  // namespace quarlo::core
