// The header of a workspace's root build file ("build.vantle.yaml", else
// "build.vantle"), found, read and parsed on first use and kept, so that a
// run that asks it for several keys reads and parses the file once.
#pragma once

#include <memory>
#include <string>

#include "fsproc/path.h"
#include "launcher/config/header_map_reader.h"

namespace vantle::internal {

/// One workspace's root build header. Copies share what was read. Not for
/// concurrent use.
class RootBuildHeader {
 public:
  /// Nothing is read yet.
  explicit RootBuildHeader(fylo::Path workspace);

  /// The header's top level, or null when no root build file exists. A
  /// file that cannot be read or a header that does not parse throws as
  /// `readBuildHeader` and `parseBuildHeaderValue` do; a failure is not kept.
  const HeaderMap* map() const;

  /// The boolean `key` (as `readBooleanFromBuildHeader` reads it): false
  /// without a root build file or when the key is absent or null.
  bool boolean(const std::string& key) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace vantle::internal
