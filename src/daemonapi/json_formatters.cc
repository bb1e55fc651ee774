#include "daemonapi/json_formatters.h"

#include <cmath>
#include <limits>

#include "daemonapi/base64.h"
#include "serial/json/value.h"
#include "serial/typed/api.h"
#include "serial/typed/container_readers.h"
#include "serial/typed/container_writers.h"
#include "serial/typed/record.h"
#include "serial/typed/scalar_readers.h"
#include "serial/typed/scalar_writers.h"

namespace vantle::api {

namespace {

const quarlo::ReadWriter<std::string>& textRw() {
  static const auto rw = quarlo::join(quarlo::StringReader(), quarlo::StringWriter());
  return rw;
}

// The frame's line number from a JSON number: the fraction dropped, values
// beyond the 32-bit range held at its ends, NaN as 0.
std::int32_t lineNumberOf(double d) {
  if (std::isnan(d)) return 0;
  if (d >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (d <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(d);
}

quarjson::Value frameToJson(const base::StackFrame& f) {
  return quarjson::Obj(
      {{"declaringClass", quarjson::Str(f.declaringClass)},
       {"methodName", quarjson::Str(f.methodName)},
       {"fileName", f.fileName ? quarjson::Arr({quarjson::Str(*f.fileName)}) : quarjson::Arr()},
       {"lineNumber", quarjson::Num(f.lineNumber)}});
}

base::StackFrame frameFromJson(const quarjson::Value& v) {
  // Each key is looked up and checked before the next, so the first
  // problem in this order is the one reported.
  base::StackFrame f;
  f.declaringClass = v["declaringClass"].str();
  f.methodName = v["methodName"].str();
  const quarjson::ArrValue& file = v["fileName"].arr();
  if (!file.empty()) f.fileName = file.front().str();
  f.lineNumber = lineNumberOf(v["lineNumber"].num());
  return f;
}

}  // namespace

const quarlo::ReadWriter<fylo::Path>& JsonFormatters::pathReadWrite() {
  static const auto rw = textRw().bimap<fylo::Path>(
      [](const fylo::Path& p) { return p.toString(); },
      [](const std::string& text) { return fylo::Path(std::string_view(text)); });
  return rw;
}

const quarlo::ReadWriter<strevo::Bytes>& JsonFormatters::bytesReadWrite() {
  static const auto rw = textRw().bimap<strevo::Bytes>(
      [](const strevo::Bytes& b) { return base64Encode(b.array()); },
      [](const std::string& text) { return strevo::Bytes(base64Decode(text)); });
  return rw;
}

const quarlo::ReadWriter<base::StackFrame>& JsonFormatters::stackTraceRW() {
  static const auto rw = quarlo::join(quarlo::JsValueR(), quarlo::JsValueW())
                             .bimap<base::StackFrame>(&frameToJson, &frameFromJson);
  return rw;
}

const quarlo::ReadWriter<daemon::ExceptionInfo>&
JsonFormatters::Default::resultFailureExceptionInfoRw() {
  using daemon::ExceptionInfo;
  static const auto rw = [] {
    const auto& frame = stackTraceRW();
    const auto msg = quarlo::join(quarlo::OptionReader(quarlo::StringReader()),
                                  quarlo::OptionWriter(quarlo::StringWriter()));
    const auto stack =
        quarlo::join(quarlo::SeqLikeReader(frame.reader), quarlo::SeqLikeWriter(frame.writer));
    return quarlo::record<ExceptionInfo>(
        quarlo::field("clsName", &ExceptionInfo::clsName, textRw()),
        quarlo::field("msg", &ExceptionInfo::msg, msg),
        quarlo::field("stack", &ExceptionInfo::stack, stack));
  }();
  return rw;
}

}  // namespace vantle::api
