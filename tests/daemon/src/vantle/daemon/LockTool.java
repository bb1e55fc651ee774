package vantle.daemon;

import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Optional;

/**
 * The JVM's view of the daemon directory's locks, for interoperation tests:
 *   probe file|pid PATH   prints "free" or "held"
 *   hold file|pid PATH    waits for the lock, prints "locked", holds it until standard input
 *                         ends, releases it and prints "released"
 *   start-time PID        prints the start time in ms that the JVM reports for the process
 */
public final class LockTool {
  private LockTool() {}

  public static void main(String[] args) throws Exception {
    if (args.length == 2 && args[0].equals("start-time")) {
      Optional<ProcessHandle> p = ProcessHandle.of(Long.parseLong(args[1]));
      if (p.isEmpty()) {
        System.out.println("no process");
        System.exit(1);
      }
      System.out.println(p.get().info().startInstant().map(i -> Long.toString(i.toEpochMilli()))
          .orElse("unknown"));
      return;
    }
    if (args.length != 3 || !(args[1].equals("file") || args[1].equals("pid"))
        || !(args[0].equals("probe") || args[0].equals("hold"))) {
      System.err.println("usage: LockTool probe|hold file|pid PATH | LockTool start-time PID");
      System.exit(2);
    }
    boolean fileKind = args[1].equals("file");
    Path path = Paths.get(args[2]).toAbsolutePath();
    if (args[0].equals("probe")) {
      boolean free;
      if (fileKind) {
        Optional<Locks.Held> held = Locks.tryFileLock(path);
        free = held.isPresent();
        if (free) held.get().release();
      } else {
        free = !Locks.pidLockHeld(path);
      }
      System.out.println(free ? "free" : "held");
      return;
    }
    Locks.Held held = fileKind ? Locks.fileLock(path) : Locks.pidLock(path);
    System.out.println("locked");
    System.out.flush();
    byte[] buf = new byte[256];
    while (System.in.read(buf) >= 0) {
      // Held until standard input ends.
    }
    held.release();
    System.out.println("released");
  }
}
