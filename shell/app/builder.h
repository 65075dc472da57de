#pragma once
// Assembling and running an application: plugins, the command handler, the start-up step, then the event loop.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/app/app_handle.h"
#include "shell/backend/platform.h"
#include "shell/app/generated_context.h"
#include "shell/bridge/invoke.h"
#include "shell/app/plugin.h"

namespace shell {

using SetupStep = std::function<base::Status(AppHandle& app)>;

// What the event loop tells the application-event handler (the exit request among them).
struct RunEvent {
  enum class Kind { kReady, kExitRequested, kExit };
  Kind kind;
  int exit_code = 0;
};
using RunEventHandler = std::function<void(const AppHandle& app, const RunEvent& event)>;

class Application {
 public:
  explicit Application(std::shared_ptr<detail::AppState> state) : state_(std::move(state)) {}
  AppHandle handle() const { return AppHandle(state_); }
  // True when the single-instance plugin handed this launch over to the running instance: the shell's clean-up has
  // run, the plugins after it were never initialised, and the process is to end with exit code 0.
  bool handed_over() const;
  // Runs the event loop on this thread until the application exits, then the shell's clean-up; returns the exit
  // code. A fatal error in a handler stops the loop after the current task and leaves here as base::Panic. An
  // application that was handed over has nothing to run: 0 at once.
  int run(RunEventHandler on_event = {});

 private:
  std::shared_ptr<detail::AppState> state_;
};

class Builder {
 public:
  // No plugins of the program's, no command handler, a start-up step that does nothing.
  static Builder default_builder();

  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& invoke_handler(InvokeHandler handler);
  Builder& setup(SetupStep step);
  // The process arguments the application sees (program path first); by default the process's own.
  Builder& arguments(std::vector<std::string> args);
  // The desktop the application runs on; by default the linked backend's (backend::make_platform()).
  Builder& platform(std::unique_ptr<backend::Platform> platform);

  // Connects the platform, makes the core plugins and then the registered plugins, each initialised in order;
  // stops after the plugin that handed the launch over, if one did (Application::handed_over).
  base::Result<Application> build(GeneratedContext context);

 private:
  Builder() = default;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  InvokeHandler invoke_handler_;
  SetupStep setup_;
  std::optional<std::vector<std::string>> arguments_;
  std::unique_ptr<backend::Platform> platform_;
};

// The process's own command line, program path first.
std::vector<std::string> process_arguments();

}  // namespace shell
