// A started child (`SubProcess`): waiting with a time limit, the exit code,
// ending it (and its descendants) with a grace period, joining it with its
// pump threads, and the wrappers of the parent's ends of its streams.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/log.h"
#include "base/scoped_setting.h"
#include "fsproc/child_process.h"
#include "fsproc/library_thread.h"
#include "fsproc/process_handle.h"
#include "fsproc/redirect.h"
#include "fsproc/stream.h"

namespace fylo {

class SubProcess;

namespace detail {

/// A child ready to start: its description and its resolved redirects.
struct SpawnRequest {
  ProcessDescription description;
  std::string commandText;  // the argument vector joined with " "
  ProcessInput stdin;
  ProcessOutput stdout;
  ProcessOutput stderr;
  std::int64_t shutdownGracePeriod;
  bool destroyOnExit;
  vantle::base::LogSink log;  // where a failed pump thread is reported; empty: standard error
};

/// Starts the child, then (with destroyOnExit) arms the exit hook and the
/// monitor thread, then starts the pump threads. A start failure propagates
/// with nothing registered, started or left open.
SubProcess startSubProcess(const SpawnRequest& request);

}  // namespace detail

/// A started child. Move-only. Dropping it neither waits for nor ends the
/// child; its threads still running are accounted for (library_thread.h).
class SubProcess {
 public:
  /// The sink over the child's standard input: straight to the pipe, or,
  /// when the stream is no pipe, failing with `IOException` "Stream closed".
  class InputStream final : public strevo::OutputStream {
   public:
    explicit InputStream(std::unique_ptr<strevo::OutputStream> wrapped)
        : wrapped_(std::move(wrapped)) {}
    using strevo::OutputStream::write;
    void write(const std::uint8_t* data, std::size_t size) override { wrapped_->write(data, size); }
    void flush() override { wrapped_->flush(); }
    void close() override { wrapped_->close(); }

   private:
    std::unique_ptr<strevo::OutputStream> wrapped_;
  };

  /// The source over the child's standard output or error: straight from
  /// the pipe, or, when the stream is no pipe, at its end at once.
  class OutputStream final : public strevo::InputStream {
   public:
    explicit OutputStream(std::unique_ptr<strevo::InputStream> wrapped)
        : wrapped_(std::move(wrapped)) {}
    std::size_t available() override { return wrapped_->available(); }
    std::size_t read(std::uint8_t* buffer, std::size_t size) override {
      return wrapped_->read(buffer, size);
    }
    void close() override { wrapped_->close(); }

   private:
    std::unique_ptr<strevo::InputStream> wrapped_;
  };

  /// When it holds a map, that map replaces the parent's environment as the
  /// base environment of every child spawned in its extent. Initially empty.
  static const vantle::base::ScopedSetting<std::optional<std::map<std::string, std::string>>>&
  env();

  SubProcess(SubProcess&&) noexcept;
  SubProcess& operator=(SubProcess&&) noexcept;
  ~SubProcess();

  std::int64_t pid() const noexcept;
  /// The child as a process handle (liveness, start time, descendants).
  const std::optional<ProcessHandle>& handle() const noexcept;
  /// Whether the child has not ended yet.
  bool isAlive();
  std::int64_t shutdownGracePeriod() const noexcept;

  /// Waits for the child to end: -1 without limit (then true); otherwise at
  /// most `timeoutMs` ms (0 or less: not at all); returns whether it ended.
  bool waitFor(std::int64_t timeoutMs);

  /// Waits at most `timeoutMs` (-1: no limit) for the child; a child still
  /// running then is ended as `shutdownGracePeriod` says (-1: ask and wait;
  /// 0: kill at once; else ask, wait that long, kill), and waited for. Then
  /// waits for the output pump threads; after a time-out that wait is
  /// bounded, and what is still pumping is cut off at the bytes already
  /// sent. Returns whether the child ended within `timeoutMs`.
  bool join(std::int64_t timeoutMs, std::int64_t shutdownGracePeriod);

  /// Asks the child to end (SIGTERM); unless `async`, waits up to
  /// `shutdownGracePeriod` ms (-1: without limit) and then kills it
  /// (SIGKILL). With `recursive`, the child's descendants, listed before
  /// any signal is sent, get the same treatment after it, depth first.
  void destroy(std::int64_t shutdownGracePeriod, bool async, bool recursive = true);
  /// `destroy` with the child's own grace period, waiting, recursive.
  void destroy();
  /// `destroy` with grace 0, waiting, recursive.
  void destroyForcibly();

  /// The exit code: the exit status, or 128 plus the signal that ended the
  /// child (143 for SIGTERM, 137 for SIGKILL). Throws
  /// `IllegalStateException` "process hasn't exited" while it runs.
  std::int32_t exitCode();

  InputStream& stdin() noexcept;
  OutputStream& stdout() noexcept;
  OutputStream& stderr() noexcept;

  /// What the supervising threads share with the owner.
  struct Core;

 private:
  friend SubProcess detail::startSubProcess(const detail::SpawnRequest&);
  SubProcess(std::shared_ptr<Core> core, LibraryThread in, LibraryThread out, LibraryThread err,
             LibraryThread monitor);
  // Waits for the output pumps; `bounded` after a time-out.
  void finishPumps(bool bounded);

  std::shared_ptr<Core> core_;
  LibraryThread inputPumperThread_;
  LibraryThread outputPumperThread_;
  LibraryThread errorPumperThread_;
  LibraryThread shutdownHookMonitorThread_;
};

}  // namespace fylo
