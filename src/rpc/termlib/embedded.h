// The terminal library's bytes as built for this platform, compiled into the
// launcher by a generated source (see embed.cmake).
#pragma once

#include <string_view>

namespace vantle::termlib::detail {

/// One embedded file: its resource name and its bytes.
struct EmbeddedResource {
  std::string_view name;
  std::string_view bytes;
};

/// The terminal library of the platform the launcher was built for.
extern const EmbeddedResource kEmbeddedLibrary;

}  // namespace vantle::termlib::detail
