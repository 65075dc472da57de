#include "shell/services/exit_cleanup.h"

#include <map>
#include <mutex>
#include <utility>

namespace shell {
namespace {

// Process-wide by nature: whichever way the process ends, every registered clean-up must be reachable from there.
struct Registry {
  std::mutex mutex;
  std::uint64_t next_id = 1;
  std::map<std::uint64_t, std::function<void()>> cleanups;
};

Registry& registry() {
  // Never destroyed: an exit path may still run clean-ups while static objects go away.
  static Registry* const instance = new Registry;
  return *instance;
}

}  // namespace

ExitCleanup::ExitCleanup(std::function<void()> cleanup) {
  if (!cleanup) return;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  id_ = r.next_id++;
  r.cleanups.emplace(id_, std::move(cleanup));
}

ExitCleanup::ExitCleanup(ExitCleanup&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

ExitCleanup& ExitCleanup::operator=(ExitCleanup&& other) noexcept {
  if (this != &other) {
    ExitCleanup dropped(std::move(*this));
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

ExitCleanup::~ExitCleanup() {
  if (id_ == 0) return;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.cleanups.erase(id_);
}

void run_exit_cleanups() {
  std::map<std::uint64_t, std::function<void()>> due;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    due.swap(r.cleanups);
  }
  for (auto cleanup = due.rbegin(); cleanup != due.rend(); ++cleanup) cleanup->second();
}

}  // namespace shell
