/*
 * Converts the words of a path option into a path.
 */
#include "daemonapi/path_tokens_reader.h"

#include "daemonapi/build_ctx.h"

namespace vantle::api {

const std::shared_ptr<const PathTokensReader>& PathTokensReader::instance() {
  static const auto reader = std::make_shared<const PathTokensReader>();
  return reader;
}

clivo::Either<std::string, fylo::Path> PathTokensReader::read(const clivo::Words& words) const {
  // Only the last word counts, so the caller must pass at least one; {"a", "b"} gives b under the
  // workspace root.
  return clivo::Either<std::string, fylo::Path>::right(
      fylo::Path(std::string_view(words.back()), BuildCtx::workspaceRoot()));
}

}  // namespace vantle::api
