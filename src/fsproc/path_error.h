// The three path errors, all invalid-argument errors, and the validation of
// single literal path segments.
#pragma once

#include <string>

#include "base/error.h"

namespace fylo {

/// The three path errors.
struct PathError {
  /// A literal segment that may not be appended to a path. The message is
  /// "[", the segment, "] is not a valid path segment. " and the reason.
  class InvalidSegment : public vantle::base::IllegalArgumentException {
   public:
    InvalidSegment(std::string segment, std::string msg);
    const std::string& segment() const noexcept { return segment_; }
    const std::string& msg() const noexcept { return msg_; }
    friend bool operator==(const InvalidSegment& a, const InvalidSegment& b) {
      return a.segment_ == b.segment_ && a.msg_ == b.msg_;
    }
    /// The message for a segment and a reason.
    static std::string errorMsg(const std::string& segment, const std::string& msg);

   private:
    std::string segment_;
    std::string msg_;
  };

  /// A path with so many ".." steps that it would start above the root.
  class AbsolutePathOutsideRoot : public vantle::base::IllegalArgumentException {
   public:
    /// The one shared instance (throw it with `throw AbsolutePathOutsideRoot::instance()`).
    static const AbsolutePathOutsideRoot& instance();

   private:
    AbsolutePathOutsideRoot();
  };

  /// `last` asked of a path without segments: "empty path has no last segment".
  class LastOnEmptyPath : public vantle::base::IllegalArgumentException {
   public:
    LastOnEmptyPath();
  };
};

/// Accepts any string that is not empty, ".", ".." and holds no "/"; throws
/// `PathError::InvalidSegment` with the reason of the first test that fails.
void checkSegment(const std::string& segment);

}  // namespace fylo
