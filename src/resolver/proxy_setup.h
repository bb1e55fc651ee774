// The proxy set-up run before any download: the active proxies of the user's
// Maven settings file become the system properties JVM programs read
// (http.proxyHost, https.proxyPort, http.nonProxyHosts ...), and the
// resolver's own HTTP takes its proxy from those properties.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resolver/http.h"

namespace vantle::resolver {

/// One `<proxy>` of a settings file.
struct SettingsProxy {
  std::optional<std::string> active, protocol, host, port, username, password, nonProxyHosts;
};

/// The `<settings><proxies><proxy>` entries of a Maven settings file; on a
/// malformed file the XML error.
std::variant<std::vector<SettingsProxy>, std::string> parseSettingsProxies(std::string_view text);

/// The Maven home whose settings.xml is read: CS_MAVEN_HOME, else MAVEN_HOME,
/// else the properties cs.maven.home and maven.home, else `<home>/.m2`.
std::string mavenHome();

/// Reads `<mavenHome>/settings.xml` when it exists and sets the proxy
/// properties from its active proxies (a later one overwrites an earlier
/// one). A malformed file throws `IllegalStateException` naming it.
void proxySetup();

/// The proxies the system properties describe, for libcurl; `nonProxyHosts`
/// ("a|*.b") becomes libcurl's list ("a,.b"). Without properties, nothing is
/// configured and libcurl reads http_proxy, https_proxy and no_proxy itself.
ProxySettings proxySettingsFromProperties();

}  // namespace vantle::resolver
