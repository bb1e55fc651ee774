/*
 * Checks how the platform's folder and file names are derived, that the embedded library can be
 * found, and that its size query works once loaded. The fixture writes the embedded bytes to a
 * temporary file and loads them. Tests then put a pseudo-terminal or a plain file on descriptor 1,
 * since the query asks standard output. What setLoaded stores is shared by the whole process, so
 * each test that depends on it sets it first.
 */
#include "rpc/termlib/native_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

#include "testsupport/test_support.h"

namespace vantle::termlib {
namespace {

TEST(NativeLibFolderPath, NamesTheOperatingSystemThenTheArchitecture) {
  struct Case {
    const char* osName;
    const char* osArch;
    const char* expected;
  };
  // Several spellings share a folder: "amd64" and "x86_64" both give "x86_64". Names without such
  // a mapping lose blanks and punctuation, so "Sun OS" with "sparc-v9" gives "SunOS/sparcv9".
  const Case cases[] = {
      {"Linux", "amd64", "Linux/x86_64"},
      {"Linux", "x86_64", "Linux/x86_64"},
      {"Linux", "aarch64", "Linux/arm64"},
      {"Linux", "i686", "Linux/x86"},
      {"Linux", "armv7l", "Linux/armv7"},
      {"Linux", "armv6l", "Linux/armv6"},
      {"Linux", "arm", "Linux/arm"},
      {"Linux", "ppc64le", "Linux/ppc64"},
      {"Mac OS X", "aarch64", "Mac/arm64"},
      {"Darwin", "x86_64", "Mac/x86_64"},
      {"Windows 11", "amd64", "Windows/x86_64"},
      {"FreeBSD", "i386", "FreeBSD/x86"},
      {"Sun OS", "sparc-v9", "SunOS/sparcv9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nativeLibFolderPath(c.osName, c.osArch), c.expected) << c.osName << " " << c.osArch;
  }
  EXPECT_EQ(libraryFileName("Linux", "jlinenative"), "libjlinenative.so");
  EXPECT_EQ(libraryFileName("Mac OS X", "jlinenative"), "libjlinenative.jnilib");
  EXPECT_EQ(libraryFileName("Windows 10", "jlinenative"), "jlinenative.dll");
}

TEST(EmbeddedResource, CarriesTheLibraryOfThisPlatformOnly) {
  const std::string name =
      "org/jline/nativ/" + nativeLibFolderPathForCurrentOS() + "/libjlinenative.so";
  const auto bytes = embeddedResource(name);
  ASSERT_TRUE(bytes.has_value()) << name;
  // The literal is split because a hex escape takes in every hex digit after it, and the E of ELF
  // is one.
  EXPECT_EQ(bytes->substr(0, 4),
            "\x7f"
            "ELF");
  EXPECT_FALSE(embeddedResource("org/jline/nativ/Windows/x86/jlinenative.dll"));
}

class NativeLibraryTest : public ::testing::Test {
 protected:
  // The embedded library written out and loaded.
  vantle_termlib_get_size_fn loadEmbedded() {
    const std::string name =
        "org/jline/nativ/" + nativeLibFolderPathForCurrentOS() + "/libjlinenative.so";
    testing::writeFile(tmp_.file("lib.so"), std::string(*embeddedResource(name)));
    return loadLibrary(tmp_.file("lib.so"));
  }
  testing::ScopedTempDir tmp_;
};

TEST_F(NativeLibraryTest, MeasuresTheTerminalOnStandardOutput) {
  const vantle_termlib_get_size_fn getSize = loadEmbedded();
  // A pseudo-terminal of 132 by 43 as standard output.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  // The slave side can be opened only after the master has been granted and unlocked.
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  // winsize puts rows before columns, so 43 is the height and 132 the width.
  const winsize ws{43, 132, 0, 0};
  ASSERT_EQ(::ioctl(slave, TIOCSWINSZ, &ws), 0);
  // Descriptor 1 is swapped only around the measurements; the results are checked once it is back,
  // so failure reports reach the real output.
  const int savedOut = ::dup(1);
  ::dup2(slave, 1);
  std::int32_t width = -1, height = -1;
  const int rc = getSize(&width, &height);
  setLoaded(getSize);
  const NativeTerminal::Size size = NativeTerminal::getSize();
  ::dup2(savedOut, 1);
  ::close(savedOut);
  ::close(slave);
  ::close(master);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(width, 132);
  EXPECT_EQ(height, 43);
  EXPECT_EQ(size.width, 132);
  EXPECT_EQ(size.height, 43);
}

TEST_F(NativeLibraryTest, FailsWhereStandardOutputIsNoTerminal) {
  // Without a loaded library the query would stop at the IllegalStateException and never reach the
  // ioctl.
  setLoaded(loadEmbedded());
  EXPECT_TRUE(loaded());
  const int savedOut = ::dup(1);
  // A regular file rejects the window-size ioctl with ENOTTY, whose text ends the message expected
  // below.
  const int file = ::open(tmp_.file("out").c_str(), O_WRONLY | O_CREAT, 0600);
  ::dup2(file, 1);
  const std::string error = testing::errorOf([] { NativeTerminal::getSize(); });
  ::dup2(savedOut, 1);
  ::close(savedOut);
  ::close(file);
  EXPECT_EQ(error,
            "java.io.IOException: Cannot get the terminal size: Inappropriate ioctl for device");
}

TEST_F(NativeLibraryTest, RefusesToMeasureBeforeLoading) {
  // Passing null returns to the unloaded state, whichever tests ran before in this process.
  setLoaded(nullptr);
  EXPECT_FALSE(loaded());
  EXPECT_EQ(testing::errorOf([] { NativeTerminal::getSize(); }),
            "java.lang.IllegalStateException: The native terminal library is not loaded");
}

TEST_F(NativeLibraryTest, ABrokenLibraryIsALinkError) {
  testing::writeFile(tmp_.file("broken.so"), "not a library");
  try {
    loadLibrary(tmp_.file("broken.so"));
    FAIL() << "loaded";
  } catch (const UnsatisfiedLinkError& e) {
    EXPECT_EQ(e.typeName(), "java.lang.UnsatisfiedLinkError");
    EXPECT_NE(e.messageOrEmpty().find(tmp_.file("broken.so")), std::string::npos) << e.what();
    // A null cast shows that handlers for base::Exception let this error pass.
    EXPECT_EQ(dynamic_cast<const base::Exception*>(&e), nullptr);
  }
}

}  // namespace
}  // namespace vantle::termlib
