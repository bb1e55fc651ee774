#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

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

namespace {

// The uids of the TCP sockets of `family` listening on `port` for the
// loopback address (or any address), asked of the kernel's socket
// diagnostics: it returns only listening sockets, where /proc/net/tcp lists
// every connection of the machine. Nothing when the kernel cannot be asked.
std::optional<std::vector<std::uint32_t>> diagListenerUids(int family, std::int32_t port) {
  fylo::Fd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!fd.valid()) return std::nullopt;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  message.request.sdiag_family = static_cast<std::uint8_t>(family);
  message.request.sdiag_protocol = IPPROTO_TCP;
  message.request.idiag_states = 1u << 10;  // TCP_LISTEN
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd.get(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) != static_cast<ssize_t>(sizeof message)) {
    return std::nullopt;
  }
  const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
  const auto forLoopback = [&](const inet_diag_sockid& id) {
    if (family == AF_INET) return id.idiag_src[0] == loopback || id.idiag_src[0] == 0;
    const bool any = id.idiag_src[0] == 0 && id.idiag_src[1] == 0 && id.idiag_src[2] == 0 &&
                     id.idiag_src[3] == 0;
    const bool mapped = id.idiag_src[0] == 0 && id.idiag_src[1] == 0 &&
                        id.idiag_src[2] == htonl(0xffff) && id.idiag_src[3] == loopback;
    return any || mapped;
  };
  std::vector<std::uint32_t> uids;
  alignas(nlmsghdr) char buffer[16384];
  while (true) {
    const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    int left = static_cast<int>(n);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
      if (h->nlmsg_type == NLMSG_DONE) return uids;
      if (h->nlmsg_type == NLMSG_ERROR) return std::nullopt;
      const auto* entry = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
      if (ntohs(entry->id.idiag_sport) == port && forLoopback(entry->id)) {
        uids.push_back(entry->idiag_uid);
      }
    }
  }
}

}  // namespace

bool loopbackListenerIsOwn(std::int32_t port) {
  const auto uidsOf = [port](int family, const char* file, bool v6) {
    if (auto fromKernel = diagListenerUids(family, port)) return *fromKernel;
    try {
      return loopbackListenerUids(fylo::read.bytes(fylo::Path(file)), v6, port);
    } catch (const base::IOException&) {
      return std::vector<std::uint32_t>{};
    }
  };
  std::vector<std::uint32_t> uids = uidsOf(AF_INET, "/proc/net/tcp", false);
  const std::vector<std::uint32_t> v6 = uidsOf(AF_INET6, "/proc/net/tcp6", true);
  uids.insert(uids.end(), v6.begin(), v6.end());
  if (uids.empty()) return false;
  const uid_t self = ::geteuid();
  for (const std::uint32_t uid : uids) {
    if (uid != self) return false;
  }
  return true;
}

}  // namespace vantle::client
