/*
 * Implements the test's end of a Unix socket pair, with blocking reads and writes on the peer
 * descriptor. Bytes read past a line wait in pending_, which both reading methods use up before
 * they read the socket again.
 */
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "rpc/test_peer.h"

namespace vantle::rpc::testing {

SocketPeer::SocketPeer() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    throw std::runtime_error("socketpair failed");
  }
  peer_ = fds[0];
  launcher_ = fds[1];
}

SocketPeer::~SocketPeer() {
  if (peer_ >= 0) ::close(peer_);
  if (launcher_ >= 0) ::close(launcher_);
}

SocketStreams SocketPeer::launcherStreams() {
  const int fd = launcher_;
  // The streams own the descriptor from here on; clearing the field keeps the destructor from
  // closing it a second time.
  launcher_ = -1;
  return openSocketStreams(fylo::Fd(fd));
}

void SocketPeer::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed launcher end into an error return instead of a SIGPIPE that
    // would kill the test process. A send may take only part of the bytes, hence the loop.
    const ssize_t n = ::send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) throw std::runtime_error("send failed");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void SocketPeer::shutdownWrite() { ::shutdown(peer_, SHUT_WR); }

void SocketPeer::closePeer() {
  ::close(peer_);
  peer_ = -1;
}

std::string SocketPeer::received(bool untilEnd) {
  std::string out = std::move(pending_);
  pending_.clear();
  char buf[65536];
  for (;;) {
    if (!untilEnd) {
      // The zero timeout makes this a mere look: the loop ends once nothing is waiting, where read
      // would block.
      pollfd p{peer_, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) break;
    }
    const ssize_t n = ::read(peer_, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

std::string SocketPeer::readLine() {
  char buf[4096];
  for (;;) {
    const auto nl = pending_.find('\n');
    if (nl != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      // Later lines stay for the next call: "a\nb" returns "a" and keeps "b".
      pending_.erase(0, nl + 1);
      return line;
    }
    const ssize_t n = ::read(peer_, buf, sizeof buf);
    if (n <= 0) {
      std::string rest = std::move(pending_);
      pending_.clear();
      return rest;
    }
    pending_.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace vantle::rpc::testing
