// One HTTP(S) exchange at a time, over libcurl. libcurl is loaded with
// dlopen at the first request, so that a launcher whose class path and JDK
// are already known never maps it (and does not need it installed).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "resolver/repository.h"

namespace vantle::resolver {

/// The proxy a request goes through; empty `url` means none configured (then
/// libcurl's own reading of http_proxy/https_proxy/no_proxy applies).
struct ProxyConfig {
  std::string url;  // "http://host:port"
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::string noProxy;  // comma-separated host patterns
  friend bool operator==(const ProxyConfig&, const ProxyConfig&) = default;
};

/// The proxies for plain http and for https requests.
struct ProxySettings {
  ProxyConfig http;
  ProxyConfig https;
  friend bool operator==(const ProxySettings&, const ProxySettings&) = default;
};

struct HttpRequest {
  std::string url;
  bool head = false;
  std::optional<Authentication> authentication;
  /// Ask for the bytes from this offset on (a resumed download).
  std::int64_t resumeFrom = 0;
  /// Give up when no byte arrives for this long (and on connecting).
  std::int64_t timeoutMillis = 60000;
  ProxySettings proxy;
};

struct HttpResponse {
  /// 0 when the exchange failed before a status line (see `transportError`).
  long status = 0;
  std::optional<std::int64_t> contentLength;
  std::optional<std::int64_t> lastModifiedMillis;
  /// Header names in lower case; the last value of a repeated header.
  std::map<std::string, std::string> headers;
  std::string transportError;
  /// The transfer failed because no byte came within the time-out.
  bool timedOut = false;
};

/// Receives the body bytes of a 2xx response as they arrive, with the status
/// and headers read so far (200 or 206 tells whether a resumed download got
/// the whole file again).
using BodySink = std::function<void(const HttpResponse& head, const char* data, std::size_t size)>;

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  /// Performs one request, following redirects (at most 20, never from
  /// https to http; authentication is not sent on to another location).
  virtual HttpResponse perform(const HttpRequest& request, const BodySink& body) = 0;
};

/// The libcurl client. The first call loads libcurl.so.4; when it cannot be
/// loaded, every request fails with a transport error that says so.
HttpClient& curlHttpClient();

}  // namespace vantle::resolver
