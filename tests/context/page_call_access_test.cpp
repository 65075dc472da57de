// Page calls through the command bridge with this system's command authority: which pages reach which commands,
// and which URLs the opener opens for them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/bridge/command_bridge.h"
#include "context/build_settings.h"
#include "context/generated_context_builder.h"
#include "shell/backend/simulated/simulated_platform.h"
#include "shell/app/builder.h"
#include "shell/commands/command_catalogue.h"
#include "shell/detail/app_state.h"
#include "shell/plugins/opener/opener_plugin.h"
#include "shell/windows/window.h"

namespace {

// A page on the app's own scheme. The tests below treat it as local, unlike the pages at the
// production and staging origins.
constexpr const char* kLocalPage = "vandrelith-app://localhost/index.html";
// Commands with no plugin prefix; the fixture's invoke handler answers them in place of the
// program.
const char* const kOwnCommands[] = {"desktop_notify", "incoming_call", "set_badge"};

struct PageCalls : ::testing::Test {
  // Builds an app on a simulated platform with the opener plugin and the recording handler, then
  // opens windows main and settings at the production origin. It must run before call or refused.
  void start(bool has_app_manifest = false) {
    context::EmbeddedAssetProvider provider;
    shell::GeneratedContext record;
    context::build_generated_context(record, provider);
    // Overrides the builder's value so that one test can show what an application manifest
    // changes.
    record.command_authority.has_app_manifest = has_app_manifest;
    auto builder = shell::Builder::default_builder();
    auto platform = std::make_unique<shell::sim::SimulatedPlatform>();
    // The raw pointer is taken before the platform is moved into the builder.
    desktop = platform.get();
    builder.platform(std::move(platform));
    builder.plugin(std::make_unique<shell::OpenerPlugin>());
    // Stands in for the program's own command handler.
    builder.invoke_handler([this](shell::Invoke& invoke) {
      handled.push_back(invoke.command);
      invoke.responder.resolve(nullptr);
      // Returning true reports the command as handled. Every name in handled has passed the access
      // checks.
      return true;
    });
    auto app = builder.arguments({"prog"}).build(std::move(record));
    ASSERT_TRUE(app) << app.error().message;
    handle.emplace(app->handle());
    // Both windows load the same origin, so any difference in access between them comes from the
    // window label alone.
    for (const char* label : {"main", "settings"}) {
      auto window =
          shell::WebviewWindowBuilder(*handle, label, *base::Url::parse(std::string(context::kProductionOrigin)))
              .build();
      ASSERT_TRUE(window);
    }
  }

  std::shared_ptr<shell::sim::PageReplyRecord> call(const std::string& page, const std::string& command,
                                                    nlohmann::json args = nlohmann::json::object(),
                                                    const char* window = "main") {
    const auto message = nlohmann::json{{"cmd", command}, {"args", args}};
    // Sends {cmd, args} the way a page would, wrapped with the app's invoke key, through the named
    // window, and returns the reply record.
    return desktop->window(window)->page_call(page, shell::page_message(handle->raw()->invoke_key, message.dump()));
  }
  bool refused(const std::string& page, const std::string& command, const char* window = "main") {
    auto reply = call(page, command, nlohmann::json::object(), window);
    // Compares with the exact JSON-encoded refusal text, so any other reply, including a different
    // error, counts as not refused.
    return reply->json == nlohmann::json("Command " + command + " not allowed by ACL").dump();
  }

