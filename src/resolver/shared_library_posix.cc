/*
 * Opens the library with dlopen in the constructor and keeps either the handle or an error text,
 * from which later lookups answer; no dlclose is made, so functions already bound stay usable
 * after the object ends.
 */
#include <dlfcn.h>

#include "resolver/shared_library.h"

namespace vantle::resolver {

SharedLibrary::SharedLibrary(const char* soname, std::string_view what, std::string_view needs)
    : soname_(soname), handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
  if (handle_ != nullptr) return;
  const char* reason = ::dlerror();
  loadError_ = std::string(what) + " could not be loaded (" + (reason ? reason : soname) + "); ";
  loadError_ += needs;
}

std::string SharedLibrary::lacksAFunction() const {
  return std::string(soname_) + " lacks a function the launcher needs";
}

void* SharedLibrary::symbol(const char* name) const {
  return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr;
}

}  // namespace vantle::resolver
