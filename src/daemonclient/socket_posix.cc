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

constexpr std::uint8_t kTcpListen = 10;  // the kernel's TCP_LISTEN state
constexpr std::uint32_t kDiagSequence = 1;

// The same addresses as the /proc tables' test: 127.0.0.1 or any (v4), "::"
// or "::ffff:127.0.0.1" (v6); `address` holds the four words of inet_diag.
bool diagAcceptsLoopback(const std::uint32_t (&address)[4], bool v6) {
  const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
  if (!v6) return address[0] == loopback || address[0] == 0;
  if (address[0] != 0 || address[1] != 0) return false;
  if (address[2] == 0 && address[3] == 0) return true;
  return address[2] == htonl(0x0000FFFF) && address[3] == loopback;
}

// Sends one TCP socket-diagnostics request (`body`, with `flags` besides
// NLM_F_REQUEST, sequence number 1) on a new netlink socket; an invalid
// descriptor when the kernel does not take it.
fylo::Fd sendDiagRequest(const inet_diag_req_v2& body, std::uint16_t flags) {
  fylo::Fd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!fd.valid()) return fd;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 body;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = static_cast<std::uint16_t>(NLM_F_REQUEST | flags);
  request.header.nlmsg_seq = kDiagSequence;
  request.body = body;
  request.body.sdiag_protocol = IPPROTO_TCP;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd.get(), &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel),
               sizeof kernel) != static_cast<ssize_t>(sizeof request)) {
    return fylo::Fd();
  }
  return fd;
}

// One datagram of the kernel's answer into `buffer`: its size, or -1 when
// none comes or it is not the kernel's (only the kernel answers).
ssize_t receiveFromKernel(const fylo::Fd& fd, char* buffer, std::size_t size) {
  for (;;) {
    sockaddr_nl sender{};
    socklen_t senderLength = sizeof sender;
    const ssize_t n =
        ::recvfrom(fd.get(), buffer, size, 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || sender.nl_pid != 0) return -1;
    return n;
  }
}

}  // namespace

std::optional<std::vector<std::uint32_t>> diagLoopbackListenerUids(bool v6, std::int32_t port) {
  inet_diag_req_v2 body{};
  body.sdiag_family = v6 ? AF_INET6 : AF_INET;
  body.idiag_states = 1u << kTcpListen;
  // The kernel skips listeners of other ports; the test below still holds.
  body.id.idiag_sport = htons(static_cast<std::uint16_t>(port));
  const fylo::Fd fd = sendDiagRequest(body, NLM_F_DUMP);
  if (!fd.valid()) return std::nullopt;
  std::vector<std::uint32_t> uids;
  alignas(nlmsghdr) char buffer[16384];
  for (;;) {
    const ssize_t n = receiveFromKernel(fd, buffer, sizeof buffer);
    if (n < 0) return std::nullopt;
    // The messages of one datagram, walked as NLMSG_OK and NLMSG_NEXT do
    // (written out: the macros mix signed and unsigned lengths).
    const auto size = static_cast<std::size_t>(n);
    for (std::size_t at = 0; size - at >= sizeof(nlmsghdr);
         at += NLMSG_ALIGN(reinterpret_cast<nlmsghdr*>(buffer + at)->nlmsg_len)) {
      auto* m = reinterpret_cast<nlmsghdr*>(buffer + at);
      if (m->nlmsg_len < sizeof(nlmsghdr) || m->nlmsg_len > size - at) break;
      if (m->nlmsg_seq != kDiagSequence) continue;
      if (m->nlmsg_type == NLMSG_DONE) return uids;
      if (m->nlmsg_type == NLMSG_ERROR) return std::nullopt;
      if (m->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
          m->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
        continue;
      }
      const auto* entry = static_cast<const inet_diag_msg*>(NLMSG_DATA(m));
      if (entry->idiag_state != kTcpListen || ntohs(entry->id.idiag_sport) != port) continue;
      std::uint32_t address[4];
      std::memcpy(address, entry->id.idiag_src, sizeof address);
      if (!diagAcceptsLoopback(address, v6)) continue;
      uids.push_back(entry->idiag_uid);
    }
  }
}

std::vector<std::uint32_t> procLoopbackListenerUids(bool v6, std::int32_t port) {
  try {
    return loopbackListenerUids(
        fylo::read.bytes(fylo::Path(v6 ? "/proc/net/tcp6" : "/proc/net/tcp")), v6, port);
  } catch (const base::IOException&) {
    return {};
  }
}

std::optional<ListenerOwner> diagLoopbackListenerOwner(std::int32_t port) {
  // The kernel looks the socket up as it would for a packet from
  // 127.0.0.1 port 0 to 127.0.0.1:`port`: no connection has port 0 at its
  // far end, so what it finds is the listener a new connection reaches,
  // whichever family it was opened in. One socket, not a dump.
  inet_diag_req_v2 body{};
  body.sdiag_family = AF_INET;
  body.idiag_states = ~0u;
  body.id.idiag_sport = htons(static_cast<std::uint16_t>(port));
  body.id.idiag_src[0] = htonl(INADDR_LOOPBACK);
  body.id.idiag_dst[0] = htonl(INADDR_LOOPBACK);
  body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  const fylo::Fd fd = sendDiagRequest(body, 0);
  if (!fd.valid()) return std::nullopt;
  alignas(nlmsghdr) char buffer[8192];
  const ssize_t n = receiveFromKernel(fd, buffer, sizeof buffer);
  if (n < static_cast<ssize_t>(sizeof(nlmsghdr))) return std::nullopt;
  auto* m = reinterpret_cast<nlmsghdr*>(buffer);
  if (m->nlmsg_len > static_cast<std::size_t>(n) || m->nlmsg_seq != kDiagSequence) {
    return std::nullopt;
  }
  if (m->nlmsg_type == NLMSG_ERROR) {
    if (m->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) return std::nullopt;
    // ENOENT: nothing takes connections to the port.
    if (static_cast<const nlmsgerr*>(NLMSG_DATA(m))->error == -ENOENT) {
      return ListenerOwner{false, 0};
    }
    return std::nullopt;
  }
  if (m->nlmsg_type != SOCK_DIAG_BY_FAMILY || m->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
    return std::nullopt;
  }
  const auto* entry = static_cast<const inet_diag_msg*>(NLMSG_DATA(m));
  if (entry->idiag_state != kTcpListen || ntohs(entry->id.idiag_sport) != port) {
    return std::nullopt;
  }
  return ListenerOwner{true, entry->idiag_uid};
}

bool loopbackListenerIsOwn(std::int32_t port) {
  if (const std::optional<ListenerOwner> owner = diagLoopbackListenerOwner(port)) {
    return owner->found && owner->uid == ::geteuid();
  }
  // Where the kernel does not answer the exact question: one filtered
  // netlink dump per family, or the /proc tables where it refuses that too.
  const auto uidsOf = [port](bool v6) {
    std::optional<std::vector<std::uint32_t>> uids = diagLoopbackListenerUids(v6, port);
    return uids ? std::move(*uids) : procLoopbackListenerUids(v6, port);
  };
  std::vector<std::uint32_t> uids = uidsOf(false);
  const std::vector<std::uint32_t> v6 = uidsOf(true);
  uids.insert(uids.end(), v6.begin(), v6.end());
  if (uids.empty()) return false;
  const uid_t self = ::geteuid();
  for (const std::uint32_t uid : uids) {
    if (uid != self) return false;
  }
  return true;
}

}  // namespace vantle::client
