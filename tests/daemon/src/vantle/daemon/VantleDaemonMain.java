package vantle.daemon;

import java.io.IOException;
import java.net.InetAddress;
import java.net.ServerSocket;
import java.net.Socket;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Optional;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicLong;

/**
 * The test daemon. Arguments: the daemon directory, the output mode name and "true" for file
 * locks or "false" for PID locks. It takes daemonLock, writes processId and socketPort, serves
 * each connection on a thread of its own, and exits when processId is removed.
 */
public final class VantleDaemonMain {
  static final String kDieVar = "VANTLE_TEST_DAEMON_DIE";
  static final String kNoPortVar = "VANTLE_TEST_DAEMON_NO_PORT";
  static final String kIgnoreExitVar = "VANTLE_TEST_DAEMON_IGNORE_EXIT";
  static final String kLockDelayVar = "VANTLE_TEST_DAEMON_LOCK_DELAY_MS";
  static final String kIdleVar = "VANTLE_TEST_DAEMON_IDLE_MS";
  static final long kDefaultIdleMillis = 15 * 60 * 1000;
  static final long kPollMillis = 20;

  private final Path dir;
  private final String mode;
  private final long pid = ProcessHandle.current().pid();
  private final long ownUid;
  private final AtomicInteger runs = new AtomicInteger();
  private final AtomicInteger active = new AtomicInteger();
  private final AtomicLong lastActivity = new AtomicLong(System.currentTimeMillis());
  /** A thread for each open connection; idle threads are kept a while for the next ones. */
  private final ExecutorService connections = Executors.newCachedThreadPool(run -> {
    Thread t = new Thread(run, "connection");
    t.setDaemon(true);
    return t;
  });

  private VantleDaemonMain(Path dir, String mode) throws IOException {
    this.dir = dir;
    this.mode = mode;
    this.ownUid = Peers.ownUid();
  }

  public static void main(String[] args) throws Exception {
    Record.launch("VantleDaemonMain", args);
    String die = System.getenv(kDieVar);
    if (die != null) {
      System.err.println(die);
      System.exit(1);
    }
    if (args.length != 3 || !(args[2].equals("true") || args[2].equals("false"))) {
      System.err.println("usage: VantleDaemonMain DAEMON_DIR MODE true|false");
      System.exit(2);
    }
    new VantleDaemonMain(Paths.get(args[0]).toAbsolutePath(), args[1]).serve(args[2].equals("true"));
  }

  private void serve(boolean fileLocks) throws Exception {
    long delay = longEnv(kLockDelayVar, 0);
    if (delay > 0) Thread.sleep(delay);
    Path lockPath = dir.resolve("daemonLock");
    Optional<Locks.Held> lock = Locks.tryLock(fileLocks, lockPath);
    if (lock.isEmpty()) {
      System.err.println("Vantle test daemon: the daemon lock " + lockPath
          + " is held by another process");
      System.exit(1);
    }
    ServerSocket server = new ServerSocket(0, 128, InetAddress.getLoopbackAddress());
    int port = server.getLocalPort();
    writeAtomically(dir.resolve("processId"), Long.toString(pid));
    if (System.getenv(kNoPortVar) == null) writeAtomically(dir.resolve("socketPort"), Integer.toString(port));
    System.out.println("Vantle test daemon pid " + pid + " (" + mode + ", "
        + (fileLocks ? "file" : "PID") + " locks) listening on port " + port);
    System.out.flush();

    Thread acceptor = new Thread(() -> accept(server), "accept");
    acceptor.setDaemon(true);
    acceptor.start();

    String why = waitForTheEnd();
    System.out.println("Vantle test daemon pid " + pid + " exiting: " + why);
    System.out.flush();
    Path portFile = dir.resolve("socketPort");
    try {
      if (Files.exists(portFile) && Files.readString(portFile).equals(Integer.toString(port))) {
        Files.deleteIfExists(portFile);
      }
    } catch (IOException e) {
      // The next daemon writes its own port.
    }
    lock.get().release();
    System.exit(0);
  }

  /** Polls until processId is gone (unless told to ignore it), the directory is gone, or idle. */
  private String waitForTheEnd() throws InterruptedException {
    boolean ignoreExit = System.getenv(kIgnoreExitVar) != null;
    long idleLimit = longEnv(kIdleVar, kDefaultIdleMillis);
    Path pidFile = dir.resolve("processId");
    while (true) {
      Thread.sleep(kPollMillis);
      if (!Files.isDirectory(dir)) return "the daemon directory was removed";
      if (!ignoreExit && !Files.exists(pidFile)) return "processId was removed";
      if (active.get() == 0 && System.currentTimeMillis() - lastActivity.get() > idleLimit) {
        return "idle for " + idleLimit + " ms";
      }
    }
  }

