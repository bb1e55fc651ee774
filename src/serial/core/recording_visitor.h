// Test helper: a visitor that logs every event it receives, with its index,
// and whose results are the logged texts. Used by the serialization tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "serial/core/visitor.h"

namespace quarlo::core::testing {

// Turns each event into a short text such as "i32(5)@12" (kind, value, index) and appends it to
// one flat log in call order. Visits that produce a result return that same text as the value.
// Arrays and objects hand out a small visitor that refers back to this recorder and offers it
// again for the nested elements, so inner events land in the same log between the container's
// opening and its "end". The recorder must therefore outlive every container visitor it handed
// out.
class RecordingVisitor final : public AnyVisitor {
 public:
  std::vector<std::string> log;

  // Texts are joined unescaped, so a logged string containing a space looks like two events here;
  // compare log itself when that matters.
  std::string joined() const {
    std::string out;
    for (const auto& e : log) out += (out.empty() ? "" : " ") + e;
    return out;
  }

  ArrVisitorPtr<Any, Any> visitArray(std::int32_t length, std::int32_t index) override {
    add("arr(" + n(length) + ")@" + n(index));
    return std::make_unique<Arr>(*this);
  }
  ObjVisitorPtr<Any, Any> visitObject(std::int32_t length, bool jsonable,
                                      std::int32_t index) override {
    add("obj(" + n(length) + (jsonable ? "" : ",nonjson") + ")@" + n(index));
    return std::make_unique<Obj>(*this);
  }
  Any visitBinary(const std::uint8_t* b, std::int32_t off, std::int32_t len,
                  std::int32_t index) override {
    // Bytes are read from b[off, off + len) and written in decimal: 1 and 255 at index 3 give
    // "bin(1,255)@3", and a zero length gives "bin()@3".
    std::string s;
    for (std::int32_t i = 0; i < len; ++i) s += (i ? "," : "") + n(b[off + i]);
    return add("bin(" + s + ")@" + n(index));
  }
  Any visitChar(char16_t c, std::int32_t index) override {
    return add("char(" + n(c) + ")@" + n(index));
  }
  // Only the tag and length are logged, so two payloads of equal length leave the same entry.
  Any visitExt(std::int8_t tag, const std::uint8_t*, std::int32_t, std::int32_t len,
               std::int32_t index) override {
    return add("ext(" + n(tag) + "," + n(len) + ")@" + n(index));
  }
  Any visitFalse(std::int32_t index) override { return add("false@" + n(index)); }
  Any visitTrue(std::int32_t index) override { return add("true@" + n(index)); }
  Any visitNull(std::int32_t index) override { return add("null@" + n(index)); }
  Any visitFloat32(float v, std::int32_t index) override {
    // std::to_string prints six decimals, so 1.5 becomes "f32(1.500000)" and 1e-9 becomes
    // "f32(0.000000)".
    return add("f32(" + std::to_string(v) + ")@" + n(index));
  }
  Any visitFloat64(double v, std::int32_t index) override {
    return add("f64(" + std::to_string(v) + ")@" + n(index));
  }
  Any visitFloat64String(std::string_view s, std::int32_t index) override {
    return add("f64s(" + std::string(s) + ")@" + n(index));
  }
  Any visitFloat64StringParts(std::string_view s, std::int32_t d, std::int32_t e,
                              std::int32_t index) override {
    return add("num(" + std::string(s) + "," + n(d) + "," + n(e) + ")@" + n(index));
  }
  Any visitInt32(std::int32_t v, std::int32_t index) override {
    return add("i32(" + n(v) + ")@" + n(index));
  }
  Any visitInt64(std::int64_t v, std::int32_t index) override {
    return add("i64(" + n(v) + ")@" + n(index));
  }
  Any visitUInt64(std::uint64_t v, std::int32_t index) override {
    // Not passed through n(), whose signed cast would log the largest value as -1.
    return add("u64(" + std::to_string(v) + ")@" + n(index));
  }
  Any visitString(std::string_view s, std::int32_t index) override {
    return add("str(" + std::string(s) + ")@" + n(index));
  }

 private:
  // Widening to long long makes character types print as numbers: u'A' gives "65".
  template <class X>
  static std::string n(X v) {
    return std::to_string(static_cast<long long>(v));
  }
  Any add(std::string e) {
    log.push_back(e);
    return e;
  }
  class Arr final : public ArrVisitor<Any, Any> {
   public:
    explicit Arr(RecordingVisitor& o) : o_(o) {}
    AnyVisitor& subVisitor() override { return o_; }
    // The element's result is dropped, since its own visit has already logged it.
    void visitValue(Any&&, std::int32_t index) override { o_.log.push_back("value@" + n(index)); }
    Any visitEnd(std::int32_t index) override { return o_.add("end@" + n(index)); }

   private:
    RecordingVisitor& o_;
  };
  class Obj final : public ObjVisitor<Any, Any> {
   public:
    explicit Obj(RecordingVisitor& o) : o_(o) {}
    AnyVisitor& visitKey(std::int32_t index) override {
      // The key itself is then visited on the recorder, so a string key logs "key@1 str(a)@1"
      // before "keyValue" when both indices are 1.
      o_.log.push_back("key@" + n(index));
      return o_;
    }
    void visitKeyValue(Any&&) override { o_.log.push_back("keyValue"); }
    AnyVisitor& subVisitor() override { return o_; }
    void visitValue(Any&&, std::int32_t index) override { o_.log.push_back("value@" + n(index)); }
    Any visitEnd(std::int32_t index) override { return o_.add("end@" + n(index)); }

   private:
    RecordingVisitor& o_;
  };
};

}  // namespace quarlo::core::testing
