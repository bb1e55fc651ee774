/*
 * Checks the text forms of errors, the cause chain, the errno mapping and the fatal test. Most
 * expectations compare whole strings, so a change to a type name or a separator shows up here. The
 * cases on catching rely on the C++ class hierarchy, while the type name is compared apart from
 * it.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include "base/error_chain.h"

#include <cerrno>
#include <new>

namespace vantle::base {
namespace {

TEST(Error, TextFormIsTypeNameAndMessage) {
  EXPECT_EQ(IllegalArgumentException("bad").toString(), "java.lang.IllegalArgumentException: bad");
  EXPECT_EQ(IllegalStateException().toString(), "java.lang.IllegalStateException");
  EXPECT_STREQ(NumberFormatException("x").what(), "java.lang.NumberFormatException: x");
  // A plain standard exception has no dotted type name, so its text is what() alone.
  EXPECT_EQ(errorText(std::make_exception_ptr(std::runtime_error("plain"))), "plain");
}

TEST(Error, RequirementFailuresAndCauseChains) {
  EXPECT_EQ(requirementFailed("x is not y").toString(),
            "java.lang.IllegalArgumentException: requirement failed: x is not y");
  EXPECT_EQ(requirementFailed().toString(),
            "java.lang.IllegalArgumentException: requirement failed");

  // Each make_exception_ptr captures a copy, and the copy of inner keeps its own cause, so the
  // chain from outer is two causes deep. The last one is not an Error, which ends the walk.
  const IOException inner("inner", std::make_exception_ptr(std::runtime_error("root")));
  const RuntimeException outer("outer", std::make_exception_ptr(inner));
  EXPECT_EQ(errorChainText(outer),
            "java.lang.RuntimeException: outer\n"
            "Caused by: java.io.IOException: inner\n"
            "Caused by: root\n");
  EXPECT_EQ(errorChainText(std::make_exception_ptr(outer)), errorChainText(outer));
  EXPECT_EQ(errorChainText(std::exception_ptr()), "null\n");
  // Without a cause the chain is one line, still ended by a line feed.
  EXPECT_EQ(errorChainText(IllegalStateException()), "java.lang.IllegalStateException\n");
  EXPECT_EQ(causeOf(std::make_exception_ptr(std::runtime_error("plain"))), nullptr);
}

TEST(Error, KindsAreCaughtByTheirBases) {
  try {
    // The handler names the direct base, so this passes only while NumberFormatException derives
    // from IllegalArgumentException.
    throw NumberFormatException("1x");
  } catch (const IllegalArgumentException& e) {
    EXPECT_EQ(e.messageOrEmpty(), "1x");
  }
  try {
    throwFileError(ENOENT, "/a/b");
  } catch (const IOException& e) {
    // The errno value picks the kind and no reason is added, so the message is the bare path.
    EXPECT_EQ(e.toString(), "java.nio.file.NoSuchFileException: /a/b");
  }
}

TEST(Error, FileErrorsCarryTheirPaths) {
  EXPECT_EQ(FileAlreadyExistsException("/x", "/y").toString(),
            "java.nio.file.FileAlreadyExistsException: /x -> /y");
  EXPECT_EQ(FileSystemException("/x", std::nullopt, "Is a directory").toString(),
            "java.nio.file.FileSystemException: /x: Is a directory");
  // EIO has no kind of its own and stands for the default branch, which throws the base class. The
  // others must give their exact type name although the handler catches them all as
  // FileSystemException.
  const struct {
    int err;
    const char* type;
  } cases[] = {{EEXIST, "java.nio.file.FileAlreadyExistsException"},
               {ENOTEMPTY, "java.nio.file.DirectoryNotEmptyException"},
               {EACCES, "java.nio.file.AccessDeniedException"},
               {ENOTDIR, "java.nio.file.NotDirectoryException"},
               {EIO, "java.nio.file.FileSystemException"}};
  for (const auto& c : cases) {
    try {
      throwFileError(c.err, "/p");
    } catch (const FileSystemException& e) {
      EXPECT_EQ(e.typeName(), c.type);
      EXPECT_EQ(e.file(), "/p");
    }
  }
}

TEST(Error, StackFrameTextForms) {
  EXPECT_EQ((StackFrame{"a.B", "m", "B.java", 12}).toString(), "a.B.m(B.java:12)");
  EXPECT_EQ((StackFrame{"a.B", "m", "B.java", -1}).toString(), "a.B.m(B.java)");
  EXPECT_EQ((StackFrame{"a.B", "m", std::nullopt, 3}).toString(), "a.B.m(Unknown Source)");
  EXPECT_EQ((StackFrame{"a.B", "m", "B.java", -2}).toString(), "a.B.m(Native Method)");
}

TEST(Error, FatalKinds) {
  EXPECT_TRUE(isFatal(std::make_exception_ptr(std::bad_alloc())));
  EXPECT_TRUE(isFatal(std::make_exception_ptr(DepthLimitError("deep"))));
  EXPECT_FALSE(isFatal(std::make_exception_ptr(IOException("x"))));
  // Null holds no exception, so it counts as not fatal.
  EXPECT_FALSE(isFatal(nullptr));
}

}  // namespace
}  // namespace vantle::base
