#include "daemonapi/vantle_exception.h"

namespace vantle::api::daemon {

VantleException::VantleException(std::string message, std::exception_ptr cause)
    : base::RuntimeException("vantle.api.daemon.VantleException", std::move(message), cause) {}

}  // namespace vantle::api::daemon
