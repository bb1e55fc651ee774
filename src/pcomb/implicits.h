// The builders through which combinators make one value of their parts:
// repeaters for repetitions, sequencers for sequences, optioners for
// optional parsers. They hold no state; a repeater's buffer belongs to the
// one repetition that asked for it.
#pragma once

#include <tuple>
#include <utility>
#include <vector>

#include "pcomb/parsing_run.h"

namespace grammo {

/// The builders of combinators' values.
struct Implicits {
  // yet a struct

  /// The generic repeater: a buffer with room for 16 values, values appended
  /// in order, the list of them as the result.
  struct GenericRepeatedImplicit0 {
    template <typename V>
    std::vector<V> initial() const {
      std::vector<V> acc;
      acc.reserve(16);
      return acc;
    }
    template <typename V, typename E>
    void accumulate(E&& value, std::vector<V>& acc) const {
      acc.push_back(std::forward<E>(value));
    }
    template <typename V>
    std::vector<V> result(std::vector<V>&& acc) const {
      return std::move(acc);
    }
  };
  static constexpr GenericRepeatedImplicit0 kGenericRepeater{};

  /// For a right side that yields the unit value: the left value.
  struct UnitSequencer0 {
    template <typename A>
    A apply(A left, Unit) const {
      return left;
    }
  };
  static constexpr UnitSequencer0 kUnitSequencer{};

  /// For a left side that yields the unit value: the right value.
  struct SingleSequencer0 {
    template <typename B>
    B apply(Unit, B right) const {
      return right;
    }
  };
  static constexpr SingleSequencer0 kSingleSequencer{};

  /// A sequencer made of a function of the two values.
  template <typename F>
  struct NarySequencer {
    F f;
    template <typename A, typename B>
    auto apply(A left, B right) const {
      return f(std::move(left), std::move(right));
    }
  };
  template <typename F>
  static NarySequencer<F> Sequencer0(F f) {
    return NarySequencer<F>{std::move(f)};
  }

  /// For a left side that already holds a tuple of 2 to 21 values: the tuple
  /// with the right value appended, so that a chain of sequences yields one
  /// flat tuple.
  struct BaseSequencer {
    template <typename... A, typename B>
    std::tuple<A..., B> apply(std::tuple<A...> left, B right) const {
      static_assert(sizeof...(A) >= 2 && sizeof...(A) <= 21, "tuples of 2 to 21 values");
      return std::tuple_cat(std::move(left), std::tuple<B>(std::move(right)));
    }
  };
  static constexpr BaseSequencer kBaseSequencer{};

  /// For an optional parser that yields the unit value: the unit value either way.
  struct UnitOptioner {
    Unit some(Unit) const { return {}; }
    Unit none() const { return {}; }
  };
  static constexpr UnitOptioner kUnitOptioner{};
};

}  // namespace grammo
