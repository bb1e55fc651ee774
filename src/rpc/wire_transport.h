// The launcher's end of the text channel to the daemon: one compact JSON
// message per line in each direction. The transport frames, renders and
// parses messages but knows no message kinds: callers hand it the codec of
// what they write and of what they expect to read.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "fsproc/path.h"
#include "rpc/wire_streams.h"
#include "serial/json/string_parser.h"
#include "serial/typed/api.h"
#include "serial/typed/types.h"

namespace vantle::rpc {

/// An operation taking one line of diagnostics.
using LogLine = std::function<void(std::string_view)>;

/// The text noted at the end of input.
inline constexpr std::string_view kTransportWireBroken = "Transport wire broken.";

/// One JSON text held elsewhere, as a source for `quarlo::read`: parsed as
/// exactly one value surrounded by nothing but blanks, tabs, CR and LF.
struct JsonTextView {
  std::string_view text;
  quarlo::Any transform(quarlo::AnyVisitor& visitor) const {
    return quarjson::StringParser::parse(text, visitor);
  }
};

class VantleRpcWireTransport {
 public:
  /// A transport named `name` (in diagnostics) over the two streams, which it
  /// holds for its whole life and closes in `close`. Its write lock is its own.
  /// `logDir` is kept for diagnostics and is empty in this system.
  VantleRpcWireTransport(std::string name, std::unique_ptr<WireLineReader> serverToClient,
                         std::unique_ptr<WirePrinter> clientToServer,
                         std::optional<fylo::Path> logDir = std::nullopt);

  const std::string& name() const noexcept { return name_; }
  const std::optional<fylo::Path>& logDir() const noexcept { return logDir_; }
  WirePrinter& clientToServer() noexcept { return *clientToServer_; }

  /// The next line without its terminator, or nothing at the end of input.
  /// Blocks until a whole line or the end arrives.
  std::optional<std::string> read();

  /// The next non-empty line decoded by `reader`, traced; nothing when the
  /// daemon has closed its side, after calling `log` with "Transport wire
  /// broken.". A line that does not decode raises the traced failure (the
  /// line is consumed); an I/O error of the reader passes unchanged.
  template <class T>
  std::optional<T> readAndTryToParse(const LogLine& log, const quarlo::Reader<T>& reader) {
    const auto line = nextLine(log);
    if (!line) return std::nullopt;
    return quarlo::read(JsonTextView{*line}, reader);
  }

  /// The next non-empty line as a view valid until the next read, or nothing
  /// at the end of input (after noting it to `log`).
  std::optional<std::string_view> nextLine(const LogLine& log);
  /// `nextLine` without the UTF-8 check, for a caller that checks the line
  /// itself before it uses it.
  std::optional<std::string_view> nextUncheckedLine(const LogLine& log);

  /// Writes the text and a line terminator and flushes, as one unit under the
  /// write lock; callable from any thread. Never raises a write failure.
  void write(std::string_view text);

  /// Renders the value compactly (fields in declaration order, non-ASCII
  /// characters as themselves) before taking the lock, then `write`s it.
  template <class T>
  void writeSerialized(const T& value, const quarlo::Writer<T>& writer) {
    write(quarlo::write(value, writer, -1, false, false));
  }

  /// Closes the reader, then the printer; a failure to close the reader is
  /// raised and leaves the printer open. Takes no lock.
  void close();

 private:
  std::string name_;
  std::unique_ptr<WireLineReader> serverToClient_;
  std::unique_ptr<WirePrinter> clientToServer_;
  std::mutex writeSynchronizer_;
  std::optional<fylo::Path> logDir_;
};

}  // namespace vantle::rpc
