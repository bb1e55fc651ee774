// A TCP connection to a daemon on the loopback interface, and the check that
// the listening socket belongs to this user: a port number read from the
// daemon directory may be stale, and whoever listens on it then would get
// the handshake (the user's whole environment) and could have the launcher
// run commands.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "fsproc/fd.h"
#include "fsproc/stream.h"

namespace vantle::client {

/// A connection that could not be made (refused, for one).
VANTLE_ERROR_KIND(ConnectException, base::IOException, "java.net.ConnectException");

/// A connected socket. Move-only; its streams borrow its descriptor.
class Socket {
 public:
  /// Connects to `port` on 127.0.0.1, blocking, without a time limit.
  /// Throws `ConnectException` with the system's reason.
  static Socket connectLoopback(std::int32_t port);

  Socket(Socket&&) noexcept = default;
  Socket& operator=(Socket&&) noexcept = default;

  int fd() const noexcept { return fd_.get(); }
  std::int32_t port() const noexcept { return port_; }
  std::int32_t localPort() const noexcept { return localPort_; }
  /// Reads from the daemon; `available` asks the kernel.
  strevo::InputStream& inputStream() noexcept { return *in_; }
  /// Writes to the daemon; a closed peer fails with EPIPE.
  strevo::OutputStream& outputStream() noexcept { return *out_; }

  /// Closes the connection; closing twice does nothing.
  void close();

  /// "Socket[addr=/127.0.0.1,port=5143,localport=40312]".
  std::string toString() const;

 private:
  Socket(fylo::Fd fd, std::int32_t port, std::int32_t localPort);

  fylo::Fd fd_;
  std::int32_t port_;
  std::int32_t localPort_;
  std::unique_ptr<strevo::InputStream> in_;
  std::unique_ptr<strevo::OutputStream> out_;
};

/// The owners (user ids) of the listening sockets on `port` that take
/// connections to 127.0.0.1, from a table in the format of /proc/net/tcp
/// (`v6` false) or /proc/net/tcp6 (`v6` true): entries in state LISTEN
/// bound to 127.0.0.1 or to any address (v4), or to "::" or
/// "::ffff:127.0.0.1" (v6).
std::vector<std::uint32_t> loopbackListenerUids(std::string_view table, bool v6, std::int32_t port);

/// The same owners for one family, asked of the kernel's socket diagnostics
/// (one netlink dump of the TCP listeners on `port`); nullopt when the
/// kernel refuses the request.
std::optional<std::vector<std::uint32_t>> diagLoopbackListenerUids(bool v6, std::int32_t port);

/// The same owners for one family from /proc/net/tcp or /proc/net/tcp6; an
/// unreadable table counts as no listener.
std::vector<std::uint32_t> procLoopbackListenerUids(bool v6, std::int32_t port);

/// The socket that takes new connections to 127.0.0.1:`port`.
struct ListenerOwner {
  bool found = false;     ///< false: no socket takes them
  std::uint32_t uid = 0;  ///< its owner, when found
};

/// The listener a new connection to 127.0.0.1:`port` reaches, found by the
/// kernel's own lookup of an incoming connection (one exact request to the
/// socket diagnostics, whatever the listener's family); nullopt when the
/// kernel does not answer that request.
std::optional<ListenerOwner> diagLoopbackListenerOwner(std::int32_t port);

/// Whether the listener that takes connections to 127.0.0.1:`port` exists
/// and belongs to this process's effective user. Where the kernel does not
/// answer the exact lookup: whether some socket listening on `port` for
/// 127.0.0.1 exists and every such socket is the user's, each family asked
/// of the socket diagnostics or read from its /proc table.
bool loopbackListenerIsOwn(std::int32_t port);

}  // namespace vantle::client
