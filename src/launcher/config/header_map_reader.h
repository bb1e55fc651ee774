// The reader of the whole build header as a map of key to JSON value: an
// object, or an array of [key, value] pairs; anything else is refused with
// "expected map or sequence got ...".
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "serial/core/simple_visitor.h"
#include "serial/json/value.h"

namespace vantle::internal {

using HeaderMap = std::map<std::string, quarjson::Value>;

/// Gives an Any holding a `HeaderMap` (empty for null). A repeated key keeps
/// its later value; a pair that is not an array of two items is refused with
/// "expected sequence got ..." or "expected 2 items in sequence, found N".
class HeaderMapReader final
    : public quarlo::core::SimpleVisitor<quarlo::core::Any, quarlo::core::Any> {
 public:
  std::string expectedMsg() const override { return "expected map or sequence"; }
  quarlo::core::ObjVisitorPtr<quarlo::core::Any, quarlo::core::Any> visitObject(
      std::int32_t length, bool jsonableKeys, std::int32_t index) override;
  quarlo::core::ArrVisitorPtr<quarlo::core::Any, quarlo::core::Any> visitArray(
      std::int32_t length, std::int32_t index) override;
};

}  // namespace vantle::internal
