#include "rpc/jline_native_loader.h"

#include <random>

#include "base/env.h"
#include "base/error.h"
#include "base/system_properties.h"
#include "fsproc/files.h"
#include "fsproc/package.h"
#include "launcher/config/build_info.h"
#include "rpc/cached_library.h"
#include "rpc/termlib/native_terminal.h"
#include "serial/typed/values.h"

namespace vantle::launcher {

namespace {

bool startsWithWindows(std::string osName) {
  for (char& c : osName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return osName.rfind("windows", 0) == 0;
}

// A random (version 4) UUID in its canonical 36-character form.
std::string randomUuid() {
  std::random_device device;
  std::uniform_int_distribution<std::uint64_t> bits;
  std::mt19937_64 mix((static_cast<std::uint64_t>(device()) << 32) ^ device());
  quarlo::Uuid uuid{bits(mix), bits(mix)};
  uuid.msb = (uuid.msb & ~0xF000ULL) | 0x4000ULL;
  uuid.lsb = (uuid.lsb & ~(0xC0ULL << 56)) | (0x80ULL << 56);
  return uuid.toString();
}

// Removes the temporary file if it is still there; a failure is of no
// interest, the extraction's own outcome is what counts.
void removeQuietly(const fylo::Path& file) noexcept {
  try {
    fylo::remove(file);
  } catch (...) {
  }
}

// Moves the extracted file into place; a target that another launcher put
// there first counts as success.
void moveIntoPlace(const fylo::Path& temp, const fylo::Path& file, bool replace) {
  try {
    fylo::move(temp, file, replace, /*atomic=*/true);
  } catch (const base::FileAlreadyExistsException&) {
  } catch (const base::AccessDeniedException& e) {
    if (!fylo::exists(file)) throw base::RuntimeException(e.toString(), std::current_exception());
  } catch (const base::AtomicMoveNotSupportedException&) {
    try {
      fylo::move(temp, file, replace, /*atomic=*/false);
    } catch (const base::FileAlreadyExistsException&) {
    }
  }
}

}  // namespace

JLineNativeEnvironment JLineNativeEnvironment::processEnvironment() {
  JLineNativeEnvironment e;
  e.env = [](std::string_view name) { return base::envVar(name); };
  e.home = [] { return fylo::home(); };
  e.osName = [] { return base::systemProperty("os.name").value_or(""); };
  e.platformFolder = [] { return termlib::nativeLibFolderPathForCurrentOS(); };
  e.libraryVersion = client::Versions::jlineNativeVersion;
  e.resource = [](std::string_view name) { return termlib::embeddedResource(name); };
  return e;
}

fylo::Path JLineNativePaths::libraryFile() const {
  return libraryDir / fylo::SubPath(platformFolder) / fileName;
}

std::string JLineNativePaths::resourceName() const {
  return "org/jline/nativ/" + platformFolder + "/" + fileName;
}

JLineNativePaths JLineNativePaths::resolve(const JLineNativeEnvironment& environment) {
  const std::string osName = environment.osName();
  const auto cacheBase = [&] {
    if (startsWithWindows(osName)) {
      return fylo::Path(environment.env("UserProfile").value_or("")) / ".cache" / "vantle";
    }
    if (const auto xdg = environment.env("XDG_CACHE_HOME")) return fylo::Path(*xdg) / "vantle";
    return environment.home() / ".cache" / "vantle";
  };
  return JLineNativePaths{cacheBase() / "jline" / environment.libraryVersion,
                          environment.platformFolder(),
                          termlib::libraryFileName(osName, "jlinenative")};
}

JLineNativeLoader::JLineNativeLoader(JLineNativeEnvironment environment)
    : environment_(std::move(environment)) {}

JLineNativeLoader& JLineNativeLoader::instance() {
  // Never destroyed: the library stays loaded until the process ends.
  static JLineNativeLoader* loader =
      new JLineNativeLoader(JLineNativeEnvironment::processEnvironment());
  return *loader;
}

void JLineNativeLoader::initJLineNative() {
  if (loaded()) return;
  doInitJLineNative();
}

void JLineNativeLoader::doInitJLineNative() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (loaded()) return;
  const JLineNativePaths paths = JLineNativePaths::resolve(environment_);
  const fylo::Path file = paths.libraryFile();
  // Only the launcher's own library, in a file nobody else can change, is
  // loaded; anything else there is replaced by a fresh extraction. Without an
  // embedded library nothing can be trusted, and the extraction fails.
  const auto expected = environment_.resource(paths.resourceName());
  CachedLibrary cached = expected ? openCachedLibrary(file, *expected)
                                  : CachedLibrary{CachedLibraryState::Untrusted, {}};
  if (cached.state != CachedLibraryState::Trusted) {
    loadSlow(paths, cached.state == CachedLibraryState::Untrusted);
    cached = openCachedLibrary(file, *expected);
    if (cached.state != CachedLibraryState::Trusted) {
      throw base::FileSystemException(file.toString(), std::nullopt,
                                      "not the launcher's own terminal library");
    }
  }
  base::setSystemProperty("library.jline.path", paths.libraryDir.toString());
  base::setSystemProperty("library.jline.name", paths.fileName);
  termlib::setLoaded(termlib::loadLibrary(descriptorPath(cached.fd)));
  loaded_.store(true, std::memory_order_release);
}

void JLineNativeLoader::loadSlow(const JLineNativePaths& paths, bool replaceUntrusted) {
  const fylo::Path file = paths.libraryFile();
  const fylo::Path dir = paths.libraryDir / fylo::SubPath(paths.platformFolder);
  const fylo::Path temp = dir / (paths.fileName + "-" + randomUuid());
  fylo::makeDir.all(dir, /*acceptDirLink=*/true);
  const auto bytes = environment_.resource(paths.resourceName());
  if (!bytes) {
    throw base::IOException("The launcher carries no terminal library " + paths.resourceName());
  }
  try {
    writeNewFile(temp, *bytes);
    // A launcher that was faster has left the library in place already;
    // an untrusted file is replaced instead.
    if (replaceUntrusted || !fylo::exists(file)) {
      if (environment_.beforeMove) environment_.beforeMove();
      moveIntoPlace(temp, file, replaceUntrusted);
    }
  } catch (...) {
    removeQuietly(temp);
    throw;
  }
  removeQuietly(temp);
}

void initJLineNative() { JLineNativeLoader::instance().initJLineNative(); }

}  // namespace vantle::launcher
