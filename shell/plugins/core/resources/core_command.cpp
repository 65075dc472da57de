/*
 * Hands objects to web views through the application's ResourceTable, and reads typed members of a
 * command's options. hand_resource_within adds the object under the web view. The first time it
 * meets that web view, it hooks the window's events so that its ids are released on a new document
 * and forgotten when it is destroyed. hand_resource and CoreCall::hand are the unweighted forms.
 */
#include "shell/plugins/core/resources/core_command.h"

namespace shell {

ResourceId hand_resource(const AppHandle& app, const std::string& webview, ResourceKind kind,
                         std::shared_ptr<void> object) {
  // With weight 0, add_within skips the ceiling check, so the result always holds an id and
  // dereferencing it is sound.
  return *hand_resource_within(app, webview, kind, std::move(object), 0, 0);
}

base::Result<ResourceId> hand_resource_within(const AppHandle& app, const std::string& webview, ResourceKind kind,
                                              std::shared_ptr<void> object, std::uint64_t weight,
                                              std::uint64_t ceiling) {
  ResourceTable& table = resource_table(app);
  auto added = table.add_within(webview, kind, std::move(object), weight, ceiling);
  // A refused add returns before watch, so a web view that never got an id is not marked as
  // watched.
  if (!added) return added;
  const ResourceId rid = *added;
  // watch answers false only on its first call for a label. The event hook is therefore added once
  // per label, until forget clears the mark.
  if (!table.watch(webview)) {
    if (auto window = app.get_window(webview)) {
      // The hook holds the table weakly, so a window's handler does not keep the table alive.
      std::weak_ptr<ResourceTable> weak = app.try_state<ResourceTable>();
      window->on_window_event([weak, label = webview](const WindowEvent& event) {
        auto table = weak.lock();
        if (!table) return;
        // A new document cannot know the earlier one's ids; a web view that went has none.
        if (event.kind() == WindowEvent::Kind::kDocumentCommitted) table->release(label);
        // forget also clears the watch mark, so a later web view with the same label gets a fresh
        // hook.
        if (event.kind() == WindowEvent::Kind::kDestroyed) table->forget(label);
      });
    }
  }
  return rid;
}

ResourceId CoreCall::hand(ResourceKind kind, std::shared_ptr<void> object) const {
  return hand_resource(app, webview(), kind, std::move(object));
}

base::Result<std::optional<std::string>> option_string(const nlohmann::json& options, const char* name) {
  const auto found = options.find(name);
  // Absent and null both give an empty optional, so a page can send null to mean "not set".
  if (found == options.end() || found->is_null()) return std::optional<std::string>();
  if (!found->is_string()) return base::make_error(std::string("options.") + name + " must be a string");
  return std::optional<std::string>(found->get<std::string>());
}

base::Result<std::optional<bool>> option_flag(const nlohmann::json& options, const char* name) {
  const auto found = options.find(name);
  if (found == options.end() || found->is_null()) return std::optional<bool>();
  if (!found->is_boolean()) return base::make_error(std::string("options.") + name + " must be a boolean");
  return std::optional<bool>(found->get<bool>());
}

ResourceTable& resource_table(const AppHandle& app) { return app.state<ResourceTable>(); }

}  // namespace shell
