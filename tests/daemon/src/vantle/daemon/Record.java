package vantle.daemon;

import java.io.IOException;
import java.io.OutputStream;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Properties;
import java.util.TreeMap;

/**
 * What the test programs record for the tests: how each JVM was launched, and the raw lines of
 * every connection. Everything goes below the directory named by VANTLE_TEST_DAEMON_RECORD.
 */
final class Record {
  private Record() {}

  static final String kRecordVar = "VANTLE_TEST_DAEMON_RECORD";

  /** The record directory of this process's own environment, or null. */
  static Path ownDir() {
    String dir = System.getenv(kRecordVar);
    return dir == null || dir.isEmpty() ? null : Paths.get(dir);
  }

  /** The process's command line as the kernel holds it, one word each. */
  static List<String> cmdline() {
    List<String> words = new ArrayList<>();
    try {
      byte[] raw = Files.readAllBytes(Paths.get("/proc/self/cmdline"));
      int start = 0;
      for (int i = 0; i < raw.length; i++) {
        if (raw[i] == 0) {
          words.add(new String(raw, start, i - start, StandardCharsets.UTF_8));
          start = i + 1;
        }
      }
    } catch (IOException e) {
      ProcessHandle.current().info().command().ifPresent(words::add);
      ProcessHandle.current().info().arguments().ifPresent(a -> words.addAll(List.of(a)));
    }
    return words;
  }

  /** Escapes a text for a one-line record: backslash, line feed and carriage return. */
  static String oneLine(String s) {
    return s.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r");
  }

  private static String lines(Iterable<String> items) {
    StringBuilder out = new StringBuilder();
    for (String item : items) out.append(oneLine(item)).append('\n');
    return out.toString();
  }

  private static String pairs(Map<String, String> map) {
    StringBuilder out = new StringBuilder();
    for (Map.Entry<String, String> e : new TreeMap<>(map).entrySet()) {
      out.append(oneLine(e.getKey())).append('=').append(oneLine(e.getValue())).append('\n');
    }
    return out.toString();
  }

  /** Writes launch-PID/ with main, args, cmdline, jvm-args, cwd, env and props. */
  static void launch(String main, String[] args) {
    Path dir = ownDir();
    if (dir == null) return;
    try {
      Path d = dir.resolve("launch-" + ProcessHandle.current().pid());
      Files.createDirectories(d);
      Map<String, String> props = new TreeMap<>();
      Properties p = System.getProperties();
      for (String name : p.stringPropertyNames()) props.put(name, p.getProperty(name));
      write(d.resolve("main"), main + "\n");
      write(d.resolve("args"), lines(List.of(args)));
      write(d.resolve("cmdline"), lines(cmdline()));
      write(d.resolve("jvm-args"), lines(ManagementFactory.getRuntimeMXBean().getInputArguments()));
      write(d.resolve("cwd"), oneLine(Paths.get("").toAbsolutePath().toString()) + "\n");
      write(d.resolve("env"), pairs(System.getenv()));
      write(d.resolve("props"), pairs(props));
    } catch (IOException e) {
      System.err.println("test daemon: cannot record the launch: " + e);
    }
  }

  private static void write(Path file, String text) throws IOException {
    Files.write(file, text.getBytes(StandardCharsets.UTF_8));
  }

  /** An append-only file of lines, flushed after each one; inert when it has no file. */
  static final class Lines implements AutoCloseable {
    private final OutputStream out;

    Lines(Path file) throws IOException {
      this.out = file == null ? null : Files.newOutputStream(file, StandardOpenOption.CREATE,
          StandardOpenOption.WRITE, StandardOpenOption.TRUNCATE_EXISTING);
    }

    synchronized void add(String line) {
      if (out == null) return;
      try {
        out.write((line + "\n").getBytes(StandardCharsets.UTF_8));
        out.flush();
      } catch (IOException e) {
        // A record that cannot be written must not end the run it describes.
      }
    }

    @Override
    public synchronized void close() {
      if (out == null) return;
      try {
        out.close();
      } catch (IOException e) {
        // See add.
      }
    }
  }
}
