// A two-way choice: exactly one of a left and a right value. Parsers give
// Left of a message or Right of a value; the JSON form of a choice is
// [0, left] or [1, right].
#pragma once

#include <utility>
#include <variant>

namespace vantle::base {

template <typename L, typename R>
class Either {
 public:
  static Either left(L value) { return Either(std::in_place_index<0>, std::move(value)); }
  static Either right(R value) { return Either(std::in_place_index<1>, std::move(value)); }

  bool isLeft() const noexcept { return state_.index() == 0; }
  bool isRight() const noexcept { return state_.index() == 1; }
  /// The left value; the caller has checked `isLeft()`.
  const L& leftValue() const& { return std::get<0>(state_); }
  L&& leftValue() && { return std::get<0>(std::move(state_)); }
  /// The right value; the caller has checked `isRight()`.
  const R& rightValue() const& { return std::get<1>(state_); }
  R&& rightValue() && { return std::get<1>(std::move(state_)); }

  friend bool operator==(const Either&, const Either&) = default;

 private:
  template <std::size_t I, typename V>
  Either(std::in_place_index_t<I> i, V&& v) : state_(i, std::forward<V>(v)) {}

  std::variant<L, R> state_;
};

}  // namespace vantle::base
