// Readers of containers, made on demand from the readers of their elements:
// sequences, byte arrays, optional values, maps (from an object or from an
// array of [key, value] pairs), two-way choices and pairs. A JSON null reads
// as the null container (the optional reader gives the absent value); each
// container read has its own context.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "serial/typed/either.h"
#include "serial/typed/types.h"

namespace quarlo {

namespace detail {

// Appends each element's result, in order, into a std::vector<T>.
template <class T>
class SeqContext final : public ArrCtx {
 public:
  explicit SeqContext(AnyVisitor& elem) : elem_(elem) {}
  AnyVisitor& subVisitor() override { return elem_; }
  void visitValue(Any&& v, std::int32_t) override { items_.push_back(v.take<T>()); }
  Any visitEnd(std::int32_t) override { return std::move(items_); }

 private:
  AnyVisitor& elem_;
  std::vector<T> items_;
};

template <class T>
class SeqReader final : public SimpleVisitor {
 public:
  explicit SeqReader(const Reader<T>& elem) : elem_(refuseNull(elem)) {}
  std::string expectedMsg() const override { return "expected sequence"; }
  ArrCtxPtr visitArray(std::int32_t, std::int32_t) override {
    return std::make_unique<SeqContext<T>>(elem_.visitor());
  }

 private:
  Reader<T> elem_;
};

// The two items of a pair; extra items cycle through the positions again and
// the count is checked at the end.
template <class A, class B>
class PairContext final : public ArrCtx {
 public:
  PairContext(AnyVisitor& first, AnyVisitor& second) : first_(first), second_(second) {}
  AnyVisitor& subVisitor() override { return count_ % 2 == 0 ? first_ : second_; }
  void visitValue(Any&& v, std::int32_t) override {
    slots_[count_ % 2] = std::move(v);
    ++count_;
  }
  Any visitEnd(std::int32_t) override {
    if (count_ != 2) {
      throw core::Abort("expected 2 items in sequence, found " + std::to_string(count_));
    }
    return std::pair<A, B>(slots_[0].take<A>(), slots_[1].take<B>());
  }

 private:
  AnyVisitor& first_;
  AnyVisitor& second_;
  Any slots_[2];
  std::int32_t count_ = 0;
};

template <class A, class B>
class PairReader final : public SimpleVisitor {
 public:
  PairReader(const Reader<A>& first, const Reader<B>& second)
      : first_(refuseNull(first)), second_(refuseNull(second)) {}
  std::string expectedMsg() const override { return "expected sequence"; }
  ArrCtxPtr visitArray(std::int32_t, std::int32_t) override {
    return std::make_unique<PairContext<A, B>>(first_.visitor(), second_.visitor());
  }

 private:
  Reader<A> first_;
  Reader<B> second_;
};

// A map's entries in two buffers; the map is built at the end, a repeated
// key keeping its last value.
template <class K, class V>
class MapObjContext final : public ObjCtx {
 public:
  MapObjContext(AnyVisitor& key, AnyVisitor& value) : key_(key), value_(value) {
    keys_.reserve(16);
    values_.reserve(16);
  }
  AnyVisitor& visitKey(std::int32_t) override { return key_; }
  void visitKeyValue(Any&& k) override { keys_.push_back(k.take<K>()); }
  AnyVisitor& subVisitor() override { return value_; }
  void visitValue(Any&& v, std::int32_t) override { values_.push_back(v.take<V>()); }
  Any visitEnd(std::int32_t) override {
    std::map<K, V> out;
    for (std::size_t i = 0; i < keys_.size() && i < values_.size(); ++i) {
      out.insert_or_assign(std::move(keys_[i]), std::move(values_[i]));
    }
    return out;
  }

 private:
  AnyVisitor& key_;
  AnyVisitor& value_;
  std::vector<K> keys_;
  std::vector<V> values_;
};

template <class K, class V>
class MapReader final : public SimpleVisitor {
 public:
  MapReader(const Reader<K>& key, const Reader<V>& value)
      : key_(refuseNull(key)),
        value_(refuseNull(value)),
        pairs_(std::make_shared<SeqReader<std::pair<K, V>>>(
            Reader<std::pair<K, V>>(std::make_shared<PairReader<K, V>>(key_, value_)))) {}
  std::string expectedMsg() const override { return "expected map or sequence"; }
  ObjCtxPtr visitObject(std::int32_t, bool, std::int32_t) override {
    return std::make_unique<MapObjContext<K, V>>(key_.visitor(), value_.visitor());
  }
  ArrCtxPtr visitArray(std::int32_t length, std::int32_t index) override {
    return std::make_unique<PairsToMap>(pairs_->visitArray(length, index));
  }

 private:
  // The array form: pairs read in order, then the map built from them.
  class PairsToMap final : public ArrCtx {
   public:
    explicit PairsToMap(ArrCtxPtr inner) : inner_(std::move(inner)) {}
    AnyVisitor& subVisitor() override { return inner_->subVisitor(); }
    void visitValue(Any&& v, std::int32_t index) override {
      inner_->visitValue(std::move(v), index);
    }
    Any visitEnd(std::int32_t index) override {
      auto pairs = inner_->visitEnd(index).template take<std::vector<std::pair<K, V>>>();
      std::map<K, V> out;
      for (auto& [k, v] : pairs) out.insert_or_assign(std::move(k), std::move(v));
      return out;
    }

