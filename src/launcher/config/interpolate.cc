/*
 * Replaces dollar references in a text in one left-to-right pass. At a dollar sign the scan asks
 * `groupEnd` where the name ends, first inside braces and then bare; a match is looked up in the
 * variables or handed to the callback. Replacement text goes straight to the output and is not
 * scanned again, so a value that holds "$1" stays as it is.
 */
#include "launcher/config/interpolate.h"

#include "base/error.h"

namespace vantle::constants {

namespace {

bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

// The end of the group "$" or a name that starts at `pos`, or npos.
std::size_t groupEnd(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return std::string_view::npos;
  if (text[pos] == '$') return pos + 1;
  if (!isNameStart(text[pos])) return std::string_view::npos;
  std::size_t end = pos + 1;
  while (end < text.size() && isNameChar(text[end])) ++end;
  return end;
}

}  // namespace

std::string interpolateEnvVars(std::string_view text, const VarMap& vars,
                               const std::function<std::string(const std::string&)>& onMissing) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '$') {
      out += text[i++];
      continue;
    }
    // The braced form is tried first, then the bare one.
    std::size_t groupStart = i + 2;
    std::size_t end = std::string_view::npos;
    std::size_t next = 0;
    if (i + 1 < text.size() && text[i + 1] == '{') {
      end = groupEnd(text, groupStart);
      if (end != std::string_view::npos && end < text.size() && text[end] == '}') {
        next = end + 1;
      } else {
        // Clearing `end` sends an unclosed or invalid group on to the bare attempt. That one
        // starts at "{", which begins no name, so "${HOME" comes out unchanged.
        end = std::string_view::npos;
      }
    }
    if (end == std::string_view::npos) {
      groupStart = i + 1;
      end = groupEnd(text, groupStart);
      next = end;
    }
    if (end == std::string_view::npos) {
      // Copies the dollar sign alone, so that the scan can still find a reference right behind it:
      // "${$X}" with X = "x" gives "${x}".
      out += text[i++];
      continue;
    }
    const std::string name(text.substr(groupStart, end - groupStart));
    if (name == "$") {
      out += '$';
    } else if (const auto it = vars.find(name); it != vars.end()) {
      out += it->second;
    } else {
      out += onMissing(name);
    }
    i = next;
  }
  return out;
}

std::string interpolateEnvVars(std::string_view text, const VarMap& vars) {
  return interpolateEnvVars(text, vars, [](const std::string& name) -> std::string {
    throw base::IllegalArgumentException("Cannot interpolate missing env var '" + name + "'");
  });
}

}  // namespace vantle::constants
