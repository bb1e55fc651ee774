// The registry of exit hooks: actions that the launcher's own exit path runs
// before the process ends (the stopping of children still running, for
// instance). Hooks run concurrently, each on its own thread, and all are
// joined before `runExitHooks` returns, so no joinable thread outlives it.
#pragma once

#include <cstdint>
#include <functional>

namespace vantle::base {

using ExitHookId = std::uint64_t;

/// Registers a hook; returns its id. Hooks added after `runExitHooks` began
/// are never run.
ExitHookId addExitHook(std::function<void()> hook);

/// Removes a hook that has not run; returns whether it was registered.
bool removeExitHook(ExitHookId id);

/// Runs every registered hook once, concurrently, and waits for all of them.
/// A failing hook is ignored. Later calls do nothing.
void runExitHooks() noexcept;

}  // namespace vantle::base
