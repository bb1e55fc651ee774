/*
 * Plays small document strings through traced visitors and checks which path and cause each
 * failure reports. Doc parses a string and fires the visitor events, Picky and its contexts accept
 * them or throw at a chosen point, and tracedFailure joins path and cause into one line for the
 * table. The remaining tests cover a failure after the document has closed, untraced reads and
 * fatal errors.
 */
#include "serial/core/trace_visitor.h"

#include <gtest/gtest.h>

#include "serial/core/recording_visitor.h"
#include "serial/core/simple_visitor.h"

namespace quarlo::core {
namespace {

// A reader of one level: accepts arrays and objects of strings and ints,
// refuses `true` and anything the test names.
class Picky final : public SimpleVisitor<Any, Any> {
 public:
  std::string expectedMsg() const override { return "expected int"; }
  Any visitInt32(std::int32_t v, std::int32_t) override { return v; }
  Any visitString(std::string_view s, std::int32_t) override {
    // Keys come here too, since PickyObj hands out the same reader for them, so "bad" can fail as
    // a key or as a value.
    if (s == "bad") throw Abort("bad string");
    return std::string(s);
  }
  ArrVisitorPtr<Any, Any> visitArray(std::int32_t, std::int32_t) override;
  ObjVisitorPtr<Any, Any> visitObject(std::int32_t, bool, std::int32_t) override;
  // Set before the read; the contexts look them up through their reference to the reader, at every
  // nesting level.
  bool failArrEnd = false;
  bool failObjValue = false;
  bool failArrValue = false;
};

class PickyArr final : public ArrVisitor<Any, Any> {
 public:
  explicit PickyArr(Picky& p) : p_(p) {}
  AnyVisitor& subVisitor() override { return p_; }
  void visitValue(Any&&, std::int32_t) override {
    if (p_.failArrValue) throw Abort("arr value");
  }
  Any visitEnd(std::int32_t) override {
    if (p_.failArrEnd) throw Abort("arr end");
    return {};
  }

 private:
  Picky& p_;
};

class PickyObj final : public ObjVisitor<Any, Any> {
 public:
  explicit PickyObj(Picky& p) : p_(p) {}
  AnyVisitor& visitKey(std::int32_t) override { return p_; }
  void visitKeyValue(Any&&) override {}
  AnyVisitor& subVisitor() override { return p_; }
  void visitValue(Any&&, std::int32_t) override {
    if (p_.failObjValue) throw Abort("obj value");
  }
  Any visitEnd(std::int32_t) override { return {}; }

