/*
 * Writes parse failures as nested text such as Exception(...) for diagnostics. Failure::toString()
 * picks the alternative held and relies on ParamError::toString() for invalid arguments; both
 * share the helpers for word lists and exceptions.
 */
#include "argparse/result.h"

#include "base/error.h"

namespace clivo {

namespace {

// Words are joined by bare commas without quotes: a and b give List(a,b), no words give List().
std::string wordsText(const Words& words) {
  std::string out = "List(";
  for (std::size_t i = 0; i < words.size(); ++i) out += (i ? "," : "") + words[i];
  return out + ")";
}

// The null check comes first so that an empty pointer never reaches errorText().
std::string exceptionText(const std::exception_ptr& e) {
  return e ? vantle::base::errorText(e) : "null";
}

}  // namespace

std::string ParamError::toString() const {
  if (const auto* f = std::get_if<Failed>(&value)) {
    return "Failed(" + f->arg.toString() + "," + wordsText(f->tokens) + "," + f->errMsg + ")";
  }
  if (const auto* e = std::get_if<Exception>(&value)) {
    return "Exception(" + e->arg.toString() + "," + wordsText(e->tokens) + "," +
           exceptionText(e->ex) + ")";
  }
  // Only the third alternative is left here, so std::get finds it.
  const auto& d = std::get<DefaultFailed>(value);
  return "DefaultFailed(" + d.arg.toString() + "," + exceptionText(d.ex) + ")";
}

std::string Failure::toString() const {
  if (const auto* e = std::get_if<Exception>(&value)) {
    return "Exception(" + exceptionText(e->t) + ")";
  }
  if (const auto* inv = std::get_if<InvalidArguments>(&value)) {
    std::string out = "InvalidArguments(List(";
    for (std::size_t i = 0; i < inv->values.size(); ++i) {
      out += (i ? "," : "") + inv->values[i].toString();
    }
    return out + "))";
  }
  const auto& m = std::get<MismatchedArguments>(value);
  std::string out = "MismatchedArguments(List(";
  for (std::size_t i = 0; i < m.missing.size(); ++i) {
    out += (i ? "," : "") + m.missing[i].toString();
  }
  out += ")," + wordsText(m.unknown) + ",List(";
  for (std::size_t i = 0; i < m.duplicate.size(); ++i) {
    // The std::string is needed: without it two character pointers would be added, which does not
    // compile.
    out += (i ? "," : "") + std::string("(") + m.duplicate[i].first.toString() + "," +
           wordsText(m.duplicate[i].second) + ")";
  }
  out += ")," + (m.incomplete ? "Some(" + m.incomplete->toString() + ")" : "None") + ")";
  return out;
}

}  // namespace clivo
