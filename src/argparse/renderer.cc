/*
 * Turns a parse failure into its finished text and lays out the signature of the options.
 * `renderResult` is the entry: a raised exception becomes a stack trace, while other failures
 * become message lines followed, if asked for, by the block from `formatMainMethodSignature`. That
 * block takes each option's left column from `renderArgShort` and its help text from `softWrap`.
 * Pieces are glued together with `|` margin marks, which `stripMargin` removes at the end, so
 * blanks in front of a bar never reach the output. Column widths are counted in UTF-16 units.
 */
#include "argparse/renderer.h"

#include <algorithm>

#include "argparse/stack_trace.h"
#include "base/text.h"

namespace clivo {

namespace {

using vantle::base::utf16Length;

std::int32_t width(std::string_view text) { return static_cast<std::int32_t>(utf16Length(text)); }

// A zero or negative count gives an empty string; cast straight to `size_t`, a negative one would
// ask for a huge string.
std::string blanks(std::int32_t n) {
  return std::string(n > 0 ? static_cast<std::size_t>(n) : 0, ' ');
}

// The lines of a text without their terminators (LF, CR LF or a lone CR);
// a final terminator starts no further line.
std::vector<std::string_view> splitLines(std::string_view text) {
  // The views point into `text`, which must outlive them. For example "a\r\n\nb\n" gives "a", ""
  // and "b".
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\n' || text[i] == '\r') {
      lines.push_back(text.substr(start, i - start));
      // Steps over CR LF as one terminator; taken singly, the LF would add an empty line.
      i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string joinLines(std::string_view text) {
  std::string out;
  const auto lines = splitLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += Renderer::newLine;
    out += lines[i];
  }
  return out;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? " " : "") + parts[i];
  return out;
}

std::string literals(const Words& words) {
  std::vector<std::string> quoted;
  quoted.reserve(words.size());
  for (const std::string& w : words) quoted.push_back(Util::literalize(w));
  return joined(quoted);
}

// `wrappedDoc` must already be wrapped, with its later lines indented to the help column; only its
// first line is placed here. Without a help text no padding is added, so no blanks trail the
// option.
std::string formatArg(std::int32_t leftColWidth, bool docsOnSeparateLine,
                      const std::string& indentText, const std::string& shortForm,
                      const std::string& wrappedDoc) {
  const std::string doc = joinLines(wrappedDoc);
  if (doc.empty()) return indentText + "  " + shortForm;
  if (docsOnSeparateLine) {
    return indentText + "  " + shortForm + "\n" + indentText + blanks(8) + doc;
  }
  // Pads the short form to the common column and then adds a gap of two. With a column of 21, `-j
  // --jobs <str>` takes 15, so 6 + 2 = 8 blanks follow it.
  return indentText + "  " + shortForm + blanks(leftColWidth - width(shortForm)) + "  " + doc;
}

// The key for sorting: none for leftover words, which puts them last, otherwise the short name,
// then the unmapped long name. An option with neither gets an empty key and sorts first.
std::optional<std::string> sortableName(const ArgSig& arg) {
  if (arg.reader->isLeftover()) return std::nullopt;
  if (arg.shortName) return arg.shortNameText();
  if (auto name = arg.longName(Util::nullNameMapper)) return name;
  return std::string();
}

// One failure can fill several sections, which appear in this fixed order, each line with its own
// line break. Missing arguments share one line, as do unknown words, while duplicates get a line
// per option.
std::string mismatchText(const Failure::MismatchedArguments& m, const NameMapper& nameMapper) {
  std::string out;
  if (!m.missing.empty()) {
    std::vector<std::string> forms;
    for (const ArgSig& a : m.missing) forms.push_back(Renderer::renderArgShort(a, nameMapper));
    out += "Missing " +
           Renderer::pluralize("argument", static_cast<std::int64_t>(m.missing.size())) + ": " +
           joined(forms) + std::string(Renderer::newLine);
  }
  if (!m.unknown.empty()) {
    out += "Unknown " +
           Renderer::pluralize("argument", static_cast<std::int64_t>(m.unknown.size())) + ": " +
           literals(m.unknown) + std::string(Renderer::newLine);
  }
  for (const auto& [sig, words] : m.duplicate) {
    out += "Duplicate arguments for " + Renderer::renderArgShort(sig, nameMapper) + ": " +
           literals(words) + std::string(Renderer::newLine);
  }
  if (m.incomplete) {
    out += "Incomplete argument " + Renderer::renderArgShort(*m.incomplete, nameMapper) +
           " is missing a corresponding value" + std::string(Renderer::newLine);
  }
  return out;
}

// Gives one message without a line break, which the caller puts between messages. The last
// `std::get` throws if the error holds an alternative not tested above it.
std::string paramErrorLine(const ParamError& error, const NameMapper& nameMapper) {
  using vantle::base::errorText;
  if (const auto* f = std::get_if<ParamError::Failed>(&error.value)) {
    return "Invalid argument " + Renderer::renderArgShort(f->arg, nameMapper) +
           " failed to parse " + literals(f->tokens) + " due to " + f->errMsg;
  }
  if (const auto* e = std::get_if<ParamError::Exception>(&error.value)) {
    return "Invalid argument " + Renderer::renderArgShort(e->arg, nameMapper) +
           " failed to parse " + literals(e->tokens) + " due to " + errorText(e->ex);
  }
  const auto& d = std::get<ParamError::DefaultFailed>(error.value);
  return "Invalid argument " + Renderer::renderArgShort(d.arg, nameMapper) +
         "'s default value failed to evaluate with " + errorText(d.ex);
}

}  // namespace

