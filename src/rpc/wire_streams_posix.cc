/*
 * Sends each line as one gathered write of text and line feed, repeats until the socket has taken
 * both, and turns any failure into the printer's lasting error flag.
 */
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/text.h"
#include "rpc/wire_streams.h"

namespace vantle::rpc {

void SocketPrinter::println(std::string_view text) {
  if (socket_->closed()) {
    error_ = true;
    return;
  }
  std::string converted;
  if (base::hasLoneSurrogate(text)) {
    converted = base::toOutputUtf8(text);
    text = converted;
  }
  char lineFeed = '\n';
  iovec iov[2] = {{const_cast<char*>(text.data()), text.size()}, {&lineFeed, 1}};
  msghdr msg{};
  msg.msg_iov = iov;
  msg.msg_iovlen = 2;
  while (msg.msg_iovlen > 0) {
    const ssize_t n = ::sendmsg(socket_->fd(), &msg, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = true;
      return;
    }
    auto left = static_cast<std::size_t>(n);
    // A short write can end inside either piece: for the text "abc", n = 2 drops nothing and moves
    // the base on by 2, while n = 3 drops the text and leaves the line feed.
    while (msg.msg_iovlen > 0 && left >= msg.msg_iov[0].iov_len) {
      left -= msg.msg_iov[0].iov_len;
      ++msg.msg_iov;
      --msg.msg_iovlen;
    }
    if (msg.msg_iovlen > 0) {
      msg.msg_iov[0].iov_base = static_cast<char*>(msg.msg_iov[0].iov_base) + left;
      msg.msg_iov[0].iov_len -= left;
    }
  }
}

void SocketPrinter::close() {
  if (!socket_->closed()) socket_->close();
}

}  // namespace vantle::rpc
