// The repositories a resolution reads from, and the parser of the repository
// strings users write (".vantle-repositories", COURSIER_REPOSITORIES).
//
// A repository string is a short name (`central`, `ivy2Local`, `sonatype:NAME`
// ...), an Ivy pattern (`ivy:PATTERN`) or the root URL of a Maven repository.
// Credentials written into a URL (`https://user:pass@host/path`) become the
// repository's authentication and never stay in its root, so that logs and
// error texts that show a root show no secret.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/log.h"
#include "resolver/ivy_pattern.h"

namespace vantle::resolver {

/// Basic authentication sent with every request to a repository.
struct Authentication {
  std::string user;
  std::optional<std::string> password;
  /// Only sent over https (the root was not plain http).
  bool httpsOnly = true;
  friend bool operator==(const Authentication&, const Authentication&) = default;
};

/// A Maven-layout repository; `root` has no trailing "/" and no user info.
struct MavenRepository {
  std::string root;
  std::optional<Authentication> authentication;
  friend bool operator==(const MavenRepository&, const MavenRepository&) = default;
};

/// An Ivy-layout repository: where artifacts and ivy.xml files are.
struct IvyRepository {
  IvyPattern pattern;
  std::optional<IvyPattern> metadataPattern;
  /// Whether `.sha1` files are looked for next to the files.
  bool withChecksums = true;
  std::optional<Authentication> authentication;
  friend bool operator==(const IvyRepository&, const IvyRepository&) = default;
};

using Repository = std::variant<MavenRepository, IvyRepository>;

/// What the parser needs of the machine: the user's home directory (for
/// ivy2Local and m2Local), an Ivy home override, and whether a path names an
/// existing file that is not a directory.
struct RepositoryParserEnv {
  std::string userHome;
  std::optional<std::string> ivyHome;
  std::function<bool(const std::string&)> isNonDirectoryFile;
  /// The machine's own values (user.home, the `ivy.home` property, stat).
  static RepositoryParserEnv system();
};

/// One repository string; on failure the error text ("Error parsing URL foo
/// (no protocol: foo)", "Property(ies) not found: x").
std::variant<Repository, std::string> parseRepository(std::string_view text,
                                                      const RepositoryParserEnv& env);

/// Every string parsed in order: all the repositories, or every error in
/// input order. "default" is not special here.
std::variant<std::vector<Repository>, std::vector<std::string>> parseRepositories(
    const std::vector<std::string>& texts, const RepositoryParserEnv& env);

/// ivy2Local then central: the repositories used when nothing else is set.
std::vector<Repository> builtInDefaultRepositories(const RepositoryParserEnv& env);

/// The default repositories: COURSIER_REPOSITORIES when it is set, not blank
/// and parses (split on whitespace when it holds any, else at "|"; an entry
/// "default" stands for the built-in defaults), else the built-in defaults.
/// A value that does not parse is reported on `warn` and ignored.
std::vector<Repository> defaultRepositories(const std::optional<std::string>& coursierRepositories,
                                            const RepositoryParserEnv& env,
                                            const base::LogSink& warn);

/// `url` with its user info (between "//" and "@") replaced by "***", for
/// every text that shows a repository to a person.
std::string maskUserInfo(std::string_view url);

/// A short text naming a repository, for logs and errors: the Maven root or
/// the Ivy pattern, user info masked.
std::string describe(const Repository& repo);

}  // namespace vantle::resolver