// Drops leading blanks and control characters up to and including a `|`, line by line: "   |ab"
// becomes "ab". A line whose first visible character is not a bar is kept whole, so "  --flag"
// keeps its indent.
std::string Renderer::stripMargin(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    if (end < text.size()) {
      end += (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
    }
    const std::string_view line = text.substr(start, end - start);
    // The cast in the loop matters where `char` is signed: bytes above 127 would be negative there
    // and be skipped as blanks.
    std::size_t i = 0;
    while (i < line.size() && static_cast<unsigned char>(line[i]) <= 32) ++i;
    // On a blank line the scan runs over the terminator to the end, so the line is copied
    // unchanged.
    out += (i < line.size() && line[i] == '|') ? line.substr(i + 1) : line;
    start = end;
  }
  return out;
}

std::string Renderer::normalizeNewlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Each CR is dropped, so CR LF ends as one line break and a lone CR leaves none: "a\rb"
    // becomes "ab".
    if (c == '\r') continue;
    if (c == '\n') {
      out += newLine;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Renderer::pluralize(std::string_view word, std::int64_t n) {
  return n == 1 ? std::string(word) : std::string(word) + "s";
}

// Refills the text greedily: its own line breaks and runs of spaces count as single gaps.
// `maxWidth` does not include `leftOffset`, which indents only the lines after the first, since
// the caller places the first. A word longer than `maxWidth` stays whole on its own line.
std::string Renderer::softWrap(std::string_view text, std::int32_t leftOffset,
                               std::int32_t maxWidth) {
  if (text.empty()) return std::string();
  std::string flat;
  const auto lines = splitLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) flat += ' ';
    flat += lines[i];
  }
  std::vector<std::string_view> words;
  const std::string_view all(flat);
  std::size_t pos = 0;
  while (pos <= all.size()) {
    // Capping the result at the end of the text makes the last word end there, and the next
    // position then lies past the end and stops the loop.
    const std::size_t blank = std::min(all.find(' ', pos), all.size());
    if (blank > pos) words.push_back(all.substr(pos, blank - pos));
    pos = blank + 1;
  }
  // A text of blanks and line breaks only has no word to start with.
  if (words.empty()) return std::string();
  std::string out(words[0]);
  std::int32_t running = width(words[0]);
  std::string indent;  // made once, at the first line break
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::int32_t w = width(words[i]);
    // With a width of 5, "Print more" breaks: 5 + 1 + 4 is 10. `running` leaves out the indent, so
    // it restarts at the word's own width.
    if (running + 1 + w > maxWidth) {
      if (indent.empty() && leftOffset > 0) indent = blanks(leftOffset);
      out += newLine;
      out += indent;
      out += words[i];
      running = w;
    } else {
      out += ' ';
      out += words[i];
      running += 1 + w;
    }
  }
  return out;
}

// The left column of the signature and the name used in messages, such as `-v --verbose`, `-j
// --jobs <str>` or `task <str>...`. Positional options and leftover words show their name without
// dashes.
std::string Renderer::renderArgShort(const ArgSig& arg, const NameMapper& nameMapper) {
  const std::optional<std::string> longName = arg.longName(nameMapper);
  std::vector<std::string> parts;
  switch (arg.reader->kind()) {
    case TokensReader::Kind::Flag:
      if (arg.shortName) parts.push_back("-" + arg.shortNameText());
      if (longName) parts.push_back("--" + *longName);
      return joined(parts);
    case TokensReader::Kind::Simple: {
      // The unchecked cast relies on `kind()` matching the reader's real type; a reader reporting
      // the wrong kind would be undefined behaviour here and in the leftover case.
      const auto& reader = static_cast<const TokensReader::Simple&>(*arg.reader);
      if (arg.shortName) parts.push_back("-" + arg.shortNameText());
      if (longName) parts.push_back(arg.positional ? *longName : "--" + *longName);
      parts.push_back("<" + reader.shortName() + ">");
      return joined(parts);
    }
    case TokensReader::Kind::Leftover: {
      const auto& reader = static_cast<const TokensReader::Leftover&>(*arg.reader);
      const std::string form = "<" + reader.shortName() + ">...";
      return longName ? *longName + " " + form : form;
    }
  }
  throw vantle::base::MatchError("unknown reader kind");
}

