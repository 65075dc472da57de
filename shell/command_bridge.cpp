/*
 * Carries a page's call from the web view to a native handler. web_view_start_scripts gives each
 * web view the bridge script, which posts {cmd, key, args or bytes} as JSON text on the bridge
 * channel. handle_page_message checks that text in a fixed order: nesting depth, JSON shape,
 * command name, invoke key, arguments, then permission grants. Only after all of these pass does
 * it build an Invoke. A command with the plugin prefix goes to the named plugin and any other goes
 * to the application's invoke handler; either way the page is rejected with "not found" when no
 * one takes the call.
 */
#include "shell/command_bridge.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "base/url/origin.h"
#include "base/url/url.h"
#include "shell/acl/access_check.h"
#include "shell/detail/app_state.h"
#include "shell/local_content.h"

namespace shell {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Defines the page's way to the native side. The invoke key is the one thing a page must show to be heard.
std::string bridge_script(const std::string& invoke_key) {
  // The script returns early when the internals object already exists, so a second run keeps the
  // first key. The object is frozen and defined non-writable and non-configurable, so page scripts
  // cannot swap out invoke. A binary argument sends only bytes: true and no args. A rejection's
  // text is parsed as JSON when it can be, so the page gets back the value that answer_error
  // encoded.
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
  // Replaces only the first occurrence of the marker; each marker appears once in the script.
  auto replace = [&script](std::string_view marker, const std::string& value) {
    script.replace(script.find(marker), marker.size(), value);
  };
  replace("@CHANNEL@", std::string(kBridgeChannel));
  // The key is written as a JSON string literal, which JavaScript also reads as a string, so any
  // quotes or backslashes in it come out escaped.
  replace("@KEY@", nlohmann::json(invoke_key).dump());
  return script;
}

// Errors go back with ok false as a JSON-encoded string, the same shape Responder::reject sends.
void answer_error(const backend::PageReply& reply, const std::string& error) {
  reply(false, nlohmann::json(error).dump());
}

// Deeper than any call of ours; the JSON values' copies and serialization recurse once a level.
constexpr std::size_t kMaxNesting = 128;

// Whether arrays and objects in the text nest deeper than `limit`, strings skipped. Not a validation: the parser
// does that after.
bool nesting_beyond(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // A backslash skips the next character, so an escaped quote inside a string does not end it.
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Stops at the first level past the limit: with a limit of 2, "[[[" returns true on the
      // third '['.
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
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

void handle_page_message(const AppHandle& app, const Window& window, std::string_view page_url,
                         std::string_view message_json, backend::PageReply reply) {
  const auto& state = *app.raw();
  // This runs on the raw text before parsing, so no JSON value deeper than the limit is ever
  // built.
  if (nesting_beyond(message_json, kMaxNesting)) {
    answer_error(reply, "invalid page call: nested too deeply");
    return;
  }
  // With exceptions off, malformed text gives a discarded value instead of throwing.
  nlohmann::json message = nlohmann::json::parse(message_json, nullptr, false);
  if (message.is_discarded() || !message.is_object()) {
    answer_error(reply, "invalid page call: not a JSON object");
    return;
  }
  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) {
    answer_error(reply, "invalid page call: \"cmd\" must be a string");
    return;
  }
  std::string command = std::move(cmd->get_ref<std::string&>());
  const auto key = message.find("key");
  // A missing or wrong key gets no answer at all, unlike every other failure here, and reply is
  // dropped uncalled. The command is logged through a JSON dump, so control characters in it come
  // out escaped.
  if (key == message.end() || !key->is_string() || key->get_ref<const std::string&>() != state.invoke_key) {
    // Neither key is written out: the expected one is a secret of this run.
    std::fprintf(stderr, "page call to %s ignored: it carried the wrong invoke key\n",
                 nlohmann::json(command).dump().c_str());
    return;
  }

  Invoke invoke;
  const auto bytes = message.find("bytes");
  // Only a literal true selects a raw bytes payload; args then stays null and is ignored even if
  // the message has it.
  if (bytes != message.end() && bytes->is_boolean() && bytes->get<bool>()) {
    invoke.raw_bytes = true;
  } else if (const auto args = message.find("args"); args == message.end()) {
    invoke.args = nlohmann::json::object();
  } else if (args->is_object()) {
    // Moved, not copied: a copy of a deep value would recurse as deep.
    invoke.args = std::move(*args);
  } else {
    answer_error(reply, "invalid page call: \"args\" must be a JSON object");
    return;
  }

  const bool local = is_local_page(page_url);
  const bool plugin_command = command.rfind(kPluginPrefix, 0) == 0;
  GrantLookup lookup = look_up_grants(app.raw()->authority_mutex, state.command_authority, command, window,
                                      window.label(), local, page_url);
  const bool has_app_manifest = lookup.has_app_manifest;
  const bool granted = lookup.grants.has_value();
  // A grant is required for every plugin command and for every call from a page that is not
  // packaged. A core command from a packaged page is checked only when the app has a manifest. For
  // example, a packaged page calling "greet" with no manifest passes ungranted, while
  // "plugin:fs|read" from the same page still needs a grant.
  const bool checked = plugin_command || !local || has_app_manifest;
  if (checked && !granted) {
    answer_error(reply, "Command " + command + " not allowed by ACL");
    return;
  }

  invoke.command = std::move(command);
  invoke.app = app;
  invoke.window = window;
  invoke.webview_label = window.label();
  // From here on the page is answered only through the responder, which sends at most once.
  invoke.responder = Responder(std::move(reply));
  if (lookup.grants) invoke.grants = std::move(*lookup.grants);

  if (plugin_command) {
    // Splits "plugin:window|title" into plugin "window" and command "title". With no '|', the
    // whole rest is the plugin name and the command name is empty.
    const std::string_view rest = std::string_view(invoke.command).substr(kPluginPrefix.size());
    const auto bar = rest.find('|');
    const std::string plugin_name(rest.substr(0, bar));
    const std::string plugin_command_name(bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1));
    Plugin* plugin = app.plugin(plugin_name);
    if (plugin == nullptr) {
      invoke.responder.reject("plugin " + plugin_name + " not found");
      return;
    }
    AppHandle handle = app;
    // A plugin that declines the call has normally left the responder unanswered, so this reject
    // becomes the page's answer. If the plugin answered already, the responder drops it.
    if (!plugin->handle_command(handle, plugin_command_name, invoke)) {
      invoke.responder.reject("Command " + invoke.command + " not found");
    }
    return;
  }
  // An absent application handler counts as not taking the call.
  if (!state.invoke_handler || !state.invoke_handler(invoke)) {
    invoke.responder.reject("Command " + invoke.command + " not found");
  }
}

}  // namespace shell
