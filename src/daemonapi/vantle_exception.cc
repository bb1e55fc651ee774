/*
 * Builds the user-facing error by giving its base a fixed type name and a null cause.
 */
#include "daemonapi/vantle_exception.h"

namespace vantle::api::daemon {

VantleException::VantleException(std::string message)
    : base::RuntimeException("vantle.api.daemon.VantleException", std::move(message), nullptr) {}

}  // namespace vantle::api::daemon
