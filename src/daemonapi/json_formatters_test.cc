#include "daemonapi/json_formatters.h"

#include <gtest/gtest.h>

#include "daemonapi/base64.h"
#include "daemonapi/launcher_subprocess_rw.h"
#include "daemonapi/result.h"
#include "serial/core/trace_visitor.h"
#include "serial/typed/api.h"
#include "serial/typed/container_readers.h"
#include "serial/typed/container_writers.h"

namespace vantle::api {
namespace {

using base::StackFrame;
using daemon::ExceptionInfo;

// The text of a failed read: the JSON path, then the cause's text form.
template <class T>
std::string failure(std::string_view json, const quarlo::Reader<T>& reader) {
  try {
    (void)quarlo::read(json, reader);
  } catch (const quarlo::core::TraceException& e) {
    return e.jsonPath() + " " + base::errorText(e.cause());
  } catch (const std::exception& e) {
    return "untraced " + base::errorText(e);
  }
  return "no failure";
}

TEST(PathReadWrite, WritesTheTextFormAndReadsAbsolutePaths) {
  const auto& rw = JsonFormatters::pathReadWrite();
  EXPECT_EQ(quarlo::write(fylo::Path("/a/b c/d"), rw.writer), R"("/a/b c/d")");
  EXPECT_EQ(quarlo::write(fylo::Path("/"), rw.writer), R"("/")");
  const fylo::Path p("/x/y");
  EXPECT_EQ(quarlo::read(quarlo::write(p, rw.writer), rw.reader), p);
  EXPECT_EQ(quarlo::read(R"("/x/./z/../y")", rw.reader), p);

  const struct {
    std::string json;
    std::string error;
  } bad[] = {
      {R"("rel/x")",
       "$ java.lang.IllegalArgumentException: requirement failed: rel/x is not an absolute path"},
      {"true",
       "$ java.lang.IllegalArgumentException: requirement failed: true is not an absolute path"},
      {R"("/..")",
       "$ fylo.PathError.AbsolutePathOutsideRoot: The path created has enough ..s that it would "
       "start outside the root directory"},
      {"[]", "$ quarlo.core.AbortException: expected string got sequence at index 0"},
      {"{}", "$ quarlo.core.AbortException: expected string got dictionary at index 0"},
  };
  for (const auto& c : bad) EXPECT_EQ(failure(c.json, rw.reader), c.error) << c.json;

  // Null is no path; a list of paths is an array of their texts.
  const auto opt = quarlo::OptionReader(rw.reader);
  EXPECT_EQ(quarlo::read("null", opt), std::nullopt);
  const std::vector<fylo::Path> paths{fylo::Path("/a"), fylo::Path("/b/c")};
  const std::string json = quarlo::write(paths, quarlo::SeqLikeWriter(rw.writer));
  EXPECT_EQ(json, R"(["/a","/b/c"])");
  EXPECT_EQ(quarlo::read(json, quarlo::SeqLikeReader(rw.reader)), paths);
}

TEST(BytesReadWrite, Base64) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\xfe\x00\x3f", 4), "//4APw=="},
  };
  const auto& rw = JsonFormatters::bytesReadWrite();
  for (const auto& c : cases) {
    EXPECT_EQ(quarlo::write(strevo::Bytes(c.bytes), rw.writer), "\"" + c.text + "\"");
    EXPECT_EQ(quarlo::read("\"" + c.text + "\"", rw.reader), strevo::Bytes(c.bytes)) << c.text;
  }
  EXPECT_EQ(base64Decode("Zm8"), "fo");  // the fill may be left out

  const struct {
    std::string text;
    std::string error;
  } bad[] = {
      {"Zm9v-A==", "Illegal base64 character 2d"},
      {"Z", "Last unit does not have enough valid bits"},
      {"Zm9vY", "Last unit does not have enough valid bits"},
      {"Zg=", "Input byte array has wrong 4-byte ending unit"},
      {"=", "Input byte array has wrong 4-byte ending unit"},
      {"Zg==Zg==", "Input byte array has incorrect ending byte at 4"},
  };
  for (const auto& c : bad) {
    EXPECT_EQ(failure("\"" + c.text + "\"", rw.reader),
              "$ java.lang.IllegalArgumentException: " + c.error)
        << c.text;
  }
}

StackFrame frame(std::optional<std::string> file, std::int32_t line) {
  return StackFrame{"a.B", "run", std::move(file), line};
}

TEST(StackTraceRW, Write) {
  const struct {
    StackFrame frame;
    std::string json;
  } cases[] = {
      {frame("B.java", 12),
       R"({"declaringClass":"a.B","methodName":"run","fileName":["B.java"],"lineNumber":12})"},
      {frame(std::nullopt, -2),
       R"({"declaringClass":"a.B","methodName":"run","fileName":[],"lineNumber":-2})"},
      {frame("", -1),
       R"({"declaringClass":"a.B","methodName":"run","fileName":[""],"lineNumber":-1})"},
  };
  const auto& rw = JsonFormatters::stackTraceRW();
  for (const auto& c : cases) {
    EXPECT_EQ(quarlo::write(c.frame, rw.writer), c.json);
    EXPECT_EQ(quarlo::read(c.json, rw.reader), c.frame) << c.json;
  }
}

