#include "shell/plugins/opener/opener_plugin.h"

#include "shell/app/app_handle.h"
#include "shell/backend/platform.h"
#include "shell/commands/plugin_commands.h"
#include "shell/detail/app_state.h"
#include "shell/plugins/opener/url_scope.h"
#include "shell/bridge/local_content.h"

namespace shell {

namespace {

// Stands for the packaged-page condition, which comes from the rule the command bridge applies.
constexpr std::string_view kLocalPagePlaceholder = "@LOCAL_PAGE@";

constexpr std::string_view kOpenerStartScriptTemplate = R"JS((function () {
  // Only packaged pages may use the opener. Elsewhere a new-window link is left to the web view, and the window's
  // navigation policy decides where it opens.
  if (!@LOCAL_PAGE@) return;
  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var anchor = event.composedPath().find(function (node) {
      return node instanceof Node && node.nodeName.toUpperCase() === "A";
    });
    if (!anchor || !anchor.href) return;
    if (anchor.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    var url = new URL(anchor.href);
    if (["http:", "https:", "mailto:", "tel:"].indexOf(url.protocol) === -1) return;
    event.preventDefault();
    window.__VANDRELITH_INTERNALS__.invoke("plugin:opener|open_url", { url: url.toString() });
  });
})();
)JS";

}  // namespace

const std::string& opener_start_script() {
  static const std::string script = [] {
    std::string text(kOpenerStartScriptTemplate);
    text.replace(text.find(kLocalPagePlaceholder), kLocalPagePlaceholder.size(), local_page_script_condition());
    return text;
  }();
  return script;
}

std::vector<std::string> OpenerPlugin::start_scripts() const { return {opener_start_script()}; }

namespace {

using commands::Answer;
using commands::CommandCall;

// The URL must be in a scope of the grants that let the call through, or in the plugin's global scope.
Answer open_url_command(const CommandCall& call) {
  const std::string text = call.args.string("url");
  // Only the default handler is ever started: a page does not choose which program runs.
  if (call.args.has("program"))
    return base::make_error("a URL opens with its default handler here, not a named program");
  auto& state = *call.app.raw();
  auto scopes = command_scopes<OpenerUrlScope>(state.authority_mutex, state.command_authority, call.invoke.grants);
  auto global = global_scope<OpenerUrlScope>(state.authority_mutex, state.command_authority, "opener");
  if (!scopes || !global) return call.own_error((scopes ? global.error() : scopes.error()).message);
  scopes->push_back(std::move(*global));
  if (!url_in_scope(*scopes, text)) return call.own_error("Not allowed to open url " + text);
  if (auto status = open_url(call.app, text); !status) return call.own_error(status.error().message);
  return nlohmann::json(nullptr);
}

// Shows an existing file or folder in the file manager, or opens its folder.
Answer reveal_item_in_dir(const CommandCall& call) {
  const std::string path = call.args.string("path");
  // The file manager may take a while to answer, which the UI thread must not wait for.
  const AppHandle app = call.app;
  app.spawn([app, responder = call.take_answer(), path] {
    auto status = app.platform().reveal_item(path);
    (void)app.post([responder, status] {
      if (!status) return responder.reject("reveal_item_in_dir: " + status.error().message);
      responder.resolve(nullptr);
    });
  });
  return nlohmann::json(nullptr);
}

constexpr commands::PluginCommand<> kCommands[] = {
    {"open_url", open_url_command},
    {"reveal_item_in_dir", reveal_item_in_dir},
};

}  // namespace

bool OpenerPlugin::handle_command(AppHandle& app, const std::string& command, Invoke& invoke) {
  return commands::dispatch_plugin_command(app, name(), command, invoke, kCommands);
}

base::Status open_url(const AppHandle& app, const std::string& url) { return app.platform().open_url(url); }

}  // namespace shell
