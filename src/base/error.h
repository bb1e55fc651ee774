// The root of every error the system raises, and the platform's error kinds.
//
// An error has a dotted type name (as the daemon and the system's documents
// name it), an optional message, an optional cause and optional stack frames.
// Its text form is the type name, then ": " and the message when there is one.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantle::base {

/// One call on an error's stack. A `lineNumber` of -2 marks a native method;
/// other negative values mean that no line is known.
struct StackFrame {
  std::string declaringClass;
  std::string methodName;
  std::optional<std::string> fileName;
  std::int32_t lineNumber = -1;

  friend bool operator==(const StackFrame&, const StackFrame&) = default;
  /// "Class.method(File.java:12)", "(Native Method)" or "(Unknown Source)".
  std::string toString() const;
};

/// The root error. Subclasses fix their type name; `what()` is the text form.
class Error : public std::exception {
 public:
  Error(std::string typeName, std::optional<std::string> message,
        std::exception_ptr cause = nullptr);

  const std::string& typeName() const noexcept { return typeName_; }
  const std::optional<std::string>& message() const noexcept { return message_; }
  /// The message, or the empty text when there is none.
  const std::string& messageOrEmpty() const noexcept;
  std::exception_ptr cause() const noexcept { return cause_; }
  const std::vector<StackFrame>& stack() const noexcept { return stack_; }
  void setStack(std::vector<StackFrame> frames) { stack_ = std::move(frames); }

  /// The type name, then ": " and the message when there is one. Kinds with a
  /// text form of their own override it.
  virtual std::string toString() const;
  const char* what() const noexcept override;

 private:
  std::string typeName_;
  std::optional<std::string> message_;
  std::exception_ptr cause_;
  std::vector<StackFrame> stack_;
  mutable std::string what_;
};

/// The text form of any exception: `Error::toString` for the system's own,
/// otherwise `what()`.
std::string errorText(const std::exception& e);
/// The text form of a captured exception; "unknown error" when it is not a
/// `std::exception`.
std::string errorText(const std::exception_ptr& e);

// Declares one error kind: a class deriving from BASE whose type name is NAME.
// Kinds are catchable by their C++ type exactly as the documents name them.
// NOLINTBEGIN(bugprone-macro-parentheses): the arguments are a class name, its base and a text
#define VANTLE_ERROR_KIND(Kind, Base, name)                                              \
  class Kind : public Base {                                                             \
   public:                                                                               \
    explicit Kind(std::optional<std::string> message = std::nullopt,                     \
                  std::exception_ptr cause = nullptr)                                    \
        : Base(name, std::move(message), std::move(cause)) {}                            \
                                                                                         \
   protected:                                                                            \
    Kind(std::string typeName, std::optional<std::string> message, std::exception_ptr c) \
        : Base(std::move(typeName), std::move(message), std::move(c)) {}                 \
  }

/// The exception kind under the root, and the run-time exception kind under it.
class Exception : public Error {
 public:
  explicit Exception(std::optional<std::string> message = std::nullopt,
                     std::exception_ptr cause = nullptr)
      : Error("java.lang.Exception", std::move(message), std::move(cause)) {}

 protected:
  Exception(std::string typeName, std::optional<std::string> message, std::exception_ptr c)
      : Error(std::move(typeName), std::move(message), std::move(c)) {}
};

VANTLE_ERROR_KIND(RuntimeException, Exception, "java.lang.RuntimeException");
VANTLE_ERROR_KIND(IllegalArgumentException, RuntimeException, "java.lang.IllegalArgumentException");
VANTLE_ERROR_KIND(NumberFormatException, IllegalArgumentException,
                  "java.lang.NumberFormatException");
/// Path text that the platform's parser refuses (a NUL character); the
/// message is the reason, then ": " and the refused text.
VANTLE_ERROR_KIND(InvalidPathException, IllegalArgumentException,
                  "java.nio.file.InvalidPathException");
VANTLE_ERROR_KIND(IllegalStateException, RuntimeException, "java.lang.IllegalStateException");
VANTLE_ERROR_KIND(IndexOutOfBoundsException, RuntimeException,
                  "java.lang.IndexOutOfBoundsException");
VANTLE_ERROR_KIND(NoSuchElementException, RuntimeException, "java.util.NoSuchElementException");
/// A null where a value is required (such as a map key).
VANTLE_ERROR_KIND(NullPointerException, RuntimeException, "java.lang.NullPointerException");
/// A collection changed under an iteration in progress.
VANTLE_ERROR_KIND(ConcurrentModificationException, RuntimeException,
                  "java.util.ConcurrentModificationException");