TEST(StackTraceRW, Read) {
  const auto obj = [](std::string file, std::string line) {
    return R"({"declaringClass":"a.B","methodName":"run","fileName":)" + file +
           R"(,"lineNumber":)" + line + "}";
  };
  const struct {
    std::string json;
    StackFrame frame;
  } cases[] = {
      {R"({"lineNumber":7,"x":{"y":[]},"fileName":["F"],"methodName":"run","declaringClass":"a.B"})",
       frame("F", 7)},
      {obj(R"(["F","G"])", "3"), frame("F", 3)},
      {obj("[]", "12.9"), frame(std::nullopt, 12)},
      {obj("[]", "-12.9"), frame(std::nullopt, -12)},
      {obj("[]", "1e10"), frame(std::nullopt, 2147483647)},
      {obj("[]", "-1e10"), frame(std::nullopt, -2147483647 - 1)},
  };
  const auto& rw = JsonFormatters::stackTraceRW();
  for (const auto& c : cases) EXPECT_EQ(quarlo::read(c.json, rw.reader), c.frame) << c.json;

  const struct {
    std::string json;
    std::string error;
  } bad[] = {
      {R"({"declaringClass":"a.B","fileName":[],"lineNumber":1})",
       "java.util.NoSuchElementException: key not found: methodName"},
      {R"({"fileName":"F"})", "java.util.NoSuchElementException: key not found: declaringClass"},
      {obj(R"("F")", "1"), R"(quarjson.Value.InvalidData: Expected quarjson.Arr (data: "F"))"},
      {obj("[1]", "1"), "quarjson.Value.InvalidData: Expected quarjson.Str (data: 1)"},
      {obj("[]", R"("12")"), R"(quarjson.Value.InvalidData: Expected quarjson.Num (data: "12"))"},
      {R"({"declaringClass":null,"methodName":1})",
       "quarjson.Value.InvalidData: Expected quarjson.Str (data: null)"},
      {"[]", "quarjson.Value.InvalidData: Expected quarjson.Obj (data: [])"},
  };
  for (const auto& c : bad) EXPECT_EQ(failure(c.json, rw.reader), "$ " + c.error) << c.json;
}

TEST(ExceptionInfoRw, WriteAndRead) {
  const auto& rw = JsonFormatters::Default::resultFailureExceptionInfoRw();
  const struct {
    ExceptionInfo info;
    std::string json;
  } cases[] = {
      {{"java.io.IOException", std::nullopt, {}},
       R"({"clsName":"java.io.IOException","msg":null,"stack":[]})"},
      {{"C", "", {}}, R"({"clsName":"C","msg":"","stack":[]})"},
      {{"C", "a: b", {frame("F", 1), frame(std::nullopt, -2)}},
       R"({"clsName":"C","msg":"a: b","stack":[)"
       R"({"declaringClass":"a.B","methodName":"run","fileName":["F"],"lineNumber":1},)"
       R"({"declaringClass":"a.B","methodName":"run","fileName":[],"lineNumber":-2}]})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quarlo::write(c.info, rw.writer), c.json);
    EXPECT_EQ(quarlo::read(c.json, rw.reader), c.info) << c.json;
  }

  // Any key order, other keys skipped; written back in field order.
  const ExceptionInfo read = quarlo::read(
      R"({"stack":[],"$type":"x","msg":"m","other":{"a":[1]},"clsName":"C"})", rw.reader);
  EXPECT_EQ(read, (ExceptionInfo{"C", "m", {}}));
  EXPECT_EQ(quarlo::write(read, rw.writer), R"({"clsName":"C","msg":"m","stack":[]})");
  // Numbers and booleans read as their text.
  EXPECT_EQ(quarlo::read(R"({"clsName":true,"msg":12,"stack":[]})", rw.reader),
            (ExceptionInfo{"true", "12", {}}));
  EXPECT_EQ(quarlo::read("null", quarlo::OptionReader(rw.reader)), std::nullopt);
}

TEST(ExceptionInfoRw, ReadFailures) {
  const auto& rw = JsonFormatters::Default::resultFailureExceptionInfoRw();
  const struct {
    std::string json;
    std::string error;
  } bad[] = {
      {R"({"clsName":"C"})",
       "$ quarlo.core.AbortException: missing keys in dictionary: msg, stack at index 14"},
      {"{}",
       "$ quarlo.core.AbortException: missing keys in dictionary: clsName, msg, stack at index 1"},
      {R"({"clsName":"C","msg":null,"stack":{}})",
       "$['stack'] quarlo.core.AbortException: expected sequence got dictionary at index 34"},
      {R"({"clsName":"C","msg":null,"stack":[{"declaringClass":"d"}]})",
       "$['stack'][0] java.util.NoSuchElementException: key not found: methodName"},
      {R"("C")", "$ quarlo.core.AbortException: expected dictionary got string at index 0"},
  };
  for (const auto& c : bad) EXPECT_EQ(failure(c.json, rw.reader), c.error) << c.json;
}

TEST(ExceptionInfoRw, ErrorChainRoundTrip) {
  // The error-chain field of the daemon messages: an array of records.
  const auto& rw = JsonFormatters::Default::resultFailureExceptionInfoRw();
  const std::vector<ExceptionInfo> chain{{"a.Outer", "top", {frame("O.java", 4)}},
                                         {"b.Inner", std::nullopt, {frame(std::nullopt, -1)}}};
  const std::string json = quarlo::write(chain, quarlo::SeqLikeWriter(rw.writer));
  EXPECT_EQ(quarlo::read(json, quarlo::SeqLikeReader(rw.reader)), chain);

  // An error captured on one side, sent as JSON and rebuilt on the other
  // keeps every record.
  base::IOException cause("disk full");
  cause.setStack({frame("Io.java", 8)});
  const auto error =
      std::make_exception_ptr(base::IllegalStateException("a: b", std::make_exception_ptr(cause)));
  const auto records = daemon::Failure::fromException(error).exception;
  const auto sent = quarlo::read(quarlo::write(records, quarlo::SeqLikeWriter(rw.writer)),
                                 quarlo::SeqLikeReader(rw.reader));
  const auto rebuilt = daemon::SerializedException::from(sent);
  EXPECT_EQ(rebuilt.toString(), "vantle.api.daemon.Result$SerializedException: a: b");
  EXPECT_EQ(
      daemon::Failure::fromException(std::make_exception_ptr(rebuilt)).exception,
      (std::vector<ExceptionInfo>{{"java.lang.IllegalStateException", "a: b", {}},
                                  {"java.io.IOException", "disk full", {frame("Io.java", 8)}}}));
}

}  // namespace
}  // namespace vantle::api

