package vantle.daemon;

import java.io.IOException;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.charset.StandardCharsets;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.Optional;

/**
 * The JVM side of the daemon directory's locks, both kinds: a whole-file exclusive lock through
 * a file channel, and a PID lock file holding "pid:startMillis" with the start time that
 * ProcessHandle reports for the holder.
 */
final class Locks {
  private Locks() {}

  /** A held lock; release gives it up. */
  interface Held {
    void release() throws IOException;
  }

  /** The start time of the current process in ms since the epoch, as the JVM reports it. */
  static long ownStartMillis() {
    return ProcessHandle.current().info().startInstant()
        .orElseThrow(() -> new IllegalStateException("no start time for the current process"))
        .toEpochMilli();
  }

  static String ownPidContent() {
    return ProcessHandle.current().pid() + ":" + ownStartMillis();
  }

  // ---- file kind ----

  /** One attempt at the whole-file exclusive lock; empty when another holder has it. */
  static Optional<Held> tryFileLock(Path path) throws IOException {
    FileChannel chan = FileChannel.open(path, StandardOpenOption.CREATE, StandardOpenOption.READ,
        StandardOpenOption.WRITE);
    FileLock lock;
    try {
      lock = chan.tryLock(0, Long.MAX_VALUE, false);
    } catch (IOException | RuntimeException e) {
      chan.close();
      throw e;
    }
    if (lock == null) {
      chan.close();
      return Optional.empty();
    }
    return Optional.of(() -> {
      lock.release();
      chan.close();
    });
  }

  /** Waits until the whole-file exclusive lock is held. */
  static Held fileLock(Path path) throws IOException {
    FileChannel chan = FileChannel.open(path, StandardOpenOption.CREATE, StandardOpenOption.READ,
        StandardOpenOption.WRITE);
    FileLock lock;
    try {
      lock = chan.lock(0, Long.MAX_VALUE, false);
    } catch (IOException | RuntimeException e) {
      chan.close();
      throw e;
    }
    return () -> {
      lock.release();
      chan.close();
    };
  }

  // ---- PID kind ----

  /** The holder's pid and start time read from a PID lock file, or empty when none is named. */
  static Optional<long[]> readHolder(Path path) {
    String text;
    try {
      text = new String(Files.readAllBytes(path), StandardCharsets.UTF_8);
    } catch (IOException e) {
      return Optional.empty();
    }
    String[] pieces = strip(text).split(":");
    if (pieces.length < 2) return Optional.empty();
    try {
      return Optional.of(new long[] {Long.parseLong(pieces[0]), Long.parseLong(pieces[1])});
    } catch (NumberFormatException e) {
      return Optional.empty();
    }
  }

  /** Strips every character up to the space from both ends. */
  static String strip(String text) {
    int b = 0;
    int e = text.length();
    while (b < e && text.charAt(b) <= ' ') b++;
    while (e > b && text.charAt(e - 1) <= ' ') e--;
    return text.substring(b, e);
  }

  /** Whether a live process matches the holder: same pid, and same start time when it is known. */
  static boolean isLive(long pid, long startMillis) {
    Optional<ProcessHandle> handle = ProcessHandle.of(pid);
    if (handle.isEmpty() || !handle.get().isAlive()) return false;
    return handle.get().info().startInstant().map(i -> i.toEpochMilli() == startMillis).orElse(true);
  }

  /** Whether the PID lock file names a live holder. */
  static boolean pidLockHeld(Path path) {
    return readHolder(path).map(h -> isLive(h[0], h[1])).orElse(false);
  }

  /**
   * One attempt at the PID lock. The content goes into a temporary file that is then linked to
   * the lock name, so nobody reads the lock half-written; a stale file is removed only while it
   * still holds the content judged stale.
   */
  static Optional<Held> tryPidLock(Path path) throws IOException {
    String own = ownPidContent();
    for (int attempt = 0; attempt < 20; attempt++) {
      if (Files.exists(path)) {
        String seen;
        try {
          seen = new String(Files.readAllBytes(path), StandardCharsets.UTF_8);
        } catch (NoSuchFileException e) {
          continue;
        }
        if (pidLockHeld(path)) return Optional.empty();
        if (!contentIs(path, seen)) continue;
        Files.deleteIfExists(path);
      }
      if (path.getParent() != null) Files.createDirectories(path.getParent());
      Path tmp = path.resolveSibling(
          "." + path.getFileName() + "." + ProcessHandle.current().pid() + "." + System.nanoTime());
      Files.write(tmp, own.getBytes(StandardCharsets.UTF_8), StandardOpenOption.CREATE_NEW,
          StandardOpenOption.WRITE);
      try {
        Files.createLink(path, tmp);
      } catch (FileAlreadyExistsException e) {
        continue;
      } finally {
        Files.deleteIfExists(tmp);
      }
      return Optional.of(() -> {
        if (contentIs(path, own)) Files.deleteIfExists(path);
      });
    }
    return Optional.empty();
  }

  /** Waits, polling every ms, until the PID lock is held. */
  static Held pidLock(Path path) throws IOException, InterruptedException {
    while (true) {
      Optional<Held> held = tryPidLock(path);
      if (held.isPresent()) return held.get();
      Thread.sleep(1);
    }
  }

  private static boolean contentIs(Path path, String content) {
    try {
      return strip(new String(Files.readAllBytes(path), StandardCharsets.UTF_8))
          .equals(strip(content));
    } catch (IOException e) {
      return false;
    }
  }

  static Optional<Held> tryLock(boolean fileKind, Path path) throws IOException {
    return fileKind ? tryFileLock(path) : tryPidLock(path);
  }
}
