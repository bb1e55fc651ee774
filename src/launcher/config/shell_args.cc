#include "launcher/config/shell_args.h"

#include <memory>
#include <utility>

#include "base/error.h"
#include "pcomb/implicits.h"
#include "pcomb/parse.h"
#include "pcomb/parsing_run.h"

namespace vantle::api::internal {

namespace {

using grammo::ParsingRun;
using Words = std::vector<std::string>;

// The grammar's steps, written over the run's state. A step that fails
// leaves `index` where it stopped; `cut` set marks a failure as final.

bool reachable(const ParsingRun& r) { return r.input->isReachable(r.index); }

ParsingRun& literal(ParsingRun& r, char c) {
  if (reachable(r) && r.input->apply(r.index) == c) return r.freshSuccessUnit(r.index + 1);
  return r.freshFailure();
}

// The longest run of bytes for which `inClass` holds, as text; fails with
// `index` unchanged when it is shorter than `min`. Every class here is
// defined by ASCII bytes, so a run never splits a character.
template <typename Pred>
ParsingRun& run(ParsingRun& r, std::int32_t min, Pred inClass) {
  const std::int32_t start = r.index;
  std::int32_t end = start;
  while (r.input->isReachable(end) && inClass(r.input->apply(end))) ++end;
  if (end - start < min) return r.freshFailure();
  return r.freshSuccess(std::string(r.input->slice(start, end)), end);
}

// An ordered choice: each alternative from the start with `cut` cleared; a
// committed failure ends the choice at once.
template <typename... Alt>
ParsingRun& choice(ParsingRun& r, Alt... alts) {
  const std::int32_t start = r.index;
  const bool entryCut = r.cut;
  bool decided = false;
  const auto attempt = [&](auto alt) {
    if (decided) return;
    r.index = start;
    r.cut = false;
    alt(r);
    if (r.isSuccess || r.cut) {
      decided = true;
      r.cut = r.cut || entryCut;
    }
  };
  (attempt(alts), ...);
  if (!decided) {
    r.index = start;
    r.cut = entryCut;
    r.freshFailure();
  }
  return r;
}

// A repetition of at least `min` elements whose texts are concatenated.
template <typename Elem>
ParsingRun& concatRep(ParsingRun& r, std::int32_t min, Elem elem) {
  std::string out;
  std::int32_t count = 0;
  std::int32_t resume = r.index;
  const bool entryCut = r.cut;
  for (;;) {
    r.cut = false;
    elem(r);
    if (!r.isSuccess) {
      if (r.cut) return r;
      break;
    }
    out += r.successAs<std::string>();
    ++count;
    resume = r.index;
  }
  r.cut = entryCut;
  r.index = resume;
  if (count < min) return r.freshFailure();
  return r.freshSuccess(std::move(out));
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

ParsingRun& whitespace(ParsingRun& r) {
  run(r, 1, isBlank);
  return r.isSuccess ? r.freshSuccessUnit() : r;
}

// A backslash and the one character after it; the value is that character.
ParsingRun& escaped(ParsingRun& r) {
  if (!literal(r, '\\').isSuccess) return r;
  const std::int32_t start = r.index;
  if (!grammo::AnyChar(r).isSuccess) return r;
  return r.freshSuccess(std::string(r.input->slice(start, r.index)));
}

ParsingRun& singleQuoted(ParsingRun& r) {
  if (!literal(r, '\'').isSuccess) return r;
  r.cut = true;
  run(r, 0, [](char c) { return c != '\''; });
  std::string text = std::move(r.successAs<std::string>());
  if (!literal(r, '\'').isSuccess) return r;
  return r.freshSuccess(std::move(text));
}

ParsingRun& doubleQuotedChar(ParsingRun& r) {
  return choice(
      r,
      [](ParsingRun& s) -> ParsingRun& {
        if (!escaped(s).isSuccess) return s;
        std::string c = std::move(s.successAs<std::string>());
        return s.freshSuccess(c == "\"" || c == "\\" ? c : "\\" + c);
      },
      [](ParsingRun& s) -> ParsingRun& {
        return run(s, 1, [](char c) { return c != '"' && c != '\\'; });
      });
}

ParsingRun& doubleQuoted(ParsingRun& r) {
  if (!literal(r, '"').isSuccess) return r;
  r.cut = true;
  concatRep(r, 0, doubleQuotedChar);
  std::string text = std::move(r.successAs<std::string>());
  if (!literal(r, '"').isSuccess) return r;
  return r.freshSuccess(std::move(text));
}

ParsingRun& unquotedChar(ParsingRun& r) {
  return choice(r, escaped, [](ParsingRun& s) -> ParsingRun& {
    return run(s, 1, [](char c) { return !isBlank(c) && c != '"' && c != '\'' && c != '\\'; });
  });
}

ParsingRun& unquoted(ParsingRun& r) { return concatRep(r, 1, unquotedChar); }

ParsingRun& argPart(ParsingRun& r) { return choice(r, singleQuoted, doubleQuoted, unquoted); }

ParsingRun& arg(ParsingRun& r) { return concatRep(r, 1, argPart); }

ParsingRun& optionalWhitespace(ParsingRun& r) {
  const std::int32_t start = r.index;
  if (!whitespace(r).isSuccess) r.freshSuccessUnit(start);
  return r;
}

// Zero or more `arg`, separated by `whitespace`; a separator that no word
// follows is given back.
ParsingRun& words(ParsingRun& r) {
  Words out = grammo::Implicits::kGenericRepeater.initial<std::string>();
  std::int32_t resume = r.index;
  const bool entryCut = r.cut;
  for (;;) {
    r.cut = false;
    arg(r);
    if (!r.isSuccess) {
      if (r.cut) return r;
      break;
    }
    grammo::Implicits::kGenericRepeater.accumulate(std::move(r.successAs<std::string>()), out);
    resume = r.index;
    if (!whitespace(r).isSuccess) break;
  }
  r.cut = entryCut;
  return r.freshSuccess(grammo::Implicits::kGenericRepeater.result(std::move(out)), resume);
}

ParsingRun& parser(ParsingRun& r) {
  optionalWhitespace(r);
  if (!words(r).isSuccess) return r;
  Words result = std::move(r.successAs<Words>());
  optionalWhitespace(r);
  if (!grammo::End(r).isSuccess) return r;
  return r.freshSuccess(std::move(result));
}

}  // namespace

std::vector<std::string> ParseArgs::parseShellArgs(std::string_view text) {
  const grammo::Parsed parsed = grammo::parse(std::string(text), parser, false, 0);
  if (!parsed.isSuccess()) {
    throw base::IllegalArgumentException("Failed to parse shell args: " + parsed.failure().msg());
  }
  return parsed.success().get<Words>();
}

}  // namespace vantle::api::internal