namespace vantle::api::daemon {
namespace {

TEST(LauncherSubprocessConfig, DefaultsAndEquality) {
  const LauncherSubprocess::Config base{.cmd = {"ls"}, .env = {}, .cwd = "/w"};
  EXPECT_EQ(base.timeoutMillis, -1);
  EXPECT_FALSE(base.mergeErrIntoOut);
  EXPECT_TRUE(base.propagateEnv);
  LauncherSubprocess::Config other = base;
  other.propagateEnv = false;
  EXPECT_NE(base, other);
}

TEST(LauncherSubprocessConfig, Json) {
  using Config = LauncherSubprocess::Config;
  const auto& rw = launcherSubprocessConfigRw();
  const struct {
    Config config;
    std::string json;
  } cases[] = {
      {Config{.cmd = {"vim", "a b"}, .env = {}, .cwd = "/w"},
       R"({"cmd":["vim","a b"],"env":{},"cwd":"/w"})"},
      {Config{.cmd = {},
              .env = {{"B", "2"}, {"A", "1"}},
              .cwd = "/",
              .timeoutMillis = 5000,
              .mergeErrIntoOut = true,
              .propagateEnv = false},
       R"({"cmd":[],"env":{"A":"1","B":"2"},"cwd":"/","timeoutMillis":5000,)"
       R"("mergeErrIntoOut":true,"propagateEnv":false})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quarlo::write(c.config, rw.writer), c.json);
    EXPECT_EQ(quarlo::read(c.json, rw.reader), c.config) << c.json;
  }
  EXPECT_EQ(quarlo::read(R"({"cwd":"/w","x":1,"env":[["B","2"],["A","1"]],"cmd":["c"],)"
                         R"("propagateEnv":true})",
                         rw.reader),
            (Config{.cmd = {"c"}, .env = {{"A", "1"}, {"B", "2"}}, .cwd = "/w"}));

  const struct {
    std::string json;
    std::string error;
  } bad[] = {
      {R"({"cmd":["c"]})",
       "$ quarlo.core.AbortException: missing keys in dictionary: env, cwd at index 12"},
      {R"({"cmd":"c","env":{},"cwd":"/"})",
       "$['cmd'] quarlo.core.AbortException: expected sequence got string at index 7"},
      {R"({"cmd":[],"env":"e","cwd":"/"})",
       "$['env'] quarlo.core.AbortException: expected map or sequence got string at index 16"},
  };
  for (const auto& c : bad) EXPECT_EQ(failure(c.json, rw.reader), c.error) << c.json;
}

}  // namespace
}  // namespace vantle::api::daemon
