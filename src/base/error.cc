/*
 * Builds the text of errors, turns errno values into file-system kinds and sorts captured
 * exceptions. For the system's own errors, what() and errorText both go through the virtual
 * toString, so an override changes them together. A captured exception is examined by rethrowing
 * it into typed handlers, because an exception_ptr gives no direct access to its object.
 */
#include "base/error.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace vantle::base {

std::string StackFrame::toString() const {
  std::string out = declaringClass + "." + methodName + "(";
  // The native mark is tested first, so it hides a file name that is present; a missing file name
  // in turn hides the line number.
  if (lineNumber == -2) {
    out += "Native Method";
  } else if (!fileName) {
    out += "Unknown Source";
  } else {
    out += *fileName;
    if (lineNumber >= 0) out += ":" + std::to_string(lineNumber);
  }
  return out + ")";
}

// The cause is kept, not raised.
// NOLINTBEGIN(bugprone-throw-keyword-missing)
Error::Error(std::string typeName, std::optional<std::string> message, std::exception_ptr cause)
    : typeName_(std::move(typeName)), message_(std::move(message)), cause_(std::move(cause)) {}
// NOLINTEND(bugprone-throw-keyword-missing)

const std::string& Error::messageOrEmpty() const noexcept {
  // Static, so that the returned reference stays valid after the call.
  static const std::string kEmpty;
  return message_ ? *message_ : kEmpty;
}

std::string Error::toString() const { return message_ ? typeName_ + ": " + *message_ : typeName_; }

// The pointer refers to text kept in the error itself, so it is good only while the error lives
// and until the next call, which builds the text anew. If building it throws, the type name alone
// is returned, since nothing may escape from here.
const char* Error::what() const noexcept {
  try {
    what_ = toString();
  } catch (...) {
    return typeName_.c_str();
  }
  return what_.c_str();
}

std::string errorText(const std::exception& e) {
  if (const auto* err = dynamic_cast<const Error*>(&e)) return err->toString();
  return e.what();
}

std::string errorText(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return errorText(ex);
  } catch (...) {
    return "unknown error";
  }
}

namespace {

// For "/x", "/y" and "busy" this gives "/x -> /y: busy".
std::string fileMessage(const std::string& file, const std::optional<std::string>& other,
                        const std::optional<std::string>& reason) {
  std::string out = file;
  if (other) out += " -> " + *other;
  if (reason) out += ": " + *reason;
  return out;
}

}  // namespace

FileSystemException::FileSystemException(std::string file, std::optional<std::string> other,
                                         std::optional<std::string> reason)
    : FileSystemException("java.nio.file.FileSystemException", std::move(file), std::move(other),
                          std::move(reason)) {}

// The base is initialised before the members, so fileMessage reads the three arguments before they
// are moved from.
FileSystemException::FileSystemException(std::string typeName, std::string file,
                                         std::optional<std::string> other,
                                         std::optional<std::string> reason)
    : IOException(std::move(typeName), fileMessage(file, other, reason), nullptr),
      file_(std::move(file)),
      other_(std::move(other)),
      reason_(std::move(reason)) {}

MalformedInputException::MalformedInputException(std::size_t inputLength)
    : IOException("java.nio.charset.MalformedInputException",
                  "Input length = " + std::to_string(inputLength), nullptr),
      inputLength_(inputLength) {}

void throwFileError(int errnoValue, const std::string& file,
                    const std::optional<std::string>& other) {
  switch (errnoValue) {
    case ENOENT:
      throw NoSuchFileException(file, other);
    case EEXIST:
      throw FileAlreadyExistsException(file, other);
    case ENOTEMPTY:
      throw DirectoryNotEmptyException(file, other);
    case EACCES:
    case EPERM:
      throw AccessDeniedException(file, other);
    case ENOTDIR:
      throw NotDirectoryException(file, other);
    case ELOOP:
      throw FileSystemLoopException(file, other);
    default:
      // Only this branch fills in a reason; the kinds above leave it empty, so their message holds
      // just the path or paths.
      throw FileSystemException(file, other, std::string(std::strerror(errnoValue)));
  }
}

DepthLimitError::DepthLimitError(std::string message)
    : Error("vantle.base.DepthLimitError", std::move(message)) {}

bool isFatal(const std::exception_ptr& e) noexcept {
  // Null is answered first, because rethrow_exception requires a non-null pointer.
  if (!e) return false;
  try {
    std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (const DepthLimitError&) {
    return true;
  } catch (...) {
    return false;
  }
}

IllegalArgumentException requirementFailed(std::string_view message) {
  return IllegalArgumentException("requirement failed: " + std::string(message));
}

IllegalArgumentException requirementFailed() {
  return IllegalArgumentException("requirement failed");
}

}  // namespace vantle::base
