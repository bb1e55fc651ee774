// The command-line reader of path options: a relative word is resolved
// against the workspace root.
#pragma once

#include <memory>

#include "argparse/tokens_reader.h"
#include "fsproc/path.h"

namespace vantle::api {

class PathTokensReader final : public clivo::TokensReader::SimpleOf<fylo::Path> {
 public:
  /// The one reader, made on first use.
  static const std::shared_ptr<const PathTokensReader>& instance();
  std::string shortName() const override { return "path"; }
  /// Right of the last word as a path resolved against
  /// `BuildCtx::workspaceRoot` and normalised. Never Left: a word that makes
  /// no path throws its path error (`AbsolutePathOutsideRoot`, ...).
  clivo::Either<std::string, fylo::Path> read(const clivo::Words& words) const override;
};

}  // namespace vantle::api
