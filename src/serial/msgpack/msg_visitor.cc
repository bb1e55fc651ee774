// Number texts in the MessagePack visitors.
#include "serial/msgpack/msg_visitor.h"

#include "serial/core/float_parse.h"

namespace quarmsg {

// Both text events end in the virtual visitFloat64 with the caller's index. The point and exponent
// positions go unused, since the conversion takes just the text.
Any MsgVisitor::visitFloat64StringParts(std::string_view s, std::int32_t, std::int32_t,
                                        std::int32_t index) {
  return visitFloat64(quarlo::core::parseDouble(s), index);
}

Any MsgVisitor::visitFloat64String(std::string_view s, std::int32_t index) {
  return visitFloat64(quarlo::core::parseDouble(s), index);
}

}  // namespace quarmsg
