// The parent's ends of a child's pipes as byte streams. Their waits can be
// cut short by a `StreamCancel`, so that a supervisor can stop a pump thread
// whose pipe a stray descendant of the child still holds open.
#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "fsproc/fd.h"
#include "fsproc/stream.h"

namespace fylo {

/// A one-way switch shared by pipe streams: once `cancel` is called, their
/// reads deliver at most the bytes that were already in the pipe and then
/// end the stream, and their writes fail. Thread-safe.
class StreamCancel {
 public:
  /// Throws `IOException` when the wake-up descriptor cannot be made.
  StreamCancel();
  ~StreamCancel();
  StreamCancel(const StreamCancel&) = delete;
  StreamCancel& operator=(const StreamCancel&) = delete;

  void cancel() noexcept;
  bool cancelled() const noexcept;
  /// A descriptor that becomes readable once cancelled (for poll).
  int fd() const noexcept { return fd_.get(); }

 private:
  Fd fd_;
  std::atomic<bool> cancelled_{false};
};

/// Reads the parent's end of a pipe (made non-blocking). A read waits
/// for bytes, the end of the stream or the cancel; after a cancel it still
/// returns the bytes that were in the pipe when it first saw the cancel, then
/// reports the end of the stream, however fast a writer goes on filling it.
class PipeInputStream final : public strevo::InputStream {
 public:
  PipeInputStream(Fd fd, std::shared_ptr<StreamCancel> cancel);

  std::size_t available() override;
  /// Throws `IOException` "Stream closed" after `close`, or the read's error.
  std::size_t read(std::uint8_t* buffer, std::size_t size) override;
  void close() override;

 private:
  Fd fd_;
  std::shared_ptr<StreamCancel> cancel_;
  std::optional<std::size_t> drainLeft_;  // set once the cancel is seen
};

/// Writes the parent's end of a pipe (made non-blocking). A write
/// waits for room; it fails with `IOException` when the reading side is gone
/// (EPIPE, whatever the SIGPIPE disposition) or the cancel was given.
class PipeOutputStream final : public strevo::OutputStream {
 public:
  PipeOutputStream(Fd fd, std::shared_ptr<StreamCancel> cancel);

  using strevo::OutputStream::write;
  void write(const std::uint8_t* data, std::size_t size) override;
  void flush() override {}
  void close() override;

 private:
  Fd fd_;
  std::shared_ptr<StreamCancel> cancel_;
};

/// The stream of a child's stream that is no pipe: reading gives the end of
/// the stream at once.
class NullInputStream final : public strevo::InputStream {
 public:
  std::size_t available() override { return 0; }
  std::size_t read(std::uint8_t*, std::size_t) override { return 0; }
  void close() override {}
};

/// The stream of a child's stream that is no pipe: writing fails with
/// `IOException` "Stream closed".
class NullOutputStream final : public strevo::OutputStream {
 public:
  using strevo::OutputStream::write;
  void write(const std::uint8_t* data, std::size_t size) override;
  void flush() override {}
  void close() override {}
};

}  // namespace fylo
