/*
 * Liveness and text forms of launch results, built from the inside out: a died result embeds the
 * server's text and the outputs' text. Both visits name each alternative, so a new kind of server
 * fails to compile until it is handled here.
 */
#include "daemonclient/launched_server.h"

#include "base/overloaded.h"

namespace vantle::client {

bool LaunchedServer::isAlive() const {
  return std::visit(base::Overloaded{[](const OsProcess& p) { return p.process.isAlive(); },
                                     [](const TestStub&) { return true; }},
                    value_);
}

std::string LaunchedServer::toString() const {
  return std::visit(base::Overloaded{[](const OsProcess& p) {
                                       return "OsProcess(" + std::to_string(p.process.pid()) + ")";
                                     },
                                     [](const TestStub&) { return std::string("TestStub"); }},
                    value_);
}

std::string ServerLaunchOutputs::debugString() const {
  // Presence decides, not length: a present but empty text still gets the "Daemon stdout:"
  // heading, followed by four line ends.
  std::string out = stdout ? "Daemon stdout:\n\n" + *stdout + "\n\n" : "No daemon stdout\n\n";
  out += stderr ? "Daemon stderr:\n\n" + *stderr + "\n\n" : "No daemon stderr\n\n";
  return out;
}

std::string ServerLaunchOutputs::toString() const {
  return "ServerLaunchOutputs{" + debugString() + "}";
}

std::string ServerLaunchResult::ServerDied::toString() const {
  return "ServerDied(" + server.toString() + "," + outputs.toString() + ")";
}

}  // namespace vantle::client
