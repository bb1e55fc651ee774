// Where a run writes its output: the regular output directory ("out" or
// VANTLE_OUTPUT_DIR), and in BSP mode possibly a dedicated one (from
// VANTLE_BSP_OUTPUT_DIR, or ".bsp/out" when the build header asks for it).
// Directories are texts as given, relative or absolute; nothing is resolved,
// created or checked here.
#pragma once

#include <optional>
#include <string>

#include "fsproc/path.h"
#include "launcher/config/interpolate.h"
#include "launcher/config/out_folder_mode.h"
#include "launcher/config/root_build_header.h"

namespace vantle::internal {

/// The choices of the layout for one run.
struct OutputDirectoryLayout {
  using Env = constants::VarMap;
  using Mode = constants::OutFolderMode;

  inline static const std::string kDefaultOutDir = "out";
  inline static const std::string kBspOutDir = ".bsp/out";
  inline static const std::string kOutputDirVar = "VANTLE_OUTPUT_DIR";
  inline static const std::string kBspOutputDirVar = "VANTLE_BSP_OUTPUT_DIR";
  inline static const std::string kNoSeparateBspVar = "VANTLE_NO_SEPARATE_BSP_OUTPUT_DIR";
  inline static const std::string kSeparateBspKey = "vantle-separate-bsp-output-dir";

  /// The effective environment, the mode's output directory and the regular
  /// one.
  struct Resolved {
    Env effectiveEnv;
    std::string outDir;
    std::string regularOutDir;
    friend bool operator==(const Resolved&, const Resolved&) = default;
  };

  /// The three values, computed from the effective environment, which is
  /// `env` itself unless the override comes from the header. The header is
  /// read at most once.
  static Resolved resolve(Mode mode, const fylo::Path& workspace, Env env);
  /// As above, asking `header` (a run's own, read once).
  static Resolved resolve(Mode mode, const RootBuildHeader& header, Env env);
  /// VANTLE_OUTPUT_DIR when set (also when empty), else "out".
  static std::string regularOutDir(const Env& env);
  /// VANTLE_BSP_OUTPUT_DIR when set; else nothing when
  /// VANTLE_NO_SEPARATE_BSP_OUTPUT_DIR is exactly "1"; else ".bsp/out" when
  /// the header key is true. The header is read only in that last case, and
  /// its errors reach the caller.
  static std::optional<std::string> bspOutOverride(const fylo::Path& workspace, const Env& env);
  static std::optional<std::string> bspOutOverride(const RootBuildHeader& header, const Env& env);
  /// The mode's output directory.
  static std::string outDir(Mode mode, const fylo::Path& workspace, const Env& env);
  static std::string outDir(Mode mode, const RootBuildHeader& header, const Env& env);
  /// `env`, plus VANTLE_BSP_OUTPUT_DIR in BSP mode when the override comes
  /// from the header.
  static Env effectiveEnvForOutMode(Mode mode, const fylo::Path& workspace, const Env& env);
  /// The header key `vantle-separate-bsp-output-dir` of the root build file.
  static bool separateBspOutputDirFromHeader(const fylo::Path& workspace);
};

}  // namespace vantle::internal
