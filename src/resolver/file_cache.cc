/*
 * Finds artifacts in the cache directory and downloads those that are missing or stale. A request
 * resolves credentials, maps the URL to a path, consults the disk, downloads under a per-file lock
 * if needed, and then compares the SHA-1 where one can be had. State lives in side files next to
 * the artifact: partial data, the time of the last check, and expected and computed digests.
 * Downloads go to the partial file and are renamed into place at the end, so readers do not see a
 * half-written artifact. Batch requests share this path across several threads.
 */
#include "resolver/file_cache.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "base/env.h"
#include "base/error.h"
#include "resolver/cache_paths.h"
#include "resolver/local_files.h"
#include "resolver/proxy_setup.h"
#include "resolver/sha1.h"

namespace vantle::resolver {

namespace {

// The side files of a cached file F in directory D.
struct SideFiles {
  // For "/c/h/x.jar", dir is "/c/h" and name is "x.jar", so the partial file is "/c/h/.x.jar.part"
  // and the lock "/c/h/x.jar.lock". The path must contain a slash for this split to work.
  std::string dir, name;
  explicit SideFiles(const std::string& path) {
    const auto slash = path.rfind('/');
    dir = path.substr(0, slash);
    name = path.substr(slash + 1);
  }
  std::string hidden(const std::string& suffix) const { return dir + "/." + name + suffix; }
  std::string part() const { return hidden(".part"); }
  std::string partLength() const { return hidden(".part.length"); }
  std::string checked() const { return hidden(".checked"); }
  std::string headerSha1() const { return hidden("__sha1"); }
  std::string computedSha1() const { return hidden("__sha1.computed"); }
  std::string lock() const { return dir + "/" + name + ".lock"; }
  // Called when the artifact is replaced or rejected, as these digests describe the old content.
  void removeChecksums() const {
    for (const char* s : {"__sha1", "__md5", "__sha256", "__sha1.computed"}) removeFile(hidden(s));
  }
};

std::string toHex(const unsigned char* d, std::size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    // High four bits first: the byte 0xA3 becomes "a3".
    out += kHex[d[i] >> 4];
    out += kHex[d[i] & 15];
  }
  return out;
}

// "24 hours", "5 min", "10s", "0", "Inf": milliseconds, negative for never.
std::optional<std::int64_t> parseDuration(std::string text) {
  // Blanks are dropped, so "24 hours" is read as "24hours": the digits 24, then the unit, giving
  // 86400000.
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  if (text == "Inf" || text == "inf") return -1;
  std::size_t i = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  // Text without leading digits or with an unknown unit gives nothing, and fromEnvironment then
  // keeps the default TTL.
  if (i == 0) return std::nullopt;
  const std::int64_t n = std::stoll(text.substr(0, i));
  const std::string unit = text.substr(i);
  if (unit.empty() || unit == "ms" || unit == "millis" || unit == "milliseconds") return n;
  if (unit == "s" || unit == "sec" || unit == "second" || unit == "seconds") return n * 1000;
  if (unit == "m" || unit == "min" || unit == "minute" || unit == "minutes") return n * 60000;
  if (unit == "h" || unit == "hour" || unit == "hours") return n * 3600000;
  if (unit == "d" || unit == "day" || unit == "days") return n * 86400000;
  return std::nullopt;
}

ArtifactError error(ArtifactError::Kind kind, std::string message) {
  return ArtifactError{kind, std::move(message)};
}

std::string caught(const std::string& what, const std::string& url) {
  return "download error: Caught java.io.IOException (" + what + ") while downloading " + url;
}

std::string structureLock(const std::string& cacheRoot) { return cacheRoot + "/.structure.lock"; }

}  // namespace

CacheOptions CacheOptions::fromEnvironment() {
  CacheOptions o;
  o.location = cacheLocation(CacheEnv::system());
  if (auto ttl = base::envVar("COURSIER_TTL")) {
    if (auto ms = parseDuration(*ttl)) o.ttlMillis = *ms;
  }
  o.ci = base::envVar("CI").has_value();
  o.proxy = proxySettingsFromProperties();
  o.credentials = credentialsFromEnvironment();
  return o;
}

