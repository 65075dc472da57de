/*
 * Implements the notification plugin's page commands, which are dispatched by name through the
 * kCommands table. Each handler wraps the call in Call so that its errors carry the command name.
 * It then validates the JSON arguments into Notification values or id lists and acts on the app's
 * NotificationState or on the per-app ActionTypes registry. Handlers that must wait for the
 * desktop's services use answer_later, which runs the work on the async runtime and settles the
 * page's promise from the UI thread; the others answer directly.
 */
#include "shell/plugins/notification/notification_commands.h"

#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "shell/app/app_handle.h"
#include "shell/backend/platform.h"
#include "shell/commands/plugin_commands.h"
#include "shell/app/event_bus.h"
#include "shell/plugins/core/event/event_plugin.h"
#include "shell/plugins/notification/notification_state.h"

namespace shell {
namespace {

using commands::CommandArgs;
using commands::JsonType;
using nlohmann::json;

// Freedesktop notification servers have no channels, which are an Android notion.
constexpr const char* kNoChannels = "this desktop's notification server has no notification channels";

// The action types pages registered, by id; a notification that names one carries its actions.
class ActionTypes {
 public:
  // Registering an id again replaces its actions instead of merging them.
  void put(std::string id, std::vector<backend::NotificationAction> actions) {
    std::lock_guard lock(mutex_);
    types_[std::move(id)] = std::move(actions);
  }
  // Returns a copy, so the caller keeps the actions after the lock is released, and a later put
  // cannot change them.
  std::optional<std::vector<backend::NotificationAction>> find(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto found = types_.find(id);
    if (found == types_.end()) return std::nullopt;
    return found->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<backend::NotificationAction>> types_;
};

// The notification commands name themselves in their errors by their own name ("notify: ...").
struct Call : commands::CommandCall {
  // The name comes from the argument spec, so commands that share a handler, such as notify and
  // show, still report their own name.
  explicit Call(const commands::CommandCall& call) : CommandCall(call), name(call.args.spec().name) {}

  base::Error failure(const std::string& why) const { return own_error(name + ": " + why); }

  std::string name;
};

// Creates the registry on first use and stores it in the app's managed state, so every command of
// the same app shares one registry.
ActionTypes& action_types(const AppHandle& app) {
  if (auto types = app.try_state<ActionTypes>()) return *types;
  app.manage(std::make_shared<ActionTypes>());
  return *app.try_state<ActionTypes>();
}

// A member of an object argument: absent or null gives nothing; a value of another type is the argument's error.
base::Result<const json*> member(const Call& call, std::string_view argument, std::string_view path, const json& object,
                                 std::string_view key, JsonType type) {
  // For example, with path "options." and key "title", a number there gives the error
  // "options.title: " followed by the mismatch text.
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return static_cast<const json*>(nullptr);
  if (auto mismatch = commands::type_mismatch(*found, type)) {
    return call.argument_error(argument, std::string(path) + std::string(key) + ": " + *mismatch);
  }
  return &*found;
}

base::Result<std::int32_t> notification_id(const Call& call, std::string_view argument, const json& value,
                                           std::string_view path) {
  // Unsigned JSON numbers are accepted up to INT32_MAX and signed ones down to INT32_MIN. Floats,
  // strings and larger values fall through to the error, so 2147483648 and 1.5 are both refused.
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= static_cast<std::uint64_t>(kMax)) {
    return static_cast<std::int32_t>(value.get<std::uint64_t>());
  }
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    const auto wide = value.get<std::int64_t>();
    if (wide >= std::numeric_limits<std::int32_t>::min() && wide <= kMax) return static_cast<std::int32_t>(wide);
  }
  return call.argument_error(argument, std::string(path) + ": expected a notification id, a 32-bit integer");
}

// The page's notification options. Title and body are shown; an id names it for the pending and active lists;
// actionTypeId adds the actions of a registered action type. Options this desktop cannot honour are refused.
base::Result<Notification> notification_options(const Call& call, std::string_view argument, const json& options,
                                                const std::string& path) {
  if (!options.is_object()) return call.argument_error(argument, path + ": expected a map");
  // A schedule member that is present and not null rejects the whole call before any other option
  // is read.
  if (options.contains("schedule") && !options["schedule"].is_null()) {
    return call.failure("this desktop's notification server shows notifications at once and cannot schedule them");
  }
  Notification notification;
  auto title = member(call, argument, path + ".", options, "title", JsonType::kString);
  if (!title) return title.error();
  // An absent or null title is an error, while an absent body leaves the body empty.
  if (!*title) return call.argument_error(argument, path + ".title: a notification needs a title");
  notification.title = (*title)->get<std::string>();
  auto body = member(call, argument, path + ".", options, "body", JsonType::kString);
  if (!body) return body.error();
  if (*body) notification.body = (*body)->get<std::string>();
  if (auto id = options.find("id"); id != options.end() && !id->is_null()) {
    auto read = notification_id(call, argument, *id, path + ".id");
    if (!read) return read.error();
    notification.id = *read;
  }
  auto type = member(call, argument, path + ".", options, "actionTypeId", JsonType::kString);
  if (!type) return type.error();
  if (*type) {
    const std::string type_id = (*type)->get<std::string>();
    // The action type is resolved when the notification is read, so registering that type again
    // later does not change this notification's buttons.
    auto actions = action_types(call.app).find(type_id);
    if (!actions) return call.failure("no action type " + json(type_id).dump() + " is registered");
    notification.actions = std::move(*actions);
  }
  return notification;
}

base::Result<std::vector<std::int32_t>> id_list(const Call& call) {
  const json& list = call.args.value("notifications");
  std::vector<std::int32_t> ids;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // An id, or a notification as the pending and active lists give it.
    const json& item = list[i];
    const std::string path = "notifications[" + std::to_string(i) + "]";
    // An object without an id member is passed whole to notification_id, which then refuses it as
    // not a number.
    const json& value = item.is_object() && item.contains("id") ? item["id"] : item;
    auto id = notification_id(call, "notifications", value, path);
    if (!id) return id.error();
    ids.push_back(*id);
  }
  return ids;
}

