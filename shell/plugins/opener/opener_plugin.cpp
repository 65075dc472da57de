#include "shell/plugins/opener/opener_plugin.h"

#include "shell/app_handle.h"
#include "shell/backend/platform.h"
#include "shell/commands/command_args.h"
#include "shell/detail/app_state.h"
#include "shell/plugins/opener/url_scope.h"
#include "shell/local_content.h"

namespace shell {

// The packaged pages' origins, as the command bridge tells a local page from a remote one.
static_assert(kLocalContentScheme == "vandrelith-app" && kLocalContentHost == "localhost");

const char* const kOpenerStartScript = R"JS((function () {
  // Only packaged pages may use the opener. Elsewhere a new-window link is left to the web view, and the window's
  // navigation policy decides where it opens.
  var scheme = location.protocol, host = location.hostname;
  var local = scheme === "vandrelith-app:" ? host === "localhost" || host === "vandrelith-app.localhost"
      : (scheme === "http:" || scheme === "https:") && host === "localhost";
  if (!local) return;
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

std::vector<std::string> OpenerPlugin::start_scripts() const { return {kOpenerStartScript}; }

bool OpenerPlugin::handle_command(AppHandle& app, const std::string& command, Invoke& invoke) {
  if (command == "reveal_item_in_dir") {
    reveal_item_in_dir(app, invoke);
    return true;
  }
  if (command != "open_url") return false;
  const auto url = invoke.args.is_object() ? invoke.args.find("url") : invoke.args.end();
  if (!invoke.args.is_object() || url == invoke.args.end() || !url->is_string()) {
    invoke.responder.reject(invalid_args_error(invoke.command, "url", "command open_url missing required key url"));
    return true;
  }
  const std::string text = url->get<std::string>();
  auto& state = *app.raw();
  auto scopes = command_scopes<OpenerUrlScope>(state.authority_mutex, state.command_authority, invoke.grants);
  auto global = global_scope<OpenerUrlScope>(state.authority_mutex, state.command_authority, name());
  if (!scopes || !global) {
    invoke.responder.reject((scopes ? global.error() : scopes.error()).message);
    return true;
  }
  scopes->push_back(std::move(*global));
  if (!url_in_scope(*scopes, text)) {
    invoke.responder.reject("Not allowed to open url " + text);
    return true;
  }
  if (auto status = open_url(app, text); !status) {
    invoke.responder.reject(status.error().message);
    return true;
  }
  invoke.responder.resolve(nullptr);
  return true;
}

void reveal_item_in_dir(const AppHandle& app, Invoke& invoke) {
  const auto* spec = commands::find_command("plugin:opener|reveal_item_in_dir");
  auto args = commands::CommandArgs::read(invoke, *spec);
  if (!args) return invoke.responder.reject(args.error().message);
  const std::string path = args->string("path");
  // The file manager may take a while to answer, which the UI thread must not wait for.
  Responder responder = invoke.responder;
  AppHandle handle = app;
  app.spawn([handle, responder, path] {
    auto status = handle.platform().reveal_item(path);
    (void)handle.post([responder, status] {
      if (!status) return responder.reject("reveal_item_in_dir: " + status.error().message);
      responder.resolve(nullptr);
    });
  });
}

base::Status open_url(const AppHandle& app, const std::string& url) { return app.platform().open_url(url); }

}  // namespace shell
