/*
 * Checks that Name compares, hashes and prints by its value, and that its element access rejects a
 * wrong index.
 */
#include "ansi/name.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace locamark {
namespace {

TEST(Name, RecordBehaviour) {
  const Name a("abc");
  EXPECT_EQ(a, Name("abc"));
  EXPECT_NE(a, Name("abd"));
  EXPECT_EQ(std::hash<Name>()(a), std::hash<Name>()(Name("abc")));
  EXPECT_EQ(a.toString(), "Name(abc)");
  EXPECT_EQ(Name::productArity(), 1);
  EXPECT_EQ(std::string(Name::productPrefix()), "Name");
  EXPECT_EQ(a.productElement(0), "abc");
  try {
    (void)a.productElement(1);
    // Ends the test if no exception came; otherwise the message must be the bare index.
    FAIL();
  } catch (const vantle::base::IndexOutOfBoundsException& e) {
    EXPECT_EQ(e.messageOrEmpty(), "1");
  }
}

}  // namespace
}  // namespace locamark
