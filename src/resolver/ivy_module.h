// Modules published in Ivy layout (an `ivy.xml` beside the files, as local
// publishing writes them): configurations and what they extend, the
// published files per configuration, and dependencies with their
// configuration mappings ("compile->default(compile)").
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "resolver/project.h"

namespace vantle::resolver {

/// Reads an ivy.xml into a project (`ivy` set). Fails with the XML error,
/// "no ivy-module element", or when `info` names another module.
std::variant<std::shared_ptr<const Project>, std::string> parseIvyModule(
    std::string_view text, const ModuleVersion& requested);

}  // namespace vantle::resolver
