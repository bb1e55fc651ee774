/*
 * Turns grouped command-line words into a built record, or into the collected reasons why that
 * failed. `construct` groups the words and makes the base object, `invoke` guards the rest against
 * raised errors, and `invoke0` reads the fields in order before calling the builder. Errors from
 * reading or computing a default are caught per field, so one bad option does not hide the others.
 * Fatal errors are rethrown at both levels.
 */
#include "argparse/invoker.h"

#include "argparse/parser_for_class.h"
#include "base/error.h"

namespace clivo {

ParamResult ParamResult::map(const std::function<std::any(std::any)>& f) const {
  if (const auto* s = std::get_if<Success>(&value)) return success(f(s->value));
  return *this;
}

namespace {

using Read = Either<std::string, std::any>;

// The three outcomes of a read: an error raised, a refusal, a value.
ParamResult readOutcome(const ArgSig& arg, const Words& tokens, Either<ParamError, Read> outcome) {
  // The outer Left is an error already shaped for its cause. The inner Left is only the reader's
  // message, so it is wrapped with the option and its words.
  if (outcome.isLeft()) return ParamResult::failure(outcome.leftValue());
  Read read = std::move(outcome).rightValue();
  if (read.isLeft()) {
    return ParamResult::failure(ParamError{ParamError::Failed{arg, tokens, read.leftValue()}});
  }
  return ParamResult::success(std::move(read).rightValue());
}

ParamResult prioritizedDefault(const std::any& base, const ArgSig& arg) {
  Either<ParamError, std::any> value = Invoker::tryEither<std::any, ParamError>(
      [&] {
        // Raised inside the guarded computation, so a missing default is reported as
        // `DefaultFailed`, just like a default function that throws.
        if (!arg.defaultFn) throw vantle::base::NoSuchElementException("None.get");
        return (*arg.defaultFn)(base);
      },
      [&](std::exception_ptr e) {
        return ParamError{ParamError::DefaultFailed{arg, std::move(e)}};
      });
  if (value.isLeft()) return ParamResult::failure(value.leftValue());
  return ParamResult::success(std::move(value).rightValue());
}

}  // namespace

ParamResult Invoker::makeReadCall(const GroupedMap& kvs, const std::any& base, const ArgSig& arg,
                                  const TokensReader::Simple& reader) {
  // Stays null when the option was not given, which keeps that case apart from an option present
  // with an empty word list.
  const Words* given = nullptr;
  for (const auto& entry : kvs) {
    if (entry.first == arg) {
      given = &entry.second;
      break;
    }
  }
  // A reader that allows empty never reaches its default: with the option absent, it reads the
  // empty list below.
  if (!given && !reader.allowEmpty()) return prioritizedDefault(base, arg);
  // Gives the reference a lasting object to bind to when no words were given.
  static const Words kNoWords;
  const Words& tokens = given ? *given : kNoWords;
  return readOutcome(arg, tokens,
                     tryEither<Read, ParamError>(
                         [&] { return reader.readAny(tokens); },
                         [&](std::exception_ptr e) {
                           return ParamError{ParamError::Exception{arg, tokens, std::move(e)}};
                         }));
}

// No default is consulted here; without leftover words the reader is handed an empty list and
// decides for itself.
ParamResult Invoker::makeReadVarargsCall(const ArgSig& arg, const Words& extras,
                                         const TokensReader::Leftover& reader) {
  return readOutcome(arg, extras,
                     tryEither<Read, ParamError>(
                         [&] { return reader.readAny(extras); },
                         [&](std::exception_ptr e) {
                           return ParamError{ParamError::Exception{arg, extras, std::move(e)}};
                         }));
}

Result<std::any> Invoker::invoke0(const std::any& base, const MainData& mainData,
                                  const GroupedMap& kvs, const Words& extras) {
  std::vector<std::any> values;
  values.reserve(mainData.argSigs0().size());
  std::vector<ParamError> errors;
  // Reading goes on after a failure: if the second of three fields fails, the third is still read
  // and its errors are added.
  for (const ArgSig& a : mainData.argSigs0()) {
    const TokensReader& reader = *a.reader;
    // A flag is settled by its presence among the grouped options alone; its reader is not run and
    // its default is not used.
    if (reader.kind() == TokensReader::Kind::Flag) {
      bool given = false;
      for (const auto& entry : kvs) given = given || entry.first == a;
      values.emplace_back(Flag{given});
      continue;
    }
    // The casts are unchecked and rely on `kind()` matching the reader's class; whatever is
    // neither a flag nor simple is taken as leftover.
    ParamResult r =
        reader.kind() == TokensReader::Kind::Simple
            ? makeReadCall(kvs, base, a, static_cast<const TokensReader::Simple&>(reader))
            : makeReadVarargsCall(a, extras, static_cast<const TokensReader::Leftover&>(reader));
    if (auto* f = std::get_if<ParamResult::Failure>(&r.value)) {
      errors.insert(errors.end(), std::make_move_iterator(f->errors.begin()),
                    std::make_move_iterator(f->errors.end()));
    } else if (errors.empty()) {
      // Values stop mattering after the first error. Without errors there is one per description,
      // in field order, which is what the builder is given.
      values.push_back(std::move(std::get<ParamResult::Success>(r.value).value));
    }
  }
  if (!errors.empty()) return Failure{Failure::InvalidArguments{std::move(errors)}};
  // The builder runs outside the per-field guards, so what it raises travels up to `invoke`.
  return Result<std::any>::success(mainData.invokeRaw()(base, values));
}

Result<std::any> Invoker::invoke(const std::any& base, const MainData& main,
                                 const TokenGrouping& grouping) {
  try {
    return invoke0(base, main, grouping.grouped, grouping.remaining);
  } catch (...) {
    const std::exception_ptr e = std::current_exception();
    // Rethrown from inside the handler, so the caller receives the original exception.
    if (vantle::base::isFatal(e)) throw;
    return Failure{Failure::Exception{e}};
  }
}

Result<std::any> Invoker::construct(const ParserForClass& parser, const Words& args,
                                    bool allowPositional, bool allowRepeats,
                                    const NameMapper& nameMapper) {
  const MainData& main = parser.main();
  bool allowLeftover = false;
  // One leftover reader is enough for the grouping to accept words that belong to no option.
  for (const ArgSig& sig : main.argSigs0())
    allowLeftover = allowLeftover || sig.reader->isLeftover();
  Result<TokenGrouping> grouped = TokenGrouping::groupArgs(args, main.argSigs0(), allowPositional,
                                                           allowRepeats, allowLeftover, nameMapper);
  // The base object is made only once grouping has succeeded. That happens before the `try` in
  // `invoke`, so an error raised while making it is not turned into `Failure::Exception` there.
  return std::move(grouped).flatMap([&](const TokenGrouping& grouping) {
    const std::any base = parser.companion()();
    return invoke(base, main, grouping);
  });
}

}  // namespace clivo
