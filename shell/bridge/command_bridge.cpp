#include "shell/bridge/command_bridge.h"

#include <cstdio>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/url/origin.h"
#include "base/url/url.h"
#include "shell/acl/access_check.h"
#include "shell/bridge/bridge_scripts.h"
#include "shell/detail/app_state.h"
#include "shell/bridge/local_content.h"

namespace shell {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

void answer_error(const backend::PageReply& reply, std::string_view error) {
  reply(false, nlohmann::json(std::string(error)).dump());
}

// Compares without stopping at the first difference, so the time taken tells nothing of the key.
bool same_key(std::string_view given, std::string_view key) {
  if (given.size() != key.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < key.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ key[i]);
  return difference == 0;
}

// A page that keeps calling without the key is told of a few times, then at each power of ten: the standard error
// stream is not for a page to fill.
void report_wrong_key(std::atomic<std::uint64_t>& count) {
  const std::uint64_t seen = ++count;
  std::uint64_t power = 10;
  while (power < seen && power <= UINT64_MAX / 10) power *= 10;
  // Neither key is written out: the expected one is a secret of this run.
  if (seen <= 3) {
    std::fprintf(stderr, "page call ignored: it carried the wrong invoke key\n");
  } else if (seen == power) {
    std::fprintf(stderr, "page calls ignored for the wrong invoke key: %llu so far\n",
                 static_cast<unsigned long long>(seen));
  }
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
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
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
  std::vector<std::string> scripts{page_bridge_script()};
  for (const auto& plugin : state.plugins) {
    for (auto& script : plugin->start_scripts()) scripts.push_back(std::move(script));
  }
  if (state.api_script_list) {
    for (std::string_view script : *state.api_script_list) scripts.emplace_back(script);
  }
  return scripts;
}

std::string page_message(std::string_view invoke_key, std::string_view call_json) {
  std::string message;
  message.reserve(invoke_key.size() + 1 + call_json.size());
  message.append(invoke_key).append(1, '\n').append(call_json);
  return message;
}

void handle_page_message(const AppHandle& app, const Window& window, std::string_view sender_origin,
                         std::string_view message, backend::PageReply reply) {
  auto& state = *app.raw();
  // The key comes first and alone, so that nothing of a call without it is read, let alone answered.
  const auto bar = message.find('\n');
  if (bar == std::string_view::npos || !same_key(message.substr(0, bar), state.invoke_key)) {
    report_wrong_key(state.wrong_key_calls);
    return;
  }
  std::string_view call = message.substr(bar + 1);
  if (call.size() > kMaxPageMessageBytes) {
    answer_error(reply, kPageMessageTooLarge);
    return;
  }
  // The call's JSON is one line; each line after it is the Base64 of one binary value it carries.
  std::vector<std::string_view> attachments;
  if (const auto end = call.find('\n'); end != std::string_view::npos) {
    for (std::string_view rest = call.substr(end + 1);;) {
      const auto next = rest.find('\n');
      attachments.push_back(rest.substr(0, next));
      if (next == std::string_view::npos) break;
      rest.remove_prefix(next + 1);
    }
    call = call.substr(0, end);
  }
  if (nesting_beyond(call, kMaxNesting)) {
    answer_error(reply, "invalid page call: nested too deeply");
    return;
  }
  nlohmann::json parsed = nlohmann::json::parse(call, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    answer_error(reply, "invalid page call: not a JSON object");
    return;
  }
  const auto cmd = parsed.find("cmd");
  if (cmd == parsed.end() || !cmd->is_string()) {
    answer_error(reply, "invalid page call: \"cmd\" must be a string");
    return;
  }
  std::string command = std::move(cmd->get_ref<std::string&>());

  const bool local = is_local_page(sender_origin);
  const bool plugin_command = command.rfind(kPluginPrefix, 0) == 0;
  GrantLookup lookup = look_up_grants(state.authority_mutex, state.command_authority, command, window, window.label(),
                                      local, sender_origin);
  const bool has_app_manifest = lookup.has_app_manifest;
  const bool granted = lookup.grants.has_value();
  const bool checked = plugin_command || !local || has_app_manifest;
  if (checked && !granted) {
    answer_error(reply, "Command " + command + " not allowed by ACL");
    return;
  }

  // The call's arguments are read only once it may run: a refused command is told so, whatever else is wrong.
  Invoke invoke;
  if (const auto bytes = parsed.find("bytes"); bytes != parsed.end()) {
    const bool placed = bytes->is_number_unsigned() && bytes->get<std::uint64_t>() < attachments.size();
    auto decoded = placed ? base::base64_decode(attachments[bytes->get<std::uint64_t>()])
                          : base::Result<std::string>(base::make_error("no such value"));
    if (!decoded) {
      answer_error(reply, "invalid page call: \"bytes\" must name a binary value of the call");
      return;
    }
    invoke.raw_bytes = true;
    invoke.bytes = std::move(*decoded);
  } else if (const auto args = parsed.find("args"); args == parsed.end()) {
    invoke.args = nlohmann::json::object();
  } else if (args->is_object()) {
    // Moved, not copied: a copy of a deep value would recurse as deep.
    invoke.args = std::move(*args);
  } else {
    answer_error(reply, "invalid page call: \"args\" must be a JSON object");
    return;
  }

  invoke.attachments = std::move(attachments);
  invoke.command = std::move(command);
  invoke.app = app;
  invoke.window = window;
  invoke.webview_label = window.label();
  invoke.responder = Responder(std::move(reply));
  if (lookup.grants) invoke.grants = std::move(*lookup.grants);

  if (plugin_command) {
    const std::string_view rest = std::string_view(invoke.command).substr(kPluginPrefix.size());
    const auto pipe = rest.find('|');
    const std::string plugin_name(rest.substr(0, pipe));
    const std::string plugin_command_name(pipe == std::string_view::npos ? std::string_view() : rest.substr(pipe + 1));
    Plugin* plugin = app.plugin(plugin_name);
    if (plugin == nullptr) {
      invoke.responder.reject("plugin " + plugin_name + " not found");
      return;
    }
    AppHandle handle = app;
    if (!plugin->handle_command(handle, plugin_command_name, invoke)) {
      invoke.responder.reject("Command " + invoke.command + " not found");
    }
    return;
  }
  if (!state.invoke_handler || !state.invoke_handler(invoke)) {
    invoke.responder.reject("Command " + invoke.command + " not found");
  }
}

}  // namespace shell
