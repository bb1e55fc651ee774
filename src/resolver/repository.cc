#include "resolver/repository.h"

#include <algorithm>
#include <cctype>
#include <regex>

#include "base/system_properties.h"
#include "base/url_text.h"
#include "resolver/local_files.h"

namespace vantle::resolver {

namespace {

struct Named {
  std::string_view prefix;  // "central:" style prefixes end with ':'
  std::string_view root;
};

// Short names with a NAME suffix, each mapped to a Maven root.
constexpr Named kPrefixed[] = {
    {"central:", "https://central.sonatype.com/repository/"},
    {"sonatype:", "https://oss.sonatype.org/content/repositories/"},
    {"sonatype-s01:", "https://s01.oss.sonatype.org/content/repositories/"},
    {"apache:", "https://repository.apache.org/content/repositories/"},
    {"sbt-maven:", "https://repo.scala-sbt.org/scalasbt/maven-"},
};

constexpr Named kPlain[] = {
    {"central", "https://repo1.maven.org/maven2"},
    {"scala-integration", "https://scala-ci.typesafe.com/artifactory/scala-integration"},
    {"scala-nightlies", "https://scala-ci.typesafe.com/artifactory/scala-integration"},
    {"jitpack", "https://jitpack.io"},
    {"clojars", "https://repo.clojars.org"},
    {"jcenter", "https://jcenter.bintray.com"},
    {"google", "https://maven.google.com"},
    {"gcs", "https://maven-central.storage-download.googleapis.com/maven2"},
    {"gcs-eu", "https://maven-central-eu.storage-download.googleapis.com/maven2"},
    {"gcs-asia", "https://maven-central-asia.storage-download.googleapis.com/maven2"},
};

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

IvyRepository ivyWithDefaultPattern(const std::string& base) {
  auto p = IvyPattern::parse(base + std::string(kDefaultIvyPattern));
  return IvyRepository{std::get<IvyPattern>(p), std::nullopt, true, std::nullopt};
}

std::string withSlash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

std::string ivyHome(const RepositoryParserEnv& env) {
  return withSlash(env.ivyHome ? *env.ivyHome : withSlash(env.userHome) + ".ivy2");
}

bool validProtocol(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin() + 1, s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-';
  });
}

