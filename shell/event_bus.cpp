/*
 * Keeps native listeners of app events in a mutex-guarded list, each under an id counted up from
 * 1, and delivers an event to those whose name matches exactly.
 */
#include "shell/event_bus.h"

#include <algorithm>
#include <memory>

namespace shell {

ListenerId EventBus::listen(std::string name, EventListener listener) {
  std::lock_guard lock(mutex_);
  const ListenerId id = next_id_++;
  entries_.push_back(Entry{id, std::move(name), std::make_shared<EventListener>(std::move(listener))});
  return id;
}

void EventBus::unlisten(ListenerId id) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [id](const Entry& entry) { return entry.id == id; });
}

void EventBus::emit(const AppEvent& event) {
  std::vector<std::shared_ptr<EventListener>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_) {
      if (entry.name == event.name) targets.push_back(entry.listener);
    }
  }
  // Runs with the lock released and on shared copies, so a listener that unlistens itself during
  // the call still finishes it.
  for (const auto& listener : targets) (*listener)(event);
}

}  // namespace shell
