#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "daemonclient/socket.h"
#include "fsproc/file_read.h"

namespace vantle::client {

Socket::Socket(fylo::Fd fd, std::int32_t port, std::int32_t localPort)
    : fd_(std::move(fd)),
      port_(port),
      localPort_(localPort),
      in_(std::make_unique<strevo::FdInputStream>(fylo::Fd::borrow(fd_.get()))),
      out_(std::make_unique<strevo::FdOutputStream>(fylo::Fd::borrow(fd_.get()))) {}

Socket Socket::connectLoopback(std::int32_t port) {
  if (port < 0 || port > 65535) {
    throw base::IllegalArgumentException("port out of range:" + std::to_string(port));
  }
  fylo::Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) throw ConnectException(std::string(std::strerror(errno)));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    int err = errno;
    if (err == EINTR) {
      // The connection goes on in the background: wait for its outcome.
      pollfd p{fd.get(), POLLOUT, 0};
      while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
      }
      socklen_t length = sizeof err;
      if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &length) != 0) err = errno;
    }
    if (err != 0) throw ConnectException(std::string(std::strerror(err)));
  }
  sockaddr_in local{};
  socklen_t length = sizeof local;
  std::int32_t localPort = -1;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &length) == 0) {
    localPort = ntohs(local.sin_port);
  }
  return Socket(std::move(fd), port, localPort);
}

void Socket::close() {
  if (!fd_.valid()) return;
  // Shutting down first wakes a thread still blocked reading the connection.
  ::shutdown(fd_.get(), SHUT_RDWR);
  fd_.close();
}

bool loopbackListenerIsOwn(std::int32_t port) {
  const auto uidsOf = [port](const char* file, bool v6) {
    try {
      return loopbackListenerUids(fylo::read.bytes(fylo::Path(file)), v6, port);
    } catch (const base::IOException&) {
      return std::vector<std::uint32_t>{};
    }
  };
  std::vector<std::uint32_t> uids = uidsOf("/proc/net/tcp", false);
  const std::vector<std::uint32_t> v6 = uidsOf("/proc/net/tcp6", true);
  uids.insert(uids.end(), v6.begin(), v6.end());
  if (uids.empty()) return false;
  const uid_t self = ::geteuid();
  for (const std::uint32_t uid : uids) {
    if (uid != self) return false;
  }
  return true;
}

}  // namespace vantle::client
