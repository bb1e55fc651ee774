// The failure types of the visitor protocol and the out-of-line parts of Any.
#include "serial/core/visitor.h"

#include <string>

namespace quarlo::core {

Abort::Abort(std::string msg) : Exception("quarlo.core.Abort", std::move(msg), nullptr) {}

// The base is built before clue_, so the message copies the text of clue while it is still whole;
// the move comes after.
AbortException::AbortException(std::string clue, std::int32_t index, std::int32_t line,
                               std::int32_t col, std::exception_ptr cause)
    : Exception("quarlo.core.AbortException", clue + " at index " + std::to_string(index),
                std::move(cause)),
      clue_(std::move(clue)),
      index_(index),
      line_(line),
      col_(col) {}

// Does not destroy a value already held in buf_, and an empty other leaves ops_ as it was, so the
// destination must be empty beforehand.
void Any::copyFrom(const Any& other) {
  if (!other.ops_) return;
  if (!other.ops_->copy) {
    throw vantle::base::UnsupportedOperationException(std::string("cannot copy a value of type ") +
                                                      other.ops_->type->name());
  }
  other.ops_->copy(buf_, other.buf_);
  // Set only after copy returns: if copy throws, ops_ does not claim the unfinished value.
  ops_ = other.ops_;
}

void Any::badType(const std::type_info& wanted) const {
  throw vantle::base::IllegalStateException(std::string("expected a value of type ") +
                                            wanted.name() + ", got " +
                                            (ops_ ? ops_->type->name() : "nothing"));
}

}  // namespace quarlo::core
