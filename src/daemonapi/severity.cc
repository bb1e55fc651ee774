/*
 * Looks names up by variant index, so the table must keep the order of Severity's alternatives.
 */
#include "daemonapi/severity.h"

namespace vantle::api::daemon::internal {

std::string toString(const Severity& severity) {
  static const char* const kNames[] = {"Info", "Warn", "Error"};
  return kNames[severity.index()];
}

}  // namespace vantle::api::daemon::internal
