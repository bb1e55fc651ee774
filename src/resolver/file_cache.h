// The download API: the artifact cache shared with JVM tools.
//
// `FileCache::file` gives the local file of a URL. A `file:` URL is used in
// place. Any other URL is looked up in the cache directory (cache_paths.h)
// and downloaded when missing: into `.F.part` next to the file, under the
// per-file lock `F.lock` (an fcntl lock, so JVM tools and other launchers
// wait for each other), then renamed into place, its time set from
// Last-Modified, `.F.checked` touched. A file is checked against the
// repository's SHA-1 (a `X-Checksum-SHA1` header, else `<url>.sha1`) and
// downloaded again on a mismatch. A failed download leaves no file `F`, only
// the temporary and lock files that JVM tools leave too.
//
// Non-changing files in the cache are never asked for again; changing ones
// (snapshots, metadata) are downloaded again once their `.F.checked` is older
// than the TTL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "resolver/credentials.h"
#include "resolver/download_logger.h"
#include "resolver/http.h"
#include "resolver/repository.h"

namespace vantle::resolver {

/// Why a file could not be had. `message` is the text shown to people, e.g.
/// "not found: https://host/x.jar", "forbidden: URL", "unauthorized: URL",
/// "download error: Caught ... while downloading URL", "wrong checksum: ...".
struct ArtifactError {
  enum class Kind { NotFound, Forbidden, Unauthorized, DownloadError, WrongChecksum, WrongLength };
  Kind kind = Kind::NotFound;
  std::string message;
  bool notFound() const { return kind == Kind::NotFound || kind == Kind::Forbidden; }
};

/// One file to get.
struct Artifact {
  Artifact() = default;
  Artifact(std::string u, bool isChanging = false, bool withChecksums = true,  // NOLINT: implicit
           std::optional<Authentication> auth = std::nullopt)
      : url(std::move(u)),
        changing(isChanging),
        checksums(withChecksums),
        authentication(std::move(auth)) {}
  std::string url;
  /// Snapshots and metadata: looked up again after the TTL.
  bool changing = false;
  /// Look for a SHA-1 to check the file against.
  bool checksums = true;
  std::optional<Authentication> authentication;
};

/// The result of getting one file: the absolute local path, or the error.
struct FetchResult {
  std::optional<std::string> file;
  std::optional<ArtifactError> error;
  bool ok() const { return file.has_value(); }
};

struct CacheOptions {
  /// The cache directory; `cacheLocation(CacheEnv::system())` by default.
  std::string location;
  /// Downloads at once in `files`.
  int parallelDownloads = 6;
  /// Attempts after a failure that may pass (5xx, 429, transport errors,
  /// checksum mismatches).
  int retries = 5;
  /// The first pause between attempts; it doubles each time.
  std::int64_t retryBackoffMillis = 10;
  /// How long a changing file stays fresh; negative = forever.
  std::int64_t ttlMillis = 24LL * 3600 * 1000;
  /// No byte for this long fails a transfer (and a connection attempt).
  std::int64_t timeoutMillis = 60000;
  ProxySettings proxy;
  /// Matched to URLs by host (credentials.h).
  std::vector<Credentials> credentials;
  /// Set when the CI variable is: a Retry-After may then wait a minute.
  bool ci = false;
  /// From the environment (COURSIER_CACHE, COURSIER_TTL, CI), the machine and
  /// the proxy properties (proxy_setup.h).
  static CacheOptions fromEnvironment();
};

/// Which files a pass may use. `Local` uses what is on disk (and updates
/// changing files past their TTL); `Network` also downloads missing files.
enum class CachePass { Local, Network };

class FileCache {
 public:
  /// `logger` and `http` may be null (no display; the libcurl client).
  explicit FileCache(CacheOptions options, DownloadLogger* logger = nullptr,
                     HttpClient* http = nullptr, base::Clock* clock = nullptr);

  const CacheOptions& options() const { return options_; }
  DownloadLogger* logger() const { return logger_; }

  /// The file of a URL, downloaded when needed (both passes).
  FetchResult file(const Artifact& artifact) const;
  /// The same, limited to one pass.
  FetchResult file(const Artifact& artifact, CachePass pass) const;
  /// Many files, `parallelDownloads` at a time; results in input order.
  std::vector<FetchResult> files(const std::vector<Artifact>& artifacts) const;
  std::vector<FetchResult> files(const std::vector<Artifact>& artifacts, CachePass pass) const;
  /// Where a URL's file is (or would be); a refused URL throws
  /// `IllegalArgumentException`.
  std::string localFileOf(const Artifact& artifact) const;

 private:
  FetchResult local(const Artifact& a, const std::string& path, CachePass pass) const;
  std::optional<ArtifactError> download(const Artifact& a, const std::string& path) const;
  std::optional<ArtifactError> downloadOnce(const Artifact& a, const std::string& path,
                                            bool& retryable, std::int64_t& waitMillis) const;
  std::optional<ArtifactError> verify(const Artifact& a, const std::string& path, CachePass pass,
                                      std::optional<std::int64_t> knownTime) const;
  bool fresh(const std::string& path) const;

  CacheOptions options_;
  DownloadLogger* logger_;
  HttpClient* http_;
  base::Clock* clock_;
};

/// The SHA-1 of a file as 40 lower-case hex digits.
std::string sha1Hex(const std::string& path);
/// The checksum in the text of a checksum file: 20 raw bytes, or the first
/// hex token of 32, 40, 64 or 128 digits (lower-cased); nothing otherwise.
std::optional<std::string> parseChecksumFile(const std::string& content);

}  // namespace vantle::resolver
