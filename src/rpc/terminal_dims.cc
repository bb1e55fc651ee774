/*
 * Answers the size query by running the steps of a `TerminalQuery` in order until one settles it.
 * `process()` binds the real steps, so the same logic can also run over scripted ones.
 * `tputExists` probes `tput` through one `TputCheck` for the whole process, while the two
 * dimensions are queried anew on each call that gets that far. Ordinary exceptions become unknown
 * values on the way out, and fatal failures are rethrown.
 */
#include "rpc/terminal_dims.h"

#include "argparse/tokens_reader.h"
#include "base/error.h"
#include "daemonapi/non_fatal.h"
#include "fsproc/proc.h"
#include "launcher/config/console.h"
#include "rpc/jline_native_loader.h"
#include "rpc/ordinary_exception.h"
#include "rpc/termlib/native_terminal.h"

namespace vantle::launcher {

namespace {

constexpr std::int32_t kDefaultWidth = 78;
constexpr std::int32_t kDefaultHeight = 24;

// Runs `body`; an ordinary exception gives nothing, anything else passes.
template <typename F>
std::optional<std::int32_t> dimOrUnknown(F&& body) {
  try {
    return body();
  } catch (...) {
    if (!rpc::isOrdinaryException(std::current_exception())) throw;
    return std::nullopt;
  }
}

}  // namespace

namespace detail {

TerminalQuery TerminalQuery::process() {
  return TerminalQuery{[] { return constants::hasConsole(); },
                       [] { return getNativeTerminalSize(); },
                       [] { return launcher::tputExists(); },
                       [](const std::string& capability, bool showErr) {
                         return getTerminalDim(capability, showErr);
                       }};
}

TerminalDims getTerminalDims(const TerminalQuery& query) {
  try {
    if (!query.hasConsole()) return {};
    if (const auto size = query.nativeSize()) return {size->first, size->second};
    if (query.tputExists()) {
      TerminalDims dims;
      // Each query has its own guard, so a failing `cols` still lets `lines` run: the answer can
      // be an unknown width with a height of 43.
      dims.width = dimOrUnknown([&] { return query.terminalDim("cols", true); });
      dims.height = dimOrUnknown([&] { return query.terminalDim("lines", true); });
      return dims;
    }
    return {kDefaultWidth, kDefaultHeight};
  } catch (...) {
    if (!rpc::isOrdinaryException(std::current_exception())) throw;
    return {};
  }
}

// Only whether the queries throw matters; their numbers are dropped. A failing `cols` gives false
// before `lines` is asked.
TputCheck::TputCheck(TerminalDimFn terminalDim)
    : value_([dim = std::move(terminalDim)] {
        try {
          dim("cols", false);
          dim("lines", false);
          return true;
        } catch (...) {
          // A fatal failure escapes and is not remembered.
          if (!rpc::isOrdinaryException(std::current_exception())) throw;
          return false;
        }
      }) {}

}  // namespace detail

TerminalDims getTerminalDims() { return detail::getTerminalDims(detail::TerminalQuery::process()); }

std::optional<std::pair<std::int32_t, std::int32_t>> getNativeTerminalSize() {
  // Loading stays outside the `try`, so its failures reach the caller instead of reading as a
  // missing size.
  initJLineNative();
  if (!constants::hasConsole()) return std::nullopt;
  try {
    const termlib::NativeTerminal::Size size = termlib::NativeTerminal::getSize();
    return std::make_pair(size.width, size.height);
  } catch (...) {
    // Wider than `isOrdinaryException`: every failure that counts as non-fatal gives nothing here,
    // so the caller can go on to `tput`.
    if (!api::daemon::internal::NonFatal::isNonFatal(std::current_exception())) throw;
    return std::nullopt;
  }
}

std::int32_t getTerminalDim(const std::string& capability, bool showErr) {
  fylo::CallOptions options;
  options.stdin = fylo::Inherit{};
  options.stdout = fylo::Pipe{};
  options.stderr =
      showErr ? fylo::ProcessOutput(fylo::Inherit{}) : fylo::ProcessOutput(fylo::Pipe{});
  options.timeout = -1;
  options.check = false;
  options.shutdownGracePeriod = 100;
  options.destroyOnExit = true;
  const fylo::CommandResult result = fylo::proc("tput", capability).call(options);
  // Tested before the output is read, so a number printed by a failing `tput` is not used.
  if (result.exitCode() != 0) throw base::Exception("tput failed");
  return clivo::IntRead::parseInt(result.out().trim());
}

bool tputExists() {
  // Building the static starts no process; the first `get()` does.
  static const detail::TputCheck check([](const std::string& capability, bool showErr) {
    return getTerminalDim(capability, showErr);
  });
  return check.get();
}

}  // namespace vantle::launcher
