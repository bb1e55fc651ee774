/*
 * Checks which failures NonFatal::Try turns into a result and which it lets through. Ordinary
 * errors must come back as the captured exception, while fatal errors and thread cancellation must
 * keep unwinding past it.
 */
#include "daemonapi/non_fatal.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "daemonapi/serialized_exception.h"
#include "daemonapi/vantle_exception.h"

namespace vantle::api::daemon::internal {
namespace {

TEST(NonFatal, CapturesWhatTheSystemSurvives) {
  const auto seven = NonFatal::Try([] { return 7; });
  ASSERT_TRUE(seven.ok());
  EXPECT_EQ(seven.value(), 7);

  // The int has no exception base class, so it covers the catch-all branch; the others cover user,
  // assertion, rebuilt and standard library errors.
  const std::exception_ptr captured[] = {
      std::make_exception_ptr(VantleException("user")),
      std::make_exception_ptr(base::AssertionError("assertion failed")),
      std::make_exception_ptr(SerializedException::from({{"k", "m", {}}})),
      std::make_exception_ptr(std::logic_error("logic")),
      std::make_exception_ptr(3),
  };
  for (const auto& e : captured) {
    const auto r = NonFatal::Try([&]() -> int { std::rethrow_exception(e); });
    ASSERT_FALSE(r.ok());
    // Comparing exception pointers tests identity, so this shows that the very same exception
    // object is handed back, not a copy.
    EXPECT_EQ(r.failure(), e);
  }
}

TEST(NonFatal, LetsFatalErrorsPass) {
  EXPECT_THROW((void)NonFatal::Try([]() -> int { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_THROW((void)NonFatal::Try([]() -> int { throw base::DepthLimitError("deep"); }),
               base::DepthLimitError);
}

TEST(NonFatal, LetsThreadCancellationPass) {
  // Cancelling a thread unwinds it with a forced unwind that must not be
  // swallowed; the thread must end cancelled rather than abort the process.
  static bool captured = false;
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, nullptr,
                [](void*) -> void* {
                  (void)NonFatal::Try([]() -> int {
                    for (;;) pthread_testcancel();
                  });
                  captured = true;
                  return nullptr;
                },
                nullptr),
            0);
  // No handshake is needed: a cancel request sent early stays pending until the thread reaches
  // pthread_testcancel.
  pthread_cancel(thread);
  void* status = nullptr;
  ASSERT_EQ(pthread_join(thread, &status), 0);
  EXPECT_EQ(status, PTHREAD_CANCELED);
  // Read after the join, so there is no race with the thread's write.
  EXPECT_FALSE(captured);
}

}  // namespace
}  // namespace vantle::api::daemon::internal
