/*
 * Finds the words for what a reader expects by unwrapping delegating and mapping readers
 * recursively, until a simple visitor answers or an unrecognized kind gets the general phrase.
 */
#include "serial/typed/types.h"

namespace quarlo {

std::string expectedMsgOf(AnyVisitor& reader) {
  if (auto* simple = dynamic_cast<SimpleVisitor*>(&reader)) return simple->expectedMsg();
  if (auto* delegate = dynamic_cast<core::Delegate<Any, Any>*>(&reader)) {
    return expectedMsgOf(delegate->delegatedReader());
  }
  if (auto* mapped = dynamic_cast<core::MapReader<Any, Any, Any>*>(&reader)) {
    return expectedMsgOf(mapped->delegatedReader());
  }
  return "expected value";
}

}  // namespace quarlo
