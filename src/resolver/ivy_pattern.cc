/*
 * Turns pattern text into a list of constants, variables and optional groups, then prints that
 * list, takes its leading constant or fills it with values. Parsing is one left-to-right walk:
 * nested calls that read groups share the parser's position, and properties are resolved on the
 * way, so substitution later needs only the variables' values. Neighbouring constants are merged
 * as they are added, so equality depends on the resolved text and not on how it was pieced
 * together.
 */
#include "resolver/ivy_pattern.h"

#include <algorithm>

namespace vantle::resolver {

bool operator==(const IvyPattern::Opt& a, const IvyPattern::Opt& b) { return a.chunks == b.chunks; }

namespace {

using Chunk = IvyPattern::Chunk;

struct Parser {
  std::string_view in;
  std::size_t pos = 0;
  const std::map<std::string, std::string>& props;
  std::vector<std::string> missing;
  bool truncated = false;

  // Extends the last chunk when it is already a constant, so "a${p}b" with p = "x" becomes the
  // single constant "axb". Empty text adds no chunk.
  void addConst(std::vector<Chunk>& out, std::string_view s) {
    if (s.empty()) return;
    if (!out.empty()) {
      if (auto* c = std::get_if<IvyPattern::Const>(&out.back())) {
        c->text += s;
        return;
      }
    }
    out.push_back(IvyPattern::Const{std::string(s)});
  }

  // Reads chunks until `close` (or the end); returns false when a group or
  // variable was left open, which ends the whole pattern.
  std::vector<Chunk> chunks(char close) {
    std::vector<Chunk> out;
    while (pos < in.size() && !truncated) {
      const char c = in[pos];
      if (c == close) return out;
      if (c == '[') {
        const auto end = in.find(']', pos + 1);
        if (end == std::string_view::npos) {
          truncated = true;
          break;
        }
        std::string name(in.substr(pos + 1, end - pos - 1));
        pos = end + 1;
        if (name == "defaultPattern") {
          // The default pattern has no property and does not name itself, so this nested parse
          // yields a pattern and ends. Its chunks are spliced in one by one to let a constant at
          // the seam merge with its neighbour.
          auto sub = IvyPattern::parse(kDefaultIvyPattern);
          for (const auto& ch : std::get<IvyPattern>(sub).chunks()) {
            if (auto* k = std::get_if<IvyPattern::Const>(&ch))
              addConst(out, k->text);
            else
              out.push_back(ch);
          }
        } else {
          out.push_back(IvyPattern::Var{std::move(name)});
        }
      } else if (c == '(') {
        ++pos;
        auto inner = chunks(')');
        // The nested call stops on the ")" without consuming it, so reaching the end means the
        // group was left open. The half-read group is then dropped: "a(b" parses to just "a".
        if (truncated || pos >= in.size()) {
          truncated = true;
          break;
        }
        ++pos;
        out.push_back(IvyPattern::Opt{std::move(inner)});
      } else if (c == '$' && pos + 1 < in.size() && in[pos + 1] == '{') {
        const auto end = in.find('}', pos + 2);
        if (end == std::string_view::npos) {
          truncated = true;
          break;
        }
        const std::string name(in.substr(pos + 2, end - pos - 2));
        pos = end + 1;
        // The value goes in as plain text and is not parsed again, so brackets inside a property
        // value stay literal.
        if (auto it = props.find(name); it != props.end())
          addConst(out, it->second);
        else
          missing.push_back(name);
      } else {
        // The search starts one past the current character, so each round consumes at least one
        // character even when it sits on a lone "$".
        const auto next = in.find_first_of("[($)", pos + 1);
        const auto stop = next == std::string_view::npos ? in.size() : next;
        // a lone "$" or a ")" outside a group is plain text
        addConst(out, in.substr(pos, stop - pos));
        pos = stop;
      }
    }
    return out;
  }
};

void appendText(const std::vector<Chunk>& chunks, std::string& out) {
  for (const auto& c : chunks) {
    if (auto* k = std::get_if<IvyPattern::Const>(&c))
      out += k->text;
    else if (auto* v = std::get_if<IvyPattern::Var>(&c))
      out += "[" + v->name + "]";
    else {
      out += "(";
      appendText(std::get<IvyPattern::Opt>(c).chunks, out);
      out += ")";
    }
  }
}

bool fill(const std::vector<Chunk>& chunks, const std::map<std::string, std::string>& vars,
          std::string& out) {
  for (const auto& c : chunks) {
    if (auto* k = std::get_if<IvyPattern::Const>(&c)) {
      out += k->text;
    } else if (auto* v = std::get_if<IvyPattern::Var>(&c)) {
      auto it = vars.find(v->name);
      if (it == vars.end()) return false;
      out += it->second;
    } else {
      // A failed fill leaves the text gathered so far in its output, so a group is built apart and
      // added only when complete. With a = "x" and no c, "[a](-[c])" gives "x", not "x-".
      std::string part;
      if (fill(std::get<IvyPattern::Opt>(c).chunks, vars, part)) out += part;
    }
  }
  return true;
}

}  // namespace

std::variant<IvyPattern, std::string> IvyPattern::parse(
    std::string_view text, const std::map<std::string, std::string>& properties) {
  Parser p{text, 0, properties, {}, false};
  IvyPattern result;
  while (p.pos < text.size() && !p.truncated) {
    auto part = p.chunks('\0');
    result.chunks_.insert(result.chunks_.end(), part.begin(), part.end());
    if (p.pos < text.size() && !p.truncated) {
      // a ")" with no open group
      p.addConst(result.chunks_, ")");
      ++p.pos;
    }
  }
  // Checked after the whole walk, so one message names the missing properties in order of
  // appearance, repeats included.
  if (!p.missing.empty()) {
    std::string msg = "Property(ies) not found: ";
    for (std::size_t i = 0; i < p.missing.size(); ++i) msg += (i ? ", " : "") + p.missing[i];
    return msg;
  }
  return result;
}

std::string IvyPattern::constantPrefix() const {
  std::string out;
  for (const auto& c : chunks_) {
    auto* k = std::get_if<Const>(&c);
    if (!k) break;
    out += k->text;
  }
  return out;
}

std::optional<std::string> IvyPattern::substitute(
    const std::map<std::string, std::string>& vars) const {
  std::string out;
  if (!fill(chunks_, vars, out)) return std::nullopt;
  return out;
}

std::string IvyPattern::text() const {
  std::string out;
  appendText(chunks_, out);
  return out;
}

}  // namespace vantle::resolver
