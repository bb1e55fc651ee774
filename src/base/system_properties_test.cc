/*
 * Checks the seeded entries and that a value set later shows up both in the full table and among
 * the user-set ones.
 */
#include "base/system_properties.h"

#include <gtest/gtest.h>

namespace vantle::base {
namespace {

TEST(SystemProperties, SeededWithThePlatformEntries) {
  EXPECT_EQ(systemProperty("os.name"), "Linux");
  EXPECT_EQ(systemProperty("file.separator"), "/");
  EXPECT_EQ(systemProperty("path.separator"), ":");
  EXPECT_EQ(systemProperty("line.separator"), "\n");
  ASSERT_TRUE(systemProperty("user.home").has_value());
  ASSERT_TRUE(systemProperty("user.dir").has_value());
  // An absolute path is expected, so the "?" used when getcwd fails would not pass.
  EXPECT_EQ(systemProperty("user.dir")->front(), '/');
  EXPECT_EQ(systemProperty("no.such.property"), std::nullopt);
}

TEST(SystemProperties, LauncherEntriesAreUserSet) {
  EXPECT_EQ(userSetSystemProperties().count("os.name"), 0u);
  // The table lives as long as the process, so this entry stays visible to tests that run
  // afterwards.
  setSystemProperty("vantle.test.entry", "v");
  EXPECT_EQ(systemProperty("vantle.test.entry"), "v");
  EXPECT_EQ(userSetSystemProperties().at("vantle.test.entry"), "v");
  EXPECT_EQ(systemProperties().count("os.name"), 1u);
}

}  // namespace
}  // namespace vantle::base
