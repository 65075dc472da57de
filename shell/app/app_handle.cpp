#include "shell/app/app_handle.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/detail/app_state.h"
#include "shell/detail/guard.h"
#include "shell/detail/window_state.h"
#include "shell/services/exit_cleanup.h"
#include "shell/services/fatal.h"
#include "shell/services/process_exit.h"

namespace shell {

namespace detail {

void hold_fatal(AppState& state, std::string message) {
  {
    std::lock_guard lock(state.fatal_mutex);
    if (!state.pending_fatal) state.pending_fatal = std::move(message);
  }
  state.platform->quit(kFatalExitCode);
}

}  // namespace detail

std::optional<Window> AppHandle::get_window(std::string_view label) const {
  std::lock_guard lock(state_->windows_mutex);
  auto found = state_->windows.find(label);
  if (found == state_->windows.end()) return std::nullopt;
  return Window(found->second);
}

std::vector<std::string> AppHandle::window_labels() const {
  std::lock_guard lock(state_->windows_mutex);
  std::vector<std::string> labels;
  for (const auto& [label, window] : state_->windows) labels.push_back(label);
  return labels;
}

const PathResolver& AppHandle::path() const { return state<PathResolver>(); }

ListenerId AppHandle::listen(std::string event, EventListener listener) const {
  return state_->events.listen(std::move(event), std::move(listener));
}

void AppHandle::emit(std::string event, std::string payload_json) const {
  state_->events.emit(AppEvent{event, payload_json});
  // A payload that is not JSON reaches pages as the text it is.
  auto payload = nlohmann::json::parse(payload_json, nullptr, false);
  if (payload.is_discarded()) payload = std::move(payload_json);
  emit_to_pages(*this, event, payload);
}

void AppHandle::spawn(std::function<void()> task) const { state_->async_runtime.spawn(std::move(task)); }

bool AppHandle::post(std::function<void()> task) const {
  std::weak_ptr<detail::AppState> weak = state_;
  return state_->platform->post([weak, task = std::move(task)] {
    if (auto state = weak.lock()) detail::guarded_void(*state, task);
  });
}

bool AppHandle::on_ui_thread() const { return state_->platform->is_ui_thread(); }

void AppHandle::exit(int code) const {
  if (state_->run_event_handler) state_->run_event_handler(*this, 1, code);
  state_->platform->quit(code);
}

void AppHandle::restart() const {
  cleanup_before_exit();
  std::vector<char*> argv;
  for (const std::string& arg : state_->arguments) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv("/proc/self/exe", argv.data());
  // Only a failed start comes back here; the clean-up has run, so this process cannot go on either.
  report_fatal(std::string("cannot start the program again: ") + std::strerror(errno));
  end_process(kFatalExitCode);
}

void AppHandle::cleanup_before_exit() const {
  std::call_once(state_->cleanup_once, [this] {
    for (auto plugin = state_->plugins.rbegin(); plugin != state_->plugins.rend(); ++plugin) (*plugin)->cleanup();
    run_exit_cleanups();
  });
}

const AppConfiguration& AppHandle::config() const { return state_->configuration; }
const PackageDetails& AppHandle::package_info() const { return state_->package_details; }
const std::optional<RgbaImage>& AppHandle::default_window_icon() const { return state_->default_window_icon; }
const std::vector<std::string>& AppHandle::arguments() const { return state_->arguments; }
std::vector<std::string> AppHandle::initialized_plugins() const { return state_->initialized_plugins; }

Plugin* AppHandle::plugin(std::string_view name) const {
  for (const auto& plugin : state_->plugins) {
    if (plugin->name() == name) return plugin.get();
  }
  return nullptr;
}

backend::Platform& AppHandle::platform() const { return *state_->platform; }

void AppHandle::manage_erased(std::type_index type, std::shared_ptr<void> value) const {
  std::lock_guard lock(state_->states_mutex);
  state_->states.emplace(type, std::move(value));
}

std::shared_ptr<void> AppHandle::find_erased(std::type_index type) const {
  std::lock_guard lock(state_->states_mutex);
  auto found = state_->states.find(type);
  return found == state_->states.end() ? nullptr : found->second;
}

void AppHandle::missing_state(const char* name) { fatal(std::string("state() called before manage() for ") + name); }

}  // namespace shell
