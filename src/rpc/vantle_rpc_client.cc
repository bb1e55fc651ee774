#include "rpc/vantle_rpc_client.h"

namespace vantle::rpc {

std::string daemonTerminatedMessage(const std::string& transportName) {
  return "Vantle daemon terminated unexpectedly. Connection " + transportName;
}

}  // namespace vantle::rpc
