#include "fsproc/line_reader.h"

#include <cstdint>

#include "base/error.h"
#include "base/text.h"

namespace fylo {

namespace {

constexpr std::size_t kBlockSize = 8192;

// The length of the sequence that lead byte `b` starts, 0 when it cannot
// start one.
std::size_t sequenceLength(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Whether `b` may follow `lead` as the second byte of a sequence that is
// worth waiting for. An encoded surrogate (ED A0..BF) counts: the decoder
// refuses it only once whole, as one malformed sequence of three bytes.
bool validSecond(unsigned char lead, unsigned char b) {
  switch (lead) {
    case 0xE0:
      return b >= 0xA0 && b <= 0xBF;
    case 0xF0:
      return b >= 0x90 && b <= 0xBF;
    case 0xF4:
      return b >= 0x80 && b <= 0x8F;
    default:
      return b >= 0x80 && b <= 0xBF;
  }
}

// The number of bytes at the end of `data` that form the well-formed start of
// a sequence that the next block may complete (0 to 3).
std::size_t incompleteTail(const std::string& data) {
  for (std::size_t k = 1; k <= 3 && k <= data.size(); ++k) {
    const auto lead = static_cast<unsigned char>(data[data.size() - k]);
    if (lead < 0x80) return 0;
    if (lead < 0xC0) continue;  // a continuation byte: look further back
    const std::size_t need = sequenceLength(lead);
    if (need <= k) return 0;
    for (std::size_t i = 1; i < k; ++i) {
      const auto b = static_cast<unsigned char>(data[data.size() - k + i]);
      if (i == 1 ? !validSecond(lead, b) : (b < 0x80 || b > 0xBF)) return 0;
    }
    return k;
  }
  return 0;
}

}  // namespace

bool LineReader::fill() {
  std::uint8_t buffer[kBlockSize];
  const std::size_t n = in_.read(buffer, kBlockSize);
  if (n == 0) {
    if (!carry_.empty()) throw vantle::base::MalformedInputException(carry_.size());
    return false;
  }
  std::string data = std::move(carry_);
  data.append(reinterpret_cast<const char*>(buffer), n);
  const std::size_t tail = incompleteTail(data);
  carry_ = data.substr(data.size() - tail);
  data.resize(data.size() - tail);
  if (const auto bad = vantle::base::findMalformedUtf8(data)) {
    throw vantle::base::MalformedInputException(bad->length);
  }
  block_ = std::move(data);
  pos_ = 0;
  return true;
}

std::optional<std::string> LineReader::readLine() {
  if (ended_) return std::nullopt;
  std::string line;
  for (;;) {
    if (skipLineFeed_ && pos_ < block_.size()) {
      if (block_[pos_] == '\n') ++pos_;
      skipLineFeed_ = false;
    }
    const std::size_t end = block_.find_first_of("\r\n", pos_);
    if (end != std::string::npos) {
      line.append(block_, pos_, end - pos_);
      skipLineFeed_ = block_[end] == '\r';
      pos_ = end + 1;
      return line;
    }
    line.append(block_, pos_, std::string::npos);
    pos_ = block_.size();
    if (!fill()) {
      ended_ = true;
      if (line.empty()) return std::nullopt;
      return line;
    }
  }
}

}  // namespace fylo
