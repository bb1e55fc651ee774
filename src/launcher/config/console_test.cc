/*
 * Checks hasConsole by starting this test program again as a child with chosen descriptors as
 * standard input and output. Each case needs its own process because the answer is fixed on first
 * use. An environment variable names the role the child runs, and the exit code carries the answer
 * back. A pseudo-terminal serves as the terminal and a plain file as the redirected stream.
 */
#include "launcher/config/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "testsupport/test_support.h"

extern char** environ;

namespace vantle::constants {
namespace {

// Exits with 1 when the child runs in a console, else 0.
int consoleRole(int, char**) { return hasConsole() ? 1 : 0; }
// Registered during start-up in parent and child alike, since both run the same program.
const bool kRegistered = testing::registerChildRole("console", &consoleRole);

// Runs the role with the given descriptors as standard input and output;
// returns its exit code.
int runWith(int in, int out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  const std::string self = testing::selfExecutable();
  std::string role = "VANTLE_TEST_CHILD_ROLE=console";
  std::vector<char*> env;
  // Only pointers are collected, so the environment, "role" and "child" must stay unchanged until
  // posix_spawn returns.
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  env.push_back(role.data());
  env.push_back(nullptr);
  std::string child = "--child";
  char* argv[] = {const_cast<char*>(self.c_str()), child.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  // A child that did not start, like one ended by a signal below, gives -1, which cannot be taken
  // for the answers 0 and 1.
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HasConsole, NeedsTerminalOnStandardInputAndOutput) {
  ASSERT_TRUE(kRegistered);
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  // The other side can be opened only once it is granted and unlocked.
  ASSERT_EQ(unlockpt(master), 0);
  const int tty = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(tty, 0);
  testing::ScopedTempDir dir;
  testing::writeFile(dir.file("in"), "");
  const int file = open(dir.file("in").c_str(), O_RDWR);
  ASSERT_GE(file, 0);

  EXPECT_EQ(runWith(tty, tty), 1);
  EXPECT_EQ(runWith(file, tty), 0);
  EXPECT_EQ(runWith(tty, file), 0);
  EXPECT_EQ(runWith(file, file), 0);
  close(file);
  close(tty);
  close(master);
}

}  // namespace
}  // namespace vantle::constants
