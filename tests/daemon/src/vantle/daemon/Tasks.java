package vantle.daemon;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;

/**
 * Acts out the task words of one run, in order (tests/daemon/README.md lists them). Over a
 * connection every effect is a message to the launcher; in a one-off build (no connection) the
 * words that need no launcher act on the process's own streams.
 */
final class Tasks {
  /** The end of a run: its exit code, or answered when the run already ended on the wire. */
  static final class Outcome {
    int exitCode;
    String metadata = "";
    boolean answered;
  }

  /** A word that cannot be acted on ends the run with exit code 2. */
  static final class BadWord extends Exception {
    private static final long serialVersionUID = 1L;

    BadWord(String message) {
      super(message);
    }
  }

  static final long kWaitFileLimitMillis = 60_000;
  static final String kCounterFile = "retryCount";
  static final String kErrorClass = "vantle.daemon.TestDaemonException";

  private final Wire wire;
  private final Peers.Trust trust;
  private final Path counterDir;
  private final String greeting;

  /**
   * @param wire the connection, or null for a one-off build
   * @param trust the connection's peer, or null for a one-off build
   * @param counterDir where retry=K counts runs (the daemon directory)
   * @param greeting the first greeting line, printed when no word is known; null for none
   */
  Tasks(Wire wire, Peers.Trust trust, Path counterDir, String greeting) {
    this.wire = wire;
    this.trust = trust;
    this.counterDir = counterDir;
    this.greeting = greeting;
  }

  private static final List<String> kNames = List.of("out", "err", "out-null", "err-null",
      "flush-out", "flush-err", "log", "dims", "stdin", "sub", "sleep", "wait-file", "exit",
      "retry", "metadata", "error", "error-empty", "drop", "raw", "pid");

  Outcome run(List<String> words) throws IOException {
    Outcome outcome = new Outcome();
    boolean acted = false;
    for (String word : words) {
      if (word.startsWith("-")) continue;
      int eq = word.indexOf('=');
      String name = eq < 0 ? word : word.substring(0, eq);
      String arg = eq < 0 ? null : word.substring(eq + 1);
      if (!kNames.contains(name)) continue;
      acted = true;
      try {
        if (!act(name, arg, word, outcome)) return outcome;
      } catch (BadWord e) {
        print(true, "test daemon: " + e.getMessage() + "\n");
        outcome.exitCode = 2;
        return outcome;
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
        throw new IOException("interrupted", e);
      }
    }
    if (!acted && greeting != null) {
      print(false, greeting + "\n" + (words.isEmpty() ? "No task words given."
          : "Task words: " + String.join(" ", words)) + "\n");
    }
    return outcome;
  }

  /** Acts out one word; false when the run has ended on the wire. */
  private boolean act(String name, String arg, String word, Outcome outcome)
      throws IOException, InterruptedException, BadWord {
    switch (name) {
      case "out":
      case "err":
        print(name.equals("err"), unescape(need(arg, word)));
        return true;
      case "out-null":
      case "err-null":
        print(name.equals("err-null"), null);
        return true;
      case "flush-out":
      case "flush-err":
        flush(name.equals("flush-err"));
        return true;
      case "log":
        log(need(arg, word), word);
        return true;
      case "pid":
        print(false, "pid " + ProcessHandle.current().pid() + "\n");
        return true;
      case "sleep":
        Thread.sleep(number(arg, word));
        return true;
      case "wait-file":
        requireOwnUser(word);
        return waitFile(Paths.get(need(arg, word)), outcome);
      case "exit":
        try {
          outcome.exitCode = Integer.parseInt(need(arg, word));
        } catch (NumberFormatException e) {
          throw new BadWord("the task word needs a 32-bit number: " + word);
        }
        return true;
      case "metadata":
        outcome.metadata = unescape(need(arg, word));
        return true;
      case "retry":
        if (countRun() <= number(arg, word)) outcome.exitCode = 101;
        return true;
      case "stdin":
        stdin();
        return true;
      default:
        break;
    }
    if (wire == null) {
      System.err.println("test build: " + word + " needs a daemon connection; skipped");
      return true;
    }
    switch (name) {
      case "dims":
        dims();
        return true;
      case "sub":
        subprocess(need(arg, word), word);
        return true;
      case "error":
        wire.sendJson(Json.obj("$type", "Response", "data", List.of(0, chain(need(arg, word)))));
        outcome.answered = true;
        return false;
      case "error-empty":
        wire.sendJson(Json.obj("$type", "Response", "data",
            List.of(0, Json.obj("exceptions", List.of()))));
        outcome.answered = true;
        return false;
      case "drop":
        wire.close();
        outcome.answered = true;
        return false;
      case "raw":
        requireOwnUser(word);
        raw(Paths.get(need(arg, word)));
        return true;
      default:
        throw new BadWord("unknown task word: " + word);
    }
  }

