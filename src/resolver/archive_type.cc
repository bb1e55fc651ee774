/*
 * Maps archive types to and from their index names, and guesses a type from the end of a URL. Both
 * directions of the name lookup scan one table, while URLs use a separate suffix table whose order
 * matters. Descriptor parsing builds on the name lookup and reports failures as text instead of
 * throwing.
 */
#include "resolver/archive_type.h"

#include <array>
#include <utility>

namespace vantle::resolver {
namespace {

// Each enumerator appears exactly once, so a name and its type convert both ways. A new type needs
// a row here, or archiveTypeName() answers "?" for it.
constexpr std::array<std::pair<std::string_view, ArchiveType>, 9> kNames{{
    {"zip", ArchiveType::Zip},
    {"ar", ArchiveType::Ar},
    {"tar", ArchiveType::Tar},
    {"tgz", ArchiveType::Tgz},
    {"tbz2", ArchiveType::Tbz2},
    {"txz", ArchiveType::Txz},
    {"tzst", ArchiveType::Tzst},
    {"gz", ArchiveType::Gz},
    {"xz", ArchiveType::Xz},
}};

// Longer suffixes first, so ".tar.gz" wins over ".gz".
constexpr std::array<std::pair<std::string_view, ArchiveType>, 13> kSuffixes{{
    {".tar.gz", ArchiveType::Tgz},
    {".tar.bz2", ArchiveType::Tbz2},
    {".tar.xz", ArchiveType::Txz},
    {".tar.zst", ArchiveType::Tzst},
    {".tgz", ArchiveType::Tgz},
    {".tbz2", ArchiveType::Tbz2},
    {".txz", ArchiveType::Txz},
    {".tzst", ArchiveType::Tzst},
    {".tar", ArchiveType::Tar},
    {".zip", ArchiveType::Zip},
    {".ar", ArchiveType::Ar},
    {".gz", ArchiveType::Gz},
    {".xz", ArchiveType::Xz},
}};

}  // namespace

std::optional<ArchiveType> archiveTypeOf(std::string_view name) {
  for (const auto& [n, t] : kNames) {
    if (n == name) return t;
  }
  return std::nullopt;
}

std::optional<ArchiveType> archiveTypeOfUrl(std::string_view url) {
  // The query and fragment go first, so "jdk.tar.gz?x=1" is matched as "jdk.tar.gz" and gives Tgz.
  std::size_t cut = url.find_first_of("?#");
  if (cut != std::string_view::npos) url = url.substr(0, cut);
  for (const auto& [suffix, t] : kSuffixes) {
    // The length test must come first, since the unsigned subtraction would wrap for a URL shorter
    // than the suffix. Matching is case-sensitive.
    if (url.size() >= suffix.size() && url.substr(url.size() - suffix.size()) == suffix) return t;
  }
  return std::nullopt;
}

std::string_view archiveTypeName(ArchiveType type) {
  for (const auto& [n, t] : kNames) {
    if (t == type) return n;
  }
  return "?";
}

base::Result<ArchiveDescriptor, std::string> parseArchiveDescriptor(std::string_view text) {
  std::size_t plus = text.find('+');
  if (plus == std::string_view::npos) {
    return "Malformed url descriptor '" + std::string(text) + "'";
  }
  std::string_view name = text.substr(0, plus);
  std::optional<ArchiveType> type = archiveTypeOf(name);
  if (!type) return "Unrecognized archive type '" + std::string(name) + "'";
  return ArchiveDescriptor{*type, std::string(text.substr(plus + 1))};
}

}  // namespace vantle::resolver
