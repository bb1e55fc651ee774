// Immutable byte strings and byte data readable as text: the captured output
// of a finished command, byte strings of records. Text forms decode UTF-8
// lossily (malformed input becomes U+FFFD) and never fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/lazy.h"

namespace strevo {

/// An immutable byte string. Equality and hash are by content.
class Bytes {
 public:
  Bytes() = default;
  /// Takes the bytes; nobody changes them afterwards.
  explicit Bytes(std::string array) : array_(std::move(array)) {}
  Bytes(const std::uint8_t* data, std::size_t size)
      : array_(reinterpret_cast<const char*>(data), size) {}

  /// The bytes, unchanged.
  const std::string& array() const noexcept { return array_; }
  std::size_t size() const noexcept { return array_.size(); }

  /// Whether both hold the same bytes.
  friend bool operator==(const Bytes& a, const Bytes& b) noexcept { return a.array_ == b.array_; }
  /// A hash of the content bytes: equal values hash alike.
  std::size_t hash() const noexcept;
  /// The bytes decoded as UTF-8, each malformed sequence becoming U+FFFD.
  std::string toString() const;

 private:
  std::string array_;
};

/// Byte data that can be read as one byte string or as text. Only UTF-8 is
/// ever asked for, so the text operations take no character set.
class ByteData {
 public:
  class Chunks;

  virtual ~ByteData() = default;
  /// All the bytes as one string.
  virtual const std::string& bytes() const = 0;
  /// `bytes` decoded as UTF-8, malformed input becoming U+FFFD; never fails.
  std::string text() const;
  /// `text` without its leading and trailing characters of code U+0020 or
  /// lower (other Unicode white space stays).
  std::string trim() const;
};

/// An ordered list of byte strings read as their concatenation, which is
/// computed on first use and kept; concurrent first users wait for the one
/// computation and share its result. Copies share the computed bytes.
class ByteData::Chunks final : public ByteData {
 public:
  Chunks() : Chunks(std::vector<Bytes>{}) {}
  explicit Chunks(std::vector<Bytes> chunks);
  // Copy only: a moved-from value would have no state.
  Chunks(const Chunks&) = default;
  Chunks& operator=(const Chunks&) = default;

  const std::vector<Bytes>& chunks() const noexcept { return state_->chunks; }
  /// The concatenation of the chunks in order; the same string on every call.
  const std::string& bytes() const override { return state_->bytes.get(); }

  /// Equal when the chunks are equal element by element.
  friend bool operator==(const Chunks& a, const Chunks& b) noexcept {
    return a.chunks() == b.chunks();
  }
  /// "Chunks(" then each chunk's text form, separated by ", ", then ")".
  std::string toString() const;

 private:
  struct State {
    explicit State(std::vector<Bytes> c);
    std::vector<Bytes> chunks;
    vantle::base::Lazy<std::string> bytes;
  };
  std::shared_ptr<const State> state_;
};

}  // namespace strevo

template <>
struct std::hash<strevo::Bytes> {
  std::size_t operator()(const strevo::Bytes& b) const noexcept { return b.hash(); }
};
