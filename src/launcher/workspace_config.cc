#include "launcher/workspace_config.h"

#include <map>
#include <optional>

#include "fsproc/file_attributes.h"
#include "launcher/config/client_util.h"
#include "launcher/config/header_values.h"
#include "launcher/config/header_yaml.h"
#include "launcher/config/interpolate.h"
#include "launcher/config/interpolation_env.h"

namespace vantle::launcher {

struct WorkspaceConfig::State {
  explicit State(fylo::Path path) : workspace(std::move(path)) {}

  fylo::Path workspace;
  // The workspace's text with a "/" at the end, the start of every file
  // name looked for.
  std::string prefix = workspace.segmentCount() == 0 ? "/" : workspace.toString() + "/";
  std::map<std::string, std::vector<std::string>, std::less<>> values;
  internal::RootBuildHeader header{workspace};
  // The variables of interpolation, gathered only when a value refers to
  // one: most values hold no "$" at all.
  std::optional<constants::VarMap> vars;

  std::vector<std::string> interpolated(std::vector<std::string> texts) {
    for (std::string& text : texts) {
      if (text.find('$') == std::string::npos) continue;
      if (!vars) vars = internal::envForInterpolation(workspace);
      text = constants::interpolateEnvVars(text, *vars);
    }
    return texts;
  }

  std::vector<std::string> lookUp(const std::string& key) {
    // The options files are looked for by their names, since mostly they
    // do not exist; a path is made only for one that does.
    if (fylo::tryReadAttributes(prefix + "." + key, true).ok()) {
      return interpolated(client::readOptsFileValues(workspace / ("." + key)));
    }
    if (fylo::tryReadAttributes(prefix + ".config/" + key, true).ok()) {
      return interpolated(client::readOptsFileValues(workspace / ".config" / key));
    }
    const internal::HeaderMap* map = header.map();
    if (map == nullptr) return {};
    return interpolated(internal::headerValue(*map, key, api::internal::OneOrMore<std::string>{},
                                              internal::configValuesReader())
                            .value);
  }
};

WorkspaceConfig::WorkspaceConfig(fylo::Path workspace)
    : state_(std::make_shared<State>(std::move(workspace))) {}

const fylo::Path& WorkspaceConfig::path() const noexcept { return state_->workspace; }

const internal::RootBuildHeader& WorkspaceConfig::rootHeader() const noexcept {
  return state_->header;
}

const std::vector<std::string>& WorkspaceConfig::values(const std::string& key) const {
  if (const auto it = state_->values.find(key); it != state_->values.end()) return it->second;
  std::vector<std::string> found = state_->lookUp(key);
  return state_->values.emplace(key, std::move(found)).first->second;
}

}  // namespace vantle::launcher
