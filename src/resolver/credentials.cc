/*
 * Loads repository credentials from the environment or a properties file and picks the entry that
 * fits a URL. credentialsFromEnvironment() chooses the source and hands its text to one of two
 * parsers, which share the line splitting and trimming helpers. Both parsers keep the order of the
 * input, and that order matters because authenticationFor() takes the first entry that fits.
 */
#include "resolver/credentials.h"

#include <map>
#include <regex>

#include "base/env.h"
#include "base/error.h"
#include "base/system_properties.h"
#include "resolver/cache_paths.h"
#include "resolver/local_files.h"

namespace vantle::resolver {

namespace {

std::string trim(std::string_view s) {
  // "\r" counts as blank, so text with CRLF line ends parses like text with plain newlines.
  const auto a = s.find_first_not_of(" \t\r");
  if (a == std::string_view::npos) return "";
  const auto b = s.find_last_not_of(" \t\r");
  return std::string(s.substr(a, b - a + 1));
}

std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string configDir() {
  if (auto d = base::envVar("COURSIER_CONFIG_DIR")) return *d;
  if (auto x = base::envVar("XDG_CONFIG_HOME"); x && !x->empty()) return *x + "/coursier";
  return base::systemProperty("user.home").value_or("") + "/.config/coursier";
}

}  // namespace

std::optional<std::vector<Credentials>> parseInlineCredentials(std::string_view text) {
  // The user part excludes ":", so the first colon after it splits and later ones stay in the
  // password: "h.example u:a:b" gives user "u" and password "a:b". The host and the password may
  // be empty.
  static const std::regex line(R"(([a-zA-Z0-9.-]*)(\(.*\))?[ ]+([^ :][^:]*):(.*))");
  std::vector<Credentials> out;
  for (const auto& raw : lines(text)) {
    const std::string l = trim(raw);
    if (l.empty()) continue;
    std::smatch m;
    // One malformed line rejects the whole text, including entries already parsed.
    if (!std::regex_match(l, m, line)) return std::nullopt;
    Credentials c;
    c.host = m[1];
    // Strips the parentheses that the group captured. "()" gives an empty realm, which differs
    // from no realm.
    if (m[2].matched) c.realm = std::string(m[2]).substr(1, m[2].length() - 2);
    c.user = m[3];
    c.password = m[4];
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<Credentials> parseCredentialsProperties(std::string_view text) {
  std::map<std::string, std::map<std::string, std::string>> groups;
  // The map sorts its prefixes, so the order of first appearance is kept separately for the
  // output.
  std::vector<std::string> order;
  for (const auto& raw : lines(text)) {
    const std::string l = trim(raw);
    if (l.empty() || l[0] == '#' || l[0] == '!') continue;
    const auto sep = l.find_first_of("=:");
    if (sep == std::string::npos) continue;
    const std::string key = trim(l.substr(0, sep));
    // Splitting at the last dot lets a prefix contain dots: "a.b.host" is property "host" of group
    // "a.b". A repeated key overwrites the earlier value.
    const auto dot = key.rfind('.');
    if (dot == std::string::npos) continue;
    const std::string prefix = key.substr(0, dot);
    if (!groups.count(prefix)) order.push_back(prefix);
    groups[prefix][key.substr(dot + 1)] = trim(l.substr(sep + 1));
  }
  std::vector<Credentials> out;
  for (const auto& p : order) {
    auto& g = groups[p];
    // A group without a host or a username is dropped silently; a missing password becomes an
    // empty one.
    if (!g.count("host") || !g.count("username")) continue;
    Credentials c;
    c.host = g["host"];
    if (g.count("realm")) c.realm = g["realm"];
    c.user = g["username"];
    c.password = g["password"];
    c.httpsOnly = g["https-only"] == "true";
    // A missing "auto" means true, but once present only the exact text "true" enables it.
    c.autoMatch = !g.count("auto") || g["auto"] == "true";
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<Credentials> credentialsFromEnvironment() {
  if (auto v = base::envVar("COURSIER_CREDENTIALS")) {
    // A leading "/" or "file:" marks a path, and anything else is parsed as inline entries. Once
    // the variable is set, the default file is not consulted, even if the named file cannot be
    // read.
    if (!v->empty() && (v->front() == '/' || v->rfind("file:", 0) == 0)) {
      const std::string path = v->front() == '/' ? *v : fileUrlPath(*v);
      return parseCredentialsProperties(readWholeFile(path).value_or(""));
    }
    auto inline_ = parseInlineCredentials(*v);
    if (!inline_) throw base::IllegalArgumentException("Malformed credentials");
    return *inline_;
  }
  return parseCredentialsProperties(
      readWholeFile(configDir() + "/credentials.properties").value_or(""));
}

std::optional<Authentication> authenticationFor(const std::string& url,
                                                const std::optional<Authentication>& given,
                                                const std::vector<Credentials>& credentials) {
  if (given && given->password) return given;
  const auto sep = url.find("://");
  if (sep == std::string::npos) return given;
  const std::string scheme = url.substr(0, sep);
  auto hostEnd = url.find_first_of("/:?#", sep + 3);
  if (hostEnd == std::string::npos) hostEnd = url.size();
  const std::string host = url.substr(sep + 3, hostEnd - sep - 3);
  for (const auto& c : credentials) {
    if (!c.autoMatch || c.host != host) continue;
    if (given && given->user != c.user) continue;
    // https passes for any entry, http only for one that is not https-only, and other schemes for
    // none. A refused entry does not end the search; a later one may still fit.
    if (scheme != "https" && (scheme != "http" || c.httpsOnly)) continue;
    return Authentication{c.user, c.password, scheme != "http"};
  }
  return given;
}

}  // namespace vantle::resolver
