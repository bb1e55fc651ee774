// The built-in writers of single values.
#include "serial/typed/scalar_writers.h"

#include <memory>

namespace quarlo {

namespace {

// writeString has to return a string of its own and so copies the value. write0 is overridden
// because the inherited one would go through that copy on each write.
class StringWriterImpl final : public SimpleMapKeyWriter<std::string> {
 public:
  std::string writeString(const std::string& value) const override { return value; }
  // The text is lent to the output as it is, without a copy.
  Any write0(AnyVisitor& out, const std::string& value) const override {
    return out.visitString(value, -1);
  }
};

// The writers whose text is the value's own text form.
template <class T>
class TextFormWriter final : public SimpleMapKeyWriter<T> {
 public:
  // T needs a const toString(). Nothing else is overridden: the inherited write0 sends this text,
  // so a map key and a written value have the same characters.
  std::string writeString(const T& value) const override { return value.toString(); }
};

class SymbolWriterImpl final : public SimpleMapKeyWriter<Symbol> {
 public:
  std::string writeString(const Symbol& value) const override { return value.name(); }
};

// One writer object per type, made from `write0` on first use.
template <class T, class F>
const Writer<T>& functionWriter(F write0) {
  // The static belongs to one pair of T and F. Each accessor below passes its own lambda, whose
  // type is unique, so no two of them share a writer. Only the first call uses `write0`; later
  // arguments are ignored, which changes nothing because the lambdas capture nothing.
  static const Writer<T> writer = makeWriter<T>(write0);
  return writer;
}

// Unlike functionWriter, this keeps an Impl derived from SimpleMapKeyWriter behind the handle, so
// a dynamic_cast of writer.impl() can find writeString.
template <class T, class Impl>
const Writer<T>& singleton() {
  static const Writer<T> writer(std::make_shared<const Impl>());
  return writer;
}

}  // namespace

const Writer<std::string>& StringWriter() { return singleton<std::string, StringWriterImpl>(); }
const Writer<Unit>& UnitWriter() {
  return functionWriter<Unit>([](AnyVisitor& out, const Unit&) { return out.visitNull(-1); });
}
const Writer<double>& DoubleWriter() {
  return functionWriter<double>([](AnyVisitor& out, double v) { return out.visitFloat64(v, -1); });
}
const Writer<std::int32_t>& IntWriter() {
  return functionWriter<std::int32_t>(
      [](AnyVisitor& out, std::int32_t v) { return out.visitInt32(v, -1); });
}
// Sent as its own event instead of being widened: 0.1f as a double is 0.10000000149011612, while
// visitFloat32 lets the JSON renderer print 0.1.
const Writer<float>& FloatWriter() {
  return functionWriter<float>([](AnyVisitor& out, float v) { return out.visitFloat32(v, -1); });
}
const Writer<std::int16_t>& ShortWriter() {
  return functionWriter<std::int16_t>(
      [](AnyVisitor& out, std::int16_t v) { return out.visitInt32(v, -1); });
}
const Writer<std::int8_t>& ByteWriter() {
  return functionWriter<std::int8_t>(
      [](AnyVisitor& out, std::int8_t v) { return out.visitInt32(v, -1); });
}
const Writer<bool>& BooleanWriter() {
  return functionWriter<bool>(
      [](AnyVisitor& out, bool v) { return v ? out.visitTrue(-1) : out.visitFalse(-1); });
}
const Writer<char16_t>& CharWriter() {
  return functionWriter<char16_t>([](AnyVisitor& out, char16_t v) { return out.visitChar(v, -1); });
}
const Writer<Uuid>& UUIDWriter() { return singleton<Uuid, TextFormWriter<Uuid>>(); }
// The output picks the notation: the JSON renderer writes -12 as a number but 9223372036854775807
// as a quoted string.
const Writer<std::int64_t>& LongWriter() {
  return functionWriter<std::int64_t>(
      [](AnyVisitor& out, std::int64_t v) { return out.visitInt64(v, -1); });
}
const Writer<BigInt>& BigIntWriter() { return singleton<BigInt, TextFormWriter<BigInt>>(); }
const Writer<BigDecimal>& BigDecimalWriter() {
  return singleton<BigDecimal, TextFormWriter<BigDecimal>>();
}
const Writer<Symbol>& SymbolWriter() { return singleton<Symbol, SymbolWriterImpl>(); }
const Writer<Duration>& DurationWriter() { return singleton<Duration, TextFormWriter<Duration>>(); }

}  // namespace quarlo
