#include "serial/typed/api.h"

#include "serial/msgpack/msg_companion.h"

namespace quarlo {

const Reader<quarjson::Value>& JsValueR() {
  // A delegate over the shared tree builder, so that the builder's own
  // results (trees) become this reader's.
  static const Reader<quarjson::Value> reader(
      std::make_shared<core::Delegate<Any, Any>>(quarjson::Value::builder()));
  return reader;
}

const Writer<quarjson::Value>& JsValueW() {
  static const Writer<quarjson::Value> writer = makeWriter<quarjson::Value>(
      [](AnyVisitor& out, const quarjson::Value& v) { return v.transform(out); });
  return writer;
}

const Reader<quarmsg::Msg>& MsgValueR() {
  static const Reader<quarmsg::Msg> reader(
      std::make_shared<core::Delegate<Any, Any>>(quarmsg::MsgCompanion::instance()));
  return reader;
}

const Writer<quarmsg::Msg>& MsgValueW() {
  static const Writer<quarmsg::Msg> writer = makeWriter<quarmsg::Msg>(
      [](AnyVisitor& out, const quarmsg::Msg& v) { return v.transform(out); });
  return writer;
}

}  // namespace quarlo
