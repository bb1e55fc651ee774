// The default codec of each type, so that a record's field list needs no
// codec for fields of ordinary types: `codec<T>()` gives the codec of text,
// booleans, integers, floats, characters, the other built-in scalars, byte
// arrays (std::vector<std::uint8_t>), vectors, optional values, maps, pairs,
// two-way choices and JSON value trees, composed from the codecs of their
// elements. A record or family type makes itself known by a function found
// by argument-dependent lookup beside its declaration:
//
//   const quarlo::ReadWriter<Point>& quarloCodec(quarlo::Tag<Point>);
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "serial/json/value.h"
#include "serial/typed/api.h"
#include "serial/typed/container_readers.h"
#include "serial/typed/container_writers.h"
#include "serial/typed/either.h"
#include "serial/typed/record.h"
#include "serial/typed/scalar_readers.h"
#include "serial/typed/scalar_writers.h"
#include "serial/typed/types.h"
#include "serial/typed/values.h"

namespace quarlo {

/// Selects a record's or family's `quarloCodec` by argument-dependent lookup.
template <class T>
struct Tag {};

template <class T>
const ReadWriter<T>& codec();

/// How the default codec of T is made; the primary template asks the type.
template <class T>
struct CodecOf {
  static ReadWriter<T> make() { return quarloCodec(Tag<T>{}); }
};

#define QUARLO_SCALAR_CODEC(Type, Name)                                         \
  template <>                                                                   \
  struct CodecOf<Type> {                                                        \
    static ReadWriter<Type> make() { return {Name##Reader(), Name##Writer()}; } \
  }

QUARLO_SCALAR_CODEC(std::string, String);
QUARLO_SCALAR_CODEC(bool, Boolean);
QUARLO_SCALAR_CODEC(std::int8_t, Byte);
QUARLO_SCALAR_CODEC(std::int16_t, Short);
QUARLO_SCALAR_CODEC(std::int32_t, Int);
QUARLO_SCALAR_CODEC(std::int64_t, Long);
QUARLO_SCALAR_CODEC(float, Float);
QUARLO_SCALAR_CODEC(double, Double);
QUARLO_SCALAR_CODEC(char16_t, Char);
QUARLO_SCALAR_CODEC(Unit, Unit);
QUARLO_SCALAR_CODEC(Uuid, UUID);
QUARLO_SCALAR_CODEC(BigInt, BigInt);
QUARLO_SCALAR_CODEC(BigDecimal, BigDecimal);
QUARLO_SCALAR_CODEC(Symbol, Symbol);
QUARLO_SCALAR_CODEC(Duration, Duration);
#undef QUARLO_SCALAR_CODEC

template <>
struct CodecOf<std::vector<std::uint8_t>> {
  static ReadWriter<std::vector<std::uint8_t>> make() {
    return {ByteArrayReader(ByteReader()), ByteArrayWriter()};
  }
};

template <>
struct CodecOf<quarjson::Value> {
  static ReadWriter<quarjson::Value> make() { return {JsValueR(), JsValueW()}; }
};

template <class T>
struct CodecOf<std::vector<T>> {
  static ReadWriter<std::vector<T>> make() {
    return {SeqLikeReader(codec<T>().reader), SeqLikeWriter(codec<T>().writer)};
  }
};

template <class T>
struct CodecOf<std::optional<T>> {
  static ReadWriter<std::optional<T>> make() {
    return {OptionReader(codec<T>().reader), OptionWriter(codec<T>().writer)};
  }
};

template <class K, class V>
struct CodecOf<std::map<K, V>> {
  static ReadWriter<std::map<K, V>> make() {
    return {MapReader2(codec<K>().reader, codec<V>().reader),
            MapWriter2(codec<K>().writer, codec<V>().writer)};
  }
};

template <class A, class B>
struct CodecOf<std::pair<A, B>> {
  static ReadWriter<std::pair<A, B>> make() {
    return {Tuple2Reader(codec<A>().reader, codec<B>().reader),
            Tuple2Writer(codec<A>().writer, codec<B>().writer)};
  }
};

template <class L, class R>
struct CodecOf<Either<L, R>> {
  static ReadWriter<Either<L, R>> make() {
    return {EitherReader(IntReader(), codec<L>().reader, codec<R>().reader),
            EitherWriter(codec<L>().writer, codec<R>().writer)};
  }
};

/// The default codec of T, made once on first use.
template <class T>
const ReadWriter<T>& codec() {
  static const ReadWriter<T> rw = CodecOf<T>::make();
  return rw;
}

/// A field of a record whose codec is its type's default codec.
template <class R, class F>
Field<R, F> field(std::string name, F R::*member) {
  return field(std::move(name), member, codec<F>());
}

/// A default value for `field`: `field("x", &P::x, withDefault(7))`.
template <class D>
struct WithDefault {
  D value;
};
template <class D>
WithDefault<std::decay_t<D>> withDefault(D&& value) {
  return {std::forward<D>(value)};
}

/// A field with the default codec of its type and a default value.
template <class R, class F, class D>
Field<R, F> field(std::string name, F R::*member, WithDefault<D> dflt) {
  return field(std::move(name), member, codec<F>(), std::move(dflt.value));
}

/// Reads one JSON text as T with T's default codec (traced).
template <class T>
T read(std::string_view json) {
  return read(json, codec<T>().reader);
}

/// Writes T with its default codec.
template <class T>
std::string write(const T& value, std::int32_t indent = -1) {
  return write(value, codec<T>().writer, indent);
}

}  // namespace quarlo
