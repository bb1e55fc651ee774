/*
 * Builds a stack trace as text by walking from an error through its causes. Each cause is compared
 * with the trace printed just before it, and the frames they share at the outer end are replaced
 * by a count.
 */
#include "argparse/stack_trace.h"

#include <vector>

#include "base/error.h"
#include "base/error_chain.h"

namespace clivo {

namespace {

using vantle::base::StackFrame;

// Rethrowing is the way to reach the object behind an exception_ptr; types other than Error have
// no frames to show.
const std::vector<StackFrame>& framesOf(const std::exception_ptr& e) {
  static const std::vector<StackFrame> kNone;
  try {
    std::rethrow_exception(e);
  } catch (const vantle::base::Error& err) {
    return err.stack();
  } catch (...) {
    return kNone;
  }
}

}  // namespace

std::string stackTraceText(const std::exception_ptr& error) {
  if (!error) return "null\n";
  std::string out = vantle::base::errorText(error) + "\n";
  const std::vector<StackFrame>* enclosing = &framesOf(error);
  for (const StackFrame& f : *enclosing) out += "\tat " + f.toString() + "\n";
  // Cause chains are bounded so that a cycle cannot loop forever.
  std::exception_ptr cause = vantle::base::causeOf(error);
  for (int depth = 0; cause && depth < 1000; ++depth) {
    const std::vector<StackFrame>& frames = framesOf(cause);
    std::size_t common = 0;
    // Counts equal frames from the end: [Inner.run, Main.main] under [Outer.go, Main.main] gives
    // 1, so one frame is printed and "... 1 more" follows.
    while (common < frames.size() && common < enclosing->size() &&
           frames[frames.size() - 1 - common] == (*enclosing)[enclosing->size() - 1 - common]) {
      ++common;
    }
    out += vantle::base::causedByText(cause) + "\n";
    for (std::size_t i = 0; i < frames.size() - common; ++i) {
      out += "\tat " + frames[i].toString() + "\n";
    }
    if (common > 0) out += "\t... " + std::to_string(common) + " more\n";
    enclosing = &frames;
    cause = vantle::base::causeOf(cause);
  }
  return out;
}

}  // namespace clivo