// The cache keeps plain pointers and does not delete them, so a logger, client or clock passed in
// must outlive it. A null client or clock is replaced by the shared default; a null logger stays
// null and is tested before each use.
FileCache::FileCache(CacheOptions options, DownloadLogger* logger, HttpClient* http,
                     base::Clock* clock)
    : options_(std::move(options)),
      logger_(logger),
      http_(http ? http : &curlHttpClient()),
      clock_(clock ? clock : &base::Clock::system()) {}

// The user name is an input to the path, so the same URL has to be looked up with the same
// authentication each time.
std::string FileCache::localFileOf(const Artifact& a) const {
  std::optional<std::string> user;
  if (a.authentication) user = a.authentication->user;
  auto r = localFile(a.url, options_.location, user);
  if (!r.ok()) throw base::IllegalArgumentException(r.failure().message);
  return std::move(r).value();
}

bool FileCache::fresh(const std::string& path) const {
  if (options_.ttlMillis < 0) return true;
  // The age is that of the ".checked" file, not of the artifact, whose own time may come from the
  // server. Without a ".checked" file the artifact counts as stale. One touched at 1000 with a TTL
  // of 5000 is fresh until just before 6000.
  const auto checked = modifiedMillis(SideFiles(path).checked());
  return checked && *checked + options_.ttlMillis > clock_->currentTimeMillis();
}

FetchResult FileCache::file(const Artifact& a) const {
  auto r = file(a, CachePass::Local);
  // Any failure of the local pass leads to the network pass, not just a missing file. A file: URL
  // has nothing to download, so its first result stands.
  if (r.ok() || isFileUrl(a.url)) return r;
  return file(a, CachePass::Network);
}

FetchResult FileCache::file(const Artifact& given, CachePass pass) const {
  // Works on a copy so that matching credentials can be filled in. This comes before localFileOf
  // because the user takes part in the path.
  Artifact a = given;
  if (!options_.credentials.empty() && !isFileUrl(a.url))
    a.authentication = authenticationFor(a.url, a.authentication, options_.credentials);
  std::string path;
  try {
    path = localFileOf(a);
  } catch (const base::Error& e) {
    return {std::nullopt, error(ArtifactError::Kind::DownloadError, e.messageOrEmpty())};
  }
  try {
    // Failures below may be thrown, for example by file operations; here they become a
    // DownloadError in the result.
    return local(a, path, pass);
  } catch (const std::exception& e) {
    return {std::nullopt, error(ArtifactError::Kind::DownloadError, caught(e.what(), a.url))};
  }
}

FetchResult FileCache::local(const Artifact& a, const std::string& path, CachePass pass) const {
  if (isFileUrl(a.url)) {
    if (fileExists(path)) return {absolutePath(path), std::nullopt};
    return {std::nullopt, error(ArtifactError::Kind::NotFound, "not found: " + path)};
  }
  const auto presentTime = modifiedMillis(path);
  const bool present = presentTime.has_value();
  if (!present && pass == CachePass::Local)
    return {std::nullopt, error(ArtifactError::Kind::NotFound, "not found: " + a.url)};
  std::optional<std::int64_t> fileTime = presentTime;
  // A stale changing file is downloaded even in the local pass. An unchanging file that is present
  // is not.
  if (!present || (a.changing && !fresh(path))) {
    if (auto err = download(a, path)) {
      // A changing file that could not be refreshed is still the last known one.
      if (!(present && a.changing && fileExists(path))) return {std::nullopt, err};
    }
    // The time read earlier may belong to the replaced file, so verify must read it again.
    fileTime.reset();
  }
  if (auto err = verify(a, path, pass, fileTime)) return {std::nullopt, err};
  return {path, std::nullopt};
}

