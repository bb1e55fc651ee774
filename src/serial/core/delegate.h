// Adapters over another visitor: Delegate forwards every event unchanged (the
// base of tracing and of forwarding readers that override single events);
// MapReader changes only the results, through `mapNonNullsFunction`.
#pragma once

#include <memory>
#include <optional>
#include <type_traits>

#include "serial/core/visitor.h"

namespace quarlo::core {

/// Whether a result stands for null: an empty Any, a null pointer, an empty
/// optional. Other result types are never null.
inline bool isNullResult(const Any& v) noexcept { return v.empty(); }
// Partial ordering prefers this overload to the `const V&` one for a raw pointer. Only the pointer
// itself is tested, not the object it points to.
template <class P>
bool isNullResult(P* p) noexcept {
  return p == nullptr;
}
// Looks only at the outer optional: an engaged optional counts as non-null even when the value
// inside it is itself a null pointer or an empty Any.
template <class O>
bool isNullResult(const std::optional<O>& o) noexcept {
  return !o.has_value();
}
// The fallback when no overload above is a better match. Null is decided by type here, so 0, false
// and an empty string are ordinary results and still reach a mapping function.
template <class V>
bool isNullResult(const V&) noexcept {
  return false;
}

/// Forwards every event to `delegatedReader` and returns its results; the
/// wrapped visitor's contexts are returned themselves. visitFloat64CharParts
/// keeps the protocol's default, so the wrapped visitor receives such numbers
/// as visitFloat64StringParts with a copied text.
template <class T, class J>
class Delegate : public Visitor<T, J> {
 public:
  // Keeps the address and takes no ownership, so the wrapped visitor must outlive this object.
  explicit Delegate(Visitor<T, J>& delegatedReader) : delegatedReader_(&delegatedReader) {}
  Visitor<T, J>& delegatedReader() const noexcept { return *delegatedReader_; }

  // The caller gets the wrapped visitor's own context, so calls on it, its visitEnd included, do
  // not pass through this class. A subclass that must see elements or the finished array has to
  // override this method and wrap the context; overriding the plain-value events is not enough.
  ArrVisitorPtr<T, J> visitArray(std::int32_t length, std::int32_t index) override {
    return delegatedReader_->visitArray(length, index);
  }
  // The pointer, offset and length go on as given and nothing is copied here, so the wrapped
  // visitor reads the caller's buffer.
  J visitBinary(const std::uint8_t* bytes, std::int32_t offset, std::int32_t len,
                std::int32_t index) override {
    return delegatedReader_->visitBinary(bytes, offset, len, index);
  }
  J visitChar(char16_t c, std::int32_t index) override {
    return delegatedReader_->visitChar(c, index);
  }
  J visitExt(std::int8_t tag, const std::uint8_t* bytes, std::int32_t offset, std::int32_t len,
             std::int32_t index) override {
    return delegatedReader_->visitExt(tag, bytes, offset, len, index);
  }
  J visitFalse(std::int32_t index) override { return delegatedReader_->visitFalse(index); }
  J visitFloat32(float v, std::int32_t index) override {
    return delegatedReader_->visitFloat32(v, index);
  }
  J visitFloat64(double v, std::int32_t index) override {
    return delegatedReader_->visitFloat64(v, index);
  }
  J visitFloat64String(std::string_view s, std::int32_t index) override {
    return delegatedReader_->visitFloat64String(s, index);
  }
  // Numbers announced through visitFloat64CharParts also arrive here by the protocol's default, so
  // an override of this method covers both events.
  J visitFloat64StringParts(std::string_view s, std::int32_t decIndex, std::int32_t expIndex,
                            std::int32_t index) override {
    return delegatedReader_->visitFloat64StringParts(s, decIndex, expIndex, index);
  }
  J visitInt32(std::int32_t v, std::int32_t index) override {
    return delegatedReader_->visitInt32(v, index);
  }
  J visitInt64(std::int64_t v, std::int32_t index) override {
    return delegatedReader_->visitInt64(v, index);
  }
  J visitNull(std::int32_t index) override { return delegatedReader_->visitNull(index); }
  // As with arrays, keys, values and the end of the object go straight to the returned context and
  // bypass overrides made in a subclass.
  ObjVisitorPtr<T, J> visitObject(std::int32_t length, bool jsonableKeys,
                                  std::int32_t index) override {
    return delegatedReader_->visitObject(length, jsonableKeys, index);
  }
  J visitString(std::string_view s, std::int32_t index) override {
    return delegatedReader_->visitString(s, index);
  }
  J visitTrue(std::int32_t index) override { return delegatedReader_->visitTrue(index); }
  J visitUInt64(std::uint64_t v, std::int32_t index) override {
    return delegatedReader_->visitUInt64(v, index);
  }

