/*
 * Splits a socket's bytes into lines ended by "\n", "\r" or "\r\n" and checks them as UTF-8. The
 * reader returns views into its own buffer, which fill() may shift or replace, so a view holds
 * only until the next read. Unread bytes lie between begin_ and end_, and scanned_ counts those
 * already searched for a terminator. The line reader and the printer share one socket.
 */
#include "rpc/wire_streams.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/error.h"
#include "base/text.h"

namespace vantle::rpc {

namespace {

constexpr std::size_t kInitialBuffer = std::size_t{64} * 1024;
// Limits only the growth that follows full reads; a longer line still doubles the buffer past it.
constexpr std::size_t kSteadyBuffer = std::size_t{1024} * 1024;

// The bytes of a well-formed sequence that starts with lead byte `b`, 0 for
// a byte that starts none; `lo`/`hi` bound the second byte.
struct Lead {
  std::uint8_t length;
  std::uint8_t lo;
  std::uint8_t hi;
};

Lead leadOf(std::uint8_t b) noexcept {
  // C0 and C1 could only start overlong forms of ASCII. The narrowed second-byte ranges below
  // likewise bar overlong forms after E0 and F0, and values above U+10FFFF after F4.
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};  // no encoded surrogates
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

[[noreturn]] void malformedAt(std::string_view bytes, std::size_t pos) {
  // Scans again from the bad byte, only on failure, to learn the length that the exception
  // reports.
  const auto span = base::findMalformedUtf8(bytes.substr(pos));
  throw base::MalformedInputException(span ? span->length : 1);
}

}  // namespace

void checkUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // Runs of ASCII first: the common case of relayed output.
#if defined(__SSE2__)
    while (i + 16 <= n &&
           _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))) == 0) {
      i += 16;
    }
#endif
    while (i + 8 <= n) {
      std::uint64_t word;
      // memcpy allows a load from any alignment; the mask then finds a high bit in any of the
      // eight bytes.
      std::memcpy(&word, p + i, 8);
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    const std::uint8_t b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = multiByteUtf8Length(bytes.data() + i, n - i);
    if (length == 0) malformedAt(bytes, i);
    i += length;
  }
}

std::size_t multiByteUtf8Length(const char* text, std::size_t avail) noexcept {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text);
  const Lead lead = leadOf(p[0]);
  // Needs at least one byte in `text`. A sequence cut off by the end counts as malformed, and this
  // test keeps the reads below within `avail`.
  if (lead.length == 0 || lead.length > avail) return 0;
  if (p[1] < lead.lo || p[1] > lead.hi) return 0;
  for (std::size_t k = 2; k < lead.length; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
  }
  return lead.length;
}

std::optional<std::string_view> WireLineReader::readLineView() {
  const auto line = readUncheckedLineView();
  if (line) checkUtf8(*line);
  return line;
}

std::optional<std::string> WireLineReader::readLine() {
  const auto view = readLineView();
  if (!view) return std::nullopt;
  return std::string(*view);
}

SocketLineReader::SocketLineReader(std::shared_ptr<WireSocket> socket)
    : socket_(std::move(socket)), buffer_(new char[kInitialBuffer]), capacity_(kInitialBuffer) {}

std::optional<std::string_view> SocketLineReader::readUncheckedLineView() {
  if (socket_->closed()) throw base::IOException("Stream closed");
  for (;;) {
    if (skipLineFeed_) {
      // The last line ended in a "\r" that was the final buffered byte. Its "\n", if there is one,
      // is dropped here, so that it doesn't show up as an empty line.
      if (begin_ == end_ && !ended_ && fill()) continue;
      if (begin_ < end_ && buffer_.get()[begin_] == '\n') ++begin_;
      skipLineFeed_ = false;
    }
    const char* start = buffer_.get() + begin_;
    const std::size_t avail = end_ - begin_;
    const char* from = start + scanned_;
    const std::size_t len = avail - scanned_;
    const void* lf = std::memchr(from, '\n', len);
    // The search for "\r" stops at the first "\n", so the earlier terminator wins and later lines
    // aren't scanned.
    const std::size_t limit =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - from) : len;
    const void* cr = std::memchr(from, '\r', limit);
    const char* term = static_cast<const char*>(cr ? cr : lf);
    if (term) {
      const std::size_t lineLength = static_cast<std::size_t>(term - start);
      std::size_t consumed = lineLength + 1;
      if (*term == '\r') {
        // For "ab\r\n" lineLength is 2 and consumed becomes 4.
        if (lineLength + 1 < avail) {
          if (start[lineLength + 1] == '\n') ++consumed;
        } else {
          // Whether "\n" follows isn't known yet. Reading on to find out could block although the
          // line is complete, so the check waits for the next call.
          skipLineFeed_ = true;
        }
      }
      begin_ += consumed;
      scanned_ = 0;
      return std::string_view(start, lineLength);
    }
    // After more input arrives the search resumes here, so a long line isn't rescanned. The count
    // is relative to begin_ and stays right when fill() moves the bytes.
    scanned_ = avail;
    if (ended_ || !fill()) {
      if (avail == 0) return std::nullopt;
      // At the end of input, leftover bytes without a terminator form the last line.
      begin_ = end_;
      scanned_ = 0;
      return std::string_view(start, avail);
    }
  }
}

bool SocketLineReader::fill() {
  // The unread bytes move to the front only when the room after them is
  // short, so that long runs of lines are read without copying them twice.
  const std::size_t minRead = capacity_ / 4;
  if (begin_ == end_) {
    begin_ = end_ = 0;
  } else if (begin_ > 0 && capacity_ - end_ < minRead) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // At 64 KiB, minRead is 16 KiB, so more than 48 KiB of unread bytes doubles the buffer. This
  // also guarantees room for the read, whose zero result must mean end of input.
  if (capacity_ - end_ < minRead) regrow(capacity_ * 2);  // a line longer than the buffer
  const std::size_t room = capacity_ - end_;
  const std::size_t n = fylo::readSome(socket_->fd(), buffer_.get() + end_, room);
  if (n == 0) {
    ended_ = true;
    return false;
  }
  end_ += n;
  // A read that fills the room means more is waiting: read more at a time.
  if (n == room && capacity_ < kSteadyBuffer) regrow(capacity_ * 2);
  return true;
}

void SocketLineReader::regrow(std::size_t size) {
  // Only unread bytes are carried over, to the front, so pointers into the old buffer are dead
  // afterwards; the reading loop computes its own anew on each pass.
  std::unique_ptr<char[]> bigger(new char[size]);
  std::memcpy(bigger.get(), buffer_.get() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  buffer_ = std::move(bigger);
  capacity_ = size;
}

void SocketLineReader::close() { socket_->close(); }

SocketStreams openSocketStreams(fylo::Fd fd) {
  auto socket = std::make_shared<WireSocket>(std::move(fd));
  return SocketStreams{std::make_unique<SocketLineReader>(socket),
                       std::make_unique<SocketPrinter>(socket)};
}

}  // namespace vantle::rpc
