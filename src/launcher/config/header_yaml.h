// Reading the build header as YAML: the first document turned into events of
// the visitor protocol (scalars always as strings, a sequence tagged `!append`
// as an object whose one key `$vantleAppend` holds the sequence), the header
// as a map of JSON values, and the lookup of one key. The values of the root
// build file's header are in header_values.h, the variables of interpolation
// in interpolation_env.h.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "daemonapi/vantle_exception.h"
#include "fsproc/path.h"
#include "launcher/config/header_map_reader.h"
#include "launcher/config/interpolate.h"
#include "launcher/config/one_or_more.h"
#include "launcher/config/read_errors.h"
#include "serial/core/visitor.h"
#include "serial/json/value.h"
#include "serial/typed/api.h"

namespace vantle::internal {

/// Nodes that one walk of the header may produce beyond those the text holds:
/// what aliases may add.
inline constexpr std::size_t kMaxAliasExpansion = 1000000;
/// Bytes of scalar and key text that one walk may send beyond the size of
/// the header: what aliases may copy, since every event carries its own text.
inline constexpr std::size_t kMaxAliasTextExpansion = std::size_t{64} << 20;
/// How deep the walk may descend, aliases included.
inline constexpr std::size_t kMaxWalkDepth = 1000;

/// Why the header could not be read: the error text, the header's name as a
/// path where the failure has a position, and that position in code points
/// (else -1).
struct HeaderFailure {
  std::string error;
  std::optional<std::string> path;
  std::int64_t index = -1;

  friend bool operator==(const HeaderFailure&, const HeaderFailure&) = default;
};

/// The header's name in failures: "build header" under the workspace root
/// (VANTLE_WORKSPACE_ROOT resolved against the working directory, else the
/// working directory).
fylo::Path headerName();

/// Sends the header's first document to `visitor`, every event at the
/// code-point offset of its YAML node, and gives what the visitor returns. An
/// empty header, one of comments only, or a null root is sent as an empty
/// object. The visitor runs traced; a refusal (`quarlo::core::Abort`) becomes
/// a failure naming the JSON path, the header and the refused node's
/// position; YAML syntax errors give the problem text and position; all else
/// (scanner errors, the input limits, alias cycles, nesting past
/// `kMaxWalkDepth`, alias expansion past `kMaxAliasExpansion` nodes or
/// `kMaxAliasTextExpansion` bytes of text, other errors of
/// the visitor) gives a failure without position. Fatal errors pass.
base::Result<quarlo::core::Any, HeaderFailure> parseYaml0(std::string_view headerText,
                                                          quarlo::core::AnyVisitor& visitor);

/// The header's top level as a map of key to value (a repeated key keeps its
/// later value). A top level that is not a mapping fails with the refusal
/// "expected map or sequence got ..." at its position (a sequence is read as
/// [key, value] pairs).
base::Result<HeaderMap, HeaderFailure> parseHeaderMap(std::string_view headerText);

/// Throws `VantleException` "Failed parsing build header: " and the error.
[[noreturn]] void throwHeaderFailure(const HeaderFailure& failure);

/// The value of `key` read by `reader` (a function of `const quarjson::Value&`),
/// or `def` when the header lacks the key. A header that does not parse
/// throws `VantleException`; a refusal of the reader throws `TraceException`
/// with the JSON path of the refused value and the refusal as its cause.
template <typename T, typename Reader>
requires std::invocable<Reader&, const quarjson::Value&> T
parseBuildHeaderValue(std::string_view headerText, const std::string& key, T def, Reader&& reader) {
  auto parsed = parseHeaderMap(headerText);
  if (!parsed.ok()) throwHeaderFailure(parsed.failure());
  const auto it = parsed.value().find(key);
  if (it == parsed.value().end()) return def;
  return tracedAt("$", [&]() -> T { return reader(it->second); });
}

/// The value of `key` in a parsed header read by a typed reader through
/// `quarlo::read` with tracing (a refusal reaches the caller as
/// `TraceException` whose cause is the reader's error), or `def` when the
/// header lacks the key; for callers that ask one header for several keys.
template <typename T>
T headerValue(const HeaderMap& header, const std::string& key, T def,
              const quarlo::Reader<T>& reader) {
  const auto it = header.find(key);
  if (it == header.end()) return def;
  return quarlo::read(it->second, reader, true);
}

/// As `headerValue` over the parsed header: a header that does not parse
/// throws `VantleException`.
template <typename T>
T parseBuildHeaderValue(std::string_view headerText, const std::string& key, T def,
                        const quarlo::Reader<T>& reader) {
  auto parsed = parseHeaderMap(headerText);
  if (!parsed.ok()) throwHeaderFailure(parsed.failure());
  return headerValue(parsed.value(), key, std::move(def), reader);
}

}  // namespace vantle::internal