 private:
  // Not owned, and never null because the constructor takes a reference. Copies of this object
  // share the one wrapped visitor.
  Visitor<T, J>* delegatedReader_;
};

/// A visitor whose results are `mapNonNullsFunction` of another visitor's
/// results. Plain-value results that are null stay null without a call;
/// container results always go through the function. No event is buffered.
template <class T, class V, class Z>
class MapReader : public Visitor<T, Z> {
 public:
  // Both visitors share T, and only the result type changes from V to Z. The wrapped visitor is
  // borrowed and must outlive this reader.
  explicit MapReader(Visitor<T, V>& delegatedReader) : delegatedReader_(&delegatedReader) {}
  Visitor<T, V>& delegatedReader() const noexcept { return *delegatedReader_; }

  /// The new result for a non-null result of the wrapped visitor.
  virtual Z mapNonNullsFunction(V v) = 0;
  /// Null for a null result, otherwise mapNonNullsFunction.
  Z mapFunction(V v) {
    // The test is chosen by the static type V. With V = std::optional<int>, an empty optional
    // yields Z{} without a call, while an optional holding 0 is mapped; with V = int every result
    // is mapped. Z must be default-constructible, and Z{} is what callers receive as null.
    if (isNullResult(v)) return Z{};
    return mapNonNullsFunction(std::move(v));
  }

  // The wrapped visitor opens its array at once, and its context is then put inside one that maps
  // the final result. That context refers back to this reader, so the reader must stay alive until
  // the array has ended.
  ArrVisitorPtr<T, Z> visitArray(std::int32_t length, std::int32_t index) override {
    return std::make_unique<MapArrContext>(*this, delegatedReader_->visitArray(length, index));
  }
  ObjVisitorPtr<T, Z> visitObject(std::int32_t length, bool jsonableKeys,
                                  std::int32_t index) override {
    return std::make_unique<MapObjContext>(
        *this, delegatedReader_->visitObject(length, jsonableKeys, index));
  }
  // The pattern of all plain-value events: the wrapped visitor runs to completion first, then its
  // result goes through mapFunction. If the wrapped visitor throws, the mapping is never called.
  Z visitBinary(const std::uint8_t* bytes, std::int32_t offset, std::int32_t len,
                std::int32_t index) override {
    return mapFunction(delegatedReader_->visitBinary(bytes, offset, len, index));
  }
  Z visitChar(char16_t c, std::int32_t index) override {
    return mapFunction(delegatedReader_->visitChar(c, index));
  }
  Z visitExt(std::int8_t tag, const std::uint8_t* bytes, std::int32_t offset, std::int32_t len,
             std::int32_t index) override {
    return mapFunction(delegatedReader_->visitExt(tag, bytes, offset, len, index));
  }
  Z visitFalse(std::int32_t index) override {
    return mapFunction(delegatedReader_->visitFalse(index));
  }
  Z visitFloat32(float v, std::int32_t index) override {
    return mapFunction(delegatedReader_->visitFloat32(v, index));
  }
  Z visitFloat64(double v, std::int32_t index) override {
    return mapFunction(delegatedReader_->visitFloat64(v, index));
  }
  Z visitFloat64String(std::string_view s, std::int32_t index) override {
    return mapFunction(delegatedReader_->visitFloat64String(s, index));
  }
  // visitFloat64CharParts is not overridden here either, so such numbers reach this method through
  // the protocol's default and are mapped here, once.
  Z visitFloat64StringParts(std::string_view s, std::int32_t decIndex, std::int32_t expIndex,
                            std::int32_t index) override {
    return mapFunction(delegatedReader_->visitFloat64StringParts(s, decIndex, expIndex, index));
  }
  Z visitInt32(std::int32_t v, std::int32_t index) override {
    return mapFunction(delegatedReader_->visitInt32(v, index));
  }
  Z visitInt64(std::int64_t v, std::int32_t index) override {
    return mapFunction(delegatedReader_->visitInt64(v, index));
  }
  // A null event is not answered with Z{} directly, because the wrapped visitor may represent null
  // by a non-null V, and that value must then be mapped like any other.
  Z visitNull(std::int32_t index) override {
    return mapFunction(delegatedReader_->visitNull(index));
  }
  Z visitString(std::string_view s, std::int32_t index) override {
    return mapFunction(delegatedReader_->visitString(s, index));
  }
  Z visitTrue(std::int32_t index) override {
    return mapFunction(delegatedReader_->visitTrue(index));
  }
  Z visitUInt64(std::uint64_t v, std::int32_t index) override {
    return mapFunction(delegatedReader_->visitUInt64(v, index));
  }

