/*
 * Finds, reads and parses the root build file in stages, each kept in the state that copies of the
 * object share. `boolean` asks `map`, which asks `headerText`, so a later question stops at the
 * first stage already done.
 */
#include "launcher/config/root_build_header.h"

#include <optional>

#include "fsproc/file_attributes.h"
#include "launcher/config/build_header.h"
#include "launcher/config/header_values.h"
#include "launcher/config/header_yaml.h"

namespace vantle::internal {

namespace {

constexpr const char* kRootBuildFiles[] = {"build.vantle.yaml", "build.vantle"};

}  // namespace

struct RootBuildHeader::State {
  explicit State(fylo::Path path) : workspace(std::move(path)) {}

  fylo::Path workspace;
  // The header text once looked up; nothing inside without a root build file.
  std::optional<std::optional<std::string>> text;
  // Filled only after a successful parse and then left alone. `map` hands out a pointer into it,
  // valid as long as some copy of the header keeps the state alive.
  std::optional<HeaderMap> map;

  const std::optional<std::string>& headerText() {
    if (text) return *text;
    std::optional<std::string> found;
    for (const char* name : kRootBuildFiles) {
      const fylo::Path file = workspace / name;
      // The first name whose attributes can be read wins, and the loop ends there even if that
      // file holds no settings.
      if (!fylo::tryReadAttributes(file.toString(), true).ok()) continue;
      found = constants::readBuildHeader(file.toNIO().text(), file.last());
      break;
    }
    // Reached only when reading did not throw, so after a failure the next call tries again.
    return text.emplace(std::move(found));
  }
};

RootBuildHeader::RootBuildHeader(fylo::Path workspace)
    : state_(std::make_shared<State>(std::move(workspace))) {}

const HeaderMap* RootBuildHeader::map() const {
  if (state_->map) return &*state_->map;
  const std::optional<std::string>& text = state_->headerText();
  if (!text) return nullptr;
  auto parsed = parseHeaderMap(*text);
  if (!parsed.ok()) throwHeaderFailure(parsed.failure());
  return &state_->map.emplace(std::move(parsed).value());
}

bool RootBuildHeader::boolean(const std::string& key) const {
  const HeaderMap* header = map();
  if (header == nullptr) return false;
  const auto it = header->find(key);
  if (it == header->end()) return false;
  return tracedAt("$", [&] { return readBoolean(it->second).value_or(false); });
}

}  // namespace vantle::internal