// The check that the URL class of a JVM makes of a root: a known scheme.
// Returns the error message, or nothing when the URL is acceptable.
std::optional<std::string> urlProblem(std::string_view url) {
  std::string_view spec = url;
  while (!spec.empty() && static_cast<unsigned char>(spec.front()) <= ' ') spec.remove_prefix(1);
  while (!spec.empty() && static_cast<unsigned char>(spec.back()) <= ' ') spec.remove_suffix(1);
  std::optional<std::string> protocol;
  for (std::size_t i = 0; i < spec.size(); ++i) {
    if (spec[i] == '/') break;
    if (spec[i] == ':') {
      std::string s(spec.substr(0, i));
      std::transform(s.begin(), s.end(), s.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (validProtocol(s)) protocol = s;
      break;
    }
  }
  if (!protocol) return "no protocol: " + std::string(url);
  static constexpr std::string_view kKnown[] = {"http", "https", "file",  "jar",
                                                "ftp",  "jrt",   "mailto"};
  if (std::find(std::begin(kKnown), std::end(kKnown), *protocol) == std::end(kKnown))
    return "unknown protocol: " + *protocol;
  return std::nullopt;
}

// Splits "scheme://user:pass@host/..." into the root without user info and
// the authentication. User info is taken verbatim (no percent-decoding).
std::pair<std::string, std::optional<Authentication>> splitCredentials(const std::string& url) {
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return {url, std::nullopt};
  const auto authStart = schemeEnd + 3;
  auto authEnd = url.find_first_of("/?#", authStart);
  if (authEnd == std::string::npos) authEnd = url.size();
  const auto at = url.find('@', authStart);
  if (at == std::string::npos || at >= authEnd) return {url, std::nullopt};
  if (url.find('@', at + 1) < authEnd) return {url, std::nullopt};
  const std::string info = url.substr(authStart, at - authStart);
  Authentication auth;
  if (auto colon = info.find(':'); colon != std::string::npos) {
    auth.user = info.substr(0, colon);
    auth.password = info.substr(colon + 1);
  } else {
    auth.user = info;
  }
  std::string scheme = url.substr(0, schemeEnd);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auth.httpsOnly = scheme != "http";
  return {url.substr(0, authStart) + url.substr(at + 1), std::move(auth)};
}

// The shape of the string alone, before the root is checked.
std::variant<Repository, std::string> shape(std::string_view text) {
  const std::string s(text);
  for (const auto& n : kPlain)
    if (s == n.prefix) return MavenRepository{std::string(n.root), std::nullopt};
  for (const auto& n : kPrefixed)
    if (startsWith(s, n.prefix))
      return MavenRepository{std::string(n.root) + s.substr(n.prefix.size()), std::nullopt};
  if (startsWith(s, "bintray-ivy:"))
    return ivyWithDefaultPattern("https://dl.bintray.com/" + withSlash(s.substr(12)));
  if (startsWith(s, "bintray:")) {
    std::string id = s.substr(8);
    if (s.find('/') == std::string::npos) id += "/maven";
    return MavenRepository{"https://dl.bintray.com/" + id, std::nullopt};
  }
  if (startsWith(s, "typesafe:ivy-"))
    return ivyWithDefaultPattern("https://repo.typesafe.com/typesafe/ivy-" +
                                 withSlash(s.substr(13)));
  if (startsWith(s, "typesafe:"))
    return MavenRepository{"https://repo.typesafe.com/typesafe/" + s.substr(9), std::nullopt};
  if (startsWith(s, "sbt-plugin:"))
    return ivyWithDefaultPattern("https://repo.scala-sbt.org/scalasbt/sbt-plugin-" +
                                 withSlash(s.substr(11)));
  if (startsWith(s, "ivy:")) {
    const std::string rest = s.substr(4);
    const auto bar = rest.find('|');
    auto main = IvyPattern::parse(rest.substr(0, bar));
    if (auto* err = std::get_if<std::string>(&main)) return *err;
    IvyRepository repo{std::get<IvyPattern>(main), std::nullopt, true, std::nullopt};
    if (bar != std::string::npos) {
      auto meta = IvyPattern::parse(rest.substr(bar + 1));
      if (auto* err = std::get_if<std::string>(&meta)) return *err;
      repo.metadataPattern = std::get<IvyPattern>(meta);
    }
    return repo;
  }
  std::string root = s;
  if (!root.empty() && root.back() == '/') root.pop_back();
  return MavenRepository{root, std::nullopt};
}

}  // namespace

RepositoryParserEnv RepositoryParserEnv::system() {
  RepositoryParserEnv env;
  env.userHome = base::systemProperty("user.home").value_or("");
  env.ivyHome = base::systemProperty("coursier.ivy.home");
  if (!env.ivyHome) env.ivyHome = base::systemProperty("ivy.home");
  env.isNonDirectoryFile = &isExistingNonDirectory;
  return env;
}

