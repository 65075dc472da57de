// The application as the program assembles it (its plugins with their page scripts, its command handler, its
// generated context and permission table) on the GTK backend, with a start-up step of its own: one window "main" on
// the packaged starter page, without the program's navigation policy. That is the one place the plugins' page
// commands are granted, and the program's own main window, on the production origin, never shows it.
// The window runs the script in the file named by VANDRELITH_LOCAL_MAIN_SCRIPT after the shell's own scripts.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "shell/bridge/local_content.h"
#include "shell/windows/window.h"
#include "src/run.h"
#include "src/setup.h"

namespace {

constexpr const char* kScriptVariable = "VANDRELITH_LOCAL_MAIN_SCRIPT";

base::Status open_local_main_window(shell::AppHandle& app, std::string script) {
  auto window = shell::WebviewWindowBuilder(app, std::string(vandrelith::kMainWindowLabel),
                                            *base::Url::parse(shell::kLocalContentUrl))
                    .title("Local main")
                    .inner_size(480, 360)
                    .initialization_script(std::move(script))
                    .build();
  if (!window) return window.error();
  return {};
}

}  // namespace

int main() {
  const char* path = std::getenv(kScriptVariable);
  std::ifstream file;
  if (path) file.open(path);
  std::ostringstream script;
  if (file.is_open()) script << file.rdbuf();
  if (script.str().empty()) {
    std::fprintf(stderr, "%s must name a readable, non-empty script file\n", kScriptVariable);
    return 2;
  }
  shell::Builder builder = vandrelith::assemble_builder();
  builder.setup([script = script.str()](shell::AppHandle& app) { return open_local_main_window(app, script); });
  vandrelith::program_entry(std::move(builder));
  return 0;
}
