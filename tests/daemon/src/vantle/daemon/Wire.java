package vantle.daemon;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.Socket;
import java.nio.charset.StandardCharsets;
import java.util.List;
import java.util.Map;

/**
 * The daemon's end of one connection: lines of UTF-8 text, each ended by a line feed when
 * written; a received line may end with a line feed, a carriage return or both. Every line in
 * either direction is recorded when the connection has records.
 */
final class Wire implements AutoCloseable {
  private final Socket socket;
  private final InputStream in;
  private final OutputStream out;
  private boolean skipLineFeed;
  private Record.Lines received = new Record.Lines(null);
  private Record.Lines sent = new Record.Lines(null);

  Wire(Socket socket) throws IOException {
    this.socket = socket;
    this.in = new java.io.BufferedInputStream(socket.getInputStream(), 8192);
    this.out = socket.getOutputStream();
  }

  /** Starts recording; the lines read so far are passed in to be recorded first. */
  void record(Record.Lines receivedLines, Record.Lines sentLines, List<String> earlier) {
    this.received = receivedLines;
    this.sent = sentLines;
    for (String line : earlier) received.add(line);
  }

  /** The next line without its terminator, or null at end of input. Not recorded. */
  String readRawLine() throws IOException {
    java.io.ByteArrayOutputStream buf = new java.io.ByteArrayOutputStream();
    while (true) {
      int b = in.read();
      if (b < 0) {
        return buf.size() == 0 ? null : buf.toString(StandardCharsets.UTF_8);
      }
      if (skipLineFeed) {
        skipLineFeed = false;
        if (b == '\n') continue;
      }
      if (b == '\n') return buf.toString(StandardCharsets.UTF_8);
      if (b == '\r') {
        skipLineFeed = true;
        return buf.toString(StandardCharsets.UTF_8);
      }
      buf.write(b);
    }
  }

  /** The next non-empty line, recorded, or null at end of input. */
  String readLine() throws IOException {
    while (true) {
      String line = readRawLine();
      if (line == null) return null;
      received.add(line);
      if (!line.isEmpty()) return line;
    }
  }

  /** Writes one line and flushes it. */
  synchronized void send(String line) throws IOException {
    sent.add(line);
    out.write((line + "\n").getBytes(StandardCharsets.UTF_8));
    out.flush();
  }

  void sendJson(Object value) throws IOException {
    send(Json.write(value));
  }

  /**
   * Sends a request envelope and reads the launcher's response: the two-element choice of its
   * data, [0, error chain] or [1, value].
   */
  @SuppressWarnings("unchecked")
  List<Object> ask(Map<String, Object> request) throws IOException {
    sendJson(Json.obj("$type", "Ask", "data", request));
    String line = readLine();
    if (line == null) throw new IOException("the launcher closed the connection");
    Object msg = Json.parse(line);
    if (!(msg instanceof Map) || !"Response".equals(((Map<String, Object>) msg).get("$type"))) {
      throw new IOException("expected a response, got: " + line);
    }
    Object data = ((Map<String, Object>) msg).get("data");
    if (!(data instanceof List) || ((List<Object>) data).size() != 2) {
      throw new IOException("malformed response: " + line);
    }
    return (List<Object>) data;
  }

  @Override
  public void close() {
    try {
      socket.close();
    } catch (IOException e) {
      // Nothing is left to tell the peer.
    }
    received.close();
    sent.close();
  }
}
