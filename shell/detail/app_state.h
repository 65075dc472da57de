#pragma once
// The application's shared state behind AppHandle. Internal to the shell.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "shell/services/async_runtime.h"
#include "shell/backend/platform.h"
#include "shell/app/event_bus.h"
#include "shell/app/generated_context.h"
#include "shell/bridge/invoke.h"
#include "shell/app/plugin.h"
#include "shell/windows/tray.h"
#include "shell/windows/window.h"

namespace shell {
class AppHandle;
}

namespace shell::detail {

struct TrayState;

struct AppState {
  std::unique_ptr<backend::Platform> platform;
  AppConfiguration configuration;
  PackageDetails package_details;
  std::optional<std::vector<std::uint8_t>> application_icon_bytes;
  std::optional<RgbaImage> default_window_icon;
  std::optional<RgbaImage> tray_icon;
  std::mutex authority_mutex;
  CommandAuthority command_authority;
  std::unique_ptr<AssetProvider> asset_provider;
  std::optional<std::span<const std::string_view>> api_script_list;

  std::vector<std::string> arguments;
  std::string invoke_key;
  // Calls that came without it: only the first few are reported one by one.
  std::atomic<std::uint64_t> wrong_key_calls{0};
  InvokeHandler invoke_handler;
  std::function<base::Status(AppHandle&)> setup;
  std::vector<std::unique_ptr<Plugin>> plugins;  // core plugins first, then the registered ones
  std::vector<std::string> initialized_plugins;
  // Set by the single-instance plugin when a running instance has taken this launch's arguments over.
  bool handed_over = false;

  std::mutex states_mutex;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states;

  std::mutex windows_mutex;
  std::map<std::string, std::shared_ptr<WindowState>, std::less<>> windows;
  std::vector<std::function<void(const Window&)>> window_created_handlers;

  std::mutex trays_mutex;
  std::vector<std::shared_ptr<TrayState>> trays;
  std::vector<MenuEventHandler> menu_event_handlers;

  EventBus events;
  std::function<void(const AppHandle&, int kind, int code)> run_event_handler;
  std::mutex fatal_mutex;
  std::optional<std::string> pending_fatal;
  AsyncRuntime async_runtime{2};
  std::once_flag cleanup_once;
};

}  // namespace shell::detail