std::variant<Repository, std::string> parseRepository(std::string_view text,
                                                      const RepositoryParserEnv& env) {
  if (text == "ivy2local" || text == "ivy2Local")
    return ivyWithDefaultPattern("file:" + ivyHome(env) + "local/");
  if (text == "ivy2cache" || text == "ivy2Cache") {
    const std::string base = "file:" + ivyHome(env) + "cache/";
    auto p = IvyPattern::parse(base +
                               "(scala_[scalaVersion]/)(sbt_[sbtVersion]/)[organisation]/[module]/"
                               "[type]s/[artifact]-[revision](-[classifier]).[ext]");
    auto m = IvyPattern::parse(base +
                               "(scala_[scalaVersion]/)(sbt_[sbtVersion]/)[organisation]/[module]/"
                               "[type]-[revision](-[classifier]).[ext]");
    return IvyRepository{std::get<IvyPattern>(p), std::get<IvyPattern>(m), false, std::nullopt};
  }
  if (text == "m2Local" || text == "m2local")
    return MavenRepository{"file:" + withSlash(env.userHome) + ".m2/repository", std::nullopt};
  auto shaped = shape(text);
  if (auto* err = std::get_if<std::string>(&shaped)) return *err;
  Repository repo = std::get<Repository>(std::move(shaped));
  // The root is checked as a URL; credentials in it move to the authentication.
  std::string root = std::visit(
      [](const auto& r) -> std::string {
        if constexpr (std::is_same_v<std::decay_t<decltype(r)>, MavenRepository>)
          return r.root;
        else
          return r.pattern.constantPrefix();
      },
      repo);
  if (auto problem = urlProblem(root)) {
    const std::string shown = maskUserInfo(root);
    const std::string msg = "Error parsing URL " + shown + " (" + maskUserInfo(*problem) + ")";
    const bool noProtocol = startsWith(*problem, "no protocol: ");
    if (!noProtocol || root.find('/') == std::string::npos) return msg;
    if (env.isNonDirectoryFile && env.isNonDirectoryFile(root))
      return msg + ", and " + shown + " not a directory";
    return repo;  // a plain path: kept as written
  }
  if (auto* maven = std::get_if<MavenRepository>(&repo)) {
    auto [clean, auth] = splitCredentials(maven->root);
    maven->root = clean;
    maven->authentication = auth;
  } else {
    auto& ivy = std::get<IvyRepository>(repo);
    auto [clean, auth] = splitCredentials(ivy.pattern.text());
    if (auth) {
      ivy.pattern = std::get<IvyPattern>(IvyPattern::parse(clean));
      ivy.authentication = auth;
    }
  }
  return repo;
}

std::variant<std::vector<Repository>, std::vector<std::string>> parseRepositories(
    const std::vector<std::string>& texts, const RepositoryParserEnv& env) {
  std::vector<Repository> repos;
  std::vector<std::string> errors;
  for (const auto& t : texts) {
    auto r = parseRepository(t, env);
    if (auto* err = std::get_if<std::string>(&r))
      errors.push_back(*err);
    else
      repos.push_back(std::get<Repository>(std::move(r)));
  }
  if (!errors.empty()) return errors;
  return repos;
}

std::vector<Repository> builtInDefaultRepositories(const RepositoryParserEnv& env) {
  return {std::get<Repository>(parseRepository("ivy2Local", env)),
          std::get<Repository>(parseRepository("central", env))};
}

std::vector<Repository> defaultRepositories(const std::optional<std::string>& value,
                                            const RepositoryParserEnv& env,
                                            const base::LogSink& warn) {
  auto defaults = builtInDefaultRepositories(env);
  if (!value) return defaults;
  const auto first = value->find_first_not_of(" \t\n\r\f\v");
  if (first == std::string::npos) return defaults;
  const auto last = value->find_last_not_of(" \t\n\r\f\v");
  const std::string trimmed = value->substr(first, last - first + 1);
  std::vector<std::string> pieces;
  const bool spaces = trimmed.find_first_of(" \t\n\r\f\v") != std::string::npos;
  std::size_t start = 0;
  while (start <= trimmed.size()) {
    const auto end =
        spaces ? trimmed.find_first_of(" \t\n\r\f\v", start) : trimmed.find('|', start);
    const auto stop = end == std::string::npos ? trimmed.size() : end;
    if (stop > start) pieces.push_back(trimmed.substr(start, stop - start));
    start = stop + 1;
  }
  std::vector<Repository> repos;
  std::vector<std::string> errors;
  for (const auto& p : pieces) {
    if (p == "default") {
      repos.insert(repos.end(), defaults.begin(), defaults.end());
      continue;
    }
    auto r = parseRepository(p, env);
    if (auto* err = std::get_if<std::string>(&r))
      errors.push_back(*err);
    else
      repos.push_back(std::get<Repository>(std::move(r)));
  }
  if (errors.empty()) return repos;
  if (warn) {
    std::string msg =
        "Ignoring environment variable COURSIER_REPOSITORIES, error parsing repositories from "
        "it:\n";
    for (const auto& e : errors) msg += "  " + e + "\n";
    msg.pop_back();
    warn(msg);
  }
  return defaults;
}

std::string maskUserInfo(std::string_view url) { return base::maskUrlUserInfo(url); }

std::string describe(const Repository& repo) {
  if (auto* m = std::get_if<MavenRepository>(&repo)) return maskUserInfo(m->root);
  return maskUserInfo(std::get<IvyRepository>(repo).pattern.text());
}

}  // namespace vantle::resolver
