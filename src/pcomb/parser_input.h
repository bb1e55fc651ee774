// The text a grammar runs over. Indices are byte offsets into UTF-8 text, so
// parsers test and slice the stored bytes without conversion; lines and
// columns for people are reported in UTF-16 code units.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace grammo {

/// The abstract input of a parse run.
class ParserInput {
 public:
  virtual ~ParserInput() = default;
  /// The byte at `index`; the caller has checked `isReachable(index)`.
  virtual char apply(std::int32_t index) const = 0;
  /// The number of bytes.
  virtual std::int32_t length() const = 0;
  /// The bytes from `from` (included) to `until` (excluded), both clamped to
  /// the text; empty when `from` is then not below `until`. Never fails.
  virtual std::string_view slice(std::int32_t from, std::int32_t until) const = 0;
  /// Whether a byte exists at `index`.
  virtual bool isReachable(std::int32_t index) const = 0;
  /// Lets the input discard the text before `index`.
  virtual void dropBuffer(std::int32_t index) const = 0;
  /// "line:column", both from 1, the column counted in UTF-16 units.
  virtual std::string prettyIndex(std::int32_t index) const = 0;
};

/// The input over a text held whole. Its line-start table is built on the
/// first `prettyIndex`, once, also under concurrent first use.
class IndexedParserInput final : public ParserInput {
 public:
  explicit IndexedParserInput(std::string data) : data_(std::move(data)) {}

  const std::string& data() const noexcept { return data_; }
  char apply(std::int32_t index) const override { return data_[static_cast<std::size_t>(index)]; }
  std::int32_t length() const override { return static_cast<std::int32_t>(data_.size()); }
  std::string_view slice(std::int32_t from, std::int32_t until) const override;
  bool isReachable(std::int32_t index) const override { return index >= 0 && index < length(); }
  void dropBuffer(std::int32_t) const override {}
  std::string prettyIndex(std::int32_t index) const override;

  /// "IndexedParserInput(" + data + ")".
  std::string toString() const { return "IndexedParserInput(" + data_ + ")"; }
  friend bool operator==(const IndexedParserInput& a, const IndexedParserInput& b) {
    return a.data_ == b.data_;
  }

 private:
  const std::vector<std::int32_t>& lineStarts() const;

  std::string data_;
  mutable std::mutex lineMutex_;
  mutable std::atomic<bool> linesReady_{false};
  mutable std::vector<std::int32_t> lineStarts_;
};

}  // namespace grammo