   private:
    ArrCtxPtr inner_;
  };

  Reader<K> key_;
  Reader<V> value_;
  std::shared_ptr<SeqReader<std::pair<K, V>>> pairs_;
};

// [tag, value] with a tag of 0 (left) or 1 (right) and exactly one value.
template <class L, class R>
class EitherContext final : public ArrCtx {
 public:
  EitherContext(AnyVisitor& tag, AnyVisitor& left, AnyVisitor& right)
      : tag_(tag), left_(left), right_(right) {}
  AnyVisitor& subVisitor() override {
    if (count_ == 0) return tag_;
    return side_ == 0 ? left_ : right_;
  }
  void visitValue(Any&& v, std::int32_t) override {
    if (count_ == 0) {
      const std::int32_t tag = v.get<std::int32_t>();
      if (tag != 0 && tag != 1) throw vantle::base::MatchError(std::to_string(tag));
      side_ = tag;
    } else if (count_ == 1) {
      value_ = std::move(v);
    }
    ++count_;
  }
  Any visitEnd(std::int32_t) override {
    if (count_ != 2) {
      throw core::Abort("expected 2 items in sequence, found " + std::to_string(count_));
    }
    if (side_ == 0) return Either<L, R>::left(value_.take<L>());
    return Either<L, R>::right(value_.take<R>());
  }

 private:
  AnyVisitor& tag_;
  AnyVisitor& left_;
  AnyVisitor& right_;
  std::int32_t side_ = -1;
  std::int32_t count_ = 0;
  Any value_;
};

template <class L, class R>
class EitherReader final : public SimpleVisitor {
 public:
  EitherReader(const Reader<std::int32_t>& tag, const Reader<L>& left, const Reader<R>& right)
      : tag_(refuseNull(tag)), left_(refuseNull(left)), right_(refuseNull(right)) {}
  std::string expectedMsg() const override { return "expected sequence"; }
  ArrCtxPtr visitArray(std::int32_t, std::int32_t) override {
    return std::make_unique<EitherContext<L, R>>(tag_.visitor(), left_.visitor(), right_.visitor());
  }

 private:
  Reader<std::int32_t> tag_;
  Reader<L> left_;
  Reader<R> right_;
};

// A byte array from an array of 8-bit numbers or from one binary event.
class ByteArrayReader final : public SimpleVisitor {
 public:
  explicit ByteArrayReader(const Reader<std::int8_t>& byte) : byte_(refuseNull(byte)) {}
  std::string expectedMsg() const override { return "expected sequence"; }
  ArrCtxPtr visitArray(std::int32_t, std::int32_t) override;
  Any visitBinary(const std::uint8_t* bytes, std::int32_t offset, std::int32_t len,
                  std::int32_t) override {
    return std::vector<std::uint8_t>(bytes + offset, bytes + offset + len);
  }

 private:
  Reader<std::int8_t> byte_;
};

}  // namespace detail

/// Reads a JSON array into a vector; elements go through `elem`.
template <class T>
Reader<std::vector<T>> SeqLikeReader(Reader<T> elem) {
  return Reader<std::vector<T>>(std::make_shared<detail::SeqReader<T>>(std::move(elem)));
}

/// Reads a byte array from a binary event or an array of numbers read by
/// `byte` (low eight bits kept).
Reader<std::vector<std::uint8_t>> ByteArrayReader(const Reader<std::int8_t>& byte);

/// Reads an optional value: null is absent, anything else goes to `elem`.
template <class T>
Reader<std::optional<T>> OptionReader(Reader<T> elem) {
  class Opt final : public core::Delegate<Any, Any> {
   public:
    explicit Opt(Reader<std::optional<T>> mapped)
        : core::Delegate<Any, Any>(mapped.visitor()), mapped_(std::move(mapped)) {}
    Any visitNull(std::int32_t) override { return std::optional<T>(); }

   private:
    Reader<std::optional<T>> mapped_;
  };
  return Reader<std::optional<T>>(
      std::make_shared<Opt>(elem.map([](T&& v) { return std::optional<T>(std::move(v)); })));
}

/// Reads a map from an object (keys through `key`) or from an array of
/// [key, value] pairs; a repeated key keeps its last value.
template <class K, class V>
Reader<std::map<K, V>> MapReader2(Reader<K> key, Reader<V> value) {
  return Reader<std::map<K, V>>(
      std::make_shared<detail::MapReader<K, V>>(std::move(key), std::move(value)));
}

/// Reads [0, left] or [1, right], the tag read by `tag`. Any other tag fails
/// with MatchError naming it; another item count with "expected 2 items in
/// sequence, found N".
template <class L, class R>
Reader<Either<L, R>> EitherReader(Reader<std::int32_t> tag, Reader<L> left, Reader<R> right) {
  return Reader<Either<L, R>>(std::make_shared<detail::EitherReader<L, R>>(
      std::move(tag), std::move(left), std::move(right)));
}

/// Reads a pair from an array of exactly two items.
template <class A, class B>
Reader<std::pair<A, B>> Tuple2Reader(Reader<A> first, Reader<B> second) {
  return Reader<std::pair<A, B>>(
      std::make_shared<detail::PairReader<A, B>>(std::move(first), std::move(second)));
}

}  // namespace quarlo
