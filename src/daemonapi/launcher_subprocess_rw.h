// The JSON form of the daemon's subprocess request: the fields by name in
// declaration order, each left out when it equals its default.
#pragma once

#include "daemonapi/launcher_subprocess.h"
#include "serial/typed/types.h"

namespace vantle::api::daemon {

/// {"cmd":[..],"env":{..},"cwd":..} then "timeoutMillis", "mergeErrIntoOut"
/// and "propagateEnv" when they differ from -1, false and true. Reading
/// takes the keys in any order, ignores others, fills in those defaults and
/// fails with "missing keys in dictionary: ..." for an absent "cmd", "env"
/// or "cwd"; "env" may also be an array of [name, value] pairs. Built on
/// first use, then shared.
const quarlo::ReadWriter<LauncherSubprocess::Config>& launcherSubprocessConfigRw();

}  // namespace vantle::api::daemon
