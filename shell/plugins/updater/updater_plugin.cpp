#include "shell/plugins/updater/updater_plugin.h"

#include "shell/app/app_handle.h"
#include "shell/config/package_details.h"
#include "shell/plugins/updater/package_kind.h"
#include "shell/plugins/updater/page_commands.h"
#include "shell/plugins/updater/updater.h"
#include "shell/services/process_exit.h"

namespace shell {

base::Status UpdaterPlugin::initialize(AppHandle& app, const nlohmann::json& settings) {
  auto parsed = updater::parse_updater_settings(settings);
  if (!parsed) return parsed.error();
  app.manage(std::make_shared<UpdaterState>(UpdaterState{std::move(parsed).value()}));
  return {};
}

bool UpdaterPlugin::handle_command(AppHandle& app, const std::string& command, Invoke& invoke) {
  return updater::handle_page_command(app, command, invoke);
}

updater::UpdaterEnvironment UpdaterState::environment(const AppHandle& app) const {
  updater::UpdaterEnvironment environment;
  environment.current_version = app.package_info().version;
  environment.package_kind = std::string(updater::package_kind());
  environment.program_args = app.arguments();
  // Empty in the shipped build: only the system's certificate store is trusted.
  environment.extra_ca_file = updater::default_extra_ca_file();
  environment.cleanup_before_exit = [app] { app.cleanup_before_exit(); };
  // The clean-up has run: end at once, from the update task's thread, without unwinding the UI thread's objects.
  environment.exit_process = [](int code) { end_process(code); };
  environment.restart = [app] { app.restart(); };
  return environment;
}

}  // namespace shell
