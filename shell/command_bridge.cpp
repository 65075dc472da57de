#include "shell/command_bridge.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "base/url/url.h"
#include "shell/acl/access_check.h"
#include "shell/detail/app_state.h"
#include "shell/local_content.h"

namespace shell {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Defines the page's way to the native side. The invoke key is the one thing a page must show to be heard.
std::string bridge_script(const std::string& invoke_key) {
  std::string script = R"JS((function () {
  if (window.__VANDRELITH_INTERNALS__) return;
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.@CHANNEL@;
  var key = @KEY@;
  function invoke(cmd, args) {
    if (!channel) return Promise.reject("the native bridge is not available");
    var message = { cmd: String(cmd), key: key };
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      message.bytes = true;
    } else {
      message.args = args === undefined ? {} : args;
    }
    return channel.postMessage(JSON.stringify(message)).then(function (reply) {
      return JSON.parse(reply);
    }, function (error) {
      var text = error && error.message !== undefined ? error.message : error;
      try { text = JSON.parse(text); } catch (e) {}
      throw text;
    });
  }
  Object.defineProperty(window, "__VANDRELITH_INTERNALS__", {
    value: Object.freeze({ invoke: invoke }),
    writable: false, enumerable: false, configurable: false
  });
})();
)JS";
  auto replace = [&script](std::string_view marker, const std::string& value) {
    script.replace(script.find(marker), marker.size(), value);
  };
  replace("@CHANNEL@", std::string(kBridgeChannel));
  replace("@KEY@", nlohmann::json(invoke_key).dump());
  return script;
}

void answer_error(const backend::PageReply& reply, const std::string& error) {
  reply(false, nlohmann::json(error).dump());
}

}  // namespace

std::vector<std::string> web_view_start_scripts(const AppHandle& app) {
  const auto& state = *app.raw();
  std::vector<std::string> scripts{bridge_script(state.invoke_key)};
  for (const auto& plugin : state.plugins) {
    for (auto& script : plugin->start_scripts()) scripts.push_back(std::move(script));
  }
  if (state.api_script_list) {
    for (std::string_view script : *state.api_script_list) scripts.emplace_back(script);
  }
  return scripts;
}

bool is_local_page(std::string_view page_url) {
  auto url = base::Url::parse(page_url);
  if (!url) return false;
  const bool web = url->scheme() == "http" || url->scheme() == "https";
  if (web && url->host() == kLocalContentHost) return true;
  if (url->scheme() != kLocalContentScheme) return false;
  if (url->host() == kLocalContentHost) return true;
  // "<scheme>.localhost" for the one URI scheme the shell registers.
  return url->host() == std::string(kLocalContentScheme) + ".localhost";
}

void handle_page_message(const AppHandle& app, const Window& window, std::string_view page_url,
                         std::string_view message_json, backend::PageReply reply) {
  const auto& state = *app.raw();
  nlohmann::json message = nlohmann::json::parse(message_json, nullptr, false);
  if (message.is_discarded() || !message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    answer_error(reply, "invalid page call");
    return;
  }
  const std::string command = message["cmd"].get<std::string>();
  const auto key = message.find("key");
  if (key == message.end() || !key->is_string() || key->get<std::string>() != state.invoke_key) {
    // Neither key is written out: the expected one is a secret of this run.
    std::fprintf(stderr, "page call to %s ignored: it carried the wrong invoke key\n", command.c_str());
    return;
  }

  const bool local = is_local_page(page_url);
  const bool plugin_command = command.rfind(kPluginPrefix, 0) == 0;
  GrantLookup lookup = look_up_grants(app.raw()->authority_mutex, state.command_authority, command, window,
                                      window.label(), local, page_url);
  const bool has_app_manifest = lookup.has_app_manifest;
  const bool granted = lookup.grants.has_value();
  const bool checked = plugin_command || !local || has_app_manifest;
  if (checked && !granted) {
    answer_error(reply, "Command " + command + " not allowed by ACL");
    return;
  }

  Invoke invoke;
  invoke.command = command;
  if (message.value("bytes", false)) {
    invoke.raw_bytes = true;
  } else {
    invoke.args = message.contains("args") ? message["args"] : nlohmann::json::object();
  }
  invoke.window = window;
  invoke.webview_label = window.label();
  invoke.responder = Responder(std::move(reply));
  if (lookup.grants) invoke.grants = std::move(*lookup.grants);

  if (plugin_command) {
    const std::string rest = command.substr(kPluginPrefix.size());
    const auto bar = rest.find('|');
    const std::string plugin_name = rest.substr(0, bar);
    const std::string plugin_command_name = bar == std::string::npos ? std::string() : rest.substr(bar + 1);
    Plugin* plugin = app.plugin(plugin_name);
    if (plugin == nullptr) {
      invoke.responder.reject("plugin " + plugin_name + " not found");
      return;
    }
    AppHandle handle = app;
    if (!plugin->handle_command(handle, plugin_command_name, invoke)) {
      invoke.responder.reject("Command " + command + " not found");
    }
    return;
  }
  if (!state.invoke_handler || !state.invoke_handler(invoke)) {
    invoke.responder.reject("Command " + command + " not found");
  }
}

}  // namespace shell
