/*
 * Builds the message for a lost daemon and parses JSON text into a tree, turning ordinary parse
 * failures into an empty result.
 */
#include "rpc/vantle_rpc_client.h"

#include "serial/json/string_parser.h"

namespace vantle::rpc {

std::string daemonTerminatedMessage(const std::string& transportName) {
  return "Vantle daemon terminated unexpectedly. Connection " + transportName;
}

std::optional<quarjson::Value> parseValue(std::string_view text) {
  try {
    return quarjson::StringParser::parse(text, quarlo::JsValueR().visitor())
        .take<quarjson::Value>();
  } catch (...) {
    // Fatal failures must not pass for malformed JSON.
    if (base::isFatal(std::current_exception())) throw;
    return std::nullopt;
  }
}

}  // namespace vantle::rpc