std::optional<ArtifactError> FileCache::verify(const Artifact& a, const std::string& path,
                                               CachePass pass,
                                               std::optional<std::int64_t> knownTime) const {
  if (!a.checksums) return std::nullopt;
  // Each round finds the expected digest, gets the actual one and compares. With retries at 5, a
  // lasting mismatch leads to five further downloads before the error is returned.
  for (int attempt = 0;; ++attempt) {
    const SideFiles side(path);
    std::optional<std::string> expected;
    std::string source;
    if (auto header = readWholeFile(side.headerSha1())) {
      expected = parseChecksumFile(*header);
      source = side.headerSha1();
    }
    if (!expected) {
      // Checksums are off for the checksum file itself, which ends the recursion. It carries the
      // same authentication, so its path is worked out for the same user.
      Artifact sum{a.url + ".sha1", a.changing, false, a.authentication};
      // A file found in the cache is checked against what the cache holds:
      // a checksum that was never published is not asked for on every run.
      // The cached checksum of a file that does not change is read at once.
      std::optional<std::string> text;
      if (!a.changing) {
        source = localFileOf(sum);
        text = readWholeFile(source);
      }
      if (!text) {
        // The one-argument form adds the network pass, so a missing checksum file is downloaded
        // only when this call is itself in the network pass.
        auto r = pass == CachePass::Local ? file(sum, CachePass::Local) : file(sum);
        if (!r.ok()) {
          if (r.error->notFound()) return std::nullopt;  // no checksum published: accepted
          return r.error;
        }
        text = readWholeFile(*r.file).value_or("");
        source = *r.file;
      }
      expected = parseChecksumFile(*text);
      if (!expected) return std::nullopt;
    }
    std::string actual;
    const auto computed = readWholeFileWithTime(side.computedSha1());
    const auto fileTime = knownTime ? *knownTime : modifiedMillis(path).value_or(0);
    knownTime.reset();  // a file downloaded again below has a new time
    // The stored digest is 20 raw bytes and counts only if it is at least as new as the artifact.
    // With a file time of 3000, a digest written at 5000 is reused and one from 2000 is computed
    // again.
    if (computed && computed->first.size() == 20 && computed->second >= fileTime) {
      actual = toHex(reinterpret_cast<const unsigned char*>(computed->first.data()), 20);
    } else {
      actual = sha1Hex(path);
      std::string raw;
      // Two hex digits make one byte, so 40 digits become the 20 bytes that the size test above
      // expects.
      for (std::size_t i = 0; i < 40; i += 2)
        raw += static_cast<char>(std::stoi(actual.substr(i, 2), nullptr, 16));
      writeWholeFile(side.computedSha1(), raw);
    }
    if (expected->size() != 40 || *expected == actual) return std::nullopt;
    const std::string message = "wrong checksum: " + path + " (expected SHA-1 " + *expected +
                                " in " + source + ", got " + actual + ")";
    // The checksum may be the wrong half of the pair, so it is removed together with the artifact.
    // Left in place, the artifact would also make download return early as already present.
    removeFile(path);
    side.removeChecksums();
    if (source != side.headerSha1()) removeFile(source);
    if (attempt >= options_.retries) return error(ArtifactError::Kind::WrongChecksum, message);
    if (auto err = download(a, path)) return err;
  }
}

std::optional<ArtifactError> FileCache::download(const Artifact& a, const std::string& path) const {
  const SideFiles side(path);
  {
    makeDirectories(options_.location);
    // One lock for the whole cache guards the creation of directories. It is released before the
    // per-file lock is taken, so a long transfer does not hold up other artifacts.
    auto structure = FileLock::acquire(structureLock(options_.location), true);
    makeDirectories(side.dir);
    structure->unlock(false);
  }
  auto lock = FileLock::acquire(side.lock(), /*wait=*/true);
  // Another process or thread may have fetched it while this one waited.
  if (fileExists(path) && (!a.changing || fresh(path))) {
    lock->unlock(true);
    return std::nullopt;
  }
  std::optional<ArtifactError> err;
  std::int64_t backoff = options_.retryBackoffMillis;
  // With the defaults there are up to six attempts, with pauses of 10, 20, 40, 80 and 160 ms
  // between them.
  for (int attempt = 0;; ++attempt) {
    bool retryable = false;
    std::int64_t wait = -1;
    err = downloadOnce(a, path, retryable, wait);
    if (!err || !retryable || attempt >= options_.retries) break;
    // A negative wait means the server named no delay. The backoff doubles even when the server's
    // delay was used.
    clock_->sleepMillis(wait >= 0 ? wait : backoff);
    backoff *= 2;
  }
  lock->unlock(true);
  return err;
}

