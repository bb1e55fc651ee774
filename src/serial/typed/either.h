// quarlo::Either: a two-way choice, holding exactly one of a left and a
// right value. Its JSON form is [0, left] or [1, right].
#pragma once

#include <utility>
#include <variant>

namespace quarlo {

template <class L, class R>
class Either {
 public:
  static Either left(L value) { return Either(std::in_place_index<0>, std::move(value)); }
  static Either right(R value) { return Either(std::in_place_index<1>, std::move(value)); }

  bool isLeft() const noexcept { return value_.index() == 0; }
  bool isRight() const noexcept { return value_.index() == 1; }
  /// The left value; the caller has checked `isLeft()`.
  const L& leftValue() const { return std::get<0>(value_); }
  /// The right value; the caller has checked `isRight()`.
  const R& rightValue() const { return std::get<1>(value_); }

  friend bool operator==(const Either&, const Either&) = default;

 private:
  template <std::size_t I, class V>
  Either(std::in_place_index_t<I> tag, V&& v) : value_(tag, std::forward<V>(v)) {}
  std::variant<L, R> value_;
};

}  // namespace quarlo
