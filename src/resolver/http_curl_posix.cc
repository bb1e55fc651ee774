// The libcurl client through a dlopen shim: the few curl_easy_* calls are
// looked up once, at the first request.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

#include <cctype>

#include "resolver/http.h"
#include "resolver/shared_library.h"

namespace vantle::resolver {

namespace {

// The pointer types come from the curl header through decltype, so each call is checked against
// the real signature. They are null until curl() binds them.
struct CurlApi {
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_easy_init) init = nullptr;
  decltype(&curl_easy_setopt) setopt = nullptr;
  decltype(&curl_easy_perform) perform = nullptr;
  decltype(&curl_easy_getinfo) getinfo = nullptr;
  decltype(&curl_easy_cleanup) cleanup = nullptr;
  decltype(&curl_easy_strerror) strerror = nullptr;
  decltype(&curl_slist_append) slistAppend = nullptr;
  decltype(&curl_slist_free_all) slistFree = nullptr;
};

const LoadedApi<CurlApi>& curl() {
  return loadOnce<CurlApi>("libcurl.so.4", "libcurl", "downloading needs libcurl4 installed",
                           [](const SharedLibrary& lib, CurlApi& a) {
                             // Binding stops at the first missing symbol and reports failure.
                             const bool ok = lib.bind("curl_global_init", a.globalInit) &&
                                             lib.bind("curl_easy_init", a.init) &&
                                             lib.bind("curl_easy_setopt", a.setopt) &&
                                             lib.bind("curl_easy_perform", a.perform) &&
                                             lib.bind("curl_easy_getinfo", a.getinfo) &&
                                             lib.bind("curl_easy_cleanup", a.cleanup) &&
                                             lib.bind("curl_easy_strerror", a.strerror) &&
                                             lib.bind("curl_slist_append", a.slistAppend) &&
                                             lib.bind("curl_slist_free_all", a.slistFree);
                             // Global initialisation has to precede the first easy handle; doing
                             // it in the loader runs it once, and only when its pointer is bound.
                             if (ok) a.globalInit(CURL_GLOBAL_DEFAULT);
                             return ok;
                           });
}

// What the two callbacks share for one transfer. Both pointers are borrowed from once() and must
// not be kept after it returns.
struct Exchange {
  const BodySink* body;
  HttpResponse* response;
  bool inBody = false;
};

// libcurl calls this for each header line, line end included. It must return the full size, as any
// other count aborts the transfer.
std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::string line(data, size * n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) {
    // a new response (after a 100 Continue, say): start over
    ex->response->headers.clear();
    const auto sp = line.find(' ');
    // Set while the transfer runs because onBody needs it: "HTTP/1.1 206 Partial Content" gives
    // 206, read after the first space.
    ex->response->status = sp == std::string::npos ? 0 : std::atol(line.c_str() + sp + 1);
    return size * n;
  }
  const auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto value = line.substr(colon + 1);
    const auto first = value.find_first_not_of(" \t");
    value = first == std::string::npos ? "" : value.substr(first);
    ex->response->headers[name] = value;
  }
  return size * n;
}

// Drops the bodies of redirections and error pages so they never reach the caller's file, yet
// reports them as consumed, because a short count would make libcurl fail the transfer.
std::size_t onBody(char* data, std::size_t size, std::size_t n, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const long st = ex->response->status;
  if (st >= 200 && st < 300 && *ex->body) (*ex->body)(*ex->response, data, size * n);
  return size * n;
}

class CurlClient final : public HttpClient {
 public:
  // Follows redirections itself, one once() call per hop, so the protocol, credentials and proxy
  // are settled anew each time. Hops 0 to 20 allow the first request and 20 redirections.
  HttpResponse perform(const HttpRequest& request, const BodySink& body) override {
    const LoadedApi<CurlApi>& loaded = curl();
    HttpResponse resp;
    if (!loaded.loadError.empty()) {
      resp.transportError = loaded.loadError;
      return resp;
    }
    const CurlApi& a = loaded.api;
    std::string url = request.url;
    std::optional<Authentication> auth = request.authentication;
    for (int hop = 0; hop <= 20; ++hop) {
      resp = once(a, request, url, auth, body);
      // A 304 lies in the redirection range but is a final answer. A failed transfer has status 0
      // and returns here too.
      if (resp.status < 300 || resp.status >= 400 || resp.status == 304) return resp;
      auto loc = resp.headers.find("location");
      if (loc == resp.headers.end()) return resp;
      const std::string next = resolveLocation(url, loc->second);
      if (url.rfind("https:", 0) == 0 && next.rfind("https:", 0) != 0) {
        resp.transportError = "redirection from https to another protocol refused: " + next;
        resp.status = 0;
        return resp;
      }
      url = next;
      // The credentials go only with the first request, even if the next location is on the same
      // host.
      auth.reset();
    }
    resp.status = 0;
    resp.transportError = "Too many redirections for " + request.url;
    return resp;
  }