std::optional<ArtifactError> FileCache::downloadOnce(const Artifact& a, const std::string& path,
                                                     bool& retryable,
                                                     std::int64_t& waitMillis) const {
  const SideFiles side(path);
  // The size of the partial file is the offset to resume from; zero asks for the whole resource.
  const std::int64_t existing = fileSize(side.part()).value_or(0);
  auto out = openForWrite(side.part(), /*append=*/true);
  std::int64_t written = existing;
  bool started = false;
  if (logger_) logger_->downloadingArtifact(a.url);
  HttpRequest req{a.url, false, a.authentication, existing, options_.timeoutMillis, options_.proxy};
  // Credentials limited to https are dropped for other schemes, so they are not sent in the clear.
  // The request itself still goes out.
  if (a.authentication && a.authentication->httpsOnly && a.url.rfind("https:", 0) != 0)
    req.authentication.reset();
  std::string writeError;
  auto sink = [&](const HttpResponse& head, const char* data, std::size_t n) {
    // After a failed write the remaining chunks are ignored. The error is kept as text and
    // reported once perform returns, so no standard exception passes through the client.
    if (!writeError.empty()) return;
    try {
      if (!started) {
        started = true;
        if (existing > 0 && head.status == 200) {
          // The server sent the whole file again: start over.
          out = openForWrite(side.part(), /*append=*/false);
          written = 0;
        }
        auto len = head.headers.find("content-length");
        if (len != head.headers.end()) {
          // Content-Length covers only this response, so bytes already on disk are added. Resuming
          // at 300 with a length of 700 gives 1000; after a restart written is 0 and the length
          // stands alone.
          const std::int64_t total = std::atoll(len->second.c_str()) + written;
          std::string be(8, '\0');
          // Stored as eight bytes, most significant first: 1000 ends in the bytes 03 e8.
          for (int i = 0; i < 8; ++i) be[7 - i] = static_cast<char>((total >> (8 * i)) & 0xff);
          writeWholeFile(side.partLength(), be);
          if (logger_) logger_->downloadLength(a.url, total, written);
        }
      }
      fylo::writeAll(out.get(), data, n);
      written += static_cast<std::int64_t>(n);
      if (logger_) logger_->downloadProgress(a.url, written);
    } catch (const std::exception& e) {
      writeError = e.what();
    }
  };
  const HttpResponse resp = http_->perform(req, sink);
  out.close();
  auto failed = [&](ArtifactError e) {
    if (logger_) logger_->downloadedArtifact(a.url, false);
    // An empty partial file is of no use, but one with data stays so that the next attempt can
    // resume from it.
    if (fileSize(side.part()).value_or(0) == 0) removeFile(side.part());
    return e;
  };
  if (!writeError.empty())
    return failed(error(ArtifactError::Kind::DownloadError, caught(writeError, a.url)));
  if (resp.status == 0) {
    // A server that stopped answering is not asked again: each attempt would
    // wait out the whole time-out.
    retryable = !resp.timedOut;
    // A server that cannot resume gets the whole file asked for again.
    if (existing > 0) removeFile(side.part());
    return failed(error(ArtifactError::Kind::DownloadError, caught(resp.transportError, a.url)));
  }
  const long st = resp.status;
  if (st == 404) return failed(error(ArtifactError::Kind::NotFound, "not found: " + a.url));
  if (st == 403) return failed(error(ArtifactError::Kind::Forbidden, "forbidden: " + a.url));
  if (st == 401) return failed(error(ArtifactError::Kind::Unauthorized, "unauthorized: " + a.url));
  // Falls through to the general error below, but marked retryable. With the partial file gone,
  // the next attempt starts at offset zero.
  if (st == 416) {
    removeFile(side.part());  // a stale partial file longer than the resource
    retryable = true;
  }
  if (st == 429 || st >= 500) {
    retryable = true;
    if (auto ra = resp.headers.find("retry-after"); ra != resp.headers.end()) {
      // The header is read as seconds. "120" would mean 120000 ms, which is cut to 5000, or to
      // 60000 when ci is set.
      const std::int64_t cap = options_.ci ? 60000 : 5000;
      waitMillis = std::min<std::int64_t>(cap, std::atoll(ra->second.c_str()) * 1000);
    }
  }
  if (st < 200 || st >= 300)
    return failed(error(
        ArtifactError::Kind::DownloadError,
        caught("Server returned HTTP response code: " + std::to_string(st) + " for URL: " + a.url,
               a.url)));
  // The sink drops old partial data only when a chunk arrives. With no chunk, the stale bytes
  // would otherwise be renamed into place.
  if (!started && existing > 0 && st == 200) {
    // An empty body answering a resumed request: the file is empty.
    writeWholeFile(side.part(), "");
  }
  {
    auto structure = FileLock::acquire(structureLock(options_.location), true);
    renameFile(side.part(), path);
    structure->unlock(false);
  }
  if (resp.lastModifiedMillis) setModifiedMillis(path, *resp.lastModifiedMillis);
  // Must happen even though a new file has arrived: its time may be set back to Last-Modified, so
  // a digest computed for the old content could still look newer and be reused. The header's
  // digest is written after this, or it would be removed too.
  side.removeChecksums();
  if (auto h = resp.headers.find("x-checksum-sha1"); h != resp.headers.end())
    writeWholeFile(side.headerSha1(), h->second);
  // Starts a new TTL period for a changing file.
  touchFile(side.checked());
  removeFile(side.partLength());
  if (logger_) logger_->downloadedArtifact(a.url, true);
  return std::nullopt;
}

