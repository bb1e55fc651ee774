// The size of the launcher's terminal, as the daemon asks for it: nothing
// without a console, else the native size, else `tput`, else 78 by 24.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/lazy.h"

namespace vantle::launcher {

/// The terminal's columns (`width`) and lines (`height`); nothing means unknown.
struct TerminalDims {
  std::optional<std::int32_t> width, height;
};

/// The size of the terminal the launcher runs in: both unknown without a
/// console (standard input and output both terminals); else the native size;
/// else, when `tput` works, `tput cols` and `tput lines` (each unknown when
/// its query fails); else 78 by 24. No exception leaves it (one that escapes
/// the steps answers both unknown); an error that is no exception, such as a
/// terminal library that fails to link, does.
TerminalDims getTerminalDims();

/// The size of the terminal on standard output through the native terminal
/// library (width, height), loading the library first; nothing without a
/// console or when the size call fails. The loader's failures propagate.
std::optional<std::pair<std::int32_t, std::int32_t>> getNativeTerminalSize();

/// Runs `tput CAPABILITY` (standard input inherited, output captured, error
/// output inherited when `showErr`, else captured and dropped) and returns
/// the number it prints, surrounding blanks and control characters ignored.
/// Throws `Exception` "tput failed" for a non-zero exit code,
/// `NumberFormatException` for output that is no 32-bit decimal number and
/// `IOException` when `tput` cannot be started.
std::int32_t getTerminalDim(const std::string& capability, bool showErr);

/// Whether `tput cols` and then `tput lines` both give a number (silently);
/// computed once per process. A fatal failure leaves it uncomputed.
bool tputExists();

namespace detail {

/// One dimension query, as `getTerminalDim`.
using TerminalDimFn = std::function<std::int32_t(const std::string& capability, bool showErr)>;

/// The steps of a size query; `process()` gives the real ones.
struct TerminalQuery {
  std::function<bool()> hasConsole;
  std::function<std::optional<std::pair<std::int32_t, std::int32_t>>()> nativeSize;
  std::function<bool()> tputExists;
  TerminalDimFn terminalDim;

  static TerminalQuery process();
};

/// `getTerminalDims` over the given steps.
TerminalDims getTerminalDims(const TerminalQuery& query);

/// The once-computed test of `tputExists` over a dimension query.
class TputCheck {
 public:
  explicit TputCheck(TerminalDimFn terminalDim);
  /// The test's answer, computing it on first use.
  bool get() const { return value_.get(); }

 private:
  base::Lazy<bool> value_;
};

}  // namespace detail

}  // namespace vantle::launcher