json record_list(const std::vector<NotificationRecord>& records) {
  json list = json::array();
  for (const auto& record : records)
    list.push_back({{"id", record.id}, {"title", record.title}, {"body", record.body}});
  return list;
}

// Off the UI thread, which must not wait for the desktop's services; the page gets what `work` answers, from the UI
// thread as every other answer.
base::Result<json> answer_later(const Call& call, std::function<base::Result<json>()> work) {
  // The answer is taken from the call before spawning, and the empty json returned below is not
  // what the page receives.
  Responder responder = call.take_answer();
  AppHandle app = call.app;
  app.spawn([app, responder, work = std::move(work)] {
    auto answer = std::make_shared<base::Result<json>>(work());
    (void)app.post([responder, answer] {
      // An error from work rejects the page's promise with its message; a value resolves it.
      if (*answer) {
        responder.resolve(**answer);
      } else {
        responder.reject(answer->error().message);
      }
    });
  });
  return json();
}

std::string permission_state(const AppHandle& app) {
  // The state depends only on whether a notification server is available, so no permission command
  // ever answers "prompt".
  return app.platform().notification_server_available() ? "granted" : "denied";
}

base::Result<json> permission(const Call& call) {
  const std::string& command = call.name;
  AppHandle app = call.app;
  // One lambda serves four commands. is_permission_granted gives a boolean, check_permissions
  // gives {"display": state}, and permission_state and request_permission give the state string.
  // command and app are copied because the lambda runs after this call has returned.
  return answer_later(call, [command, app]() -> base::Result<json> {
    const std::string state = permission_state(app);
    if (command == "is_permission_granted") return json(state == "granted");
    if (command == "check_permissions") return json{{"display", state}};
    return json(state);
  });
}

base::Result<json> show(const Call& call) {
  auto notification = notification_options(call, "options", call.args.value("options"), "options");
  if (!notification) return notification.error();
  // A duplicate id is the only failure show reports; display errors happen later on the async
  // runtime and never reach this answer.
  if (auto status = call.app.state<NotificationState>().show(call.app, std::move(*notification)); !status) {
    return call.failure(status.error().message);
  }
  return json();
}

base::Result<json> batch(const Call& call) {
  const json& list = call.args.value("notifications");
  std::vector<Notification> notifications;
  // All are read before any is shown, so a bad one shows none.
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto notification =
        notification_options(call, "notifications", list[i], "notifications[" + std::to_string(i) + "]");
    if (!notification) return notification.error();
    notifications.push_back(std::move(*notification));
  }
  auto& state = call.app.state<NotificationState>();
  // A show that fails part way leaves the earlier notifications of the batch handed over, because
  // each one is shown as it is reached.
  for (auto& notification : notifications) {
    if (auto status = state.show(call.app, std::move(notification)); !status) {
      return call.failure(status.error().message);
    }
  }
  return json();
}

base::Result<json> cancel(const Call& call) {
  auto ids = id_list(call);
  if (!ids) return ids.error();
  // Answers only the ids that were still pending; unknown, shown or already cancelled ids are left
  // out without an error.
  return json(call.app.state<NotificationState>().cancel(*ids));
}

