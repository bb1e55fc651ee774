// Chunks appended to paths.
#include "fsproc/path_chunk.h"

#include "fsproc/path_error.h"
#include "fsproc/rel_path.h"

namespace fylo {

PathChunk::PathChunk(const char* segment) : PathChunk(std::string(segment)) {}

PathChunk::PathChunk(std::string_view segment) : PathChunk(std::string(segment)) {}

// The other two string constructors delegate here, so this is the single place where literal
// segments are checked. The check runs after the members are set, but when it throws no chunk
// comes into being.
PathChunk::PathChunk(const std::string& segment)
    : kind_(Kind::String), segments_{segment}, text_(segment) {
  checkSegment(segment);
}

PathChunk::PathChunk(const RelPath& path)
    : kind_(Kind::Rel), segments_(path.segments()), ups_(path.ups()), text_(path.toString()) {}

PathChunk::PathChunk(const SubPath& path)
    : kind_(Kind::Sub), segments_(path.segments()), text_(path.toString()) {}

}  // namespace fylo
