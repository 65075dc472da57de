#include "src/update_task.h"

#include "shell/plugins/updater/updater.h"
#include "shell/plugins/updater/updater_plugin.h"

namespace vandrelith {

void check_for_updates(const shell::AppHandle& app) {
  const auto& updater = app.state<shell::UpdaterState>();
  // A failure ends the task with one line on standard error; the program runs on unchanged.
  shell::updater::run_update_task(updater.settings, updater.environment(app));
}

}  // namespace vandrelith
