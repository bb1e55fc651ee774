// LibraryThread and the keeper of the threads left behind.
#include "fsproc/library_thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "base/exit_hooks.h"
#include "base/scoped_setting.h"

namespace fylo {

namespace detail {

// Whether a thread's body has ended, shared by the thread and its owner.
struct ThreadDone {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;

  void set() {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    cv.notify_all();
  }
  bool isSet() {
    std::lock_guard<std::mutex> lock(mutex);
    return done;
  }
};

}  // namespace detail

namespace {

struct LeftBehind {
  std::thread thread;
  std::function<void()> wake;
  std::shared_ptr<detail::ThreadDone> done;
};

// The threads whose owners no longer wait for them. Never destroyed: it is
// used by the exit hooks, while the process is exiting.
struct Keeper {
  std::mutex mutex;
  std::vector<LeftBehind> threads;
  bool hookAdded = false;
};

Keeper& keeper() {
  static Keeper* k = new Keeper();
  return *k;
}

// The exit hook: wakes every thread left behind and joins it.
void joinLeftBehind() {
  std::vector<LeftBehind> threads;
  {
    std::lock_guard<std::mutex> lock(keeper().mutex);
    threads.swap(keeper().threads);
  }
  for (LeftBehind& t : threads) {
    if (t.wake) t.wake();
  }
  for (LeftBehind& t : threads) {
    try {
      t.thread.join();
    } catch (...) {
      // A thread that cannot be joined (a forked copy of this process has
      // none of its threads) is kept forever rather than ending the exit.
      new std::thread(std::move(t.thread));
    }
  }
}

}  // namespace

LibraryThread& LibraryThread::operator=(LibraryThread&& other) noexcept {
  if (this != &other) {
    if (thread_.joinable()) leaveBehind();
    thread_ = std::move(other.thread_);
    done_ = std::move(other.done_);
    wake_ = std::move(other.wake_);
  }
  return *this;
}

LibraryThread::~LibraryThread() {
  if (thread_.joinable()) leaveBehind();
}

LibraryThread LibraryThread::start(std::string name, std::function<void()> body,
                                   std::function<void()> wake) {
  LibraryThread t;
  t.done_ = std::make_shared<detail::ThreadDone>();
  t.wake_ = std::move(wake);
  t.thread_ =
      vantle::base::startThread(std::move(name), [body = std::move(body), done = t.done_]() {
        try {
          body();
        } catch (...) {
          // The body reports what it must; a thread never ends the process.
        }
        done->set();
      });
  return t;
}

bool LibraryThread::waitFor(std::int64_t timeoutMs) {
  if (!thread_.joinable()) return true;
  {
    std::unique_lock<std::mutex> lock(done_->mutex);
    if (timeoutMs == -1) {
      done_->cv.wait(lock, [this] { return done_->done; });
    } else if (!done_->cv.wait_for(lock,
                                   std::chrono::milliseconds(std::clamp<std::int64_t>(
                                       timeoutMs, 0, std::int64_t{1} << 43)),
                                   [this] { return done_->done; })) {
      return false;
    }
  }
  thread_.join();
  return true;
}

void LibraryThread::leaveBehind() noexcept {
  if (waitFor(0)) return;
  Keeper& k = keeper();
  try {
    std::lock_guard<std::mutex> lock(k.mutex);
    // Join what has finished meanwhile, so the list stays short.
    std::erase_if(k.threads, [](LeftBehind& t) {
      if (!t.done->isSet()) return false;
      t.thread.join();
      return true;
    });
    k.threads.push_back(LeftBehind{std::move(thread_), std::move(wake_), done_});
    if (!k.hookAdded) {
      k.hookAdded = true;
      vantle::base::addExitHook(&joinLeftBehind);
    }
  } catch (...) {
    // Out of memory while keeping it: the thread is let go rather than
    // ending the process in a destructor.
    if (thread_.joinable()) thread_.detach();
  }
}

}  // namespace fylo
