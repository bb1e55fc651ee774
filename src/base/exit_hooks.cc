/*
 * Keeps hooks in one process-wide, mutex-guarded registry and hands them all to the first run,
 * which empties it for good.
 */
#include "base/exit_hooks.h"

#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace vantle::base {

namespace {

struct Registry {
  std::mutex mutex;
  std::map<ExitHookId, std::function<void()>> hooks;
  ExitHookId next = 1;
  bool ran = false;
};

Registry& registry() {
  static Registry* r = new Registry();  // never destroyed: hooks may run during exit
  return *r;
}

}  // namespace

ExitHookId addExitHook(std::function<void()> hook) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  const ExitHookId id = r.next++;
  // Once the run has begun the hook is dropped, yet the caller still gets a fresh id, for which
  // removal returns false.
  if (!r.ran) r.hooks.emplace(id, std::move(hook));
  return id;
}

bool removeExitHook(ExitHookId id) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.hooks.erase(id) > 0;
}

void runExitHooks() noexcept {
  Registry& r = registry();
  std::map<ExitHookId, std::function<void()>> hooks;
  {
    // The hooks are taken out under the lock but run after it is released, so a hook can itself
    // call addExitHook or removeExitHook without deadlock.
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.ran) return;
    r.ran = true;
    hooks.swap(r.hooks);
  }
  std::vector<std::thread> threads;
  for (auto& entry : hooks) {
    auto& hook = entry.second;
    try {
      // The reference points into the local map, which stays unchanged until every thread is
      // joined.
      threads.emplace_back([&hook] {
        try {
          hook();
        } catch (...) {
        }
      });
    } catch (...) {
      try {
        hook();  // no thread could be started: run it here
      } catch (...) {
      }
    }
  }
  for (auto& t : threads) t.join();
}

}  // namespace vantle::base
