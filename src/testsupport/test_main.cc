// The main of every test binary: runs a child role when asked to, else the
// tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "testsupport/test_support.h"

namespace vantle::testing {

namespace {
// Built on first call, because roles are registered by static initialisers in other source files,
// whose order relative to this one is not fixed.
std::map<std::string, ChildRole>& roles() {
  static std::map<std::string, ChildRole> r;
  return r;
}
}  // namespace

// Returns true so that a namespace-scope constant can run it at start-up. Registering a name again
// replaces its role.
bool registerChildRole(const char* name, ChildRole role) {
  roles()[name] = role;
  return true;
}

std::string selfExecutable() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink adds no terminating NUL, so the length must be passed on; a failure gives an empty
  // string.
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace vantle::testing

int main(int argc, char** argv) {
  if (const char* role = std::getenv("VANTLE_TEST_CHILD_ROLE")) {
    const auto it = vantle::testing::roles().find(role);
    if (it == vantle::testing::roles().end()) {
      std::fprintf(stderr, "unknown child role %s\n", role);
      return 127;
    }
    int first = 1;
    while (first < argc && std::strcmp(argv[first], "--child") != 0) ++first;
    // Skips "--child" itself: for `test --child a b` the role gets argc 2 and {a, b}, with no
    // program name in front. Without the marker it gets argc 0.
    if (first < argc) ++first;
    return it->second(argc - first, argv + first);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
