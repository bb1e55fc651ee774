// vantle-probe typed: standard input's JSON read as one of a few types with
// tracing, and written back.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/error.h"
#include "probe/probe.h"
#include "serial/core/trace_visitor.h"
#include "serial/typed/codec.h"
#include "serial/typed/tagged.h"

namespace vantle::probe {

namespace {

// The small test family: a record member and a singleton member.
struct Circle {
  std::int32_t radius = 0;
  std::optional<std::string> label;
};
struct Nothing {};
using Shape = std::variant<Circle, Nothing>;

// The codec is a static, built on the first call and kept until the program ends. That matters
// because the function made by roundTrip holds only a reference to it.
const quarlo::ReadWriter<Shape>& shapeCodec() {
  static const quarlo::ReadWriter<Shape> rw = quarlo::family<Shape>(
      quarlo::member<Circle>(
          "probe.Shape.Circle", "Circle",
          quarlo::record<Circle>(
              quarlo::field("radius", &Circle::radius),
              quarlo::field("label", &Circle::label, quarlo::withDefault(std::nullopt)))),
      quarlo::singletonMember<Nothing>("probe.Shape.Nothing", "Nothing"));
  return rw;
}

// The returned function captures rw by reference, so the codec must outlive it. Passing a
// temporary would leave the stored function with a dangling reference.
template <class T>
std::function<std::string(const std::string&)> roundTrip(const quarlo::ReadWriter<T>& rw) {
  return [&rw](const std::string& json) {
    return quarlo::write(quarlo::read(json, rw.reader), rw.writer);
  };
}

// T appears in no parameter, so it can't be deduced and callers must name it. Shape goes through
// the other overload because its codec is built by hand above.
template <class T>
std::function<std::string(const std::string&)> roundTrip() {
  return roundTrip(quarlo::codec<T>());
}

using Either = quarlo::Either<std::int32_t, std::string>;

// Each entry hides its C++ type behind the same text-to-text signature, which lets runTyped choose
// one by a name known only at run time. The keys are what the user types, so a new entry also
// needs its name in kTypedUsage.
const std::map<std::string, std::function<std::string(const std::string&)>>& types() {
  static const std::map<std::string, std::function<std::string(const std::string&)>> t = {
      {"int32", roundTrip<std::int32_t>()},
      {"int64", roundTrip<std::int64_t>()},
      {"double", roundTrip<double>()},
      {"bool", roundTrip<bool>()},
      {"string", roundTrip<std::string>()},
      {"list-int32", roundTrip<std::vector<std::int32_t>>()},
      {"list-string", roundTrip<std::vector<std::string>>()},
      {"map-string-string", roundTrip<std::map<std::string, std::string>>()},
      {"option-string", roundTrip<std::optional<std::string>>()},
      {"bytes", roundTrip<std::vector<std::uint8_t>>()},
      {"either-int32-string", roundTrip<Either>()},
      {"pair-string-int32", roundTrip<std::pair<std::string, std::int32_t>>()},
      {"shape", roundTrip(shapeCodec())},
  };
  return t;
}

}  // namespace

constexpr const char* kTypedUsage =
    "typed TYPE [--write]: standard input's JSON read as TYPE (traced); prints ok, or with\n"
    "--write the value written back compactly; a failure prints the error and its cause.\n"
    "TYPE: int32 int64 double bool string list-int32 list-string map-string-string\n"
    "      option-string bytes either-int32-string pair-string-int32 shape\n"
    "shape is a family: {\"$type\":\"Circle\",\"radius\":N[,\"label\":S]} or \"Nothing\"\n";

int runTyped(const Args& args) {
  if (args.size() == 1 && args[0] == "--help") {
    out(kTypedUsage);
    return 0;
  }
  const bool writeBack = args.size() == 2 && args[1] == "--write";
  // The order matters: args[0] is read only after the empty case is ruled out. An unknown type is
  // refused here, before standard input is read, so the at() below always finds its key.
  if (args.empty() || (args.size() == 2 && !writeBack) || args.size() > 2 ||
      types().count(args[0]) == 0) {
    throw UsageError{"expected TYPE [--write]; see typed --help"};
  }
  try {
    // Reading and writing both run even without --write. The flag only chooses whether the result
    // or "ok" is printed.
    const std::string written = types().at(args[0])(readStdin());
    line(writeBack ? written : "ok");
  } catch (const quarlo::core::TraceException& e) {
    line(e.toString());
    line("caused by: " + base::errorText(e.cause()));
    return 1;
  }
  return 0;
}

}  // namespace vantle::probe
