/*
 * Turns a page's target argument into an EventTarget: a bare string names a web view label, and an
 * object chooses by its "kind" text among any, app and label.
 */
#include "shell/plugins/core/event/event_target_arg.h"

#include <string>

#include "shell/bridge/invoke.h"

namespace shell {

base::Result<EventTarget> read_event_target(const nlohmann::json& value, std::string_view command,
                                            std::string_view key) {
  const auto invalid = [&](const std::string& cause) {
    return base::make_error(invalid_args_error(std::string(command), std::string(key), cause));
  };
  if (value.is_string()) return EventTarget::labelled(value.get<std::string>());
  if (!value.is_object()) return invalid("expected a web view label or a target object");
  const auto kind = value.find("kind");
  if (kind == value.end() || !kind->is_string()) return invalid("the target object has no text \"kind\"");
  const auto& name = kind->get_ref<const std::string&>();
  // For any and app, other fields of the object are ignored.
  if (name == "any") return EventTarget::any();
  if (name == "app") return EventTarget::app();
  if (name == "label") {
    const auto label = value.find("label");
    if (label == value.end() || !label->is_string()) return invalid("a \"label\" target needs a text \"label\"");
    return EventTarget::labelled(label->get<std::string>());
  }
  // Kinds are matched exactly, so "Any" or "LABEL" lands here.
  return invalid("unknown target kind; expected \"any\", \"app\" or \"label\"");
}

}  // namespace shell
