/*
 * Names the folder and file of the terminal library for a platform, hands out its embedded bytes,
 * and holds the size function of the loaded library. The naming functions work on plain strings,
 * and only `nativeLibFolderPathForCurrentOS` reads the system properties. `setLoaded` must publish
 * the function before `getSize` is called, which otherwise throws. The pointer is the one piece of
 * shared state, and it is atomic so that threads can load and query at once.
 */
#include "rpc/termlib/native_terminal.h"

#include <atomic>
#include <cctype>
#include <cstring>

#include "base/system_properties.h"
#include "rpc/termlib/embedded.h"

namespace vantle::termlib {

namespace {

std::string lowerCase(std::string_view text) {
  std::string out(text);
  // `std::tolower` is undefined for negative values other than EOF, hence the cast from a possibly
  // signed `char`.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::string osFolder(std::string_view osName) {
  const std::string os = lowerCase(osName);
  if (startsWith(os, "windows")) return "Windows";
  if (os.find("mac") != std::string::npos || os.find("darwin") != std::string::npos) return "Mac";
  if (startsWith(os, "linux")) return "Linux";
  if (startsWith(os, "freebsd")) return "FreeBSD";
  // An unknown system keeps its own name and case without the spaces, so "Some OS" gives "SomeOS".
  std::string folder;
  for (const char c : osName) {
    if (c != ' ') folder += c;
  }
  return folder;
}

std::string archFolder(std::string_view osArch) {
  const std::string arch = lowerCase(osArch);
  if (arch == "x86" || arch == "i386" || arch == "i486" || arch == "i586" || arch == "i686") {
    return "x86";
  }
  if (arch == "x86_64" || arch == "amd64") return "x86_64";
  if (arch == "aarch64" || arch == "arm64") return "arm64";
  // Order matters from here on: "armv7l" has to meet the longer prefix before plain "arm", which
  // takes the rest, such as "armv5". "arm64" is already settled above.
  if (startsWith(arch, "armv6")) return "armv6";
  if (startsWith(arch, "armv7")) return "armv7";
  if (startsWith(arch, "arm")) return "arm";
  if (arch == "ppc64" || arch == "ppc64le") return "ppc64";
  std::string folder;
  for (const char c : arch) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') folder += c;
  }
  return folder;
}

// The size call of the loaded library; null until `setLoaded`.
std::atomic<vantle_termlib_get_size_fn> loadedGetSize{nullptr};

}  // namespace

std::string nativeLibFolderPath(std::string_view osName, std::string_view osArch) {
  // For example, "Linux" and "amd64" give "Linux/x86_64".
  return osFolder(osName) + "/" + archFolder(osArch);
}

std::string nativeLibFolderPathForCurrentOS() {
  return nativeLibFolderPath(base::systemProperty("os.name").value_or(""),
                             base::systemProperty("os.arch").value_or(""));
}

std::string libraryFileName(std::string_view osName, std::string_view baseName) {
  const std::string folder = osFolder(osName);
  if (folder == "Windows") return std::string(baseName) + ".dll";
  // The platform's ".dylib" is stored as ".jnilib".
  if (folder == "Mac") return "lib" + std::string(baseName) + ".jnilib";
  return "lib" + std::string(baseName) + ".so";
}

std::optional<std::string_view> embeddedResource(std::string_view name) {
  // The name must match exactly, and the returned view points at the embedded bytes without
  // copying them.
  if (name == detail::kEmbeddedLibrary.name) return detail::kEmbeddedLibrary.bytes;
  return std::nullopt;
}

void setLoaded(vantle_termlib_get_size_fn getSize) noexcept {
  // The release store pairs with the acquire loads below, so a thread that sees the pointer also
  // sees what was written before it was set.
  loadedGetSize.store(getSize, std::memory_order_release);
}

bool loaded() noexcept { return loadedGetSize.load(std::memory_order_acquire) != nullptr; }

NativeTerminal::Size NativeTerminal::getSize() {
  // Loaded once into a local, so the pointer tested for null is the one that gets called.
  const vantle_termlib_get_size_fn call = loadedGetSize.load(std::memory_order_acquire);
  if (call == nullptr) {
    throw base::IllegalStateException("The native terminal library is not loaded");
  }
  Size size{0, 0};
  const int rc = call(&size.width, &size.height);
  if (rc != 0) {
    // The library's non-zero result is read as an `errno` value, and the size is discarded.
    throw base::IOException("Cannot get the terminal size: " + std::string(std::strerror(rc)));
  }
  return size;
}

}  // namespace vantle::termlib
