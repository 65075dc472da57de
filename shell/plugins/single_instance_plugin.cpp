/*
 * Wires the single-instance channel into the app's start. In a later launch, initialize hands the
 * arguments to the running instance and ends the process. Otherwise it keeps the guard through
 * which later launches reach this one, until cleanup stops it.
 */
#include "shell/plugins/single_instance_plugin.h"

#include <cstdlib>

#include "shell/app_handle.h"
#include "shell/config/app_configuration.h"
#include "shell/detail/app_state.h"
#include "shell/plugins/single_instance/instance_channel.h"

namespace shell {

SingleInstancePlugin::SingleInstancePlugin(SecondInstanceCallback callback) : callback_(std::move(callback)) {}

SingleInstancePlugin::~SingleInstancePlugin() = default;

base::Status SingleInstancePlugin::initialize(AppHandle& app, const nlohmann::json&) {
  // Only a weak reference goes into the closures the channel keeps, so they never keep the app
  // state alive; once the state is gone, posted tasks and arriving messages are dropped.
  std::weak_ptr<detail::AppState> weak = app.raw();
  auto post = [weak](std::function<void()> task) {
    if (auto state = weak.lock()) AppHandle(state).post(std::move(task));
  };
  auto on_message = [weak, callback = callback_](single_instance::LaunchMessage message) {
    auto state = weak.lock();
    if (!state || !callback) return;
    callback(AppHandle(state), std::move(message.args), std::move(message.directory));
  };
  auto startup = single_instance::start_single_instance(app.config().identifier, app.arguments(), post, on_message);
  if (startup.role == single_instance::Role::HandedOver) {
    // A handed-over launch runs the shell's exit preparations and ends with status 0 here, so
    // initialize never returns for it.
    app.cleanup_before_exit();
    std::exit(0);
  }
  guard_ = std::move(startup.guard);
  return {};
}

void SingleInstancePlugin::cleanup() {
  if (guard_) guard_->stop();
}

}  // namespace shell
