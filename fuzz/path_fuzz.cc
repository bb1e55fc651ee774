// Feeds arbitrary bytes to the path and URI constructors. Each either builds
// a value or fails with an invalid-argument error; a built path's text
// reads back to the same path, and relativising and appending back returns it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "fsproc/path.h"
#include "fsproc/path_error.h"

namespace {

template <typename F>
void refusedOrBuilt(F&& f) {
  try {
    f();
  } catch (const vantle::base::IllegalArgumentException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::size_t half = size / 2;
  refusedOrBuilt([&] {
    const fylo::Path p(text);
    if (!(fylo::Path(p.toString()) == p)) __builtin_trap();
    const fylo::Path base(text.substr(0, half), fylo::Path("/x/y"));
    if (!(base / p.relativeTo(base) == p)) __builtin_trap();
  });
  refusedOrBuilt([&] {
    const fylo::RelPath r(text);
    if (!(fylo::RelPath(r.toString()) == r)) __builtin_trap();
    fylo::Path("/a") / r;
  });
  refusedOrBuilt([&] { fylo::FilePath::apply(text); });
  refusedOrBuilt([&] { fylo::checkSegment(text); });
  refusedOrBuilt([&] { fylo::Path(fylo::Uri::parse(text)); });
  refusedOrBuilt([&] { fylo::Path(fylo::Uri::parse("file:///" + text)); });
  return 0;
}