 private:
  static std::string resolveLocation(const std::string& base, const std::string& loc) {
    if (loc.find("://") != std::string::npos) return loc;
    const auto schemeEnd = base.find("://");
    const auto pathStart = base.find('/', schemeEnd + 3);
    const std::string origin = pathStart == std::string::npos ? base : base.substr(0, pathStart);
    if (!loc.empty() && loc.front() == '/') return origin + loc;
    const auto lastSlash = base.rfind('/');
    return base.substr(0, lastSlash + 1) + loc;
  }

  static void setProxy(const CurlApi& a, CURL* h, const ProxyConfig& p) {
    // Setting nothing here leaves libcurl to read the proxy variables of the environment.
    if (p.url.empty()) return;
    a.setopt(h, CURLOPT_PROXY, p.url.c_str());
    if (p.user) {
      a.setopt(h, CURLOPT_PROXYUSERNAME, p.user->c_str());
      a.setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    }
    if (p.password) a.setopt(h, CURLOPT_PROXYPASSWORD, p.password->c_str());
    // Set even when empty, because an empty list overrides no_proxy from the environment.
    a.setopt(h, CURLOPT_NOPROXY, p.noProxy.c_str());
  }

  // Runs one request on a handle of its own. Following redirections is left off, so a 3xx answer
  // comes back to perform().
  static HttpResponse once(const CurlApi& a, const HttpRequest& req, const std::string& url,
                           const std::optional<Authentication>& auth, const BodySink& body) {
    HttpResponse resp;
    CURL* h = a.init();
    if (!h) {
      resp.transportError = "libcurl could not start a transfer";
      return resp;
    }
    Exchange ex{&body, &resp};
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = nullptr;
    headers = a.slistAppend(headers, "Accept: */*");
    a.setopt(h, CURLOPT_URL, url.c_str());
    a.setopt(h, CURLOPT_USERAGENT, "Coursier/2.0");
    a.setopt(h, CURLOPT_HTTPHEADER, headers);
    // Keeps libcurl from using signals for time-outs, which is unsuitable when several threads
    // download.
    a.setopt(h, CURLOPT_NOSIGNAL, 1L);
    a.setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    a.setopt(h, CURLOPT_FILETIME, 1L);
    a.setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    a.setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    a.setopt(h, CURLOPT_HEADERDATA, &ex);
    a.setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    a.setopt(h, CURLOPT_WRITEDATA, &ex);
    // The low-speed limit counts whole seconds, so round up: 1500 ms gives 2. The minimum of 1
    // matters because 0 would switch the check off.
    const long timeoutSeconds =
        std::max<long>(1, static_cast<long>((req.timeoutMillis + 999) / 1000));
    a.setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(req.timeoutMillis));
    // Ends a transfer that stays below one byte per second for that time. There is no limit on the
    // total duration, so a large file may take as long as it needs.
    a.setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    a.setopt(h, CURLOPT_LOW_SPEED_TIME, timeoutSeconds);
    if (req.head) a.setopt(h, CURLOPT_NOBODY, 1L);
    if (req.resumeFrom > 0)
      a.setopt(h, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(req.resumeFrom));
    if (auth) {
      a.setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
      a.setopt(h, CURLOPT_USERNAME, auth->user.c_str());
      if (auth->password) a.setopt(h, CURLOPT_PASSWORD, auth->password->c_str());
    }
    // Chosen by the URL of this hop, so a redirection from http to https also changes the proxy.
    setProxy(a, h, url.rfind("https:", 0) == 0 ? req.proxy.https : req.proxy.http);
    const CURLcode rc = a.perform(h);
    long code = 0;
    a.getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    if (code) resp.status = code;
    // libcurl reports -1 for an unknown length or time, which leaves the field empty.
    curl_off_t len = -1;
    if (a.getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len) == CURLE_OK && len >= 0)
      resp.contentLength = static_cast<std::int64_t>(len);
    curl_off_t ft = -1;
    if (a.getinfo(h, CURLINFO_FILETIME_T, &ft) == CURLE_OK && ft >= 0)
      resp.lastModifiedMillis = static_cast<std::int64_t>(ft) * 1000;
    // The status goes back to 0 even if a status line arrived, so a 200 whose body broke off is
    // not taken for a success.
    if (rc != CURLE_OK) {
      resp.timedOut = rc == CURLE_OPERATION_TIMEDOUT;
      resp.transportError =
          std::string(a.strerror(rc)) + (errbuf[0] ? std::string(" (") + errbuf + ")" : "");
      resp.status = 0;
    }
    // The handle only refers to this list, so it has to live until the transfer is over.
    a.slistFree(headers);
    a.cleanup(h);
    return resp;
  }
};

}  // namespace

// The shared client holds no state; each transfer has its own handle.
HttpClient& curlHttpClient() {
  static CurlClient client;
  return client;
}

}  // namespace vantle::resolver