base::Result<json> remove_active(const Call& call) {
  auto ids = id_list(call);
  if (!ids) return ids.error();
  AppHandle app = call.app;
  // Closing shown notifications waits on the server, so it runs off the UI thread and answers the
  // ids actually closed.
  return answer_later(call, [app, ids = std::move(*ids)]() -> base::Result<json> {
    return json(app.state<NotificationState>().remove_active(app, ids));
  });
}

// Pending means the notification was handed over but the server has not yet answered with an id;
// cancelled entries are left out of both lists.
base::Result<json> get_pending(const Call& call) { return record_list(call.app.state<NotificationState>().pending()); }

base::Result<json> get_active(const Call& call) { return record_list(call.app.state<NotificationState>().active()); }

base::Result<json> register_action_types(const Call& call) {
  const json& list = call.args.value("types");
  std::vector<std::pair<std::string, std::vector<backend::NotificationAction>>> types;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string path = "types[" + std::to_string(i) + "]";
    const json& type = list[i];
    if (!type.is_object()) return call.argument_error("types", path + ": expected a map");
    auto id = member(call, "types", path + ".", type, "id", JsonType::kString);
    if (!id) return id.error();
    if (!*id) return call.argument_error("types", path + ".id: an action type needs an id");
    auto actions = member(call, "types", path + ".", type, "actions", JsonType::kArray);
    if (!actions) return actions.error();
    std::vector<backend::NotificationAction> read;
    // An absent or null actions member gives a type with no actions.
    for (std::size_t j = 0; *actions && j < (*actions)->size(); ++j) {
      const std::string at = path + ".actions[" + std::to_string(j) + "]";
      const json& action = (**actions)[j];
      if (!action.is_object()) return call.argument_error("types", at + ": expected a map");
      auto action_id = member(call, "types", at + ".", action, "id", JsonType::kString);
      if (!action_id) return action_id.error();
      auto title = member(call, "types", at + ".", action, "title", JsonType::kString);
      if (!title) return title.error();
      // The missing-member check comes after both type checks, so a wrong type is reported before
      // a missing id or title.
      if (!*action_id || !*title) return call.argument_error("types", at + ": an action needs an id and a title");
      read.push_back({(*action_id)->get<std::string>(), (*title)->get<std::string>()});
    }
    types.emplace_back((*id)->get<std::string>(), std::move(read));
  }
  // Every type is validated before any is stored, so one bad entry registers none of the list.
  auto& registered = action_types(call.app);
  for (auto& [id, actions] : types) registered.put(std::move(id), std::move(actions));
  return json();
}

base::Result<json> register_listener(const Call& call) {
  const std::string event = call.args.string("event");
  if (event != kNotificationActionEvent && event != kNotificationClosedEvent) {
    return call.failure("no notification event " + json(event).dump() + "; there are \"" +
                        std::string(kNotificationActionEvent) + "\" and \"" + std::string(kNotificationClosedEvent) +
                        "\"");
  }
  // The page names the plain event, but the listener is attached to the prefixed bus name, in the
  // calling web view, with the page's handler number.
  return listen_in_page(call, notification_bus_event(event), EventTarget::labelled(call.webview()),
                        call.args.integer("handler"));
}

// Listing channels answers an empty list instead of failing, while creating or deleting a channel
// is refused with kNoChannels.
base::Result<json> list_channels(const Call&) { return json::array(); }

base::Result<json> no_channels(const Call& call) { return call.failure(kNoChannels); }

// Kept in name order. Several names share a handler: notify and show share one, and four
// permission commands share another.
constexpr commands::PluginCommand<Call> kCommands[] = {
    {"batch", batch},
    {"cancel", cancel},
    {"check_permissions", permission},
    {"create_channel", no_channels},
    {"delete_channel", no_channels},
    {"get_active", get_active},
    {"get_pending", get_pending},
    {"is_permission_granted", permission},
    {"list_channels", list_channels},
    {"notify", show},
    {"permission_state", permission},
    {"register_action_types", register_action_types},
    {"register_listener", register_listener},
    {"remove_active", remove_active},
    {"request_permission", permission},
    {"show", show},
};

}  // namespace

bool run_notification_command(const AppHandle& app, const std::string& command, Invoke& invoke) {
  // Looks the command up in kCommands under the plugin name "notification"; an unknown command
  // gives false.
  return commands::dispatch_plugin_command(app, "notification", command, invoke, kCommands);
}

}  // namespace shell