 private:
  // Passes element events through and converts just the finished array from V to Z. Elements need
  // no conversion since they belong to the wrapped visitor's side.
  class MapArrContext final : public ArrVisitor<T, Z> {
   public:
    MapArrContext(MapReader& owner, ArrVisitorPtr<T, V> inner)
        : owner_(owner), inner_(std::move(inner)) {}
    // The inner context chooses the visitor for the elements, and what that visitor produces must
    // come back through visitValue unchanged, in the form the inner context expects.
    AnyVisitor& subVisitor() override { return inner_->subVisitor(); }
    void visitValue(Any&& v, std::int32_t index) override {
      inner_->visitValue(std::move(v), index);
    }
    // The inner array is finished before the mapping starts. The call skips mapFunction and its
    // null test, so an implementation of mapNonNullsFunction must cope with a null V if the
    // wrapped visitor can end a container with one.
    Z visitEnd(std::int32_t index) override {
      return owner_.mapNonNullsFunction(inner_->visitEnd(index));
    }

   private:
    // A reference, not a share in ownership: the context must not be used after its reader is
    // gone.
    MapReader& owner_;
    // Owned here, so the wrapped visitor's context is destroyed together with this one.
    ArrVisitorPtr<T, V> inner_;
  };
  // The object counterpart of MapArrContext, with the two key events forwarded as well.
  class MapObjContext final : public ObjVisitor<T, Z> {
   public:
    MapObjContext(MapReader& owner, ObjVisitorPtr<T, V> inner)
        : owner_(owner), inner_(std::move(inner)) {}
    AnyVisitor& subVisitor() override { return inner_->subVisitor(); }
    // The key is read by the inner context's own visitor, and its result has to be handed to
    // visitKeyValue before the member's value follows. Nothing is stored or reordered here, so the
    // caller's order of calls is the order the inner context sees.
    AnyVisitor& visitKey(std::int32_t index) override { return inner_->visitKey(index); }
    void visitKeyValue(Any&& key) override { inner_->visitKeyValue(std::move(key)); }
    void visitValue(Any&& v, std::int32_t index) override {
      inner_->visitValue(std::move(v), index);
    }
    // One mapping per object, after the inner context has closed it; as for arrays, a null result
    // is passed to the function too.
    Z visitEnd(std::int32_t index) override {
      return owner_.mapNonNullsFunction(inner_->visitEnd(index));
    }

   private:
    MapReader& owner_;
    ObjVisitorPtr<T, V> inner_;
  };

  // Borrowed and set once from a reference, so the events use it without a null check.
  Visitor<T, V>* delegatedReader_;
};

}  // namespace quarlo::core