VANTLE_ERROR_KIND(UnsupportedOperationException, RuntimeException,
                  "java.lang.UnsupportedOperationException");
/// An unmatched case: a value that no branch of a closed choice handles.
VANTLE_ERROR_KIND(MatchError, RuntimeException, "vantle.base.MatchError");

/// Serious failures under the root that are not exceptions: a broken internal
/// assertion ("assertion failed") and an operation with no implementation
/// ("an implementation is missing").
VANTLE_ERROR_KIND(AssertionError, Error, "java.lang.AssertionError");
VANTLE_ERROR_KIND(NotImplementedError, Error, "vantle.base.NotImplementedError");

/// The failure of a precondition: `IllegalArgumentException` with the message
/// "requirement failed: " and `message`, or "requirement failed" alone.
/// Throw what it returns: `throw requirementFailed("...")`.
IllegalArgumentException requirementFailed(std::string_view message);
IllegalArgumentException requirementFailed();

/// Input/output failures. File-system kinds carry the path they concern.
VANTLE_ERROR_KIND(IOException, Exception, "java.io.IOException");
VANTLE_ERROR_KIND(UncheckedIOException, RuntimeException, "java.io.UncheckedIOException");

/// A file-system failure about one path (and, for moves, a second one). Its
/// message is the path, then " -> " and the other path, then ": " and the
/// reason, each part only when present.
class FileSystemException : public IOException {
 public:
  explicit FileSystemException(std::string file, std::optional<std::string> other = std::nullopt,
                               std::optional<std::string> reason = std::nullopt);
  const std::string& file() const noexcept { return file_; }
  const std::optional<std::string>& otherFile() const noexcept { return other_; }
  const std::optional<std::string>& reason() const noexcept { return reason_; }

 protected:
  FileSystemException(std::string typeName, std::string file, std::optional<std::string> other,
                      std::optional<std::string> reason);

 private:
  std::string file_;
  std::optional<std::string> other_;
  std::optional<std::string> reason_;
};

#define VANTLE_FS_ERROR_KIND(Kind, name)                                                     \
  class Kind : public FileSystemException {                                                  \
   public:                                                                                   \
    explicit Kind(std::string file, std::optional<std::string> other = std::nullopt,         \
                  std::optional<std::string> reason = std::nullopt)                          \
        : FileSystemException(name, std::move(file), std::move(other), std::move(reason)) {} \
  }
// NOLINTEND(bugprone-macro-parentheses)

VANTLE_FS_ERROR_KIND(NoSuchFileException, "java.nio.file.NoSuchFileException");
VANTLE_FS_ERROR_KIND(FileAlreadyExistsException, "java.nio.file.FileAlreadyExistsException");
VANTLE_FS_ERROR_KIND(DirectoryNotEmptyException, "java.nio.file.DirectoryNotEmptyException");
VANTLE_FS_ERROR_KIND(AccessDeniedException, "java.nio.file.AccessDeniedException");
VANTLE_FS_ERROR_KIND(NotDirectoryException, "java.nio.file.NotDirectoryException");
VANTLE_FS_ERROR_KIND(NotLinkException, "java.nio.file.NotLinkException");
VANTLE_FS_ERROR_KIND(FileSystemLoopException, "java.nio.file.FileSystemLoopException");
VANTLE_FS_ERROR_KIND(AtomicMoveNotSupportedException,
                     "java.nio.file.AtomicMoveNotSupportedException");

/// Text that is not valid in its character set; the message is
/// "Input length = N", N the length in bytes of the malformed sequence.
class MalformedInputException : public IOException {
 public:
  explicit MalformedInputException(std::size_t inputLength);
  std::size_t inputLength() const noexcept { return inputLength_; }

 private:
  std::size_t inputLength_;
};

/// Raises the file-system error kind that fits `errnoValue` for `file`
/// (ENOENT: no such file, EEXIST: already exists, ENOTEMPTY: not empty,
/// EACCES/EPERM: access denied, ENOTDIR: not a directory, ELOOP: loop); any
/// other value gives a `FileSystemException` whose reason is strerror's text.
[[noreturn]] void throwFileError(int errnoValue, const std::string& file,
                                 const std::optional<std::string>& other = std::nullopt);

/// Whether an exception is fatal: one that passes through every catch-all
/// (out of memory, and the depth-limit error where a guard must not absorb it).
bool isFatal(const std::exception_ptr& e) noexcept;

/// The error a depth guard raises; fatal, so that catch-alls let it pass.
class DepthLimitError : public Error {
 public:
  explicit DepthLimitError(std::string message);
};

}  // namespace vantle::base
