/*
 * Joins the single-instance channel to the application. initialize starts the channel, posting
 * each launch message to the UI loop and handing it to the callback, then acts on the role it gets
 * back. As primary, the plugin keeps the guard until cleanup stops it.
 */
#include "shell/plugins/single_instance/single_instance_plugin.h"

#include <cstdio>

#include "shell/app/app_handle.h"
#include "shell/config/app_configuration.h"
#include "shell/detail/app_state.h"
#include "shell/plugins/single_instance/hand_over.h"

namespace shell {

SingleInstancePlugin::SingleInstancePlugin(SecondInstanceCallback callback) : callback_(std::move(callback)) {}

SingleInstancePlugin::~SingleInstancePlugin() = default;

base::Status SingleInstancePlugin::initialize(AppHandle& app, const nlohmann::json&) {
  // Both lambdas hold only a weak reference, so work queued by the server thread or the UI loop
  // does not keep the app state alive. Once that state is gone, they do nothing.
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
  switch (startup.role) {
    case single_instance::Role::kPrimary: guard_ = std::move(startup.guard); break;
    // The running instance has handled this launch's message, and the app state records that.
    case single_instance::Role::kHandedOver: app.raw()->handed_over = true; break;
    case single_instance::Role::kFailed: return base::make_error(startup.reason);
    case single_instance::Role::kOrdinary:
      // The program still runs, but later launches cannot find it: a second window and tray icon need a word.
      std::fprintf(stderr, "this instance runs on its own and later launches will not find it: %s\n",
                   startup.reason.c_str());
      break;
  }
  return {};
}

void SingleInstancePlugin::cleanup() {
  if (guard_) guard_->stop();
}

}  // namespace shell
