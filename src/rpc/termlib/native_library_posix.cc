// Loading the terminal library into the process with the dynamic loader.
#include <dlfcn.h>

#include "rpc/termlib/native_terminal.h"

namespace vantle::termlib {

vantle_termlib_get_size_fn loadLibrary(const std::string& path) {
  // Never closed: the library stays loaded for the life of the process.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    throw UnsatisfiedLinkError(reason != nullptr ? reason : "Can't load library: " + path);
  }
  void* symbol = ::dlsym(handle, VANTLE_TERMLIB_GET_SIZE_SYMBOL);
  if (symbol == nullptr) {
    throw UnsatisfiedLinkError(path + ": undefined symbol: " VANTLE_TERMLIB_GET_SIZE_SYMBOL);
  }
  return reinterpret_cast<vantle_termlib_get_size_fn>(symbol);
}

}  // namespace vantle::termlib
