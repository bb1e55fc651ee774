// A configuration value that the build header may give either as one item or
// as a list: read from one value or from an array, always written as an
// array.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "serial/core/buffered_value.h"
#include "serial/core/delegate.h"
#include "serial/typed/types.h"

namespace vantle::api::internal {

template <typename T>
struct OneOrMore {
  std::vector<T> value;

  friend bool operator==(const OneOrMore&, const OneOrMore&) = default;

  /// Reads an array as its items, in order, and any other value as a list of
  /// that one value, each item through `element`. A null item (a key written
  /// without a value) adds nothing, so no absent value reaches a caller.
  /// What `element` refuses fails with its refusal.
  static quarlo::Reader<OneOrMore> reader(const quarlo::Reader<T>& element);
  /// Writes the list as an array, also for one item or none.
  static quarlo::Writer<OneOrMore> writer(const quarlo::Writer<T>& element);
  /// The reader and the writer, joined.
  static quarlo::ReadWriter<OneOrMore> rw(const quarlo::ReadWriter<T>& element) {
    return quarlo::join(reader(element.reader), writer(element.writer));
  }
};

namespace detail {

/// The reader that buffers any one value; built once, shared by all types.
inline const quarlo::Reader<quarlo::core::BufferedValue>& bufferingReader() {
  static const quarlo::Reader<quarlo::core::BufferedValue> reader(
      std::make_shared<quarlo::core::Delegate<quarlo::core::Any, quarlo::core::Any>>(
          quarlo::core::BufferedValue::builder()));
  return reader;
}

}  // namespace detail

template <typename T>
quarlo::Reader<OneOrMore<T>> OneOrMore<T>::reader(const quarlo::Reader<T>& element) {
  using quarlo::core::BufferedValue;
  return detail::bufferingReader().map([element](BufferedValue&& buffered) {
    OneOrMore<T> out;
    const auto add = [&](const BufferedValue& item) {
      quarlo::core::Any result = BufferedValue::transform(item, element.visitor());
      if (!result.empty()) out.value.push_back(result.template take<T>());
    };
    if (const auto* arr = buffered.as<quarlo::core::buffered::Arr>()) {
      for (const BufferedValue& item : arr->value) add(item);
    } else {
      add(buffered);
    }
    return out;
  });
}

template <typename T>
quarlo::Writer<OneOrMore<T>> OneOrMore<T>::writer(const quarlo::Writer<T>& element) {
  return quarlo::makeWriter<OneOrMore<T>>(
      [element](quarlo::core::AnyVisitor& out, const OneOrMore<T>& v) {
        auto arr = out.visitArray(static_cast<std::int32_t>(v.value.size()), -1);
        for (const T& item : v.value) arr->visitValue(element.write(arr->subVisitor(), item), -1);
        return arr->visitEnd(-1);
      });
}

}  // namespace vantle::api::internal
