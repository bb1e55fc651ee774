#include "fsproc/bytes.h"

#include <functional>

#include "base/text.h"

namespace strevo {

std::size_t Bytes::hash() const noexcept { return std::hash<std::string>{}(array_); }

std::string Bytes::toString() const { return vantle::base::decodeUtf8Lossy(array_); }

std::string ByteData::text() const { return vantle::base::decodeUtf8Lossy(bytes()); }

std::string ByteData::trim() const {
  // Characters up to U+0020 are single bytes in UTF-8, and no byte of a
  // longer sequence is that small, so trimming the bytes trims the text.
  const std::string decoded = text();
  std::size_t begin = 0;
  std::size_t end = decoded.size();
  while (begin < end && static_cast<unsigned char>(decoded[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(decoded[end - 1]) <= 0x20) --end;
  return decoded.substr(begin, end - begin);
}

ByteData::Chunks::State::State(std::vector<Bytes> c)
    : chunks(std::move(c)), bytes([this] {
        std::size_t total = 0;
        for (const Bytes& b : chunks) total += b.size();
        std::string all;
        all.reserve(total);
        for (const Bytes& b : chunks) all += b.array();
        return all;
      }) {}

ByteData::Chunks::Chunks(std::vector<Bytes> chunks)
    : state_(std::make_shared<const State>(std::move(chunks))) {}

std::string ByteData::Chunks::toString() const {
  std::string out = "Chunks(";
  for (std::size_t i = 0; i < chunks().size(); ++i) {
    if (i > 0) out += ", ";
    out += chunks()[i].toString();
  }
  return out + ")";
}

}  // namespace strevo
