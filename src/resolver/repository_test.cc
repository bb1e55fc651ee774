#include "resolver/repository.h"

#include <gtest/gtest.h>

namespace vantle::resolver {
namespace {

RepositoryParserEnv testEnv() {
  RepositoryParserEnv env;
  env.userHome = "/home/u";
  env.isNonDirectoryFile = [](const std::string& p) { return p == "/etc/passwd"; };
  return env;
}

std::string show(const Repository& r) {
  if (auto* m = std::get_if<MavenRepository>(&r)) {
    std::string s = "maven " + m->root;
    if (m->authentication)
      s += " auth=" + m->authentication->user + ":" + m->authentication->password.value_or("-") +
           (m->authentication->httpsOnly ? " httpsOnly" : "");
    return s;
  }
  const auto& i = std::get<IvyRepository>(r);
  return "ivy " + i.pattern.text() + (i.metadataPattern ? " | " + i.metadataPattern->text() : "");
}

std::string parsed(const std::string& text) {
  auto r = parseRepository(text, testEnv());
  if (auto* e = std::get_if<std::string>(&r)) return "error " + *e;
  return show(std::get<Repository>(r));
}

TEST(RepositoryParser, Forms) {
  const std::string dflt(kDefaultIvyPattern);
  const struct {
    const char* input;
    std::string expected;
  } cases[] = {
      {"central", "maven https://repo1.maven.org/maven2"},
      {"central:maven-snapshots", "maven https://central.sonatype.com/repository/maven-snapshots"},
      {"sonatype:releases", "maven https://oss.sonatype.org/content/repositories/releases"},
      {"sonatype-s01:snapshots",
       "maven https://s01.oss.sonatype.org/content/repositories/snapshots"},
      {"bintray:scalameta", "maven https://dl.bintray.com/scalameta/maven"},
      {"bintray:a/b", "maven https://dl.bintray.com/a/b"},
      {"typesafe:releases", "maven https://repo.typesafe.com/typesafe/releases"},
      {"typesafe:ivy-releases", "ivy https://repo.typesafe.com/typesafe/ivy-releases/" + dflt},
      {"sbt-maven:releases", "maven https://repo.scala-sbt.org/scalasbt/maven-releases"},
      {"sbt-plugin:releases",
       "ivy https://repo.scala-sbt.org/scalasbt/sbt-plugin-releases/" + dflt},
      {"jitpack", "maven https://jitpack.io"},
      {"gcs-eu", "maven https://maven-central-eu.storage-download.googleapis.com/maven2"},
      {"apache:snapshots", "maven https://repository.apache.org/content/repositories/snapshots"},
      {"ivy2Local", "ivy file:/home/u/.ivy2/local/" + dflt},
      {"ivy2local", "ivy file:/home/u/.ivy2/local/" + dflt},
      {"m2Local", "maven file:/home/u/.m2/repository"},
      {"https://nexus.example/repo/", "maven https://nexus.example/repo"},
      {"file:///srv/repo", "maven file:///srv/repo"},
      {"ivy:file:/r/[organisation]/[module]/[revision]/[artifact].[ext]",
       "ivy file:/r/[organisation]/[module]/[revision]/[artifact].[ext]"},
      {"ivy:https://h/[defaultPattern]|https://h/[module]/ivy.xml",
       "ivy https://h/" + dflt + " | https://h/[module]/ivy.xml"},
      {"https://user:pa%40ss@nexus.example/repo",
       "maven https://nexus.example/repo auth=user:pa%40ss httpsOnly"},
      {"http://user@nexus.example/repo", "maven http://nexus.example/repo auth=user:-"},
      // a path with a slash that is no file is kept as written
      {"./repo", "maven ./repo"},
      {"/abs/repo", "maven /abs/repo"},
      {"foo", "error Error parsing URL foo (no protocol: foo)"},
      {"default", "error Error parsing URL default (no protocol: default)"},
      {"s3://bucket/x", "error Error parsing URL s3://bucket/x (unknown protocol: s3)"},
      {"C:\\repo", "error Error parsing URL C:\\repo (unknown protocol: c)"},
      {"/etc/passwd",
       "error Error parsing URL /etc/passwd (no protocol: /etc/passwd), and /etc/passwd not a "
       "directory"},
      {"ivy:file:/r/${missing}/${other}/[module]", "error Property(ies) not found: missing, other"},
      {"gs://user:secret@bucket/x",
       "error Error parsing URL gs://***@bucket/x (unknown protocol: gs)"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.input), c.expected) << c.input;
}

TEST(RepositoryParser, CollectsEveryErrorInOrder) {
  auto r = parseRepositories({"central", "foo", "https://ok/x", "bar"}, testEnv());
  ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(r));
  EXPECT_EQ(std::get<1>(r), (std::vector<std::string>{"Error parsing URL foo (no protocol: foo)",
                                                      "Error parsing URL bar (no protocol: bar)"}));
  auto ok = parseRepositories({"https://b/x", "central"}, testEnv());
  ASSERT_TRUE(std::holds_alternative<std::vector<Repository>>(ok));
  ASSERT_EQ(std::get<0>(ok).size(), 2u);
  EXPECT_EQ(show(std::get<0>(ok)[0]), "maven https://b/x");
}

TEST(DefaultRepositories, FromTheVariable) {
  const std::string ivy = "ivy file:/home/u/.ivy2/local/" + std::string(kDefaultIvyPattern);
  const std::string central = "maven https://repo1.maven.org/maven2";
  std::vector<std::string> warnings;
  auto shown = [&](std::optional<std::string> value) {
    std::string s;
    for (const auto& r : defaultRepositories(value, testEnv(),
                                             [&](std::string_view w) { warnings.emplace_back(w); }))
      s += (s.empty() ? "" : ", ") + show(r);
    return s;
  };
  EXPECT_EQ(shown(std::nullopt), ivy + ", " + central);
  EXPECT_EQ(shown("  "), ivy + ", " + central);
  EXPECT_EQ(shown("https://nexus/x|default"), "maven https://nexus/x, " + ivy + ", " + central);
  EXPECT_EQ(shown("https://nexus/x"), "maven https://nexus/x");
  EXPECT_EQ(shown(" https://a/x \n https://b|y "), "maven https://a/x, maven https://b|y");
  EXPECT_EQ(shown("https://a/x||https://b/y|"), "maven https://a/x, maven https://b/y");
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(shown("foo|https://a/x|bar"), ivy + ", " + central);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(
      warnings[0],
      "Ignoring environment variable COURSIER_REPOSITORIES, error parsing repositories from "
      "it:\n  Error parsing URL foo (no protocol: foo)\n  Error parsing URL bar (no protocol: "
      "bar)");
}

TEST(MaskUserInfo, HidesCredentialsWherever) {
  EXPECT_EQ(maskUserInfo("https://u:p@h/x"), "https://***@h/x");
  EXPECT_EQ(maskUserInfo("https://h/x@y"), "https://h/x@y");
  EXPECT_EQ(maskUserInfo("not found: https://u:p@h/a (and http://v@g:80/b)"),
            "not found: https://***@h/a (and http://***@g:80/b)");
  EXPECT_EQ(maskUserInfo("plain"), "plain");
}

}  // namespace
}  // namespace vantle::resolver
