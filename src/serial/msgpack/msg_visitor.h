// The base of the MessagePack visitors: a number that arrives as text is a
// 64-bit float there, whatever its digits (the text 12 becomes 12.0).
#pragma once

#include <cstdint>
#include <string_view>

#include "serial/core/visitor.h"

namespace quarmsg {

using Any = quarlo::core::Any;
using AnyVisitor = quarlo::core::AnyVisitor;

/// The base of MsgPackWriter and MsgCompanion.
class MsgVisitor : public AnyVisitor {
 public:
  /// visitFloat64 of the nearest 64-bit float to the text; a text that is
  /// no number throws NumberFormatException before anything is visited.
  Any visitFloat64StringParts(std::string_view s, std::int32_t decIndex, std::int32_t expIndex,
                              std::int32_t index) override;
  /// The same conversion, then visitFloat64.
  Any visitFloat64String(std::string_view s, std::int32_t index) override;
};

}  // namespace quarmsg
