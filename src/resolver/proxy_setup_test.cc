#include "resolver/proxy_setup.h"

#include <gtest/gtest.h>

#include "base/system_properties.h"
#include "resolver/file_cache.h"
#include "resolver/repo_server_fixture.h"
#include "resolver/resolution.h"
#include "testsupport/test_support.h"

namespace vantle::resolver {
namespace {

TEST(ProxySetup, ActiveProxiesOfTheSettingsFileBecomeProperties) {
  vantle::testing::ScopedTempDir tmp;
  const vantle::testing::ScopedEnv home("CS_MAVEN_HOME", tmp.path());
  testing::writeFixture(tmp.file("settings.xml"), R"(<settings><proxies>
    <proxy><id>off</id><active>false</active><host>ignored.example</host><port>1</port></proxy>
    <proxy><id>on</id><protocol>http</protocol><host>proxy.example</host><port>3128</port>
      <username>pu</username><password>pp</password>
      <nonProxyHosts>localhost|*.internal.example</nonProxyHosts></proxy>
    <proxy><id>no-host</id><port>9</port></proxy>
  </proxies></settings>)");
  proxySetup();
  for (const std::string scheme : {"http", "https"}) {
    EXPECT_EQ(base::systemProperty(scheme + ".proxyHost"), "proxy.example");
    EXPECT_EQ(base::systemProperty(scheme + ".proxyPort"), "3128");
    EXPECT_EQ(base::systemProperty(scheme + ".proxyUser"), "pu");
    EXPECT_EQ(base::systemProperty(scheme + ".proxyPassword"), "pp");
    EXPECT_EQ(base::systemProperty(scheme + ".proxyProtocol"), "http");
  }
  EXPECT_EQ(base::systemProperty("http.nonProxyHosts"), "localhost|*.internal.example");
  const auto s = proxySettingsFromProperties();
  EXPECT_EQ(s.https,
            (ProxyConfig{"http://proxy.example:3128", "pu", "pp", "localhost,.internal.example"}));
  EXPECT_EQ(s.http, s.https);

  testing::writeFixture(tmp.file("settings.xml"), "<settings><proxies><proxy>");
  EXPECT_EQ(vantle::testing::errorOf([] { proxySetup(); }),
            "java.lang.IllegalStateException: Malformed Maven settings file " +
                tmp.file("settings.xml") + ": no element found at line 1, column 27");
}

TEST(ProxySetup, MavenHomeOrder) {
  const vantle::testing::ScopedEnv cs("CS_MAVEN_HOME", std::nullopt);
  {
    const vantle::testing::ScopedEnv mh("MAVEN_HOME", "/opt/maven");
    EXPECT_EQ(mavenHome(), "/opt/maven");
    const vantle::testing::ScopedEnv cs2("CS_MAVEN_HOME", "/cs");
    EXPECT_EQ(mavenHome(), "/cs");
  }
  const vantle::testing::ScopedEnv mh("MAVEN_HOME", std::nullopt);
  EXPECT_EQ(mavenHome(), base::systemProperty("user.home").value_or("") + "/.m2");
}

}  // namespace
}  // namespace vantle::resolver

namespace vantle::resolver {
namespace {

TEST(ProxySetup, ResolutionGoesThroughTheSettingsProxy) {
  const vantle::testing::ScopedEnv noProxy("no_proxy", std::nullopt);
  vantle::testing::ScopedTempDir tmp;
  const std::string base = tmp.file("repo/com/p/lib/1/lib-1");
  testing::writeFixture(base + ".pom",
                        "<project><groupId>com.p</groupId><artifactId>lib</artifactId><version>1</"
                        "version></project>");
  testing::writeFixture(base + ".jar", "jar");
  testing::ServerOptions so;
  so.root = tmp.file("repo");
  so.logFile = tmp.file("requests.log");
  so.proxyAuth = "pu:pp";
  testing::RepoServer proxy(so);
  const vantle::testing::ScopedEnv home("CS_MAVEN_HOME", tmp.path());
  testing::writeFixture(
      tmp.file("settings.xml"),
      "<settings><proxies><proxy><host>127.0.0.1</host><port>" + std::to_string(proxy.port()) +
          "</port><username>pu</username><password>pp</password>"
          "<nonProxyHosts>localhost</nonProxyHosts></proxy></proxies></settings>");
  proxySetup();
  CacheOptions o = CacheOptions::fromEnvironment();
  o.location = tmp.file("cache");
  FileCache cache(o);
  const auto files = fetchClassPath(cache, {MavenRepository{"http://repo.invalid", std::nullopt}},
                                    {{"com.p", "lib"}, "1"});
  EXPECT_EQ(files,
            std::vector<std::string>{tmp.file("cache/http/repo.invalid/com/p/lib/1/lib-1.jar")});
  const auto requests = testing::readLines(tmp.file("requests.log"));
  EXPECT_FALSE(requests.empty());
  for (const auto& line : requests) EXPECT_TRUE(line.ends_with(" proxy proxyauth=pu:pp")) << line;
}

}  // namespace
}  // namespace vantle::resolver