  shell::sim::SimulatedPlatform* desktop = nullptr;  // owned by the application
  // An optional, so the fixture can exist before start assigns the handle.
  std::optional<shell::AppHandle> handle;
  std::vector<std::string> handled;
};

TEST_F(PageCalls, EachCallerReachesTheCommandsItsGrantsCover) {
  start();
  const std::string production = std::string(context::kProductionOrigin) + "/chat/42?tab=files";
  const std::string staging = std::string(context::kStagingOrigin) + "/";
  // A third-party page outside both origins.
  const std::string sign_in = "https://login.microsoftonline.com/common/oauth2/authorize";
  const std::string core = "plugin:window|title";
  const std::string plugin = "plugin:notification|notify";
  const std::string other = "plugin:window|close";

  // The local page reaches window title and notification notify, but not window close.
  EXPECT_FALSE(refused(kLocalPage, core));
  EXPECT_FALSE(refused(kLocalPage, plugin));
  EXPECT_TRUE(refused(kLocalPage, other));
  // Remote origins reach only the core command.
  for (const std::string& page : {production, staging}) {
    SCOPED_TRACE(page);
    EXPECT_FALSE(refused(page, core));
    EXPECT_TRUE(refused(page, plugin));
    EXPECT_TRUE(refused(page, "plugin:opener|open_url"));
    EXPECT_TRUE(refused(page, other));
  }
  for (const std::string& page : {sign_in, "http://" + production.substr(8)}) {
    SCOPED_TRACE(page);
    EXPECT_TRUE(refused(page, core));
    EXPECT_TRUE(refused(page, plugin));
    EXPECT_TRUE(refused(page, other));
  }
  // The settings window reaches neither command from either page.
  for (const std::string& page : {std::string(kLocalPage), production}) {
    SCOPED_TRACE(page);
    EXPECT_TRUE(refused(page, core, "settings"));
    EXPECT_TRUE(refused(page, plugin, "settings"));
  }

  // The program's own commands run unchecked from local pages, in any window, and never from remote ones.
  for (const char* own : kOwnCommands) {
    SCOPED_TRACE(own);
    EXPECT_FALSE(refused(kLocalPage, own));
    EXPECT_FALSE(refused(kLocalPage, own, "settings"));
    EXPECT_TRUE(refused(production, own));
    EXPECT_TRUE(refused(staging, own));
    EXPECT_TRUE(refused(sign_in, own));
    EXPECT_TRUE(refused(production, own, "settings"));
  }
  // Six handled calls: the three own commands from the local page in main and in settings. No
  // refused call reached the handler.
  EXPECT_EQ(handled.size(), 6u);
  // A bare command outside kOwnCommands is refused from a remote page like the others.
  EXPECT_TRUE(refused(production, "greet"));
}

TEST_F(PageCalls, EveryGrantedCommandOfTheCorePluginsAndTheOpenerHasItsHandler) {
  start();
  std::size_t called = 0;
  for (const shell::commands::CommandSpec& command : shell::commands::kCommandCatalogue) {
    // These four plugins get no handler in this app, so their commands would be reported as not
    // found.
    const bool registered = command.plugin != "deep-link" && command.plugin != "notification" &&
                            command.plugin != "process" && command.plugin != "updater";
    if (command.grant != shell::commands::Grant::kGranted || !registered) continue;
    ++called;
    const std::string key(command.key);
    // Without its arguments a call is refused by the catalogue's reading of them, after its handler is found.
    const auto reply = call(kLocalPage, key);
    // A handler that answers later leaves nothing to compare, but the call still counts.
    if (!reply->answered) continue;  // a handler that answers later
    EXPECT_NE(reply->json, nlohmann::json("Command " + key + " not found").dump()) << key;
    EXPECT_NE(reply->json, nlohmann::json("Command " + key + " not allowed by ACL").dump()) << key;
  }
  // Guards the loop against silently skipping commands; a change in the catalogue's granted
  // entries or in the excluded plugins changes this total.
  EXPECT_EQ(called, 92u + 2u);
}

TEST_F(PageCalls, AnApplicationManifestChecksTheOwnCommandsOfLocalPagesToo) {
  start(true);
  for (const char* own : kOwnCommands) EXPECT_TRUE(refused(kLocalPage, own)) << own;
  // Nothing reached the handler, so the refusals came from the access check.
  EXPECT_TRUE(handled.empty());
  // The manifest does not stop core commands from the local page.
  EXPECT_FALSE(refused(kLocalPage, "plugin:window|title"));
}

TEST_F(PageCalls, TheOpenerOpensOnlyUrlsItsScopeAllows) {
  start();
  const std::vector<std::string> allowed = {"mailto:someone@example.com", "tel:+15551234567",
                                            "http://example.com/a/b?c#d", "https://example.org/deep/path"};
  for (const std::string& url : allowed) {
    auto reply = call(kLocalPage, "plugin:opener|open_url", {{"url", url}});
    EXPECT_TRUE(reply->ok) << url << " " << reply->json;
  }
  // Each allowed URL was opened once, in call order.
  EXPECT_EQ(desktop->opened_urls(), allowed);

  // Refused URLs include unlisted schemes, an uppercase scheme and a leading space, so a URL
  // matches the scope only with its scheme in lowercase at the very first character.
  for (const std::string url : {"file:///etc/passwd", "vandrelithcloud://conversation/7", "javascript:alert(1)",
                                "HTTPS://example.com/", " https://example.com/", "ftp://example.com/"}) {
    auto reply = call(kLocalPage, "plugin:opener|open_url", {{"url", url}});
    EXPECT_FALSE(reply->ok);
    EXPECT_EQ(reply->json, nlohmann::json("Not allowed to open url " + url).dump());
  }
  EXPECT_EQ(desktop->opened_urls().size(), allowed.size()) << "a refused URL reaches no handler";

  // A wrong key, a non-text url and an extra program argument are each rejected with their own
  // message.
  auto missing = call(kLocalPage, "plugin:opener|open_url", {{"link", "https://example.com/"}});
  EXPECT_FALSE(missing->ok);
  EXPECT_THAT(missing->json, ::testing::HasSubstr("missing required key url"));
  auto not_text = call(kLocalPage, "plugin:opener|open_url", {{"url", 5}});
  EXPECT_FALSE(not_text->ok);
  EXPECT_THAT(not_text->json, ::testing::HasSubstr("invalid args `url` for command `open_url`: invalid type"));
  auto with_program = call(kLocalPage, "plugin:opener|open_url", {{"url", allowed[0]}, {"program", "xterm"}});
  EXPECT_FALSE(with_program->ok);
  EXPECT_THAT(with_program->json, ::testing::HasSubstr("not a named program"));
  // None of the three malformed calls opened anything.
  EXPECT_EQ(desktop->opened_urls().size(), allowed.size());
  // The typed scope was converted once and is reused.
  EXPECT_EQ(handle->raw()->command_authority.typed_global_scopes.size(), 1u);
}

}  // namespace
