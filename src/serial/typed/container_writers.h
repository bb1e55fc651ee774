// Writers of containers, made on demand from the writers of their elements:
// optional values (null or the bare value), byte arrays (one binary event),
// sequences, maps (an object), two-way choices ([0, left] or [1, right]) and
// pairs (a two-item array). Every index passed on is -1.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "serial/typed/either.h"
#include "serial/typed/types.h"

namespace quarlo {

/// Absent: null; present: the element writer's events, without wrapping.
template <class T>
Writer<std::optional<T>> OptionWriter(Writer<T> elem) {
  return makeWriter<std::optional<T>>([elem](AnyVisitor& out, const std::optional<T>& v) {
    return v ? elem.write(out, *v) : out.visitNull(-1);
  });
}

/// One visitBinary event for the whole array.
Writer<std::vector<std::uint8_t>> ByteArrayWriter();

/// An array of the elements in order.
template <class T>
Writer<std::vector<T>> SeqLikeWriter(Writer<T> elem) {
  return makeWriter<std::vector<T>>([elem](AnyVisitor& out, const std::vector<T>& items) {
    ArrCtxPtr ctx = out.visitArray(static_cast<std::int32_t>(items.size()), -1);
    for (const T& item : items) {
      AnyVisitor& sub = ctx->subVisitor();
      ctx->visitValue(elem.write(sub, item), -1);
    }
    return ctx->visitEnd(-1);
  });
}

/// An object with one entry per map entry, in the map's order; keys go
/// through the key writer into the key visitor.
template <class K, class V>
Writer<std::map<K, V>> MapWriter2(Writer<K> key, Writer<V> value) {
  return makeWriter<std::map<K, V>>([key, value](AnyVisitor& out, const std::map<K, V>& m) {
    ObjCtxPtr ctx = out.visitObject(static_cast<std::int32_t>(m.size()), true, -1);
    for (const auto& [k, v] : m) {
      AnyVisitor& keyVisitor = ctx->visitKey(-1);
      ctx->visitKeyValue(key.write(keyVisitor, k));
      AnyVisitor& sub = ctx->subVisitor();
      ctx->visitValue(value.write(sub, v), -1);
    }
    return ctx->visitEnd(-1);
  });
}

/// [0, left] or [1, right]; the tag is the number text "0" or "1".
template <class L, class R>
Writer<Either<L, R>> EitherWriter(Writer<L> left, Writer<R> right) {
  return makeWriter<Either<L, R>>([left, right](AnyVisitor& out, const Either<L, R>& e) {
    ArrCtxPtr ctx = out.visitArray(2, -1);
    AnyVisitor& tag = ctx->subVisitor();
    ctx->visitValue(tag.visitFloat64StringParts(e.isLeft() ? "0" : "1", -1, -1, -1), -1);
    AnyVisitor& sub = ctx->subVisitor();
    ctx->visitValue(e.isLeft() ? left.write(sub, e.leftValue()) : right.write(sub, e.rightValue()),
                    -1);
    return ctx->visitEnd(-1);
  });
}

/// [first, second].
template <class A, class B>
Writer<std::pair<A, B>> Tuple2Writer(Writer<A> first, Writer<B> second) {
  return makeWriter<std::pair<A, B>>([first, second](AnyVisitor& out, const std::pair<A, B>& p) {
    ArrCtxPtr ctx = out.visitArray(2, -1);
    AnyVisitor& a = ctx->subVisitor();
    ctx->visitValue(first.write(a, p.first), -1);
    AnyVisitor& b = ctx->subVisitor();
    ctx->visitValue(second.write(b, p.second), -1);
    return ctx->visitEnd(-1);
  });
}

}  // namespace quarlo
