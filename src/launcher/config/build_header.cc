#include "launcher/config/build_header.h"

#include <memory>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "base/text.h"
#include "daemonapi/vantle_exception.h"
#include "fsproc/fd.h"
#include "fsproc/path.h"
#include "fsproc/regular_file.h"
#include "launcher/config/yaml_compose.h"

namespace vantle::constants {

namespace {

constexpr std::string_view kHeaderPrefix = "//|";

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string lastElement(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr std::size_t kPieceSize = std::size_t{1} << 16;

// A root build file read piece by piece and checked as strict UTF-8 on the
// way, so that no limit waits for the whole file: a file that is not a
// regular file is refused at the open, and memory stays bounded by what the
// callers keep.
class PieceReader {
 public:
  explicit PieceReader(const std::string& path)
      : fd_(fylo::openRegularFile(fylo::Path(path))), buffer_(new char[kPieceSize]) {}

  // The next piece, checked; empty at the end, once the whole input was.
  std::string_view next() {
    const std::size_t n = fylo::readSome(fd_.get(), buffer_.get(), kPieceSize);
    if (n == 0) {
      checker_.finish();
      return {};
    }
    const std::string_view piece(buffer_.get(), n);
    checker_.feed(piece);
    return piece;
  }
  // The bytes of a sequence cut by the last piece's end.
  std::size_t pendingCut() const noexcept { return checker_.pending(); }

 private:
  fylo::Fd fd_;
  std::unique_ptr<char[]> buffer_;
  base::Utf8Checker checker_;
};

// The whole ".yaml" file, unless it holds more code points than the YAML
// reader takes: then only as much as shows that, so that the reader gives
// its limit's message.
std::string readYamlHeader(PieceReader& in) {
  std::string text;
  std::size_t codePoints = 0;
  for (std::string_view piece; !(piece = in.next()).empty();) {
    text.append(piece);
    for (const char c : piece) codePoints += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (codePoints > internal::yaml::kCodePointLimit) {
      text.resize(text.size() - in.pendingCut());
      return text;
    }
  }
  return text;
}

// The header lines of "build.vantle", scanned line by line: only the lines
// that may be header lines are kept whole, so a file of any size takes the
// memory of its header. A misplaced or malformed header line is reported
// once the whole file has been checked as UTF-8, as a whole-file read would.
class HeaderScan {
 public:
  HeaderScan(const std::string& last, const std::string& fileName)
      : namedBuild_(startsWith(last, "build.")), fileName_(fileName) {}

  // Takes one piece; false once the header is past the YAML reader's limit
  // (the rest need not be read).
  bool take(std::string_view piece) {
    if (pendingCr_ && !piece.empty() && piece[0] == '\n') piece.remove_prefix(1);
    pendingCr_ = false;
    while (!piece.empty()) {
      const std::size_t end = piece.find_first_of("\r\n");
      append(piece.substr(0, end));
      if (end == std::string_view::npos) break;
      if (piece[end] == '\r') {
        if (end + 1 == piece.size()) pendingCr_ = true;
        if (end + 1 < piece.size() && piece[end + 1] == '\n') piece.remove_prefix(1);
      }
      piece.remove_prefix(end + 1);
      endLine();
      if (headerCodePoints_ > internal::yaml::kCodePointLimit) return false;
    }
    return true;
  }

  // The header, or the first error's block.
  std::string finish() {
    if (lineBytes_ > 0) endLine();
    if (error_) throwBuildHeaderError(fileName_, error_->pos, error_->line, error_->message);
    return header_;
  }

 private:
  struct LineError {
    std::size_t pos;
    std::string line;
    std::string message;
  };

  void append(std::string_view bytes) {
    lineBytes_ += bytes.size();
    if (!keep_) return;
    line_.append(bytes);
    // Three bytes tell whether a line may be a header line (and whether the
    // first line starts with "#!"); other lines are not kept.
    if (line_.size() >= kHeaderPrefix.size() && (error_ || !startsWith(line_, kHeaderPrefix))) {
      line_.resize(kHeaderPrefix.size());
      keep_ = false;
    }
  }

  void endLine() {
    if (!error_ && !(pos_ == 0 && startsWith(line_, "#!"))) headerLine();
    ++pos_;
    line_.clear();
    lineBytes_ = 0;
    keep_ = true;
  }

  void headerLine() {
    if (!startsWith(line_, kHeaderPrefix)) {
      stillInHeader_ = false;
      return;
    }
    if (!namedBuild_) {
      return fail("YAML header can only be defined in the `build.vantle` file, not `" + fileName_ +
                  "`");
    }
    if (!stillInHeader_)
      return fail("YAML header comments can only occur at the start of the file");
    if (line_.size() != kHeaderPrefix.size() && !startsWith(line_, "//| ")) {
      return fail(
          "YAML header comments must start with `//| ` with a newline separating the `|` and the "
          "data on the right");
    }
    if (!first_) header_ += '\n';
    first_ = false;
    if (line_.size() > kHeaderPrefix.size()) {
      const std::string_view content = std::string_view(line_).substr(kHeaderPrefix.size() + 1);
      header_.append(content);
      for (const char c : content) {
        headerCodePoints_ += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      }
    }
  }

  void fail(std::string message) { error_ = LineError{pos_, line_, std::move(message)}; }

  const bool namedBuild_;
  const std::string& fileName_;
  std::string header_;
  std::size_t headerCodePoints_ = 0;
  bool first_ = true;
  bool stillInHeader_ = true;
  std::optional<LineError> error_;
  std::size_t pos_ = 0;        // zero-based number of the current line
  std::string line_;           // the current line, or its first bytes when not kept
  std::size_t lineBytes_ = 0;  // the current line's length so far
  bool keep_ = true;
  bool pendingCr_ = false;  // the last piece ended with "\r"
};

}  // namespace

std::string formatError(const std::string& fileName, long line, long column,
                        const std::string& lineText, const std::string& message) {
  std::string out = "[error] " + fileName + ":" + std::to_string(line) + ":" +
                    std::to_string(column) + "\n" + lineText + "\n";
  if (column > 1) out.append(static_cast<std::size_t>(column - 1), ' ');
  return out + "^\n" + message + "\n";
}

void throwBuildHeaderError(const std::string& fileName, std::size_t linePos,
                           const std::string& lineText, const std::string& message) {
  throw api::daemon::VantleException(
      formatError(fileName, static_cast<long>(linePos) + 1, 1, lineText, message));
}

std::string readBuildHeader(const std::string& path, const std::string& fileName) {
  const std::string last = lastElement(path);
  try {
    PieceReader in(path);
    if (endsWith(last, ".yaml")) return readYamlHeader(in);
    HeaderScan scan(last, fileName);
    for (std::string_view piece; !(piece = in.next()).empty();) {
      if (!scan.take(piece)) break;
    }
    return scan.finish();
  } catch (const base::IOException& e) {
    // Read failures become a runtime error carrying the input/output error.
    throw base::RuntimeException(e.toString(), std::current_exception());
  }
}

}  // namespace vantle::constants
