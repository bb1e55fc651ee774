// A system library loaded with the dynamic loader at its first use, so that
// a run that never needs it neither maps it nor runs its start-up code (nor
// needs it installed).
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace vantle::resolver {

/// One loaded library, or the reason it could not be loaded.
class SharedLibrary {
 public:
  /// Loads `soname` with its symbols kept local; it stays loaded for the
  /// rest of the process. When it cannot be loaded, `loadError` says
  /// "`what` could not be loaded (the loader's reason); `needs`".
  SharedLibrary(const char* soname, std::string_view what, std::string_view needs);

  bool loaded() const noexcept { return handle_ != nullptr; }
  const std::string& loadError() const noexcept { return loadError_; }

  /// Looks the function `name` up into `out`; false when the library lacks
  /// it (or was not loaded).
  template <class F>
  bool bind(const char* name, F& out) const {
    out = reinterpret_cast<F>(symbol(name));  // NOLINT: a looked-up function
    return out != nullptr;
  }

  /// "`soname` lacks a function the launcher needs".
  std::string lacksAFunction() const;

 private:
  void* symbol(const char* name) const;

  const char* soname_;
  void* handle_ = nullptr;
  std::string loadError_;
};

/// A library's function table `Api`, or the reason it could not be had.
template <class Api>
struct LoadedApi {
  Api api;
  std::string loadError;
};

/// Loads `soname` (see SharedLibrary) and fills its table with
/// `bindAll(lib, api)`, once per process at the first call, safely under
/// concurrent first use. `bindAll` answers false when the library lacks a
/// function; `loadError` then says so.
template <class Api, class BindAll>
const LoadedApi<Api>& loadOnce(const char* soname, std::string_view what, std::string_view needs,
                               BindAll bindAll) {
  static LoadedApi<Api> loaded;
  static std::once_flag once;
  std::call_once(once, [&] {
    const SharedLibrary lib(soname, what, needs);
    if (!lib.loaded()) {
      loaded.loadError = lib.loadError();
    } else if (!bindAll(lib, loaded.api)) {
      loaded.loadError = lib.lacksAFunction();
    }
  });
  return loaded;
}

}  // namespace vantle::resolver
