// Round trips of coloured output captured from real programs (ls and grep
// with their default colours and with simple one-code colours).
#include <gtest/gtest.h>

#include "ansi/str.h"
#include "testsupport/test_support.h"

namespace tintra {
namespace {

std::string fixture(const std::string& name) {
  return vantle::testing::readFile(std::string(VANTLE_ANSI_TESTDATA) + "/" + name);
}

TEST(StrFixture, RealColouredOutput) {
  const struct {
    const char* file;
    std::string plain;
    std::string rendered;
  } cases[] = {
      // One SGR code per escape: every escape is known. The full resets
      // become the colour's own reset, and the leading no-op reset vanishes.
      {"ls_simple.txt", "archive.tar.gz\nbroken\ndir\ng\nlink\nplain.txt\nrun.sh\n",
       "\x1b[35marchive.tar.gz\x1b[39m\n\x1b[31mbroken\x1b[39m\n\x1b[34mdir\x1b[39m\n"
       "\x1b[34mg\x1b[39m\n\x1b[36mlink\x1b[39m\nplain.txt\n\x1b[32mrun.sh\x1b[39m\n"},
      // Compound codes such as 01;36 are no known escape: their ESC is
      // dropped and the rest stays as text; the resets change nothing.
      {"ls_default.txt",
       "archive.tar.gz\n[01;36mbroken\n[01;34mdir\n[01;34mg\n[01;36mlink\nplain.txt\n"
       "[01;32mrun.sh\n",
       "archive.tar.gz\n[01;36mbroken\n[01;34mdir\n[01;34mg\n[01;36mlink\nplain.txt\n"
       "[01;32mrun.sh\n"},
      // The parameterless reset ESC "[m" is no known escape either, so each
      // colour lasts until the next one.
      {"grep_simple.txt", "notes.txt[m:[m1[m:[malpha[m beta\nnotes.txt[m:[m2[m:[mgamma alpha[m\n",
       "\x1b[35mnotes.txt[m\x1b[36m:[m\x1b[32m1[m\x1b[36m:[m\x1b[31malpha[m beta\n"
       "\x1b[35mnotes.txt[m\x1b[36m:[m\x1b[32m2[m\x1b[36m:[mgamma \x1b[31malpha[m\n"
       "\x1b[39m"},
      {"grep_default.txt",
       "[Knotes.txt[m[K[K:[m[K[K1[m[K[K:[m[K[01;31m[Kalpha[m[K beta\n"
       "[Knotes.txt[m[K[K:[m[K[K2[m[K[K:[m[Kgamma [01;31m[Kalpha[m[K\n",
       "\x1b[35m[Knotes.txt[m[K\x1b[36m[K:[m[K\x1b[32m[K1[m[K\x1b[36m[K:[m[K[01;31m[Kalpha"
       "[m[K beta\n\x1b[35m[Knotes.txt[m[K\x1b[36m[K:[m[K\x1b[32m[K2[m[K\x1b[36m[K:[m[K"
       "gamma [01;31m[Kalpha[m[K\n\x1b[39m"},
  };
  for (const auto& c : cases) {
    const Str s = Str::implicitApply(fixture(c.file));
    EXPECT_EQ(s.getChars(), c.plain) << c.file;
    EXPECT_EQ(s.render(), c.rendered) << c.file;
    EXPECT_EQ(Str::implicitApply(s.render()), s) << c.file;
  }
}

}  // namespace
}  // namespace tintra
