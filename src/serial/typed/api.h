// The read and write entry points of typed JSON: `read` parses one JSON text
// through a reader (traced: a failure becomes TraceException naming the JSON
// path of the failing value, with the failure as its cause), `write` renders
// a value through a writer, compact (indent -1) or indented. The codecs of
// untyped JSON and MessagePack value trees are here too.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "serial/core/buffered_value.h"
#include "serial/core/trace_visitor.h"
#include "serial/json/readable.h"
#include "serial/json/renderer.h"
#include "serial/json/string_parser.h"
#include "serial/json/value.h"
#include "serial/msgpack/msg.h"
#include "serial/typed/types.h"

namespace quarlo {

/// What pushes its value into a visitor: every quarjson::Readable, and
/// quarjson::Value.
template <class S>
concept ReadSource = requires(const S& s, AnyVisitor& v) {
  { s.transform(v) } -> std::same_as<Any>;
};

/// The value that `reader` makes of the source's events. A JSON null at the
/// top fails like a null where a required value is expected ("expected ...
/// got null"). With `trace`, every non-fatal failure is raised as
/// TraceException (message: the JSON path, cause: the failure).
template <class T, ReadSource S>
T read(const S& source, const Reader<T>& reader, bool trace = true) {
  Any result = core::withTrace(trace, reader.visitor(), [&](AnyVisitor& v) {
    Any r = source.transform(v);
    if (r.empty()) throw core::Abort(reader.expectedMsg() + " got null");
    return r;
  });
  return result.take<T>();
}

/// `read` of one JSON text.
template <class T>
T read(std::string_view json, const Reader<T>& reader, bool trace = true) {
  return read(
      quarjson::Readable::fromTransformer(std::string(json), quarjson::StringParser::instance()),
      reader, trace);
}

/// The JSON text of `value`: compact with indent -1, else indented by that
/// many blanks; non-ASCII characters as escapes with escapeUnicode; with
/// sortKeys the entries of every object ordered by their keys.
template <class T>
std::string write(const T& value, const Writer<T>& writer, std::int32_t indent = -1,
                  bool escapeUnicode = false, bool sortKeys = false) {
  quarjson::StringRenderer renderer(indent, escapeUnicode);
  if (sortKeys) {
    core::BufferedValue tree =
        writer.write(core::BufferedValue::builder(), value).template take<core::BufferedValue>();
    core::BufferedValue::sortKeys(tree);
    core::BufferedValue::transform(tree, renderer);
  } else {
    writer.write(renderer, value);
  }
  return renderer.take();
}

/// Reads any JSON value into a tree, keeping object keys in input order.
const Reader<quarjson::Value>& JsValueR();
/// Writes a tree by replaying it.
const Writer<quarjson::Value>& JsValueW();
/// Reads any value into a MessagePack value tree.
const Reader<quarmsg::Msg>& MsgValueR();
/// Writes a MessagePack value tree by replaying it.
const Writer<quarmsg::Msg>& MsgValueW();

}  // namespace quarlo
