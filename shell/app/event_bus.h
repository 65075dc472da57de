#pragma once
// App events: named, with a JSON payload. Native listeners are called synchronously inside emit; a page's listeners
// are called in their web view by evaluating a delivery script there.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

class AppHandle;

struct AppEvent {
  std::string name;
  std::string payload;  // JSON text
};

using EventListener = std::function<void(const AppEvent&)>;
using ListenerId = std::uint64_t;

// Whom an event is for, or what a page listener hears: everyone, the application itself, or the web views of one
// label.
struct EventTarget {
  enum class Kind { kAny, kApp, kLabel };
  Kind kind = Kind::kAny;
  std::string label;

  static EventTarget any() { return {}; }
  static EventTarget app() { return {Kind::kApp, {}}; }
  static EventTarget labelled(std::string label) { return {Kind::kLabel, std::move(label)}; }
  bool operator==(const EventTarget&) const = default;
};

// Letters, digits and "-", "/", ":", "_", at least one.
bool is_valid_event_name(std::string_view name);

// A listener of a page: the page's own number for it, called back in the web view that registered it.
struct PageListener {
  ListenerId id = 0;
  std::string event;
  std::string webview_label;
  // What it hears besides events for everyone: its own web view's label unless it asked for another target.
  EventTarget hears;
  std::int64_t handler = 0;
};

class EventBus {
 public:
  ListenerId listen(std::string name, EventListener listener);
  void unlisten(ListenerId id);
  // Calls every native listener of `name`, in subscription order, before returning. A listener may emit or listen
  // in turn: the list is copied before the calls.
  void emit(const AppEvent& event);

  // Native and page listeners share one id sequence.
  ListenerId listen_page(std::string event, std::string webview_label, EventTarget hears, std::int64_t handler);
  // False when the web view has no listener `id` of `event`.
  bool unlisten_page(std::string_view webview_label, std::string_view event, ListenerId id);
  // When a web view goes, its listeners go with it.
  void remove_webview(std::string_view webview_label);
  // The page listeners that an event of `name` sent to `target` reaches, in subscription order.
  std::vector<PageListener> page_listeners(std::string_view name, const EventTarget& target) const;

 private:
  struct Entry {
    ListenerId id;
    std::string name;
    std::shared_ptr<EventListener> listener;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::vector<PageListener> page_entries_;
  ListenerId next_id_ = 1;
};

// The script that calls a page's listener: __VANDRELITH_DELIVER_EVENT__(handler, {event, id, payload}), with every
// text written as a JSON string in ASCII, so that no payload can end the call or the script early.
std::string event_delivery_script(const PageListener& listener, const nlohmann::json& payload);

// Delivers the event to the page listeners it reaches, for everyone or for `target`. From another thread than the
// UI thread the delivery is posted to it.
void emit_to_pages(const AppHandle& app, std::string_view event, const nlohmann::json& payload);
void emit_to_pages(const AppHandle& app, const EventTarget& target, std::string_view event,
                   const nlohmann::json& payload);

// Native listeners first (they hear every event, whatever its target), then the page listeners of the target.
void emit_event(const AppHandle& app, const EventTarget& target, std::string_view event, const nlohmann::json& payload);

}  // namespace shell
