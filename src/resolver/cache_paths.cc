/*
 * Computes where the cache lives and which path in it belongs to a URL, without touching the files
 * themselves. CacheEnv::system() gathers the surroundings and cacheLocation() picks a root from
 * them, so that choice can be made from hand-built values too. localFile() then either decodes a
 * file: URL into its own path or builds an escaped path below the root it is given.
 */
#include "resolver/cache_paths.h"

#include "base/env.h"
#include "base/system_properties.h"
#include "resolver/local_files.h"

namespace vantle::resolver {

CacheEnv CacheEnv::system() {
  return CacheEnv{base::envVar("COURSIER_CACHE"), base::envVar("XDG_CACHE_HOME"),
                  base::systemProperty("user.home").value_or("/")};
}

std::string cacheLocation(const CacheEnv& env) {
  if (env.coursierCache) return absolutePath(*env.coursierCache);
  if (env.xdgCacheHome && !env.xdgCacheHome->empty()) return *env.xdgCacheHome + "/coursier/v1";
  std::string home = env.userHome;
  // Dropping one trailing slash avoids a double one: a home of "/" gives "/.cache/coursier/v1".
  if (!home.empty() && home.back() == '/') home.pop_back();
  return home + "/.cache/coursier/v1";
}

std::string escapeCachePath(std::string_view text) {
  static constexpr std::string_view kSpecial = " %$&+,:;=?@<>#";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Plain char may be signed, and a negative value would index kHex out of range after the
    // shift.
    const auto c = static_cast<unsigned char>(ch);
    // "%" is itself escaped, so escaping twice changes the result: a space becomes "%20" and then
    // "%2520". Slashes pass through and keep separating directories.
    if (c >= 128 || kSpecial.find(ch) != std::string_view::npos) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

bool isFileUrl(std::string_view url) { return url.substr(0, 5) == "file:"; }

std::string fileUrlPath(std::string_view url) {
  std::string_view rest = url.substr(5);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  std::string out;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    // Both hex digits must be present; an incomplete or invalid escape such as a final "%2" is
    // copied literally.
    if (rest[i] == '%' && i + 2 < rest.size() + 0 && hex(rest[i + 1]) >= 0 &&
        hex(rest[i + 2]) >= 0) {
      out += static_cast<char>(hex(rest[i + 1]) * 16 + hex(rest[i + 2]));
      i += 2;
    } else {
      out += rest[i];
    }
  }
  return out;
}

base::Result<std::string> localFile(std::string_view url, std::string_view cacheRoot,
                                    const std::optional<std::string>& user) {
  if (isFileUrl(url)) return base::Result<std::string>(fileUrlPath(url));
  const auto sep = url.find(':');
  if (sep == std::string_view::npos)
    return base::Failure{"No protocol found in URL " + std::string(url)};
  const std::string_view proto = url.substr(0, sep);
  std::string_view rest = url.substr(sep + 1);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  // Segments "." and ".." would let a URL point outside its directory.
  std::size_t start = 0;
  // The "<=" also visits the empty segment after a trailing slash; setting start one past the end
  // is what stops the loop.
  while (start <= rest.size()) {
    auto end = rest.find('/', start);
    if (end == std::string_view::npos) end = rest.size();
    const auto seg = rest.substr(start, end - start);
    if (seg == "." || seg == "..")
      return base::Failure{std::string(url) + " contains at least one redundant path element"};
    start = end + 1;
  }
  std::string rel = std::string(proto) + "/";
  if (user) rel += *user + "@";
  rel += rest;
  // A URL ending in "/" would name a directory, so it gets a file name inside that directory.
  if (!rel.empty() && rel.back() == '/') rel += ".directory";
  std::string root(cacheRoot);
  if (!root.empty() && root.back() == '/') root.pop_back();
  return base::Result<std::string>(root + "/" + escapeCachePath(rel));
}

}  // namespace vantle::resolver
