#include "launcher/workspace_config.h"

#include <map>
#include <optional>

#include "fsproc/file_attributes.h"
#include "fsproc/files.h"
#include "launcher/config/build_header.h"
#include "launcher/config/client_util.h"
#include "launcher/config/header_values.h"
#include "launcher/config/header_yaml.h"
#include "launcher/config/interpolate.h"
#include "launcher/config/interpolation_env.h"

namespace vantle::launcher {

namespace {

constexpr const char* kRootBuildFiles[] = {"build.vantle.yaml", "build.vantle"};

}  // namespace

struct WorkspaceConfig::State {
  fylo::Path workspace;
  std::map<std::string, std::vector<std::string>, std::less<>> values;
  // The header of the first root build file that exists, once looked up;
  // nothing inside when there is none.
  std::optional<std::optional<std::string>> header;
  // The variables of interpolation, gathered only when a value refers to
  // one: most values hold no "$" at all.
  std::optional<constants::VarMap> vars;

  const std::optional<std::string>& rootHeader() {
    if (header) return *header;
    std::optional<std::string> found;
    for (const char* name : kRootBuildFiles) {
      const fylo::Path file = workspace / name;
      if (!fylo::tryReadAttributes(file.toString(), true).ok()) continue;
      found = constants::readBuildHeader(file.toNIO().text(), file.last());
      break;
    }
    return header.emplace(std::move(found));
  }

  std::vector<std::string> interpolated(std::vector<std::string> texts) {
    for (std::string& text : texts) {
      if (text.find('$') == std::string::npos) continue;
      if (!vars) vars = internal::envForInterpolation(workspace);
      text = constants::interpolateEnvVars(text, *vars);
    }
    return texts;
  }

  std::vector<std::string> lookUp(const std::string& key) {
    const fylo::Path inWorkspace = workspace / ("." + key);
    if (fylo::exists(inWorkspace)) return interpolated(client::readOptsFileValues(inWorkspace));
    const fylo::Path inConfig = workspace / ".config" / key;
    if (fylo::exists(inConfig)) return interpolated(client::readOptsFileValues(inConfig));
    const std::optional<std::string>& text = rootHeader();
    if (!text) return {};
    return interpolated(internal::parseBuildHeaderValue(*text, key,
                                                        api::internal::OneOrMore<std::string>{},
                                                        internal::configValuesReader())
                            .value);
  }
};

WorkspaceConfig::WorkspaceConfig(fylo::Path workspace)
    : state_(std::make_shared<State>(State{std::move(workspace), {}, {}, {}})) {}

const fylo::Path& WorkspaceConfig::path() const noexcept { return state_->workspace; }

const std::vector<std::string>& WorkspaceConfig::values(const std::string& key) const {
  if (const auto it = state_->values.find(key); it != state_->values.end()) return it->second;
  std::vector<std::string> found = state_->lookUp(key);
  return state_->values.emplace(key, std::move(found)).first->second;
}

}  // namespace vantle::launcher
