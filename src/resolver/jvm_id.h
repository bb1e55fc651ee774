// JVM ids as users write them ("zulu:25", "temurin@17", "17", "temurin",
// "temurin:[17,18)", an archive URL) and the platform that the JVM index is
// chosen by.
#pragma once

#include <string>
#include <string_view>

namespace vantle::resolver {

/// The operating system and CPU architecture in the index's words: os
/// "linux", "darwin", "windows"; arch "amd64", "arm64", "arm".
struct JvmPlatform {
  std::string os;
  std::string arch;

  /// This machine. An architecture outside the three throws
  /// `IllegalArgumentException` ("Unrecognized CPU architecture").
  static JvmPlatform current();
  /// The architecture name for a platform's own text ("x86_64", "aarch64" ...);
  /// throws as `current` does.
  static std::string archOf(std::string_view machine);

  /// The distribution a bare version picks: "temurin", but "zulu" on
  /// darwin-arm64 and "liberica" on windows-arm64.
  std::string defaultJdkName() const;
  /// "<os>-<arch>", as the index module and its entries name the platform.
  std::string key() const { return os + "-" + arch; }
};

/// A JVM id split into a distribution name and a version constraint text.
struct JvmId {
  std::string name;
  std::string version;

  friend bool operator==(const JvmId&, const JvmId&) = default;
};

/// Splits an id: at its first "@", else at its first ":"; an id starting with
/// a digit is `defaultName` at that version with one trailing "+" stripped
/// and "+" appended ("17" gives 17+); one starting with a letter is that name
/// at "[1,)" (the newest). Anything else throws `MalformedJvmId`.
JvmId splitJvmId(std::string_view id, std::string_view defaultName);

/// Whether the id is an archive URL rather than a name and version.
inline bool isArchiveUrlId(std::string_view id) { return id.find("://") != std::string_view::npos; }

}  // namespace vantle::resolver
