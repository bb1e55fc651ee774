// SHA-1 digests, over nettle. nettle is loaded with dlopen at the first
// digest, so that a run that checks no checksum never maps it nor runs its
// start-up code (and does not need it installed).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vantle::resolver {

/// The SHA-1 of `data`. The first call loads libnettle.so.8; when it cannot
/// be loaded, this and every later call throw an `IOException` that says so.
std::array<std::uint8_t, 20> sha1Digest(std::string_view data);

}  // namespace vantle::resolver
