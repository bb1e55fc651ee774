#include "serial/typed/container_readers.h"

namespace quarlo {

namespace detail {

namespace {

// Collects the low eight bits of each element, as the byte reader gives them.
class ByteArrayContext final : public ArrCtx {
 public:
  explicit ByteArrayContext(AnyVisitor& byte) : byte_(byte) {}
  AnyVisitor& subVisitor() override { return byte_; }
  void visitValue(Any&& v, std::int32_t) override {
    bytes_.push_back(static_cast<std::uint8_t>(v.get<std::int8_t>()));
  }
  Any visitEnd(std::int32_t) override { return std::move(bytes_); }

 private:
  AnyVisitor& byte_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

ArrCtxPtr ByteArrayReader::visitArray(std::int32_t, std::int32_t) {
  return std::make_unique<ByteArrayContext>(byte_.visitor());
}

}  // namespace detail

Reader<std::vector<std::uint8_t>> ByteArrayReader(const Reader<std::int8_t>& byte) {
  return Reader<std::vector<std::uint8_t>>(std::make_shared<detail::ByteArrayReader>(byte));
}

}  // namespace quarlo
