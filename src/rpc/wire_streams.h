// The two text streams of a connection to the daemon: a reader of lines and
// a printer of lines, both over one connected socket. The reader decodes
// UTF-8 strictly; the printer never raises a write failure but records it,
// and never raises SIGPIPE.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fsproc/fd.h"

namespace vantle::rpc {

/// Lines of text, one at a time.
class WireLineReader {
 public:
  virtual ~WireLineReader() = default;
  /// The next line without its terminator ("\n", "\r" or "\r\n"), or nothing
  /// at the end of input; the view is valid until the next call. Text after
  /// the last terminator is a last line. Throws `MalformedInputException`
  /// for a line that is not UTF-8 (the line is consumed) and `IOException`
  /// for a failed or closed stream.
  std::optional<std::string_view> readLineView();
  /// `readLineView` without the UTF-8 check: for a caller that checks the
  /// line itself (with `checkUtf8`) before it uses it.
  virtual std::optional<std::string_view> readUncheckedLineView() = 0;
  /// `readLineView` as an owned text.
  std::optional<std::string> readLine();
  /// Closes the stream; reading afterwards fails with "Stream closed".
  virtual void close() = 0;
};

/// Lines of text out, each written and flushed as one unit.
class WirePrinter {
 public:
  virtual ~WirePrinter() = default;
  /// Writes the text (a lone surrogate as "?") and a line feed. A failure is
  /// recorded, not raised.
  virtual void println(std::string_view text) = 0;
  /// Pushes out what is buffered (nothing is: lines are written at once).
  virtual void flush() = 0;
  /// Whether a write has failed so far.
  virtual bool checkError() const = 0;
  /// Closes the stream; later writes are recorded as failures.
  virtual void close() = 0;
};

/// One connected socket shared by a connection's reader and printer. It is
/// closed once, by whichever of them is closed first (as closing either
/// stream of a socket closes the socket), or when the last owner goes.
class WireSocket {
 public:
  explicit WireSocket(fylo::Fd fd) noexcept : fd_(std::move(fd)) {}

  /// The descriptor, or -1 once closed.
  int fd() const noexcept { return fd_.get(); }
  bool closed() const noexcept { return !fd_.valid(); }
  /// Closes the descriptor now if owned (never retried); a failure raises
  /// `IOException`. Closing again does nothing.
  void close() { fd_.close(); }

 private:
  fylo::Fd fd_;
};

/// Reads lines from a socket (or any readable descriptor) in large blocks;
/// a line is handed out without a copy. The buffer starts small and grows
/// while reads fill it (up to 1 MiB for a steady stream, further only for a
/// longer line).
class SocketLineReader final : public WireLineReader {
 public:
  explicit SocketLineReader(std::shared_ptr<WireSocket> socket);
  std::optional<std::string_view> readUncheckedLineView() override;
  void close() override;

 private:
  /// Reads more input after the held bytes; false at the end of input.
  bool fill();

  /// Makes the buffer `size` bytes, keeping the unread bytes at its front.
  void regrow(std::size_t size);

  std::shared_ptr<WireSocket> socket_;
  std::unique_ptr<char[]> buffer_;  // uninitialised: only read bytes are looked at
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;      // first unread byte
  std::size_t end_ = 0;        // one past the last byte read
  std::size_t scanned_ = 0;    // bytes after begin_ known to hold no terminator
  bool skipLineFeed_ = false;  // the last line ended with "\r" at the buffer's end
  bool ended_ = false;
};

/// Writes lines to a connected socket with `MSG_NOSIGNAL`, so that a closed
/// peer gives a recorded failure instead of a signal.
class SocketPrinter final : public WirePrinter {
 public:
  explicit SocketPrinter(std::shared_ptr<WireSocket> socket) : socket_(std::move(socket)) {}
  void println(std::string_view text) override;
  void flush() override {}
  bool checkError() const override { return error_; }
  void close() override;

 private:
  std::shared_ptr<WireSocket> socket_;
  bool error_ = false;
};

/// The reader and the printer of one connected socket.
struct SocketStreams {
  std::unique_ptr<SocketLineReader> reader;
  std::unique_ptr<SocketPrinter> printer;
};
/// Opens both streams over the connected socket `fd` (owned or borrowed).
SocketStreams openSocketStreams(fylo::Fd fd);

/// Throws `MalformedInputException` ("Input length = N") at the first
/// malformed UTF-8 sequence of `bytes` (encoded surrogates included).
void checkUtf8(std::string_view bytes);

/// The length of the well-formed UTF-8 sequence of two to four bytes that
/// starts at `p` (with `avail` bytes there), or 0 when there is none.
std::size_t multiByteUtf8Length(const char* p, std::size_t avail) noexcept;

}  // namespace vantle::rpc
