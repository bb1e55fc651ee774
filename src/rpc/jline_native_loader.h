// Loading the native terminal library into the launcher. The library lives in
// a per-user cache directory that does not change between runs: a trusted
// copy there is loaded at once; otherwise the launcher's embedded copy is
// extracted there first (through a temporary file and an atomic move, so that
// concurrent launchers never load a partly written file). A successful load
// happens at most once per process.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "fsproc/path.h"

namespace vantle::launcher {

/// What a load attempt reads from the process; `processEnvironment()` gives
/// the real sources, tests give their own.
struct JLineNativeEnvironment {
  std::function<std::optional<std::string>(std::string_view)> env;  // environment variables
  std::function<fylo::Path()> home;                                 // the user's home
  std::function<std::string()> osName;                              // os.name
  std::function<std::string()> platformFolder;                      // "Linux/x86_64"
  std::string libraryVersion;                                       // one path segment
  /// The embedded resource of a name, or nothing.
  std::function<std::optional<std::string_view>(std::string_view)> resource;
  /// Runs after the extraction's last existence test, just before the move
  /// (only tests set it, to let another writer win the race there).
  std::function<void()> beforeMove;

  static JLineNativeEnvironment processEnvironment();
};

/// The locations of the library for one environment.
struct JLineNativePaths {
  fylo::Path libraryDir;       // cache base, "jline", the library version
  std::string platformFolder;  // operating-system folder "/" architecture folder
  std::string fileName;        // "libjlinenative.so" on Linux

  /// libraryDir / platformFolder / fileName.
  fylo::Path libraryFile() const;
  /// "org/jline/nativ/" + platformFolder + "/" + fileName.
  std::string resourceName() const;

  /// The paths: below $XDG_CACHE_HOME/vantle when the variable is set (to
  /// anything), else below HOME/.cache/vantle (on Windows below
  /// $UserProfile/.cache/vantle). Throws the path layer's error when the
  /// chosen base is empty or relative.
  static JLineNativePaths resolve(const JLineNativeEnvironment& environment);
};

/// One loader: a lock, and a flag set once after a successful load.
class JLineNativeLoader {
 public:
  explicit JLineNativeLoader(JLineNativeEnvironment environment);
  JLineNativeLoader(const JLineNativeLoader&) = delete;
  JLineNativeLoader& operator=(const JLineNativeLoader&) = delete;

  /// The process's loader, over `processEnvironment()`.
  static JLineNativeLoader& instance();

  /// Ensures the library is loaded: returns at once (no lock, no file access)
  /// once a load has succeeded; otherwise makes one attempt. Raises the
  /// attempt's error: an exception for a failed extraction, cache path or
  /// untrusted cache that cannot be replaced, `UnsatisfiedLinkError` (not an
  /// exception) for a library that does not load. A failed attempt changes
  /// nothing, so the next call tries again.
  void initJLineNative();
  /// Whether a load has succeeded.
  bool loaded() const noexcept { return loaded_.load(std::memory_order_acquire); }

 private:
  void doInitJLineNative();
  void loadSlow(const JLineNativePaths& paths, bool replaceUntrusted);

  JLineNativeEnvironment environment_;
  std::mutex mutex_;
  std::atomic<bool> loaded_{false};
};

/// `JLineNativeLoader::instance().initJLineNative()`.
void initJLineNative();

}  // namespace vantle::launcher
