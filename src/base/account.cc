/*
 * Reads the account configuration and the account list from text that the caller has already
 * loaded. Both public functions give `anyLine` a lambda that returns true to stop the scan and
 * leaves its result in a captured local. Lines and fields are views into the caller's text; just
 * the name and home of the matching entry are copied out.
 */
#include "base/account.h"

#include <charconv>

namespace vantle::base::detail {

namespace {

// The carriage return counts as blank, so lines ending in CR LF read the same.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Calls `visit` with each line of `text` (without its line feed) until it
// returns true; returns whether one did.
template <typename Visit>
bool anyLine(std::string_view text, Visit visit) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (visit(line)) return true;
    // The last line may lack a line feed. A text that ends in one gives no extra empty line, since
    // the loop stops once nothing is left.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

bool passwdFilesFirst(std::string_view nsswitch) {
  bool filesFirst = false;
  anyLine(nsswitch, [&filesFirst](std::string_view line) {
    // The comment is cut off before the colon is looked for, so "# passwd: ldap" becomes empty and
    // is passed over.
    line = trimmed(line.substr(0, line.find('#')));
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || trimmed(line.substr(0, colon)) != "passwd") return false;
    std::string_view sources = trimmed(line.substr(colon + 1));
    std::size_t end = 0;
    while (end < sources.size() && !isBlank(sources[end]) && sources[end] != '[') ++end;
    // The whole first word must match, so "filesystem" does not count. The scan also stops at "[",
    // so an action written straight after "files" does no harm.
    filesFirst = sources.substr(0, end) == "files";
    return true;  // the first "passwd" line is the one that counts
  });
  return filesFirst;
}

std::optional<AccountEntry> passwdEntryOf(std::string_view passwd, std::uint32_t uid) {
  std::optional<AccountEntry> entry;
  anyLine(passwd, [&entry, uid](std::string_view line) {
    while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') return false;
    std::string_view fields[7];
    std::size_t count = 0;
    for (std::string_view rest = line; count < 7; ++count) {
      const std::size_t colon = rest.find(':');
      fields[count] = rest.substr(0, colon);
      if (colon == std::string_view::npos) {
        // `break` skips the loop's own increment, so the last field is counted here.
        ++count;
        break;
      }
      rest.remove_prefix(colon + 1);
    }
    // Six fields are enough, because the home directory is field 5 counted from zero; the shell
    // may be missing.
    if (count < 6) return false;
    std::uint32_t value = 0;
    const std::string_view id = fields[2];
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
    // from_chars stops at the first character that is no digit, so comparing `end` refuses
    // "1000x". A number too large for 32 bits sets `error`.
    if (id.empty() || error != std::errc() || end != id.data() + id.size() || value != uid) {
      return false;
    }
    entry.emplace();
    entry->name = std::string(fields[0]);
    entry->home = std::string(fields[5]);
    return true;
  });
  return entry;
}

}  // namespace vantle::base::detail
