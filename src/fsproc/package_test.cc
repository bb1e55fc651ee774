/*
 * Checks the package values against what the running process and its account supply, so expected
 * results that depend on the machine are computed here. The working-directory tests go from the
 * default through each of the two settings, and also read `pwd()` on a started thread. The home
 * tests give `homeText` chosen inputs, then use it to predict `home()`. The last two tests cover
 * the default checker and opening a `Path` as a stream.
 */
#include "fsproc/package.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "base/error.h"
#include "fsproc/stream.h"
#include "testsupport/test_support.h"

namespace fylo {
namespace {

using vantle::base::startThread;

TEST(Package, RootAndWorkingDirectory) {
  EXPECT_EQ(root().toString(), "/");
  EXPECT_EQ(root().segmentCount(), 0);
  EXPECT_EQ(pwd0(), Path(detail::currentDirectory()));
  EXPECT_EQ(pwd(), pwd0());
  Path seen("/");
  // The thread writes to a captured local, so it must be joined before `seen` is compared or goes
  // out of scope.
  startThread("pwd", [&] { seen = pwd(); }).join();
  EXPECT_EQ(seen, pwd0());
}

TEST(Package, ReplacedWorkingDirectoryReachesStartedThreads) {
  const Path other("/some/where");
  dynamicPwd().withValue(other, [&] {
    EXPECT_EQ(pwd(), other);
    Path seen("/");
    startThread("pwd", [&] { seen = pwd(); }).join();
    EXPECT_EQ(seen, other);
  });
  EXPECT_EQ(pwd(), pwd0());

  const Path computed("/computed");
  // This replaces the function that `pwd()` calls, so the path comes from the lambda without
  // `dynamicPwd()` being set.
  dynamicPwdFunction().withValue([&] { return computed; }, [&] { EXPECT_EQ(pwd(), computed); });
  EXPECT_EQ(pwd(), pwd0());
}

TEST(Package, HomeText) {
  using Opt = std::optional<std::string>;
  const std::tuple<Opt, Opt, std::string> cases[] = {
      {"/home/u", "/elsewhere", "/home/u"},   {std::nullopt, "/env/home", "/env/home"},
      {"", "/env/home", "/env/home"},         {"relative", "/env/home", "/env/home"},
      {std::nullopt, "relative", "?"},        {std::nullopt, std::nullopt, "?"},
      {"relative", std::nullopt, "relative"},
  };
  for (const auto& [account, env, expected] : cases) {
    EXPECT_EQ(detail::homeText(account, env), expected)
        << account.value_or("<none>") << " " << env.value_or("<none>");
  }
}

TEST(Package, HomeWithoutUsableSourceFails) {
  try {
    Path(detail::homeText(std::nullopt, std::nullopt));
    FAIL();
  } catch (const vantle::base::IllegalArgumentException& e) {
    EXPECT_EQ(e.messageOrEmpty(), "requirement failed: ? is not an absolute path");
  }
}

TEST(Package, HomeOfThisProcess) {
  const char* env = std::getenv("HOME");
  // `getenv` gives null for an unset variable; it has to become an empty optional, since a string
  // cannot be built from null.
  const std::string expected =
      detail::homeText(detail::accountHome(), env ? std::optional<std::string>(env) : std::nullopt);
  EXPECT_EQ(home(), Path(expected));
  EXPECT_EQ(&home(), &home()) << "computed once";
}

TEST(Package, CheckerDefaultsToNop) {
  ASSERT_NE(checker().value(), nullptr);
  EXPECT_NE(dynamic_cast<Checker::Nop*>(checker().value().get()), nullptr);
}

TEST(Package, InputStreamOfPath) {
  vantle::testing::ScopedTempDir dir;
  vantle::testing::writeFile(dir.file("f"), "bytes");
  auto in = Path(dir.path()) / "f";
  auto stream = in.getInputStream();
  std::uint8_t buf[16];
  EXPECT_EQ(stream->read(buf, sizeof buf), 5u);
  try {
    (Path(dir.path()) / "missing").getInputStream();
    FAIL();
  } catch (const vantle::base::NoSuchFileException& e) {
    EXPECT_EQ(e.file(), dir.file("missing"));
  }
}

}  // namespace
}  // namespace fylo
