// The configuration of one workspace as a run reads it: the values of each
// configuration key, from the key's options files or else the root build
// header. Each source is found and read on first use and kept, so that a run
// stats and reads every file once however often it asks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fsproc/path.h"
#include "launcher/config/root_build_header.h"

namespace vantle::launcher {

/// A workspace and what was read of its configuration. Copies share what
/// was read. Not for concurrent use.
class WorkspaceConfig {
 public:
  /// The configuration of `workspace`, nothing read yet. A bare path
  /// converts, so that a question asked with one reads the files anew.
  WorkspaceConfig(fylo::Path workspace);  // NOLINT: implicit by design

  const fylo::Path& path() const noexcept;
  /// The root build header, read once for all who ask it through this.
  const internal::RootBuildHeader& rootHeader() const noexcept;

  /// The values of configuration key `key`: the lines of `.KEY` in the
  /// workspace if it exists, else of `.config/KEY`, else the key in the
  /// header of `build.vantle.yaml` or else `build.vantle`, else none; each
  /// interpolated. A failure (a missing variable, a header that does not
  /// parse, a read failure) is not kept: the next call asks again.
  const std::vector<std::string>& values(const std::string& key) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace vantle::launcher
