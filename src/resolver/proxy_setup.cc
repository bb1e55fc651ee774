#include "resolver/proxy_setup.h"

#include "base/env.h"
#include "base/error.h"
#include "base/system_properties.h"
#include "resolver/local_files.h"
#include "resolver/xml_events.h"

namespace vantle::resolver {

namespace {

class SettingsHandler final : public XmlHandler {
 public:
  std::vector<SettingsProxy> proxies;
  void start(const std::vector<std::string>& path,
             const std::map<std::string, std::string>&) override {
    if (path.size() == 3 && inProxy(path)) proxies.emplace_back();
  }
  void end(const std::vector<std::string>& path, const std::string& raw) override {
    if (path.size() != 4 || !inProxy(path) || proxies.empty()) return;
    auto& p = proxies.back();
    const std::string v = xmlTrim(raw);
    const auto& f = path[3];
    if (f == "active") p.active = v;
    if (f == "protocol") p.protocol = v;
    if (f == "host") p.host = v;
    if (f == "port") p.port = v;
    if (f == "username") p.username = v;
    if (f == "password") p.password = v;
    if (f == "nonProxyHosts") p.nonProxyHosts = v;
  }

 private:
  static bool inProxy(const std::vector<std::string>& path) {
    return path[0] == "settings" && path[1] == "proxies" && path[2] == "proxy";
  }
};

ProxyConfig fromProperties(const std::string& scheme) {
  ProxyConfig c;
  auto host = base::systemProperty(scheme + ".proxyHost");
  if (!host || host->empty()) return c;
  const auto port = base::systemProperty(scheme + ".proxyPort");
  // JVM programs speak plain HTTP to a proxy (CONNECT for https), and so do we.
  c.url = "http://" + *host + (port && !port->empty() ? ":" + *port : "");
  c.user = base::systemProperty(scheme + ".proxyUser");
  c.password = base::systemProperty(scheme + ".proxyPassword");
  const std::string nonProxy = base::systemProperty("http.nonProxyHosts").value_or("");
  std::size_t start = 0;
  while (start <= nonProxy.size()) {
    auto end = nonProxy.find('|', start);
    if (end == std::string::npos) end = nonProxy.size();
    std::string h = xmlTrim(nonProxy.substr(start, end - start));
    if (h.rfind("*.", 0) == 0) h = h.substr(1);
    if (!h.empty()) c.noProxy += (c.noProxy.empty() ? "" : ",") + h;
    start = end + 1;
  }
  return c;
}

}  // namespace

std::variant<std::vector<SettingsProxy>, std::string> parseSettingsProxies(std::string_view text) {
  SettingsHandler h;
  if (auto err = parseXml(text, h)) return *err;
  return std::move(h.proxies);
}

std::string mavenHome() {
  for (const char* var : {"CS_MAVEN_HOME", "MAVEN_HOME"})
    if (auto v = base::envVar(var)) return *v;
  for (const char* prop : {"cs.maven.home", "maven.home"})
    if (auto v = base::systemProperty(prop)) return *v;
  return base::systemProperty("user.home").value_or("") + "/.m2";
}

void proxySetup() {
  const std::string file = mavenHome() + "/settings.xml";
  const auto text = readWholeFile(file);
  if (!text) return;
  auto parsed = parseSettingsProxies(*text);
  if (auto* err = std::get_if<std::string>(&parsed))
    throw base::IllegalStateException("Malformed Maven settings file " + file + ": " + *err);
  for (const auto& p : std::get<std::vector<SettingsProxy>>(parsed)) {
    if (p.active && *p.active != "true") continue;
    if (!p.host) continue;
    for (const std::string scheme : {"http", "https"}) {
      base::setSystemProperty(scheme + ".proxyProtocol", p.protocol.value_or("https"));
      base::setSystemProperty(scheme + ".proxyHost", *p.host);
      if (p.port) base::setSystemProperty(scheme + ".proxyPort", *p.port);
      if (p.username) base::setSystemProperty(scheme + ".proxyUser", *p.username);
      if (p.password) base::setSystemProperty(scheme + ".proxyPassword", *p.password);
    }
    if (p.nonProxyHosts) base::setSystemProperty("http.nonProxyHosts", *p.nonProxyHosts);
  }
}

ProxySettings proxySettingsFromProperties() {
  return ProxySettings{fromProperties("http"), fromProperties("https")};
}

}  // namespace vantle::resolver
