/*
 * Exercises both directions of error conversion: a live exception chain becomes records through
 * fromException, and records become a live chain again through SerializedException::from. It also
 * pins the text thrown by get, equality through next and the cutting of shared outer frames. The
 * helpers build errors with known frames, so whole records can be compared.
 */
#include "daemonapi/result.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "daemonapi/vantle_exception.h"

namespace vantle::api::daemon {
namespace {

using base::StackFrame;

// The method name is fixed, so frames differ by class, line and file; passing std::nullopt leaves
// the file out.
StackFrame frame(std::string cls, std::int32_t line, std::optional<std::string> file = "F.java") {
  return StackFrame{std::move(cls), "run", std::move(file), line};
}

// The message of the exception that `get` raises; fails the test when it
// raises something else.
std::string getMessage(const Failure& f) {
  try {
    // get never returns normally. VantleException is caught first because it derives from
    // RuntimeException and the second handler would otherwise take it; the type name check there
    // rules out other subclasses.
    f.get();
  } catch (const VantleException&) {
    ADD_FAILURE() << "get raised a VantleException";
  } catch (const base::RuntimeException& e) {
    EXPECT_EQ(e.typeName(), "java.lang.RuntimeException");
    return e.messageOrEmpty();
  }
  // Reached only after the VantleException handler has recorded its failure.
  return "(nothing raised)";
}

TEST(Result, FromEither) {
  const Result<int> bad =
      Result<int>::fromEither(base::Result<int, std::string>(std::string("bad")));
  ASSERT_FALSE(bad.isSuccess());
  EXPECT_EQ(bad.failure(), Failure{.error = "bad"});
  EXPECT_EQ(bad.failure().path, std::nullopt);
  EXPECT_EQ(bad.failure().index, -1);
  EXPECT_TRUE(bad.failure().exception.empty());
  EXPECT_EQ(bad.failure().tickerPrefix, "");
  EXPECT_EQ(bad.failure().next, nullptr);
  EXPECT_EQ(bad.toOption(), std::nullopt);
  EXPECT_EQ(getMessage(bad.failure()), "bad\n");
  EXPECT_THROW((void)bad.get(), base::RuntimeException);

  const Result<int> good = Result<int>::fromEither(base::Result<int, std::string>(7));
  ASSERT_TRUE(good.isSuccess());
  EXPECT_EQ(good.get(), 7);
  EXPECT_EQ(good.toOption(), 7);
  EXPECT_EQ(good, Result<int>(Success<int>{7}));
}

TEST(Failure, GetMessage) {
  // Line -2 prints as a native method, -1 prints the file without a number, and an absent file
  // prints as an unknown source. The first case sets index and tickerPrefix to show that they stay
  // out of the message.
  const struct {
    Failure failure;
    std::string message;
  } cases[] = {
      {Failure{.error = "oops", .index = 4, .tickerPrefix = "p"}, "oops\n"},
      {Failure{.error = "E", .exception = {{"C", "M", {frame("a.A", 12), frame("b.B", -2)}}}},
       "E\nC: M\n  a.A.run(F.java:12)\n  b.B.run(Native Method)\n"},
      {Failure{.error = "",
               .exception = {{"C", std::nullopt, {}},
                             {"D", "", {frame("c.C", -1), frame("d.D", 3, std::nullopt)}}}},
       "\nC: null\nD: \n  c.C.run(F.java)\n  d.D.run(Unknown Source)\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(getMessage(c.failure), c.message);
}

TEST(Failure, EqualityFollowsNext) {
  // a and b own separately allocated next failures, so comparing the pointers alone would call
  // them unequal.
  Failure a{.error = "a", .next = std::make_shared<const Failure>(Failure{.error = "n"})};
  Failure b{.error = "a", .next = std::make_shared<const Failure>(Failure{.error = "n"})};
  Failure c{.error = "a", .next = std::make_shared<const Failure>(Failure{.error = "m"})};
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_NE(a, Failure{.error = "a"});
}

// An error kind with a text form of its own.
class Custom final : public base::Error {
 public:
  Custom() : base::Error("x.Custom", "the message") {}
  // Without a ": " in this text the split cannot apply, so the record has to fall back on the type
  // name and message passed above.
  std::string toString() const override { return "custom text"; }
};

// Keeps the concrete type E, because make_exception_ptr stores the static type and a base-class
// parameter would slice the error.
template <class E>
std::exception_ptr withStack(E e, std::vector<StackFrame> stack) {
  e.setStack(std::move(stack));
  return std::make_exception_ptr(std::move(e));
}

TEST(Failure, FromExceptionSplitsTheTextForm) {
  const std::vector<StackFrame> frames = {frame("a.A", 1), frame("b.B", 2)};
  // The cut is at the first ": " only, so "java.lang.IllegalStateException: a: b: c" keeps "a: b:
  // c" as its message. An absent message stays absent, while an empty one is recorded as "".
  const struct {
    std::exception_ptr error;
    ExceptionInfo record;
  } cases[] = {
      {withStack(base::RuntimeException(), frames),
       {"java.lang.RuntimeException", std::nullopt, frames}},
      {withStack(base::RuntimeException(""), {}), {"java.lang.RuntimeException", "", {}}},
      {withStack(base::IllegalStateException("a: b: c"), {}),
       {"java.lang.IllegalStateException", "a: b: c", {}}},
      {withStack(VantleException("shown"), frames),
       {"vantle.api.daemon.VantleException", "shown", frames}},
      {std::make_exception_ptr(Custom()), {"x.Custom", "the message", {}}},
      {std::make_exception_ptr(std::runtime_error("boom")), {"std::runtime_error", "boom", {}}},
      {std::make_exception_ptr(42), {"unknown error", std::nullopt, {}}},
  };
  for (const auto& c : cases) {
    const Failure f = Failure::fromException(c.error);
    EXPECT_EQ(f, (Failure{.error = "", .exception = {c.record}})) << c.record.clsName;
  }
}

TEST(Failure, FromExceptionWalksTheChain) {
  const auto inner = withStack(base::IOException("disk"), {frame("i.I", 3)});
  // middle and outer are given no frames, which shows that a record takes its own error's frames
  // and not its cause's.
  const auto middle = std::make_exception_ptr(base::IllegalStateException("state", inner));
  const auto outer = std::make_exception_ptr(base::RuntimeException("top", middle));
  EXPECT_EQ(Failure::fromException(outer).exception,
            (std::vector<ExceptionInfo>{{"java.lang.RuntimeException", "top", {}},
                                        {"java.lang.IllegalStateException", "state", {}},
                                        {"java.io.IOException", "disk", {frame("i.I", 3)}}}));

  // A rebuilt error in the chain gives back its record, the original type
  // name included; the chain goes on through its cause.
  const ExceptionInfo remote{"remote.Kind", "far", {frame("r.R", 9)}};
  const auto rebuilt = std::make_exception_ptr(SerializedException(remote, inner));
  const auto top = std::make_exception_ptr(base::RuntimeException("here", rebuilt));
  EXPECT_EQ(Failure::fromException(top).exception,
            (std::vector<ExceptionInfo>{{"java.lang.RuntimeException", "here", {}},
                                        remote,
                                        {"java.io.IOException", "disk", {frame("i.I", 3)}}}));
}

TEST(Failure, CutOuterStack) {
  const StackFrame a = frame("a", 1), b = frame("b", 2), c = frame("c", 3), d = frame("d", 4),
                   x = frame("x", 9);
  // Frames are matched from the end. With {c, d} and 1 extra, two are shared, the whole outer
  // stack, so three go and {a} stays. An empty outer stack counts as wholly shared, so 1 extra
  // still drops d. With {b, c, d} and 5 extra the drop is eight of four frames, leaving none. {a}
  // shares nothing, because the comparison starts at d.
  const struct {
    std::vector<StackFrame> outer;
    std::int32_t extra;
    std::vector<StackFrame> kept;
  } cases[] = {
      {{}, 0, {a, b, c, d}},
      {{}, 1, {a, b, c}},
      {{c, d}, 0, {a, b}},
      {{c, d}, 1, {a}},
      {{x, c, d}, 1, {a, b}},  // not the whole outer stack shared: no extra
                               // frames
      {{b, c, d}, 5, {}},
      {{a}, 0, {a, b, c, d}},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(cutOuterStack({a, b, c, d}, k.outer, k.extra), k.kept);
  }
  const auto e = withStack(base::RuntimeException("m"), {a, b, c, d});
  EXPECT_EQ(Failure::fromException0(e, {c, d}, 1).exception.front().stack,
            std::vector<StackFrame>{a});
}

TEST(SerializedException, RebuildsTheChain) {
  try {
    (void)SerializedException::from({});
    ADD_FAILURE() << "no error";
  } catch (const base::RuntimeException& e) {
    EXPECT_EQ(e.toString(), "java.lang.RuntimeException: causeChain must be non-empty");
  }

  const ExceptionInfo one{"a.Outer", "outer message", {frame("o.O", 5)}};
  const ExceptionInfo two{"b.Inner", std::nullopt, {}};
  const SerializedException single = SerializedException::from({one});
  EXPECT_EQ(single.info(), one);
  EXPECT_EQ(single.message(), "outer message");
  EXPECT_EQ(single.stack(), one.stack);
  EXPECT_EQ(single.cause(), nullptr);
  EXPECT_EQ(single.toString(), "vantle.api.daemon.Result$SerializedException: outer message");

  const SerializedException chain = SerializedException::from({one, two});
  ASSERT_NE(chain.cause(), nullptr);
  // An exception pointer cannot be inspected directly, so the cause is rethrown to reach its
  // record.
  try {
    std::rethrow_exception(chain.cause());
  } catch (const SerializedException& inner) {
    EXPECT_EQ(inner.info(), two);
    EXPECT_EQ(inner.cause(), nullptr);
    EXPECT_EQ(inner.toString(), "vantle.api.daemon.Result$SerializedException");
  }
  // The round trip returns the original records, so converting a chain again adds no layers to it.
  EXPECT_EQ(Failure::fromException(std::make_exception_ptr(chain)).exception,
            (std::vector<ExceptionInfo>{one, two}));
}

TEST(SerializedException, IsNotOfTheExceptionKind) {
  bool caughtAsRoot = false;
  // The try blocks are nested so that an error passing the inner handler can still be seen
  // arriving at the root-type handler.
  try {
    try {
      throw SerializedException::from({{"k", "m", {}}});
    } catch (const base::Exception&) {
      ADD_FAILURE() << "caught as an exception";
    }
  } catch (const base::Error&) {
    caughtAsRoot = true;
  }
  EXPECT_TRUE(caughtAsRoot);
}

}  // namespace
}  // namespace vantle::api::daemon
