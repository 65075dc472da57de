/*
 * Builds the shared application state from the generated context and the builder's choices, and
 * runs its event loop. build connects the platform, fills the state, registers a handler that
 * serves packaged assets, then initialises the core plugins and the program's plugins in order.
 * run drives the event loop, whose ready callback runs the asset provider's set-up and the
 * start-up step. Every handle, the content handler and the loop's callbacks reach the same
 * detail::AppState, where a fatal error raised in the loop is read once the loop returns.
 */
#include "shell/app/builder.h"

#include <sodium.h>

#include <fstream>
#include <iterator>

#include "shell/app/core_plugins.h"
#include "shell/services/exit_cleanup.h"
#include "shell/detail/app_state.h"
#include "shell/detail/guard.h"
#include "shell/services/fatal.h"
#include "shell/bridge/local_content.h"

namespace shell {
namespace {

// Gives 16 random bytes as 32 lowercase hex digits, new for every build. sodium_init returns 1,
// not a failure, when the library was already started, so calling it on each build is harmless.
std::string random_invoke_key() {
  if (sodium_init() < 0) fatal("the random number generator cannot be started");
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

// Goes by the text after the last dot, compared case-sensitively. "/a/app.min.js" gives "js",
// while "/INDEX.HTML", a name with no dot and "/v1.2/readme" (extension "2/readme") all fall back
// to application/octet-stream.
std::string mime_type_for(std::string_view path) {
  const auto dot = path.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  if (extension == "html") return "text/html";
  if (extension == "js") return "text/javascript";
  if (extension == "css") return "text/css";
  if (extension == "svg") return "image/svg+xml";
  if (extension == "png") return "image/png";
  if (extension == "json") return "application/json";
  return "application/octet-stream";
}

}  // namespace

// In the kernel's argument list each argument is followed by a NUL. So "app\0-v\0" gives {"app",
// "-v"}, an empty argument stays as an empty string, and a file that cannot be read gives an empty
// list.
std::vector<std::string> process_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::string current;
  for (char c : data) {
    if (c == '\0') {
      args.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) args.push_back(std::move(current));
  return args;
}

Builder Builder::default_builder() { return Builder(); }

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  invoke_handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupStep step) {
  setup_ = std::move(step);
  return *this;
}

Builder& Builder::arguments(std::vector<std::string> args) {
  arguments_ = std::move(args);
  return *this;
}

Builder& Builder::platform(std::unique_ptr<backend::Platform> platform) {
  platform_ = std::move(platform);
  return *this;
}

base::Result<Application> Builder::build(GeneratedContext context) {
  auto state = std::make_shared<detail::AppState>();
  // The platform is initialised before anything else is filled in; if that fails, its error is
  // returned before any plugin is made.
  state->platform = platform_ ? std::move(platform_) : backend::make_platform();
  if (auto status = state->platform->initialize(); !status) return status.error();

  state->configuration = std::move(context.configuration);
  state->package_details = std::move(context.package_details);
  state->application_icon_bytes = std::move(context.application_icon_bytes);
  state->default_window_icon = std::move(context.default_window_icon);
  state->tray_icon = std::move(context.tray_icon);
  state->command_authority = std::move(context.command_authority);
  state->asset_provider = std::move(context.asset_provider);
  state->api_script_list = context.api_script_list;
  state->arguments = arguments_ ? std::move(*arguments_) : process_arguments();
  state->invoke_key = random_invoke_key();
  state->invoke_handler = std::move(invoke_handler_);

  // The content handler holds only a weak pointer. Once the state is gone, or when the context
  // brought no asset provider, every request finds nothing.
  std::weak_ptr<detail::AppState> weak = state;
  state->platform->register_local_content(
      std::string(kLocalContentScheme), [weak](std::string_view path) -> std::optional<backend::LocalContent> {
        auto app = weak.lock();
        if (!app || !app->asset_provider) return std::nullopt;
        // The root is the index page: "" and "/" ask for "/index.html", while "/app.js" asks for
        // itself and is served as text/javascript.
        const std::string asset_path = path.empty() || path == "/" ? std::string("/index.html") : std::string(path);
        auto bytes = app->asset_provider->asset_get(asset_path);
        if (!bytes) return std::nullopt;
        return backend::LocalContent{std::move(*bytes), mime_type_for(asset_path)};
      });

  // The core plugins come first, so their states, such as the path resolver, exist before any of
  // the program's plugins is initialised. Moving the builder's plugins out leaves its list empty.
  state->plugins = make_core_plugins();
  for (auto& plugin : plugins_) state->plugins.push_back(std::move(plugin));

  AppHandle handle(state);
  // The settings a plugin is initialised with come from the configuration's plugin settings.
  for (const auto& plugin : state->plugins) {
    const std::string name = plugin->name();
    const auto settings = state->configuration.plugins.find(name);
    const nlohmann::json none;
    auto status = plugin->initialize(handle, settings == state->configuration.plugins.end() ? none : settings->second);
    // The build stops at the first plugin that fails, and that plugin's name is put before its
    // message.
    if (!status) return base::make_error("plugin " + name + " failed to initialise: " + status.error().message);
    state->initialized_plugins.push_back(name);
    // A launch that a running instance took over goes no further: the rest of the plugins are that instance's.
    if (state->handed_over) {
      // Every plugin initialised so far gets its clean-up now. The start-up step is never stored,
      // because run returns 0 at once for this launch.
      handle.cleanup_before_exit();
      return Application(state);
    }
  }

  state->setup = std::move(setup_);
  return Application(state);
}

bool Application::handed_over() const { return state_->handed_over; }

int Application::run(RunEventHandler on_event) {
  auto state = state_;
  if (state->handed_over) return 0;
  AppHandle handle(state);
  // The kind travels as an int and is turned back into RunEvent::Kind here; when no on_event was
  // given, every call does nothing.
  state->run_event_handler = [on_event](const AppHandle& app, int kind, int code) {
    if (on_event) on_event(app, RunEvent{static_cast<RunEvent::Kind>(kind), code});
  };
  int code = state->platform->run_event_loop([state, handle]() mutable {
    detail::guarded_void(*state, [&] {
      // The ready callback works in this order: the kReady event, then the asset provider's
      // set-up, then the start-up step. A failing start-up step becomes a fatal error that carries
      // its message.
      state->run_event_handler(handle, static_cast<int>(RunEvent::Kind::kReady), 0);
      if (state->asset_provider) state->asset_provider->asset_setup(handle);
      if (state->setup) {
        base::Status status = state->setup(handle);
        if (!status) fatal("Failed to setup app: " + status.error().message);
      }
    });
  });
  std::optional<std::string> failure;
  {
    std::lock_guard lock(state->fatal_mutex);
    failure = state->pending_fatal;
  }
  // On a fatal error, neither the kExit event nor the plugins' clean-up runs; only the exit
  // clean-ups run before the panic leaves run.
  if (failure) {
    // A fatal error still takes away the files the process made for itself.
    run_exit_cleanups();
    throw base::Panic(*failure);
  }
  // On a normal end, kExit is sent with the loop's exit code, each plugin's clean-up runs, and
  // that code is returned.
  state->run_event_handler(handle, static_cast<int>(RunEvent::Kind::kExit), code);
  handle.cleanup_before_exit();
  return code;
}

}  // namespace shell