  /** Words that read files or probe paths are done only for the daemon's own user. */
  private void requireOwnUser(String word) throws BadWord {
    if (trust != null && !trust.isOwnUser()) {
      throw new BadWord(word + " refused for a peer of another user");
    }
  }

  private static String need(String arg, String word) throws BadWord {
    if (arg == null) throw new BadWord("the task word needs an argument: " + word);
    return arg;
  }

  private static long number(String arg, String word) throws BadWord {
    try {
      return Long.parseLong(need(arg, word));
    } catch (NumberFormatException e) {
      throw new BadWord("the task word needs a number: " + word);
    }
  }

  /** Decodes \n, \r, \t, \e, \0, \\ and \\uXXXX; any other backslash stays as it is. */
  static String unescape(String s) {
    StringBuilder out = new StringBuilder();
    for (int i = 0; i < s.length(); i++) {
      char c = s.charAt(i);
      if (c != '\\' || i + 1 == s.length()) {
        out.append(c);
        continue;
      }
      char e = s.charAt(i + 1);
      switch (e) {
        case 'n': out.append('\n'); i++; break;
        case 'r': out.append('\r'); i++; break;
        case 't': out.append('\t'); i++; break;
        case 'e': out.append('\u001b'); i++; break;
        case '0': out.append('\0'); i++; break;
        case '\\': out.append('\\'); i++; break;
        case 'u':
          if (i + 6 <= s.length()) {
            try {
              out.append((char) Integer.parseInt(s.substring(i + 2, i + 6), 16));
              i += 5;
              break;
            } catch (NumberFormatException ex) {
              // Not an escape: keep the backslash.
            }
          }
          out.append(c);
          break;
        default:
          out.append(c);
      }
    }
    return out.toString();
  }

  private void print(boolean err, String s) throws IOException {
    if (wire == null) {
      (err ? System.err : System.out).print(s);
      (err ? System.err : System.out).flush();
      return;
    }
    wire.sendJson(Json.obj("$type", err ? "Stderr" : "Stdout", "msg",
        Json.obj("$type", "Print", "s", s)));
  }

  private void flush(boolean err) throws IOException {
    if (wire == null) {
      (err ? System.err : System.out).flush();
      return;
    }
    wire.sendJson(Json.obj("$type", err ? "Stderr" : "Stdout", "msg", "Flush"));
  }

  private void log(String arg, String word) throws IOException, BadWord {
    int colon = arg.indexOf(':');
    String level = colon < 0 ? "" : arg.substring(0, colon).toLowerCase();
    String tag;
    switch (level) {
      case "info": tag = "Info"; break;
      case "debug": tag = "Debug"; break;
      case "warn": tag = "Warn"; break;
      case "error": tag = "Error"; break;
      case "ticker": tag = "Ticker"; break;
      default: throw new BadWord("log needs LEVEL:TEXT: " + word);
    }
    String text = unescape(arg.substring(colon + 1));
    if (wire == null) {
      System.err.println("[" + tag + "] " + text);
      return;
    }
    wire.sendJson(Json.obj("$type", "Log", "message", Json.obj("$type", tag, "s", text)));
  }

  private boolean waitFile(Path path, Outcome outcome) throws IOException, InterruptedException {
    long deadline = System.currentTimeMillis() + kWaitFileLimitMillis;
    while (!Files.exists(path)) {
      if (System.currentTimeMillis() >= deadline) {
        print(true, "test daemon: " + path + " did not appear within "
            + kWaitFileLimitMillis + " ms\n");
        outcome.exitCode = 1;
        return false;
      }
      Thread.sleep(10);
    }
    return true;
  }

  private static final Object counterGuard = new Object();

  /** Counts this run in the counter file of the counter directory; returns the new count. */
  private long countRun() throws IOException {
    synchronized (counterGuard) {
      Path file = counterDir.resolve(kCounterFile);
      try (FileChannel chan = FileChannel.open(file, StandardOpenOption.CREATE,
               StandardOpenOption.READ, StandardOpenOption.WRITE)) {
        chan.lock();
        ByteBuffer buf = ByteBuffer.allocate(64);
        chan.read(buf, 0);
        String text = new String(buf.array(), 0, buf.position(), StandardCharsets.UTF_8).trim();
        long count = (text.isEmpty() ? 0 : Long.parseLong(text)) + 1;
        chan.truncate(0);
        chan.write(ByteBuffer.wrap(Long.toString(count).getBytes(StandardCharsets.UTF_8)), 0);
        return count;
      } catch (NumberFormatException e) {
        throw new IOException("bad run count in " + file, e);
      }
    }
  }

