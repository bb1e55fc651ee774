/*
 * Pins down the text rules that provisioning relies on: how ids split, what platforms are called
 * and which distribution they default to, and how an archive's type is read from a descriptor or a
 * URL. The cases are tables of input and expected result, with failures compared by their full
 * message.
 */
#include "resolver/jvm_id.h"

#include <gtest/gtest.h>

#include "resolver/archive_type.h"
#include "resolver/jvm_errors.h"
#include "testsupport/test_support.h"

namespace vantle::resolver {
namespace {

TEST(JvmId, Split) {
  const struct {
    const char* id;
    JvmId expected;
  } cases[] = {
      {"zulu:25", {"zulu", "25"}},
      {"temurin:17", {"temurin", "17"}},
      {"temurin@17", {"temurin", "17"}},
      {"temurin@17:x", {"temurin", "17:x"}},  // "@" is looked for first
      {"temurin:[17,18)", {"temurin", "[17,18)"}},
      {"temurin:latest.release", {"temurin", "latest.release"}},
      {"graalvm-java21:21.0.2", {"graalvm-java21", "21.0.2"}},
      {"17", {"temurin", "17+"}},
      {"17+", {"temurin", "17+"}},
      {"21.0.1", {"temurin", "21.0.1+"}},
      {"zulu", {"zulu", "[1,)"}},
      {":17", {"", "17"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitJvmId(c.id, "temurin"), c.expected) << c.id;

  // None of these has a separator, and none starts with a digit or a letter, so no rule applies.
  for (const char* bad : {"", "-17", "+", "[17]"}) {
    EXPECT_EQ(testing::errorOf([&] { splitJvmId(bad, "temurin"); }),
              std::string("coursier.jvm.JvmCache$MalformedJvmId: Malformed JVM id '") + bad + "'");
  }
}

TEST(JvmPlatform, NamesAndDefaults) {
  EXPECT_EQ(JvmPlatform::archOf("x86_64"), "amd64");
  EXPECT_EQ(JvmPlatform::archOf("amd64"), "amd64");
  EXPECT_EQ(JvmPlatform::archOf("aarch64"), "arm64");
  EXPECT_EQ(JvmPlatform::archOf("arm"), "arm");
  EXPECT_EQ(testing::errorOf([] { JvmPlatform::archOf("riscv64"); }),
            "java.lang.IllegalArgumentException: Unrecognized CPU architecture");
  EXPECT_EQ((JvmPlatform{"linux", "amd64"}.defaultJdkName()), "temurin");
  EXPECT_EQ((JvmPlatform{"darwin", "arm64"}.defaultJdkName()), "zulu");
  EXPECT_EQ((JvmPlatform{"windows", "arm64"}.defaultJdkName()), "liberica");
  // The operating system is fixed to linux, but the architecture depends on the machine running
  // the test, so only the former is compared.
  EXPECT_EQ(JvmPlatform::current().os, "linux");
  EXPECT_EQ((JvmPlatform{"linux", "arm64"}.key()), "linux-arm64");
}

TEST(ArchiveDescriptor, Parse) {
  // Only the first "+" ends the type; the one inside the URL must survive.
  auto ok = parseArchiveDescriptor("tgz+https://h/x+y.tar.gz");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value(), (ArchiveDescriptor{ArchiveType::Tgz, "https://h/x+y.tar.gz"}));
  EXPECT_EQ(parseArchiveDescriptor("https://h/x.tar.gz").failure(),
            "Malformed url descriptor 'https://h/x.tar.gz'");
  EXPECT_EQ(parseArchiveDescriptor("rar+https://h/x.rar").failure(),
            "Unrecognized archive type 'rar'");

  // A query after the suffix is ignored, and ".tar.gz" must be recognised before the shorter
  // ".gz", which stands for a single compressed file.
  const std::pair<const char*, ArchiveType> suffixes[] = {
      {"https://h/a.tar.gz", ArchiveType::Tgz},   {"https://h/a.tgz?x=1", ArchiveType::Tgz},
      {"https://h/a.tar.xz", ArchiveType::Txz},   {"https://h/a.tar.bz2", ArchiveType::Tbz2},
      {"https://h/a.tar.zst", ArchiveType::Tzst}, {"https://h/a.zip", ArchiveType::Zip},
      {"https://h/a.tar", ArchiveType::Tar},      {"https://h/a.gz", ArchiveType::Gz},
  };
  for (const auto& [url, type] : suffixes) EXPECT_EQ(archiveTypeOfUrl(url), type) << url;
  // An unknown suffix gives no type and no error, which lets the cache fall back to the type named
  // in the index.
  EXPECT_FALSE(archiveTypeOfUrl("https://h/a.rar"));
}

}  // namespace
}  // namespace vantle::resolver
