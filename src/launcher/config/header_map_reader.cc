/*
 * Builds a map of key to JSON value from visitor events, whichever of two shapes the input has. An
 * object goes entry by entry into one context. An array goes to another, whose elements are read
 * by a nested pair visitor that hands key and value up inside one Any. Both contexts move their
 * finished map out in visitEnd, so a context serves one container only.
 */
#include "launcher/config/header_map_reader.h"

#include <memory>
#include <utility>

namespace vantle::internal {

namespace {

using quarjson::Value;
using quarlo::core::Any;
using quarlo::core::AnyVisitor;

// Reads one [key, value] pair of the array form of the header map.
class PairContext final : public quarlo::core::ArrVisitor<Any, Any> {
 public:
  AnyVisitor& subVisitor() override {
    // The number of items taken so far picks the visitor: the first item must be text, later ones
    // may be any JSON value.
    if (count_ == 0) return quarlo::core::StringVisitor::instance();
    return Value::builder();
  }
  void visitValue(Any&& v, std::int32_t) override {
    // Both tests see the old count, which rises only afterwards. Items past the second are counted
    // but dropped, so [a, 1, 2] reaches visitEnd with 3 and is refused with that number.
    if (count_ == 0) key_ = v.empty() ? "null" : v.take<std::string>();
    if (count_ == 1) value_ = v.empty() ? Value::null() : v.take<Value>();
    ++count_;
  }
  Any visitEnd(std::int32_t) override {
    if (count_ != 2) {
      throw quarlo::core::Abort("expected 2 items in sequence, found " + std::to_string(count_));
    }
    // The pair type must stay the one that HeaderPairsContext takes out of the Any.
    return Any(std::make_pair(std::move(key_), std::move(value_)));
  }

 private:
  std::int32_t count_ = 0;
  std::string key_;
  Value value_;
};

class PairReader final : public quarlo::core::SimpleVisitor<Any, Any> {
 public:
  std::string expectedMsg() const override { return "expected sequence"; }
  quarlo::core::ArrVisitorPtr<Any, Any> visitArray(std::int32_t, std::int32_t) override {
    return std::make_unique<PairContext>();
  }
};

// The header map from an object, or from an array of [key, value] pairs; a
// repeated key keeps its later value.
class HeaderMapContext final : public quarlo::core::ObjVisitor<Any, Any> {
 public:
  AnyVisitor& visitKey(std::int32_t) override { return quarlo::core::StringVisitor::instance(); }
  void visitKeyValue(Any&& key) override { key_ = key.empty() ? "null" : key.take<std::string>(); }
  AnyVisitor& subVisitor() override { return Value::builder(); }
  void visitValue(Any&& v, std::int32_t) override {
    map_.insert_or_assign(key_, v.empty() ? Value::null() : v.take<Value>());
  }
  Any visitEnd(std::int32_t) override { return Any(std::move(map_)); }

 private:
  std::string key_;
  HeaderMap map_;
};

class HeaderPairsContext final : public quarlo::core::ArrVisitor<Any, Any> {
 public:
  AnyVisitor& subVisitor() override { return pairs_; }
  void visitValue(Any&& v, std::int32_t) override {
    // An element whose result is empty adds no entry.
    if (v.empty()) return;
    auto pair = v.take<std::pair<std::string, Value>>();
    map_.insert_or_assign(std::move(pair.first), std::move(pair.second));
  }
  Any visitEnd(std::int32_t) override { return Any(std::move(map_)); }

 private:
  // A member, because subVisitor hands out a reference that must outlive the reading of the
  // element.
  PairReader pairs_;
  HeaderMap map_;
};

}  // namespace

quarlo::core::ObjVisitorPtr<Any, Any> HeaderMapReader::visitObject(std::int32_t, bool,
                                                                   std::int32_t) {
  return std::make_unique<HeaderMapContext>();
}

quarlo::core::ArrVisitorPtr<Any, Any> HeaderMapReader::visitArray(std::int32_t, std::int32_t) {
  return std::make_unique<HeaderPairsContext>();
}

}  // namespace vantle::internal
