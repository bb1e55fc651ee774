#include "fsproc/writable.h"

#include "base/text.h"
#include "fsproc/transfer.h"

namespace strevo {

namespace {

constexpr std::size_t kPieceUnits = 8192;

}  // namespace

void Readable::writeBytesTo(OutputStream& out) const {
  readBytesThrough([&out](InputStream& in) { Internal::transfer(in, out); });
}

void Writable::StringWritable::writeBytesTo(OutputStream& out) const {
  std::size_t begin = 0;
  while (begin < s_.size()) {
    // Whole characters until the piece holds 8192 code units; a surrogate
    // pair that would straddle the border goes into this piece.
    std::size_t end = begin;
    std::size_t units = 0;
    while (end < s_.size() && units < kPieceUnits) {
      if (static_cast<unsigned char>(s_[end]) < 0x80) {
        ++end;
        ++units;
      } else {
        units += vantle::base::nextCodePoint(s_, end) >= 0x10000 ? 2 : 1;
      }
    }
    out.write(vantle::base::toOutputUtf8(std::string_view(s_).substr(begin, end - begin)));
    begin = end;
  }
}

}  // namespace strevo