std::int32_t Renderer::getLeftColWidth(const std::vector<ArgSig>& args,
                                       const NameMapper& nameMapper) {
  std::int32_t widest = 0;
  for (const ArgSig& a : args) widest = std::max(widest, width(renderArgShort(a, nameMapper)));
  return widest;
}

// The help text gets what the left part leaves over: with a width of 100 and an offset of 25 it
// wraps at 75.
std::pair<std::string, std::string> Renderer::renderArg(const ArgSig& arg, std::int32_t leftOffset,
                                                        std::int32_t helpWidth,
                                                        const NameMapper& nameMapper) {
  return {renderArgShort(arg, nameMapper),
          softWrap(arg.doc.value_or(std::string_view()), leftOffset, helpWidth - leftOffset)};
}

// Leftover words sort after everything else and tie with each other. Other keys compare by UTF-16
// units, so "L" comes before "color".
int Renderer::ArgOrd::compare(const ArgSig& x, const ArgSig& y) {
  const std::optional<std::string> kx = sortableName(x);
  const std::optional<std::string> ky = sortableName(y);
  if (!kx && !ky) return 0;
  if (!kx) return 1;
  if (!ky) return -1;
  return vantle::base::compareUtf16(*kx, *ky);
}

std::string Renderer::formatMainMethodSignature(const MainData& main, const SignatureLayout& layout,
                                                const NameMapper& nameMapper) {
  // Must match where `formatArg` starts the help text, or wrapped lines would not align with the
  // first. The 4 is the two blanks before the option plus the gap of two: 0 + 21 + 4 = 25.
  const std::int32_t helpColumn = layout.docsOnSeparateLine
                                      ? layout.leftIndent + 8
                                      : layout.leftIndent + layout.leftColWidth + 4;
  std::vector<ArgSig> args = main.renderedArgSigs();
  if (layout.sorted) {
    // A stable sort keeps options with equal keys in declared order, so the output is the same at
    // each run.
    std::stable_sort(args.begin(), args.end(),
                     [](const ArgSig& a, const ArgSig& b) { return ArgOrd::compare(a, b) < 0; });
  }
  const std::string indentText = blanks(layout.leftIndent);
  const std::optional<std::string>& description =
      layout.customDescription ? layout.customDescription : main.doc();
  std::string descriptionPart;
  if (description) {
    // The description gets its own line here; a line break at its start is swallowed by `softWrap`
    // and adds no empty line.
    descriptionPart = std::string(newLine) + indentText +
                      softWrap(*description, layout.leftIndent, layout.helpWidth);
  }
  const std::string title = layout.customName ? *layout.customName : main.name(nameMapper);
  // The seven blanks and the bar vanish in `stripMargin`, so the first option keeps just its own
  // indent.
  std::string out = indentText + title + descriptionPart + "\n" + blanks(7) + "|";
  for (const ArgSig& a : args) {
    const auto [shortForm, wrapped] = renderArg(a, helpColumn, layout.helpWidth, nameMapper);
    out +=
        formatArg(layout.leftColWidth, layout.docsOnSeparateLine, indentText, shortForm, wrapped);
    out += newLine;
  }
  return stripMargin(out);
}

std::string Renderer::renderResult(const MainData& main, const Failure& failure,
                                   std::int32_t helpWidth, bool printHelpOnError,
                                   bool docsOnSeparateLine,
                                   const std::optional<std::string>& customName,
                                   const std::optional<std::string>& customDescription, bool sorted,
                                   const NameMapper& nameMapper) {
  // The trace is returned as it is: no signature is added even when `printHelpOnError` is set.
  if (const auto* e = std::get_if<Failure::Exception>(&failure.value)) {
    return stackTraceText(e->t);
  }
  std::string expected;
  if (printHelpOnError) {
    // The indent of 0 lets the title follow "Expected Signature: " on the same line. The column is
    // measured over the same options that are printed, so the padding in `formatArg` does not go
    // negative.
    SignatureLayout layout{0,
                           helpWidth,
                           getLeftColWidth(main.renderedArgSigs(), nameMapper),
                           docsOnSeparateLine,
                           customName,
                           customDescription,
                           sorted};
    expected = "Expected Signature: " + formatMainMethodSignature(main, layout, nameMapper);
  }
  std::string text;
  if (const auto* m = std::get_if<Failure::MismatchedArguments>(&failure.value)) {
    // The last line holds only a margin and strips to nothing, so the text ends with a line break.
    text = mismatchText(*m, nameMapper) + expected + "\n" + blanks(13) + "|";
  } else {
    const auto& invalid = std::get<Failure::InvalidArguments>(failure.value);
    for (std::size_t i = 0; i < invalid.values.size(); ++i) {
      if (i > 0) text += newLine;
      text += paramErrorLine(invalid.values[i], nameMapper);
    }
    // Here the margin comes before the signature, and the ten closing blanks have no bar, so they
    // survive `stripMargin` and end the text.
    text += "\n" + blanks(13) + "|" + expected + "\n" + blanks(10);
  }
  return normalizeNewlines(stripMargin(text));
}

}  // namespace clivo
