/*
 * Chooses the output directories of a run from its environment and, in BSP mode, the build header.
 * The overloads that take a workspace wrap it in a `RootBuildHeader`, which reads nothing until
 * asked. `bspOutOverride` settles the precedence, and the mode's directory and the effective
 * environment follow from its answer.
 */
#include "launcher/config/output_layout.h"

#include "launcher/config/header_values.h"

namespace vantle::internal {

using Layout = OutputDirectoryLayout;

std::string Layout::regularOutDir(const Env& env) {
  const auto it = env.find(kOutputDirVar);
  return it != env.end() ? it->second : kDefaultOutDir;
}

bool Layout::separateBspOutputDirFromHeader(const fylo::Path& workspace) {
  return readBooleanFromBuildHeader(workspace, kSeparateBspKey,
                                    {"build.vantle.yaml", "build.vantle"});
}

std::optional<std::string> Layout::bspOutOverride(const fylo::Path& workspace, const Env& env) {
  return bspOutOverride(RootBuildHeader(workspace), env);
}

std::optional<std::string> Layout::bspOutOverride(const RootBuildHeader& header, const Env& env) {
  // The order of these checks is the precedence. Both environment checks return before the header
  // is touched, so a broken header cannot fail a run that the environment already decides.
  if (const auto it = env.find(kBspOutputDirVar); it != env.end()) return it->second;
  if (const auto it = env.find(kNoSeparateBspVar); it != env.end() && it->second == "1") {
    return std::nullopt;
  }
  if (header.boolean(kSeparateBspKey)) return kBspOutDir;
  return std::nullopt;
}

std::string Layout::outDir(Mode mode, const fylo::Path& workspace, const Env& env) {
  return outDir(mode, RootBuildHeader(workspace), env);
}

std::string Layout::outDir(Mode mode, const RootBuildHeader& header, const Env& env) {
  if (mode == Mode::Regular) return regularOutDir(env);
  return bspOutOverride(header, env).value_or(regularOutDir(env));
}

Layout::Env Layout::effectiveEnvForOutMode(Mode mode, const fylo::Path& workspace, const Env& env) {
  // With the variable already set, the override would be that same value, so the environment is
  // returned as it is and no header is read.
  if (mode == Mode::Regular || env.count(kBspOutputDirVar) != 0) return env;
  const auto override = bspOutOverride(workspace, env);
  if (!override) return env;
  Env out = env;
  out[kBspOutputDirVar] = *override;
  return out;
}

Layout::Resolved Layout::resolve(Mode mode, const fylo::Path& workspace, Env env) {
  return resolve(mode, RootBuildHeader(workspace), std::move(env));
}

Layout::Resolved Layout::resolve(Mode mode, const RootBuildHeader& header, Env env) {
  // The override is looked up once; the mode's directory and the effective
  // environment both follow from it.
  std::optional<std::string> override;
  if (mode == Mode::Bsp) override = bspOutOverride(header, env);
  // An override with the variable unset can only have come from the header. Storing it lets a
  // later lookup in this environment give the same answer without the header.
  if (override && env.count(kBspOutputDirVar) == 0) env[kBspOutputDirVar] = *override;
  Resolved r;
  r.regularOutDir = regularOutDir(env);
  r.outDir = override.value_or(r.regularOutDir);
  // Moved last, because `regularOutDir` above still reads `env`.
  r.effectiveEnv = std::move(env);
  return r;
}

}  // namespace vantle::internal
