// A daemon's end of a connection for tests: a socket pair whose one end is
// given to the code under test and whose other end the test reads and writes.
#pragma once

#include <string>
#include <string_view>

#include "rpc/wire_streams.h"

namespace vantle::rpc::testing {

class SocketPeer {
 public:
  SocketPeer();
  ~SocketPeer();
  SocketPeer(const SocketPeer&) = delete;
  SocketPeer& operator=(const SocketPeer&) = delete;

  /// The streams over the launcher's end (they own it).
  SocketStreams launcherStreams();
  /// Sends raw bytes to the launcher's end.
  void send(std::string_view bytes);
  /// Ends the peer's writing side: the launcher reads the end of input.
  void shutdownWrite();
  /// Closes the peer's end entirely.
  void closePeer();
  /// Everything the launcher wrote, read until its end is closed (or, with
  /// `untilEnd` false, what is there now).
  std::string received(bool untilEnd = true);
  /// The next line the launcher wrote, without its line feed; empty at the end.
  std::string readLine();

 private:
  int peer_ = -1;
  int launcher_ = -1;
  std::string pending_;
};

}  // namespace vantle::rpc::testing
