#pragma once
// App events: named, with a JSON text payload, delivered to native listeners synchronously inside emit.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct AppEvent {
  std::string name;
  std::string payload;  // JSON text
};

using EventListener = std::function<void(const AppEvent&)>;
using ListenerId = std::uint64_t;

class EventBus {
 public:
  ListenerId listen(std::string name, EventListener listener);
  void unlisten(ListenerId id);
  // Calls every native listener of `name`, in subscription order, before returning. A listener may emit or listen
  // in turn: the list is copied before the calls.
  void emit(const AppEvent& event);

 private:
  struct Entry {
    ListenerId id;
    std::string name;
    std::shared_ptr<EventListener> listener;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
  ListenerId next_id_ = 1;
};

}  // namespace shell
