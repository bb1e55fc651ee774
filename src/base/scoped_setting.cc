/*
 * Keeps one thread-local pointer to the replaced settings, null while nothing is replaced, and
 * carries it over to threads started here.
 */
#include "base/scoped_setting.h"

#include <pthread.h>

namespace vantle::base {

namespace detail {

namespace {
thread_local std::shared_ptr<const SettingValues> tCurrent;
}

const std::shared_ptr<const SettingValues>& currentSettings() noexcept { return tCurrent; }

void installSettings(std::shared_ptr<const SettingValues> values) noexcept {
  tCurrent = std::move(values);
}

}  // namespace detail

std::thread startThread(std::string name, std::function<void()> body) {
  // Must be read on the calling thread: inside the lambda it would give the new thread's own null
  // pointer.
  auto inherited = detail::currentSettings();
  return std::thread(
      [name = std::move(name), body = std::move(body), inherited = std::move(inherited)]() mutable {
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        detail::installSettings(std::move(inherited));
        body();
      });
}

}  // namespace vantle::base