  @SuppressWarnings("unchecked")
  private void dims() throws IOException {
    List<Object> answer = wire.ask(Json.obj("$type", "GetTerminalDims"));
    if (failed("dims", answer)) return;
    Map<String, Object> dims = (Map<String, Object>) answer.get(1);
    print(false, "dims " + dims.get("width") + " " + dims.get("height") + "\n");
  }

  @SuppressWarnings("unchecked")
  private void subprocess(String arg, String word) throws IOException, BadWord {
    if (!arg.startsWith("{")) requireOwnUser(word);
    String text = arg.startsWith("{") ? arg
        : new String(Files.readAllBytes(Paths.get(arg)), StandardCharsets.UTF_8);
    Object config;
    try {
      config = Json.parse(text);
    } catch (Json.ParseError e) {
      throw new BadWord("sub needs a JSON configuration: " + word + ": " + e.getMessage());
    }
    List<Object> answer = wire.ask(Json.obj("$type", "RunSubprocess", "config", config));
    if (failed("subprocess", answer)) return;
    print(false, "subprocess exit " + ((Map<String, Object>) answer.get(1)).get("exitCode") + "\n");
  }

  /** Polls the launcher's standard input until its end, echoing what came on standard output. */
  @SuppressWarnings("unchecked")
  private void stdin() throws IOException, InterruptedException {
    ByteArrayOutputStream pending = new ByteArrayOutputStream();
    if (wire == null) {
      InputStream in = System.in;
      byte[] buf = new byte[4096];
      int n;
      while ((n = in.read(buf)) > 0) {
        System.out.write(buf, 0, n);
        System.out.flush();
      }
      return;
    }
    while (true) {
      List<Object> answer = wire.ask(Json.obj("$type", "PollStdin"));
      if (failed("stdin", answer)) return;
      Map<String, Object> result = (Map<String, Object>) answer.get(1);
      List<Object> bytes = (List<Object>) result.get("bytes");
      for (Object b : bytes) pending.write((int) ((Json.Num) b).longValue());
      boolean eof = Boolean.TRUE.equals(result.get("eof"));
      byte[] all = pending.toByteArray();
      int complete = eof ? all.length : completeUtf8Prefix(all);
      if (complete > 0) {
        print(false, new String(all, 0, complete, StandardCharsets.UTF_8));
        pending.reset();
        pending.write(all, complete, all.length - complete);
      }
      if (eof) return;
      if (bytes.isEmpty()) Thread.sleep(5);
    }
  }

  /** The length of the prefix that does not end inside a UTF-8 sequence. */
  static int completeUtf8Prefix(byte[] b) {
    int n = b.length;
    for (int back = 1; back <= 3 && back <= n; back++) {
      int c = b[n - back] & 0xff;
      if ((c & 0xc0) == 0x80) continue;
      int len = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
      return len > back ? n - back : n;
    }
    return n;
  }

  /** Prints the launcher's error answer to a request; true when the answer was an error. */
  @SuppressWarnings("unchecked")
  private boolean failed(String what, List<Object> answer) throws IOException {
    if (!(answer.get(0) instanceof Json.Num) || ((Json.Num) answer.get(0)).longValue() != 0) {
      return false;
    }
    String first = "(no error records)";
    Object chain = answer.get(1);
    if (chain instanceof Map) {
      Object records = ((Map<String, Object>) chain).get("exceptions");
      if (records instanceof List && !((List<Object>) records).isEmpty()) {
        Map<String, Object> r = (Map<String, Object>) ((List<Object>) records).get(0);
        first = r.get("clsName") + ": " + r.get("msg");
      }
    }
    print(true, what + " failed: " + first + "\n");
    return true;
  }

  /** An error chain, outermost first, one record per "|"-separated level; empty means no message. */
  static Map<String, Object> chain(String levels) {
    List<Object> records = new ArrayList<>();
    String[] parts = levels.split("\\|", -1);
    for (int i = 0; i < parts.length; i++) {
      String msg = parts[i].isEmpty() ? null : unescape(parts[i]);
      records.add(Json.obj("clsName", kErrorClass, "msg", msg, "stack",
          List.of(Json.obj("declaringClass", "vantle.daemon.Tasks", "methodName", "level" + i,
              "fileName", List.of("Tasks.java"), "lineNumber", i + 1))));
    }
    return Json.obj("exceptions", records);
  }

  private void raw(Path file) throws IOException {
    String text = new String(Files.readAllBytes(file), StandardCharsets.UTF_8);
    if (text.isEmpty()) return;
    if (text.endsWith("\n")) text = text.substring(0, text.length() - 1);
    for (String line : text.split("\n", -1)) wire.send(line);
  }
}
