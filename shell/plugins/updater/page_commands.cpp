/*
 * Implements the updater's page commands and dispatches them by name under "updater". check runs
 * the update check off the UI thread and stores a found update as a PageUpdate in the resource
 * table under the calling web view, answering its metadata with the resource id. download, install
 * and download_and_install look that id up, claim it with begin, run fetch, install or both, and
 * release it with end. An install on its own therefore relies on an earlier download having stored
 * its verified package through end. Each command that passes its first checks returns at once and
 * gets its real answer later from the UI thread through run_step.
 */
#include "shell/plugins/updater/page_commands.h"

#include <exception>

#include "shell/app/app_handle.h"
#include "shell/commands/plugin_commands.h"
#include "shell/app/event_bus.h"
#include "shell/plugins/core/resources/core_command.h"
#include "shell/plugins/updater/download.h"
#include "shell/plugins/updater/install.h"
#include "shell/plugins/updater/page_update.h"
#include "shell/plugins/updater/updater_plugin.h"
#include "shell/plugins/updater/verify.h"

namespace shell::updater {
namespace {

using commands::Answer;
using commands::CommandCall;

// Runs a step off the UI thread and answers the page from the UI thread with what it gives.
Answer run_step(const CommandCall& call, std::function<base::Result<nlohmann::json>()> step) {
  // The handle is taken by value so the spawned task and the posted callback each hold their own
  // copy after this call returns.
  const AppHandle app = call.app;
  // take_answer moves the responder out of the call so it can still be settled after this function
  // has returned; the command name is kept for the error prefix.
  app.spawn([app, responder = call.take_answer(), command = call.invoke.command, step = std::move(step)] {
    base::Result<nlohmann::json> result = base::make_error("unexpected error");
    try {
      result = step();
    } catch (const std::exception& error) {
      result = base::make_error(error.what());
    }
    // Every failure, thrown or returned, gets the command name in front, e.g. "download: "
    // followed by the step's message.
    if (!result) result = base::make_error(command + ": " + result.error().message);
    (void)app.post([responder, result = std::move(result)] {
      if (result) {
        responder.resolve(*result);
      } else {
        responder.reject(result.error().message);
      }
    });
  });
  // The page's answer goes through the taken responder later; this null is only what the call
  // itself returns.
  return nlohmann::json(nullptr);
}

// Date and notes become JSON null when the update has none, so the page always sees all five
// members.
nlohmann::json metadata(std::int64_t rid, const base::SemVer& current, const Update& update) {
  return {{"rid", rid},
          {"currentVersion", current.to_string()},
          {"version", update.version.to_string()},
          {"date", update.date ? nlohmann::json(*update.date) : nlohmann::json(nullptr)},
          {"body", update.notes ? nlohmann::json(*update.notes) : nlohmann::json(nullptr)}};
}

Answer check(const CommandCall& call) {
  // The updater's own settings decide its requests; a page cannot change them.
  if (call.args.has("options") && !call.args.value("options").empty()) {
    return base::make_error("options are not taken; the updater's settings apply");
  }
  return run_step(call, [app = call.app, label = call.webview()]() -> base::Result<nlohmann::json> {
    const auto& state = app.state<UpdaterState>();
    // The environment is rebuilt on each check, so the current version and the package kind are
    // read anew.
    const auto environment = state.environment(app);
    auto found = check_for_update(build_updater(state.settings, environment));
    if (!found) return found.error();
    // No newer version: the page gets null and no resource is created.
    if (!*found) return nlohmann::json(nullptr);
    // The update is handed to the resource table under the calling web view's label; later steps
    // look it up with that label.
    const ResourceId rid = hand_resource(app, label, ResourceKind::kUpdate, std::make_shared<PageUpdate>(**found));
    return metadata(rid, environment.current_version, **found);
  });
}

// Fetches and verifies the package of an update, reporting progress to the web view.
base::Result<std::shared_ptr<const base::http::ByteBuffer>> fetch(const AppHandle& app, const std::string& label,
                                                                  std::int64_t rid, const Update& update) {
  const auto& state = app.state<UpdaterState>();
  const Updater updater = build_updater(state.settings, state.environment(app));
  const EventTarget target = EventTarget::labelled(label);
  // "started" is sent once, before the first progress event, or by finish when no chunk arrived;
  // in that case its contentLength is null.
  bool started = false;
  const auto start = [&](std::optional<std::uint64_t> total) {
    if (started) return;
    started = true;
    emit_to_pages(app, target, kDownloadEvent,
                  {{"rid", rid}, {"event", "started"}, {"contentLength", total ? nlohmann::json(*total) : nullptr}});
  };
  auto package = download_package(
      updater, update.download_url,
      [&](std::size_t chunk, std::optional<std::uint64_t> total) {
        start(total);
        emit_to_pages(app, target, kDownloadEvent, {{"rid", rid}, {"event", "progress"}, {"chunkLength", chunk}});
      },
      [&] {
        start(std::nullopt);
        emit_to_pages(app, target, kDownloadEvent, {{"rid", rid}, {"event", "finished"}});
      });
  if (!package) return package.error();
  // Nothing unverified is kept or installed.
  if (auto verified = verify_signature(package->view(), update.signature, updater.settings.pubkey); !verified) {
    return verified.error();
  }
  // The verified bytes move into a shared buffer, so the step and the PageUpdate can hold the same
  // package.
  return std::make_shared<const base::http::ByteBuffer>(std::move(*package));
}

base::Status install(const AppHandle& app, const base::http::ByteBuffer& package) {
  const auto& state = app.state<UpdaterState>();
  const auto environment = state.environment(app);
  // On success the installer has started and the process has ended with 0.
  return install_package(package.view(), build_updater(state.settings, environment), environment);
}

// One step on an update the page holds: the id is checked before the step runs. Closing the id meanwhile lets the
// step finish; a later step with it is refused.
template <bool download, bool then_install>
Answer on_update(const CommandCall& call) {
  const std::int64_t rid = call.args.integer("rid");
  // The id must have been handed to this web view as an update resource; otherwise the page gets
  // the error before any thread is started.
  auto held = resource_table(call.app).get<PageUpdate>(call.webview(), rid, {ResourceKind::kUpdate});
  if (!held) return held.error();
  // begin marks the update busy, so a second step on the same id fails until end runs.
  auto started = (*held)->begin();
  if (!started) return started.error();
  return run_step(call,
                  [app = call.app, rid, label = call.webview(), update = std::move(*held),
                   package = std::move(*started)]() mutable -> base::Result<nlohmann::json> {
                    if (download) {
                      auto fetched = fetch(app, label, rid, update->update());
                      if (!fetched) {
                        // A failed download still calls end, clearing the busy mark and leaving
                        // any earlier package in place.
                        update->end();
                        return fetched.error();
                      }
                      package = *fetched;
                    }
                    if (then_install) {
                      // install on its own needs a package kept by an earlier download on the same
                      // id.
                      if (!package) {
                        update->end();
                        return base::make_error("the update has not been downloaded");
                      }
                      if (auto installed = install(app, *package); !installed) {
                        // The verified package is kept even when installing fails, so a later
                        // install can try again without downloading.
                        update->end(package);
                        return installed.error();
                      }
                    }
                    // After a download this stores the freshly verified package; after an install
                    // it only clears the busy mark.
                    update->end(package);
                    return nlohmann::json(nullptr);
                  });
}

// Each download or install command is one instantiation of on_update, fixing at compile time
// whether it fetches, installs or both.
constexpr commands::PluginCommand<> kCommands[] = {
    {"check", check},
    {"download", on_update<true, false>},
    {"install", on_update<false, true>},
    {"download_and_install", on_update<true, true>},
};

}  // namespace

bool handle_page_command(AppHandle& app, const std::string& command, Invoke& invoke) {
  return commands::dispatch_plugin_command(app, "updater", command, invoke, kCommands);
}

}  // namespace shell::updater