std::vector<FetchResult> FileCache::files(const std::vector<Artifact>& artifacts) const {
  // What the cache holds is taken at once; only the rest waits for threads.
  std::vector<FetchResult> out = files(artifacts, CachePass::Local);
  std::vector<std::size_t> missing;
  // Failed file: URLs keep their local error, as there is nothing to fetch for them.
  for (std::size_t i = 0; i < artifacts.size(); ++i)
    if (!out[i].ok() && !isFileUrl(artifacts[i].url)) missing.push_back(i);
  if (missing.empty()) return out;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // fetch_add hands each index to exactly one thread, and each result slot has one writer. No
    // lock is needed as long as out is not resized.
    for (std::size_t k; (k = next.fetch_add(1)) < missing.size();)
      out[missing[k]] = file(artifacts[missing[k]], CachePass::Network);
  };
  const auto n = std::min<std::size_t>(
      missing.size(), static_cast<std::size_t>(std::max(1, options_.parallelDownloads)));
  std::vector<std::thread> threads;
  // Counting starts at 1 because the calling thread works too: ten missing files with a limit of
  // six start five threads.
  for (std::size_t t = 1; t < n; ++t) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();
  return out;
}

std::vector<FetchResult> FileCache::files(const std::vector<Artifact>& artifacts,
                                          CachePass pass) const {
  std::vector<FetchResult> out(artifacts.size());
  if (pass == CachePass::Local) {
    // The local pass stays on the calling thread, one artifact after another.
    for (std::size_t i = 0; i < artifacts.size(); ++i) out[i] = file(artifacts[i], pass);
    return out;
  }
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < artifacts.size();)
      out[i] = file(artifacts[i], pass);
  };
  // An empty list gives n = 0: no thread starts and work returns at once.
  const auto n = std::min<std::size_t>(
      artifacts.size(), static_cast<std::size_t>(std::max(1, options_.parallelDownloads)));
  std::vector<std::thread> threads;
  for (std::size_t t = 1; t < n; ++t) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();
  return out;
}

std::string sha1Hex(const std::string& path) {
  auto content = readWholeFile(path);
  // Throws for an unreadable file rather than giving the digest of empty content.
  if (!content) throw base::NoSuchFileException(path);
  const auto digest = sha1Digest(*content);
  return toHex(digest.data(), digest.size());
}

std::optional<std::string> parseChecksumFile(const std::string& content) {
  // 20 or 16 bytes with at least one that is not a hex digit are taken as a raw digest and
  // returned as 40 or 32 digits.
  if (content.size() == 20 || content.size() == 16) {
    const bool binary = std::any_of(content.begin(), content.end(), [](char c) {
      return !std::isxdigit(static_cast<unsigned char>(c));
    });
    if (binary)
      return toHex(reinterpret_cast<const unsigned char*>(content.data()), content.size());
  }
  std::size_t i = 0;
  while (i < content.size()) {
    while (i < content.size() && std::isspace(static_cast<unsigned char>(content[i]))) ++i;
    std::size_t j = i;
    while (j < content.size() && !std::isspace(static_cast<unsigned char>(content[j]))) ++j;
    std::string tok = content.substr(i, j - i);
    const bool hex = !tok.empty() && std::all_of(tok.begin(), tok.end(), [](char c) {
      return std::isxdigit(static_cast<unsigned char>(c));
    });
    // Only whole tokens of a digest's length count, so a file name before or after the digest is
    // skipped unless it looks like one itself. Lower case matters because verify compares with the
    // output of toHex.
    if (hex && (tok.size() == 32 || tok.size() == 40 || tok.size() == 64 || tok.size() == 128)) {
      std::transform(tok.begin(), tok.end(), tok.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      return tok;
    }
    i = j;
  }
  return std::nullopt;
}

}  // namespace vantle::resolver
