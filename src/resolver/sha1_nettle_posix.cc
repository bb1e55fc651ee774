// SHA-1 through nettle loaded with the dynamic loader: its three functions
// are looked up once, at the first digest.
#include <dlfcn.h>
#include <nettle/sha1.h>

#include <mutex>
#include <string>

#include "base/error.h"
#include "resolver/sha1.h"

namespace vantle::resolver {

namespace {

struct NettleApi {
  decltype(&sha1_init) init = nullptr;
  decltype(&sha1_update) update = nullptr;
  decltype(&sha1_digest) digest = nullptr;
  std::string loadError;
};

template <class F>
bool bind(void* lib, const char* name, F& out) {
  out = reinterpret_cast<F>(::dlsym(lib, name));
  return out != nullptr;
}

const NettleApi& api() {
  static NettleApi a;
  static std::once_flag once;
  std::call_once(once, [] {
    void* lib = ::dlopen("libnettle.so.8", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* err = ::dlerror();
      a.loadError = std::string("nettle could not be loaded (") + (err ? err : "libnettle.so.8") +
                    "); checking checksums needs libnettle8 installed";
      return;
    }
    const bool ok = bind(lib, "nettle_sha1_init", a.init) &&
                    bind(lib, "nettle_sha1_update", a.update) &&
                    bind(lib, "nettle_sha1_digest", a.digest);
    if (!ok) a.loadError = "libnettle.so.8 lacks a function the launcher needs";
  });
  return a;
}

}  // namespace

std::array<std::uint8_t, 20> sha1Digest(std::string_view data) {
  const NettleApi& a = api();
  if (!a.loadError.empty()) throw base::IOException(a.loadError);
  sha1_ctx ctx;
  a.init(&ctx);
  a.update(&ctx, data.size(), reinterpret_cast<const std::uint8_t*>(data.data()));
  std::array<std::uint8_t, SHA1_DIGEST_SIZE> digest{};
  a.digest(&ctx, digest.size(), digest.data());
  return digest;
}

}  // namespace vantle::resolver
