/*
 * Checks both credential parsers against literal text, and the matching rules against a small
 * fixed list of entries.
 */
#include "resolver/credentials.h"

#include <gtest/gtest.h>

namespace vantle::resolver {
namespace {

// The inline text covers a colon inside a password, a blank line and surrounding spaces.
TEST(Credentials, InlineAndPropertiesForms) {
  auto parsed = parseInlineCredentials(
      "nexus.example(Sonatype Nexus) alice:s3:cr3t\n\n  other.example bob:pw  \n");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, (std::vector<Credentials>{
                         {"nexus.example", "Sonatype Nexus", "alice", "s3:cr3t", false, true},
                         {"other.example", std::nullopt, "bob", "pw", false, true}}));
  EXPECT_FALSE(parseInlineCredentials("no-user-here").has_value());
  // Group "n" is expected before "m", which pins input order over sorted order. "m" has no
  // password and yields an empty one, while "broken" lacks a username and disappears.
  EXPECT_EQ(parseCredentialsProperties(
                "# comment\nn.host=nexus.example\nn.username=alice\nn.password=pw\n"
                "n.https-only=true\nm.host=manual.example\nm.username=u\nm.auto=false\n"
                "broken.host=x\n"),
            (std::vector<Credentials>{{"nexus.example", std::nullopt, "alice", "pw", true, true},
                                      {"manual.example", std::nullopt, "u", "", false, false}}));
}

// The three entries differ in their last two flags, https-only and automatic matching, so each
// case isolates one rule.
TEST(Credentials, MatchedByHostUserAndScheme) {
  const std::vector<Credentials> creds{{"h.example", std::nullopt, "alice", "pw", true, true},
                                       {"m.example", std::nullopt, "u", "p", false, false},
                                       {"p.example", std::nullopt, "bob", "pw2", false, true}};
  // Flattens the result to text: "none" means no authentication at all, and "-" stands for a user
  // without a password.
  auto shown = [&](const std::string& url, std::optional<Authentication> given = {}) {
    auto a = authenticationFor(url, given, creds);
    return a ? a->user + ":" + a->password.value_or("-") : std::string("none");
  };
  EXPECT_EQ(shown("https://h.example/repo/x.pom"), "alice:pw");
  EXPECT_EQ(shown("http://h.example/repo/x.pom"), "none") << "https only";
  EXPECT_EQ(shown("https://m.example/x"), "none") << "not matched automatically";
  EXPECT_EQ(shown("http://p.example:8080/x"), "bob:pw2");
  EXPECT_EQ(shown("https://p.example/x", Authentication{"bob", std::nullopt, true}), "bob:pw2");
  // No entry has this user, so the given authentication comes back unchanged, still without a
  // password.
  EXPECT_EQ(shown("https://p.example/x", Authentication{"carol", std::nullopt, true}), "carol:-");
  // A given password ends the lookup at once, although the host has an entry of its own.
  EXPECT_EQ(shown("https://p.example/x", Authentication{"dave", "given", true}), "dave:given");
}

}  // namespace
}  // namespace vantle::resolver
