#pragma once
// The running application, as handlers see it: a handle that is cheap to copy.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "base/result.h"
#include "shell/app/event_bus.h"
#include "shell/windows/image.h"
#include "shell/services/path_resolver.h"
#include "shell/windows/window.h"

namespace shell {

struct AppConfiguration;
struct PackageDetails;
class Plugin;
class AsyncRuntime;
namespace backend {
class Platform;
}

class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<detail::AppState> state) : state_(std::move(state)) {}

  std::optional<Window> get_window(std::string_view label) const;
  // The labels of the open windows, in byte order.
  std::vector<std::string> window_labels() const;

  // The path resolver: the path plugin's state, a fatal error before that plugin is initialised.
  const PathResolver& path() const;

  ListenerId listen(std::string event, EventListener listener) const;
  // Delivers the event to every native listener before it returns, then to the pages' listeners.
  void emit(std::string event, std::string payload_json) const;

  // Runs task on the async run time; nobody waits for it.
  void spawn(std::function<void()> task) const;
  // Runs task on the UI thread; false when the event loop can no longer take it.
  bool post(std::function<void()> task) const;
  bool on_ui_thread() const;

  // Ends the event loop with this exit code; the shell then runs its clean-up and the process ends with it.
  void exit(int code) const;
  // Runs the clean-up and starts the program again with the same arguments in this process's place. When the
  // program cannot be started, says so on the standard error stream and ends with the fatal-error exit code.
  [[noreturn]] void restart() const;
  // The application's exit preparations: every plugin's clean-up, once.
  void cleanup_before_exit() const;

  const AppConfiguration& config() const;
  const PackageDetails& package_info() const;
  const std::optional<RgbaImage>& default_window_icon() const;
  // The process's own arguments, program path first.
  const std::vector<std::string>& arguments() const;
  // Names of the plugins in the order they were initialised (core plugins first).
  std::vector<std::string> initialized_plugins() const;
  Plugin* plugin(std::string_view name) const;

  // Plugin states, one per type.
  template <class T>
  void manage(std::shared_ptr<T> value) const {
    manage_erased(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(value)));
  }
  template <class T>
  std::shared_ptr<T> try_state() const {
    return std::static_pointer_cast<T>(find_erased(std::type_index(typeid(T))));
  }
  // A fatal error, saying which state was asked for, when it was never managed.
  template <class T>
  T& state() const {
    auto value = try_state<T>();
    if (!value) missing_state(T::kStateName);
    return *value;
  }

  backend::Platform& platform() const;
  const std::shared_ptr<detail::AppState>& raw() const { return state_; }

 private:
  void manage_erased(std::type_index type, std::shared_ptr<void> value) const;
  std::shared_ptr<void> find_erased(std::type_index type) const;
  [[noreturn]] static void missing_state(const char* name);

  std::shared_ptr<detail::AppState> state_;
};

}  // namespace shell
