// The two source abstractions through which JSON enters the serialization
// core: a Readable pushes itself into any visitor; Readable::fromTransformer
// pairs a source with the transformer that knows how to push it.
#pragma once

#include <utility>

#include "serial/core/visitor.h"

namespace quarjson {

using Any = quarlo::core::Any;
using AnyVisitor = quarlo::core::AnyVisitor;

template <class T>
class FromTransformer;

/// A source that sends its value into any visitor and returns the result.
class Readable {
 public:
  virtual ~Readable() = default;
  /// The visitor's result for the source's value; failures of the source
  /// and of the visitor pass unchanged.
  virtual Any transform(AnyVisitor& visitor) const = 0;

  /// The source t with the transformer w of its kind, for example a JSON
  /// text with StringParser::instance().
  template <class T>
  static FromTransformer<T> fromTransformer(T t, const quarlo::core::Transformer<T>& w) {
    return FromTransformer<T>(std::move(t), w);
  }
};

template <class T>
class FromTransformer final : public Readable {
 public:
  FromTransformer(T t, const quarlo::core::Transformer<T>& w) : t_(std::move(t)), w_(&w) {}
  const T& t() const noexcept { return t_; }
  Any transform(AnyVisitor& visitor) const override { return w_->transform(t_, visitor); }

 private:
  T t_;
  const quarlo::core::Transformer<T>* w_;
};

}  // namespace quarjson
