// The kinds of values that path constructors accept, each with its
// conversion to a platform path through the scoped serializer.
#pragma once

#include <filesystem>
#include <string_view>

#include "fsproc/platform_path.h"
#include "fsproc/uri.h"

namespace fylo {

/// `apply` converts a value to a platform path (failing as the serializer's
/// `deserialize` does); `isCustomFs` tells whether the value belongs to a
/// filesystem other than the default one.
template <typename T>
struct PathConvertible;

template <>
struct PathConvertible<std::string_view> {
  static PlatformPath apply(std::string_view text);
  static bool isCustomFs(std::string_view) noexcept { return false; }
};

template <>
struct PathConvertible<std::filesystem::path> {
  static PlatformPath apply(const std::filesystem::path& file);
  static bool isCustomFs(const std::filesystem::path&) noexcept { return false; }
};

template <>
struct PathConvertible<PlatformPath> {
  static PlatformPath apply(const PlatformPath& path);
  static bool isCustomFs(const PlatformPath& path) noexcept {
    return &path.fileSystem() != &FileSystem::defaultFs();
  }
};

template <>
struct PathConvertible<Uri> {
  static PlatformPath apply(const Uri& uri);
  static bool isCustomFs(const Uri&) noexcept { return false; }
};

}  // namespace fylo
