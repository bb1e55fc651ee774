// The native-terminal dependency: the launcher's own small terminal library
// (a shared object whose bytes the launcher carries), the names under which
// it is stored, loading it into the process, and the size query through it.
// Loading is the caller's job (the launcher's loader extracts the library into
// a per-user cache first); this layer never extracts or loads by itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "rpc/termlib/termlib.h"

namespace vantle::termlib {

/// A native library that cannot be loaded or linked. An error, not an
/// exception: catch-alls that take exceptions only let it pass.
class UnsatisfiedLinkError : public base::Error {
 public:
  explicit UnsatisfiedLinkError(std::string message)
      : base::Error("java.lang.UnsatisfiedLinkError", std::move(message)) {}
};

/// The platform folder of the running system, an operating-system folder and
/// an architecture folder joined by "/" ("Linux/x86_64", "Linux/arm64",
/// "Mac/x86_64", "Windows/x86" ...), from the system properties os.name and
/// os.arch. Never fails.
std::string nativeLibFolderPathForCurrentOS();
/// The same for the given property values.
std::string nativeLibFolderPath(std::string_view osName, std::string_view osArch);

/// The platform's shared-library file name for a base name ("libNAME.so" on
/// Linux, "NAME.dll" on Windows, "libNAME.jnilib" on Mac).
std::string libraryFileName(std::string_view osName, std::string_view baseName);

/// The bytes of an embedded resource, or nothing when the launcher carries no
/// resource of that name. The launcher carries the terminal library of the
/// platform it was built for, as "org/jline/nativ/" + folder + "/" + file.
std::optional<std::string_view> embeddedResource(std::string_view name);

/// Loads the shared library at `path` into the process for good and looks up
/// its size call. Throws `UnsatisfiedLinkError` when the file cannot be
/// loaded or lacks the call.
vantle_termlib_get_size_fn loadLibrary(const std::string& path);

/// Marks the library as loaded: later size queries go through `getSize`.
void setLoaded(vantle_termlib_get_size_fn getSize) noexcept;
/// Whether `setLoaded` has been called in this process.
bool loaded() noexcept;

/// The terminal on the launcher's standard output.
struct NativeTerminal {
  struct Size {
    std::int32_t width;   // columns
    std::int32_t height;  // rows
  };
  /// Its size. Throws `IllegalStateException` before the library is loaded
  /// and `IOException` when standard output is no terminal or the query fails.
  static Size getSize();
};

}  // namespace vantle::termlib