 private:
  Picky& p_;
};

ArrVisitorPtr<Any, Any> Picky::visitArray(std::int32_t, std::int32_t) {
  return std::make_unique<PickyArr>(*this);
}
ObjVisitorPtr<Any, Any> Picky::visitObject(std::int32_t, bool, std::int32_t) {
  return std::make_unique<PickyObj>(*this);
}

// A tiny driver over a document description: o{k:..}, a[..], i (int),
// t (true), s"..." strings, n (int key in a non-JSON object).
struct Doc {
  // The cursor is shared by the recursive calls: each one leaves it just past the value it
  // consumed.
  const char* p;
  Any value(AnyVisitor& v) {
    switch (*p++) {
      case 'i':
        return v.visitInt32(1, 0);
      case 't':
        return v.visitTrue(0);
      case 's':
        return v.visitString(word(), 0);
      case 'a': {
        // The context is a local, so a throw below destroys it during unwinding, and that is when
        // a traced context freezes the path.
        auto ctx = v.visitArray(-1, 0);
        ++p;  // [
        while (*p != ']') {
          // The element is read in full before visitValue advances the traced counter, so in
          // a[i,t] the counter is still 1 when t fails.
          Any r = value(ctx->subVisitor());
          ctx->visitValue(std::move(r), 0);
          if (*p == ',') ++p;
        }
        ++p;
        return ctx->visitEnd(0);
      }
      case 'o': {
        const bool numeric = *p == 'n';
        if (numeric) ++p;
        auto ctx = v.visitObject(-1, !numeric, 0);
        ++p;  // {
        while (*p != '}') {
          AnyVisitor& kv = ctx->visitKey(0);
          // The key text is consumed even for a numeric object, which then passes 5 whatever was
          // written. No string key reaches the trace, so the path shows '?'.
          const std::string k = word();
          Any key = numeric ? kv.visitInt32(5, 0) : kv.visitString(k, 0);
          ctx->visitKeyValue(std::move(key));
          ++p;  // :
          Any r = value(ctx->subVisitor());
          ctx->visitValue(std::move(r), 0);
          if (*p == ',') ++p;
        }
        ++p;
        return ctx->visitEnd(0);
      }
    }
    return {};
  }
  // Stops at a delimiter or the terminating null without consuming it; the caller steps over it.
  std::string word() {
    std::string w;
    while (*p && *p != ':' && *p != ',' && *p != ']' && *p != '}') w += *p++;
    return w;
  }
};

std::string tracedFailure(const char* doc, Picky& reader) {
  try {
    withTrace(true, static_cast<AnyVisitor&>(reader), [&](AnyVisitor& v) {
      Doc d{doc};
      return d.value(v);
    });
  } catch (const TraceException& e) {
    try {
      // Rethrowing the cause gives access to its message; a cause other than Abort escapes and
      // fails the test.
      std::rethrow_exception(e.cause());
    } catch (const Abort& a) {
      return e.jsonPath() + " <- " + a.msg();
    }
  }
  return "no failure";
}

// A failing callback reports the state at that moment. An array's end has already moved the
// position to its parent, giving $['a']; an object's value has already cleared key b, also giving
// $['a']; an array's value has not yet been counted, giving $[0].
TEST(TraceVisitor, ReportsThePathOfTheFailingValue) {
  const struct {
    const char* doc;
    const char* expected;
    void (*setup)(Picky&);
  } cases[] = {
      {"t", "$ <- expected int got boolean", nullptr},
      {"o{a:a[i,t]}", "$['a'][1] <- expected int got boolean", nullptr},
      {"o{it's:t}", "$['it\\'s'] <- expected int got boolean", nullptr},
      {"o{a\\b:t}", "$['a\\b'] <- expected int got boolean", nullptr},
      {"on{5:t}", "$['?'] <- expected int got boolean", nullptr},
      {"o{bad:i}", "$['bad'] <- bad string", nullptr},
      {"o{a:a[i]}", "$['a'] <- arr end", [](Picky& p) { p.failArrEnd = true; }},
      {"o{a:o{b:i}}", "$['a'] <- obj value", [](Picky& p) { p.failObjValue = true; }},
      {"a[i,i]", "$[0] <- arr value", [](Picky& p) { p.failArrValue = true; }},
      {"a[a[i],a[t]]", "$[1][0] <- expected int got boolean", nullptr},
  };
  for (const auto& c : cases) {
    Picky p;
    if (c.setup) c.setup(p);
    EXPECT_EQ(tracedFailure(c.doc, p), c.expected) << c.doc;
  }
}

// Closing the outer object sets the position back to the root, and its contexts end normally
// without freezing a path, so the late error reports "$".
TEST(TraceVisitor, FailuresAfterTheLastEventReportTheRoot) {
  Picky p;
  try {
    withTrace(true, static_cast<AnyVisitor&>(p), [](AnyVisitor& v) -> Any {
      Doc d{"o{a:a[i]}"};
      d.value(v);
      throw vantle::base::IOException("late");
    });
    FAIL();
  } catch (const TraceException& e) {
    EXPECT_EQ(e.jsonPath(), "$");
    EXPECT_EQ(std::string(e.what()), "quarlo.core.TraceVisitor.TraceException: $");
  }
}

TEST(TraceVisitor, WithoutTraceFailuresPassUnchangedAndResultsAreEqual) {
  Picky p;
  EXPECT_THROW(
      withTrace(false, static_cast<AnyVisitor&>(p), [](AnyVisitor& v) { return v.visitTrue(0); }),
      Abort);
  testing::RecordingVisitor plain, traced;
  withTrace(false, static_cast<AnyVisitor&>(plain),
            [](AnyVisitor& v) { return Doc{"o{a:a[i,s]}"}.value(v); });
  withTrace(true, static_cast<AnyVisitor&>(traced),
            [](AnyVisitor& v) { return Doc{"o{a:a[i,s]}"}.value(v); });
  // Equal logs show that tracing neither adds, drops nor reorders events for the wrapped visitor.
  EXPECT_EQ(plain.log, traced.log);
  // A depth limit error counts as fatal, so it must come through with its own type and not as
  // TraceException.
  EXPECT_THROW(withTrace(true, static_cast<AnyVisitor&>(p),
                         [](AnyVisitor&) -> Any { throw vantle::base::DepthLimitError("deep"); }),
               vantle::base::DepthLimitError);
}

}  // namespace
}  // namespace quarlo::core
