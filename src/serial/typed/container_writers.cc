/*
 * Hands a byte vector whole to the visitor, which decides its output form.
 */
#include "serial/typed/container_writers.h"

namespace quarlo {

Writer<std::vector<std::uint8_t>> ByteArrayWriter() {
  // Built once, on first call; each caller gets a copy.
  static const Writer<std::vector<std::uint8_t>> writer = makeWriter<std::vector<std::uint8_t>>(
      [](AnyVisitor& out, const std::vector<std::uint8_t>& bytes) {
        return out.visitBinary(bytes.data(), 0, static_cast<std::int32_t>(bytes.size()), -1);
      });
  return writer;
}

}  // namespace quarlo