  private void accept(ServerSocket server) {
    while (true) {
      Socket socket;
      try {
        socket = server.accept();
      } catch (IOException e) {
        return;
      }
      try {
        // Each message is one flushed write; none waits for the peer's acknowledgement.
        socket.setTcpNoDelay(true);
      } catch (IOException e) {
        // Only slower.
      }
      active.incrementAndGet();
      connections.execute(() -> {
        try {
          converse(socket, runs.incrementAndGet());
        } finally {
          lastActivity.set(System.currentTimeMillis());
          active.decrementAndGet();
        }
      });
    }
  }

  /** One run: the handshake, the run command, the task words, the final response. */
  @SuppressWarnings("unchecked")
  private void converse(Socket socket, int run) {
    try (Wire wire = new Wire(socket)) {
      String handshakeLine = wire.readLine();
      if (handshakeLine == null) return;
      List<String> earlier = new ArrayList<>();
      earlier.add(handshakeLine);
      Map<String, Object> handshake;
      try {
        handshake = (Map<String, Object>) Json.parse(handshakeLine);
      } catch (RuntimeException e) {
        System.err.println("run " + run + ": not a handshake: " + handshakeLine);
        return;
      }
      Peers.Trust trust = new Peers.Trust(socket, ownUid);
      Path recordDir = recordDirOf(handshake);
      if (recordDir != null && !recordDir.equals(Record.ownDir()) && !trust.isOwnUser()) {
        System.err.println("run " + run + ": not recording into " + recordDir + " for " + trust);
        recordDir = Record.ownDir();
      }
      if (recordDir != null) {
        Files.createDirectories(recordDir);
        String base = "run-" + pid + "-" + run;
        wire.record(new Record.Lines(recordDir.resolve(base + ".in")),
            new Record.Lines(recordDir.resolve(base + ".out")), earlier);
      }
      String askLine = wire.readLine();
      if (askLine == null) return;
      if (!isRunCommand(askLine)) {
        System.err.println("run " + run + ": not a run command: " + askLine);
        return;
      }
      List<String> words = new ArrayList<>();
      Object args = handshake.get("args");
      if (args instanceof List) {
        for (Object a : (List<Object>) args) words.add(String.valueOf(a));
      }
      String greeting = "Hello from the Vantle test daemon (pid " + pid + ", run " + run + ").";
      Tasks.Outcome outcome = new Tasks(wire, trust, dir, greeting).run(words);
      if (outcome.answered) return;
      Map<String, Object> result = Json.obj("exitCode", outcome.exitCode);
      if (!outcome.metadata.isEmpty()) result.put("metadata", outcome.metadata);
      wire.sendJson(Json.obj("$type", "Response", "data", List.of(1, result)));
    } catch (IOException | RuntimeException e) {
      System.err.println("run " + run + " ended: " + e);
    }
  }

  @SuppressWarnings("unchecked")
  private static Path recordDirOf(Map<String, Object> handshake) {
    Object env = handshake.get("env");
    if (env instanceof Map) {
      Object dir = ((Map<String, Object>) env).get(Record.kRecordVar);
      if (dir instanceof String && !((String) dir).isEmpty()) return Paths.get((String) dir);
    }
    return Record.ownDir();
  }

  @SuppressWarnings("unchecked")
  private static boolean isRunCommand(String line) {
    Object msg;
    try {
      msg = Json.parse(line);
    } catch (RuntimeException e) {
      return false;
    }
    if (!(msg instanceof Map) || !"Ask".equals(((Map<String, Object>) msg).get("$type"))) return false;
    Object data = ((Map<String, Object>) msg).get("data");
    if (!(data instanceof Map)) return false;
    Object tag = ((Map<String, Object>) data).get("$type");
    return "RunCommand".equals(tag) || "vantle.launcher.DaemonRpc.ClientToServer.RunCommand".equals(tag);
  }

  /** Writes the bare text through a temporary file, so that readers never see it half-written. */
  private void writeAtomically(Path file, String text) throws IOException {
    Path tmp = file.resolveSibling("." + file.getFileName() + "." + pid + ".tmp");
    Files.write(tmp, text.getBytes(StandardCharsets.UTF_8));
    Files.move(tmp, file, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
  }

  private static long longEnv(String name, long fallback) {
    String v = System.getenv(name);
    if (v == null || v.isEmpty()) return fallback;
    try {
      return Long.parseLong(v);
    } catch (NumberFormatException e) {
      System.err.println("Vantle test daemon: " + name + " is not a number: " + v);
      System.exit(2);
      return fallback;
    }
  }
}
