// SHA-1 through nettle loaded with the dynamic loader: its three functions
// are looked up once, at the first digest.
#include <nettle/sha1.h>

#include <string>

#include "base/error.h"
#include "resolver/sha1.h"
#include "resolver/shared_library.h"

namespace vantle::resolver {

namespace {

struct NettleApi {
  // The types are taken from nettle's header through `decltype`, which does not evaluate its
  // operand, so no link-time reference to the library arises.
  decltype(&sha1_init) init = nullptr;
  decltype(&sha1_update) update = nullptr;
  decltype(&sha1_digest) digest = nullptr;
};

const LoadedApi<NettleApi>& nettle() {
  return loadOnce<NettleApi>(
      "libnettle.so.8", "nettle", "checking checksums needs libnettle8 installed",
      [](const SharedLibrary& lib, NettleApi& a) {
        // The header maps `sha1_init` and its siblings to names with a `nettle_` prefix, and the
        // library exports those. The chain stops at the first symbol that fails to bind.
        return lib.bind("nettle_sha1_init", a.init) && lib.bind("nettle_sha1_update", a.update) &&
               lib.bind("nettle_sha1_digest", a.digest);
      });
}

}  // namespace

std::array<std::uint8_t, 20> sha1Digest(std::string_view data) {
  const LoadedApi<NettleApi>& loaded = nettle();
  // Must come before any use of `api`, whose pointers may still be null after a failed load.
  if (!loaded.loadError.empty()) throw base::IOException(loaded.loadError);
  const NettleApi& a = loaded.api;
  sha1_ctx ctx;
  a.init(&ctx);
  a.update(&ctx, data.size(), reinterpret_cast<const std::uint8_t*>(data.data()));
  std::array<std::uint8_t, SHA1_DIGEST_SIZE> digest{};
  a.digest(&ctx, digest.size(), digest.data());
  return digest;
}

}  // namespace vantle::resolver
