// The package-level values of fylo: the root, the working directory with its
// two scoped settings, the user's home directory and the access checker.
// They are built once, on first use, safely under concurrent first use.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/scoped_setting.h"
#include "fsproc/checker.h"
#include "fsproc/generator.h"
#include "fsproc/path.h"

namespace fylo {

/// The push-style sequences that file lines and walks are delivered as.
template <typename T>
using Generator = strevo::Generator<T>;

/// The root of the working directory: "/".
const Path& root();
/// The process's working directory when the package values were first used;
/// later changes of the process's directory are not seen.
const Path& pwd0();
/// The working directory that the initial `dynamicPwdFunction` reports;
/// initially `pwd0()`.
const vantle::base::ScopedSetting<Path>& dynamicPwd();
/// The function that `pwd()` calls; initially one that reads `dynamicPwd()`
/// on the calling thread.
const vantle::base::ScopedSetting<std::function<Path()>>& dynamicPwdFunction();
/// The working directory in effect on this thread.
Path pwd();

/// The home directory of the account of the real user id; when that account
/// has no entry or its home is not absolute, an absolute `$HOME`. Computed
/// once; a failure is not remembered, so every use retries. Throws the
/// not-absolute error when neither source gives an absolute path (for a
/// missing entry and no usable `$HOME`: "requirement failed: ? is not an
/// absolute path").
const Path& home();

/// The access checker in effect on this thread; initially `Checker::Nop`.
const vantle::base::ScopedSetting<std::shared_ptr<Checker>>& checker();

namespace detail {
/// The text that `home()` converts: the account's home when it is absolute,
/// else `envHome` when it is absolute, else the account's home, or "?"
/// without an account entry.
std::string homeText(const std::optional<std::string>& accountHome,
                     const std::optional<std::string>& envHome);
/// The home directory recorded in the account entry of the real user id.
std::optional<std::string> accountHome();
/// The process's working directory as the platform reports it.
std::string currentDirectory();
}  // namespace detail

}  // namespace fylo
