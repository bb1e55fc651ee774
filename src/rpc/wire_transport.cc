/*
 * Passes lines between a reader and a printer that it owns. The two next-line methods skip empty
 * lines and return views that the next read invalidates, while writes hold a mutex so that threads
 * can share the printer.
 */
#include "rpc/wire_transport.h"

namespace vantle::rpc {

VantleRpcWireTransport::VantleRpcWireTransport(std::string name,
                                               std::unique_ptr<WireLineReader> serverToClient,
                                               std::unique_ptr<WirePrinter> clientToServer,
                                               std::optional<fylo::Path> logDir)
    : name_(std::move(name)),
      serverToClient_(std::move(serverToClient)),
      clientToServer_(std::move(clientToServer)),
      logDir_(std::move(logDir)) {}

std::optional<std::string> VantleRpcWireTransport::read() { return serverToClient_->readLine(); }

std::optional<std::string_view> VantleRpcWireTransport::nextLine(const LogLine& log) {
  const auto line = nextUncheckedLine(log);
  // The line is already consumed when it is checked, so a malformed one throws once and the next
  // call goes on to the line after it.
  if (line) checkUtf8(*line);
  return line;
}

std::optional<std::string_view> VantleRpcWireTransport::nextUncheckedLine(const LogLine& log) {
  for (;;) {
    const auto line = serverToClient_->readUncheckedLineView();
    if (!line) {
      log(kTransportWireBroken);
      return std::nullopt;
    }
    if (!line->empty()) return line;
  }
}

void VantleRpcWireTransport::write(std::string_view text) {
  const std::lock_guard<std::mutex> lock(writeSynchronizer_);
  clientToServer_->println(text);
  clientToServer_->flush();
}

void VantleRpcWireTransport::close() {
  serverToClient_->close();
  clientToServer_->close();
}

}  // namespace vantle::rpc
