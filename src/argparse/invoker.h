// The middle of a parse: groups the words, reads every field with its
// reader (or its default where an option that needs a word was not given),
// collects every per-field failure and builds the record.
#pragma once

#include <any>
#include <exception>
#include <functional>
#include <variant>
#include <vector>

#include "argparse/arg_sig.h"
#include "argparse/either.h"
#include "argparse/result.h"
#include "argparse/token_grouping.h"

namespace clivo {

class ParserForClass;

/// The result of reading one field: its value or its errors.
struct ParamResult {
  struct Success {
    std::any value;
  };
  struct Failure {
    std::vector<ParamError> errors;
  };
  std::variant<Success, Failure> value;

  static ParamResult success(std::any v) {
    return ParamResult{
        std::variant<Success, Failure>(std::in_place_index<0>, Success{std::move(v)})};
  }
  static ParamResult failure(ParamError e) {
    std::vector<ParamError> errors;
    errors.push_back(std::move(e));
    return ParamResult{
        std::variant<Success, Failure>(std::in_place_index<1>, Failure{std::move(errors)})};
  }

  bool isSuccess() const noexcept { return value.index() == 0; }
  /// On a success a new success of f(value); a failure passes unchanged.
  ParamResult map(const std::function<std::any(std::any)>& f) const;
};

/// Grouping, reading and building a record from its words.
struct Invoker {
  // struct

  /// Groups `args` for the parser's record, then reads and builds it. A
  /// grouping failure is the result unchanged; errors raised inside grouping
  /// pass to the caller.
  static Result<std::any> construct(const ParserForClass& parser, const Words& args,
                                    bool allowPositional, bool allowRepeats,
                                    const NameMapper& nameMapper);

  /// `invoke0` with the grouping's words; any error raised (the builder's, in
  /// practice) becomes `Failure::Exception`. Fatal errors pass through.
  static Result<std::any> invoke(const std::any& base, const MainData& main,
                                 const TokenGrouping& grouping);

  /// Reads every field in order; all errors in field order give
  /// `InvalidArguments` and the builder is not called; otherwise the builder's
  /// record is the success.
  static Result<std::any> invoke0(const std::any& base, const MainData& mainData,
                                  const GroupedMap& kvs, const Words& extras);

  /// Reads one option with a simple reader: its words, the empty list for a
  /// reader that allows empty, else its default.
  static ParamResult makeReadCall(const GroupedMap& kvs, const std::any& base, const ArgSig& arg,
                                  const TokensReader::Simple& reader);

  /// Reads the leftover option from the remaining words.
  static ParamResult makeReadVarargsCall(const ArgSig& arg, const Words& extras,
                                         const TokensReader::Leftover& reader);

  /// Right of the computation's value, or Left of `onError` of the error it
  /// raised (any error but a fatal one).
  template <typename T, typename E>
  static Either<E, T> tryEither(const std::function<T()>& computation,
                                const std::function<E(std::exception_ptr)>& onError) {
    try {
      return Either<E, T>::right(computation());
    } catch (...) {
      const std::exception_ptr e = std::current_exception();
      if (vantle::base::isFatal(e)) throw;
      return Either<E, T>::left(onError(e));
    }
  }
};

}  // namespace clivo
