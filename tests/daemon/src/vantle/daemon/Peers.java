package vantle.daemon;

import java.io.IOException;
import java.net.Socket;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.List;
import java.util.OptionalLong;

/**
 * Who is at the other end of a loopback connection: the owner of the peer's socket, found in
 * the kernel's socket tables. Words that read files or probe paths, and records written where
 * the handshake asks, are done only for the daemon's own user. Reading the tables is slow (they
 * list every socket of the machine), so it is done only when such a word comes.
 */
final class Peers {
  private Peers() {}

  /** The peer of one connection, looked up once, when first asked. */
  static final class Trust {
    private final Socket socket;
    private final long ownUid;
    private OptionalLong peer;

    Trust(Socket socket, long ownUid) {
      this.socket = socket;
      this.ownUid = ownUid;
    }

    synchronized boolean isOwnUser() {
      if (peer == null) peer = peerUid(socket);
      return peer.isPresent() && peer.getAsLong() == ownUid;
    }

    @Override
    public synchronized String toString() {
      if (peer == null) peer = peerUid(socket);
      return "the peer at port " + socket.getPort() + " ("
          + (peer.isPresent() ? "uid " + peer.getAsLong() : "unknown user") + ")";
    }
  }

  static long ownUid() throws IOException {
    return ((Number) Files.getAttribute(Paths.get("/proc/self"), "unix:uid")).longValue();
  }

  /** The uid owning the socket whose local port is the peer's and whose remote port is ours. */
  static OptionalLong peerUid(Socket socket) {
    int peerPort = socket.getPort();
    int ourPort = socket.getLocalPort();
    for (String table : List.of("/proc/net/tcp", "/proc/net/tcp6")) {
      List<String> lines;
      try {
        lines = Files.readAllLines(Paths.get(table), StandardCharsets.US_ASCII);
      } catch (IOException e) {
        continue;
      }
      for (String line : lines.subList(Math.min(1, lines.size()), lines.size())) {
        String[] f = line.trim().split("\\s+");
        if (f.length < 8) continue;
        try {
          if (port(f[1]) == peerPort && port(f[2]) == ourPort) {
            return OptionalLong.of(Long.parseLong(f[7]));
          }
        } catch (NumberFormatException e) {
          // A line of another shape.
        }
      }
    }
    return OptionalLong.empty();
  }

  private static int port(String addressAndPort) {
    return Integer.parseInt(addressAndPort.substring(addressAndPort.lastIndexOf(':') + 1), 16);
  }
}
