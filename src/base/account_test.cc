/*
 * Checks the two text parsers on literal samples, then the process-wide entry against the C
 * library. The parser tests need no real account files, while the last test depends on the machine
 * it runs on.
 */
#include "base/account.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace vantle::base {
namespace {

TEST(Account, FilesFirstOnlyWhenThePasswdLineStartsWithFiles) {
  // The rows vary spacing, comments and the order of sources. "systemd files" is false because
  // "files" must come first, and "filesystem" because a prefix is not enough.
  const struct {
    const char* nsswitch;
    bool filesFirst;
  } cases[] = {
      {"passwd:         files systemd\ngroup: files\n", true},
      {"# passwd: ldap\npasswd: files\n", true},
      {"passwd:files [NOTFOUND=return] ldap", true},
      {"  passwd :\tfiles # local first\n", true},
      {"passwd: systemd files\n", false},
      {"passwd: compat\n", false},
      {"passwd: filesystem\n", false},
      {"passwd:\n", false},
      {"group: files\n", false},
      {"", false},
      {"passwd: sss files\npasswd: files\n", false},  // the first line counts
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::passwdFilesFirst(c.nsswitch), c.filesFirst) << c.nsswitch;
  }
}

TEST(Account, FindsTheFirstWellFormedEntryOfTheUid) {
  // For uid 1000 the commented line, the one with three fields and the one with "1000x" come first
  // and must be passed over; "again" shows that the first good entry wins. The last line has
  // neither a shell nor a line feed.
  const char* passwd =
      "root:x:0:0:root:/root:/bin/bash\n"
      "# ann:x:1000:1000::/home/old:/bin/sh\n"
      "\n"
      "broken:x:1000\n"
      "odd:x:1000x:1000::/home/odd:/bin/sh\n"
      "ann:x:1000:1000:Ann,,,:/home/ann:/bin/zsh\n"
      "again:x:1000:1000::/home/again:/bin/sh\n"
      "noshell:x:1001:1001::/srv/noshell";
  const struct {
    std::uint32_t uid;
    std::optional<std::string> name, home;
  } cases[] = {
      {0, "root", "/root"},
      {1000, "ann", "/home/ann"},
      {1001, "noshell", "/srv/noshell"},
      {1002, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<AccountEntry> entry = detail::passwdEntryOf(passwd, c.uid);
    // The name stands for the whole entry: a row without one expects no entry. ASSERT ends the
    // test on a mismatch, before the fields are compared.
    ASSERT_EQ(entry.has_value(), c.name.has_value()) << c.uid;
    if (!entry) continue;
    EXPECT_EQ(entry->name, c.name);
    EXPECT_EQ(entry->home, c.home);
  }
}

// Whichever way it is found, the entry is the one the C library gives.
TEST(Account, AgreesWithTheCLibrary) {
  const passwd* entry = ::getpwuid(::getuid());
  // The user running the tests must have an account entry; without one the test stops here, before
  // the pointer is used.
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(accountEntry().home, std::string(entry->pw_dir));
  EXPECT_EQ(accountEntry().name, std::string(entry->pw_name));
}

}  // namespace
}  // namespace vantle::base
