// The command authority of this system: the resolved tables, and which caller each grant lets through.
#include "context/command_authority_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/panic.h"
#include "context/build_settings.h"
#include "context/permission_manifests.h"

namespace {

using ::testing::ElementsAre;

// Built once, on first use, from the manifest table and the two origins. Every test that passes no
// table of its own shares this static, which is only read through a const reference.
const shell::CommandAuthority& authority() {
  static const shell::CommandAuthority built = context::build_app_command_authority(
      context::build_manifest_table(), context::kProductionOrigin, context::kStagingOrigin);
  return built;
}

// production() and staging() append a path to the bare origin; the default "/" gives the root
// page.
std::string production(std::string_view rest = "/") {
  return std::string(context::kProductionOrigin) + std::string(rest);
}
std::string staging(std::string_view rest = "/") { return std::string(context::kStagingOrigin) + std::string(rest); }

shell::CallerOrigin remote(const std::string& url) { return shell::CallerOrigin::remote(base::Url::parse(url)); }

// The same label goes in as both window and webview, so a test varies one name. An empty result
// means no grant matched.
std::optional<std::vector<shell::CommandGrant>> match(std::string_view command, const shell::CallerOrigin& caller,
                                                      std::string_view window = "main",
                                                      const shell::CommandAuthority& table = authority()) {
  return shell::match_command_grants(table, command, window, window, caller);
}

// Keys have the form "plugin:<name>|<command>". The seven characters of "plugin:" are skipped and
// the name runs up to '|'. For "plugin:window|title", '|' is at 13, so substr(7, 13 - 7) gives
// "window".
std::string plugin_of(const std::string& key) { return key.substr(7, key.find('|') - 7); }

// plugins gains a name only when it differs from the previous key's name. The ElementsAre check
// therefore also proves each plugin's keys are contiguous and the plugins appear in sorted order.
TEST(CommandAuthority, ResolvesTheDefaultSetsInto117KeysWithTheCoreAndThePluginGrantLists) {
  const auto& table = authority().allowed_command_table;
  ASSERT_EQ(table.size(), 117u);
  std::vector<std::string> plugins;
  std::map<std::string, int> per_plugin;
  std::size_t window_patterns = 0;
  std::vector<const shell::GrantOrigin*> remote_origins;
  for (const auto& [key, grants] : table) {
    SCOPED_TRACE(key);
    const std::string plugin = plugin_of(key);
    if (plugins.empty() || plugins.back() != plugin) plugins.push_back(plugin);
    per_plugin[plugin] += 1;
    // Core plugins are those outside this list of five. A core key carries four grants (two local,
    // production, staging), while any other plugin key carries one local grant.
    const bool core = plugin != "deep-link" && plugin != "notification" && plugin != "opener" && plugin != "process" &&
                      plugin != "updater";
    ASSERT_EQ(grants.size(), core ? 4u : 1u);
    for (const shell::CommandGrant& grant : grants) {
      ASSERT_EQ(grant.window_patterns.size(), 1u);
      EXPECT_EQ(grant.window_patterns[0].text(), "main");
      EXPECT_TRUE(grant.webview_patterns.empty());
      EXPECT_FALSE(grant.command_scope_id.has_value());
      window_patterns += grant.window_patterns.size();
      if (!grant.origin.is_local()) remote_origins.push_back(&grant.origin);
    }
    EXPECT_TRUE(grants[0].origin.is_local());
    if (core) {
      EXPECT_TRUE(grants[1].origin.is_local()) << "both capabilities grant local pages, and both grants stay";
      EXPECT_EQ(grants[0], grants[1]);
      EXPECT_EQ(grants[2].origin.pattern_text(), context::kProductionOrigin);
      EXPECT_EQ(grants[3].origin.pattern_text(), context::kStagingOrigin);
    }
  }
  EXPECT_THAT(plugins, ElementsAre("app", "deep-link", "event", "image", "menu", "notification", "opener", "path",
                                   "process", "resources", "tray", "updater", "webview", "window"));
  EXPECT_EQ(per_plugin, (std::map<std::string, int>{{"app", 8},
                                                    {"deep-link", 1},
                                                    {"event", 4},
                                                    {"image", 5},
                                                    {"menu", 22},
                                                    {"notification", 16},
                                                    {"opener", 2},
                                                    {"path", 8},
                                                    {"process", 2},
                                                    {"resources", 1},
                                                    {"tray", 12},
                                                    {"updater", 4},
                                                    {"webview", 4},
                                                    {"window", 28}}));
  // Every grant has one window pattern, so this is the grant count. There are 92 core keys with
  // four grants and 25 other keys with one, giving 368 + 25 = 393.
  EXPECT_EQ(window_patterns, 393u);
  // Only core grants carry remote origins, two per key: 92 × 2 = 184.
  ASSERT_EQ(remote_origins.size(), 184u);
  // This checks 184 × 183 / 2 = 16836 pairs. No two may share a compiled pattern, even when both
  // name the same origin.
  for (std::size_t i = 0; i < remote_origins.size(); ++i) {
    for (std::size_t j = i + 1; j < remote_origins.size(); ++j) {
      ASSERT_FALSE(remote_origins[i]->shares_pattern_with(*remote_origins[j])) << "every grant compiles its own";
    }
  }
  // The shell version command must be granted, and the commands listed below must stay ungranted.
  EXPECT_TRUE(table.contains("plugin:app|" + std::string(context::kShellVersionCommand)));
  for (const char* key :
       {"plugin:app|app_hide", "plugin:webview|create_webview", "plugin:webview|set_webview_size", "plugin:window|show",
        "plugin:window|start_dragging", "plugin:opener|open_path", "plugin:deep-link|register"}) {
    EXPECT_FALSE(table.contains(key)) << key;
  }
  EXPECT_TRUE(table.contains("plugin:window|internal_toggle_maximize"));
}

TEST(CommandAuthority, HoldsTheOpenerScopeAndNothingElseBesideTheAllowedCommands) {
  const shell::CommandAuthority& a = authority();
  EXPECT_TRUE(a.denied_command_table.empty());
  EXPECT_TRUE(a.command_scope_table.empty());
  EXPECT_TRUE(a.typed_command_scopes.empty());
  EXPECT_EQ(a.typed_global_scopes.size(), 0u);
  EXPECT_FALSE(a.has_app_manifest);
  EXPECT_EQ(a.manifest_table.size(), 15u);
  ASSERT_EQ(a.global_scope_table.size(), 1u);
  const shell::ScopeValues& opener = a.global_scope_table.at("opener");
  EXPECT_THAT(opener.allow, ElementsAre(nlohmann::json{{"url", "mailto:*"}}, nlohmann::json{{"url", "tel:*"}},
                                        nlohmann::json{{"url", "http://*"}}, nlohmann::json{{"url", "https://*"}}));
  EXPECT_TRUE(opener.deny.empty());
  EXPECT_FALSE(a.global_scope_table.contains(shell::kAppScopeName));
}

// Core keys carry the production and staging grants, so pages there pass core checks, while the
// other plugin keys hold only a local grant. The window must be "main" for every caller. Scheme
// and port count too, so http or port 8443 on the production host matches nothing.
TEST(CommandAuthority, GrantsCoreCommandsToLocalPagesAndBothOriginsAndPluginCommandsToLocalPagesOnly) {
  struct Caller {
    const char* name;
    shell::CallerOrigin origin;
    const char* window;
    bool core_allowed;
    bool plugin_allowed;
  };
  const Caller callers[] = {
      {"local page", shell::CallerOrigin::local(), "main", true, true},
      {"production page", remote(production("/chat/42?tab=1#end")), "main", true, false},
      {"staging page", remote(staging("/")), "main", true, false},
      {"outside sign-in page", remote("https://accounts.google.com/o/oauth2/auth"), "main", false, false},
      {"production over http", remote("http://" + production().substr(8)), "main", false, false},
      {"production on another port", remote(std::string(context::kProductionOrigin) + ":8443/"), "main", false, false},
      {"local page in another window", shell::CallerOrigin::local(), "settings", false, false},
      {"production page in another window", remote(production()), "settings", false, false},
  };
  for (const Caller& caller : callers) {
    SCOPED_TRACE(caller.name);
    EXPECT_EQ(match("plugin:window|title", caller.origin, caller.window).has_value(), caller.core_allowed);
    EXPECT_EQ(match("plugin:tray|set_tooltip", caller.origin, caller.window).has_value(), caller.core_allowed);
    EXPECT_EQ(match("plugin:notification|notify", caller.origin, caller.window).has_value(), caller.plugin_allowed);
    EXPECT_EQ(match("plugin:opener|open_url", caller.origin, caller.window).has_value(), caller.plugin_allowed);
    // These two commands match no caller at all, whatever their origin or window.
    EXPECT_FALSE(match("plugin:window|close", caller.origin, caller.window).has_value());
    EXPECT_FALSE(match("plugin:opener|open_path", caller.origin, caller.window).has_value());
    // The program's own commands have no key; whether they run is the bridge's decision.
    EXPECT_FALSE(match("desktop_notify", caller.origin, caller.window).has_value());
  }
  // The scheme's default port written out is the default port.
  EXPECT_TRUE(match("plugin:window|title", remote(std::string(context::kProductionOrigin) + ":443/x")).has_value());
}

// match returns copies of the covering grants in table order. A local caller gets grants[0] and
// grants[1], a production page only grants[2], and a staging page only grants[3].
TEST(CommandAuthority, ReturnsCopiesOfTheMatchingGrantsInTableOrder) {
  const auto& grants = authority().allowed_command_table.at("plugin:window|title");
  auto local = match("plugin:window|title", shell::CallerOrigin::local());
  ASSERT_TRUE(local.has_value());
  ASSERT_EQ(local->size(), 2u);
  EXPECT_EQ((*local)[0], grants[0]);
  EXPECT_EQ((*local)[1], grants[1]);

  auto from_production = match("plugin:window|title", remote(production("/inbox")));
  ASSERT_TRUE(from_production.has_value());
  ASSERT_EQ(from_production->size(), 1u);
  EXPECT_EQ((*from_production)[0], grants[2]);
  EXPECT_TRUE((*from_production)[0].origin.shares_pattern_with(grants[2].origin)) << "a copy shares the pattern";

  auto from_staging = match("plugin:window|title", remote(staging("/")));
  ASSERT_TRUE(from_staging.has_value());
  ASSERT_EQ(from_staging->size(), 1u);
  EXPECT_EQ((*from_staging)[0], grants[3]);

  EXPECT_FALSE(match("plugin:window|title", shell::CallerOrigin::remote(std::nullopt)).has_value())
      << "a remote page without a URL that parses matches no pattern";
}

// Lookup is exact. A change in case, trailing text, a missing command or a missing prefix all
// miss, even for a local caller who would pass any origin check.
TEST(CommandAuthority, KeysCompareAsExactBytes) {
  for (const char* command :
       {"plugin:Window|title", "plugin:window|Title", "PLUGIN:window|title", "plugin:window|title|x",
        "plugin:window|title ", "plugin:window|", "plugin:window", "plugin:", "", "window|title"}) {
    SCOPED_TRACE(command);
    EXPECT_FALSE(match(command, shell::CallerOrigin::local()).has_value());
    EXPECT_FALSE(match(command, remote(production())).has_value());
  }
}

// An authority over one command, allowed to local pages and the production origin, denied in another window to
// local pages when `deny_local` and to `denied_origins`: one denial grant for each.
shell::CommandAuthority with_denial(bool deny_local, std::vector<std::string_view> denied_origins) {
  const std::string origin(context::kProductionOrigin);
  // The fields are, in order: permission identifiers, window names, whether local pages are
  // covered, and remote origins.
  std::vector<context::Capability> allow{{{"core:window:allow-title"}, {"main"}, true, {origin}}};
  // The denial names the window "elsewhere", not "main", so the tests below show a denial applies
  // whatever the caller's window.
  std::vector<context::Capability> deny{{{"core:window:deny-title"}, {"elsewhere"}, deny_local, denied_origins}};
  const shell::ManifestTable manifests = context::build_manifest_table();
  auto allowed = context::resolve_capabilities(manifests, allow);
  auto denied = context::resolve_capabilities(manifests, deny);
  if (!allowed || !denied) throw std::runtime_error("the test's capabilities do not resolve");
  // Deny-only permissions must yield no allowed keys; only their denied table is passed on.
  EXPECT_TRUE(denied->allowed_command_table.empty());
  // The other arguments are empty or false, so the authority carries only these two command
  // tables.
  return shell::build_command_authority({}, std::move(allowed->allowed_command_table),
                                        std::move(denied->denied_command_table), {}, {}, false);
}

TEST(CommandAuthority, ADenialRefusesTheCallersItsOriginCoversWhateverTheWindow) {
  const std::string_view origin = context::kProductionOrigin;
  struct Case {
    const char* name;
    bool deny_local;
    std::vector<std::string_view> denied_origins;
    bool local_allowed;
    bool production_allowed;
  };
  const Case cases[] = {
      {"local pages denied", true, {}, false, true},
      {"the production origin denied", false, {origin}, true, false},
      // Any one denial that covers the caller is enough, whatever the others cover.
      {"both denied", true, {origin}, false, false},
      {"another origin denied beside the production one", false, {context::kStagingOrigin, origin}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const shell::CommandAuthority table = with_denial(c.deny_local, c.denied_origins);
    // Denied local pages and each denied origin become separate denial grants. "both denied" gives
    // 1 + 1 = 2, and the last case gives 0 + 2 = 2.
    EXPECT_EQ(table.denied_command_table.at("plugin:window|title").size(),
              (c.deny_local ? 1 : 0) + c.denied_origins.size());
    EXPECT_EQ(match("plugin:window|title", shell::CallerOrigin::local(), "main", table).has_value(), c.local_allowed);
    const auto from_production = match("plugin:window|title", remote(production("/chat/42?tab=1")), "main", table);
    EXPECT_EQ(from_production.has_value(), c.production_allowed);
    // A production caller that passes gets only the production allow grant, since the local allow
    // grant does not cover it.
    if (from_production) EXPECT_EQ(from_production->size(), 1u);
    EXPECT_FALSE(match("plugin:window|title", remote(staging()), "main", table).has_value())
        << "staging has no allowed grant here";
  }
}

// An origin written with a trailing slash still covers every path, query and fragment under it,
// but no other host.
TEST(CommandAuthority, AnOriginWithItsSlashCoversEveryPageOfIt) {
  const std::string origin = std::string(context::kProductionOrigin) + "/";
  const std::vector<context::Capability> capabilities{{{"core:window:allow-title"}, {"main"}, false, {origin}}};
  auto tables = context::resolve_capabilities(context::build_manifest_table(), capabilities);
  ASSERT_TRUE(tables.ok()) << tables.error().message;
  const shell::CommandAuthority table = shell::build_command_authority(
      {}, std::move(tables->allowed_command_table), std::move(tables->denied_command_table), {}, {}, false);
  for (const std::string& page :
       {production("/"), production("/chat/42"), production("/?tab=files"), production("/chat/42?tab=files#last")}) {
    EXPECT_TRUE(match("plugin:window|title", remote(page), "main", table).has_value()) << page;
  }
  EXPECT_FALSE(match("plugin:window|title", remote(staging("/chat/42")), "main", table).has_value());
}

// A manifest "demo" whose set "s1" holds "s2", and so on to "s<depth>", which holds the entry allowing "ping";
// `loop` makes the last set hold "s1" instead.
shell::ManifestTable nested_sets(int depth, bool loop = false) {
  shell::PermissionManifest manifest;
  manifest.entries["allow-ping"] = shell::PermissionEntry{.identifier = "allow-ping", .allowed_commands = {"ping"}};
  for (int i = 1; i <= depth; ++i) {
    const std::string name = "s" + std::to_string(i);
    // For depth 3, s1 holds s2, s2 holds s3 and s3 holds allow-ping. With loop set, s3 holds s1
    // instead, and with depth 1 and loop, s1 holds itself.
    const std::string member = i < depth ? "s" + std::to_string(i + 1) : loop ? "s1" : "allow-ping";
    manifest.named_sets[name] = shell::PermissionSet{name, "", {member}};
  }
  shell::ManifestTable table;
  table["demo"] = std::move(manifest);
  return table;
}

// Depth 8 resolves but depth 9 fails, and both loops fail. All three failures carry the same
// "names itself" message, so a chain one level too deep is reported the same way as a loop.
TEST(CommandAuthority, SetsNestEightDeepAndALoopIsRefused) {
  const std::vector<context::Capability> capabilities{{{"demo:s1"}, {"main"}, true, {}}};
  for (int depth : {1, 8}) {
    SCOPED_TRACE(depth);
    auto tables = context::resolve_capabilities(nested_sets(depth), capabilities);
    ASSERT_TRUE(tables.ok()) << tables.error().message;
    EXPECT_TRUE(tables->allowed_command_table.contains("plugin:demo|ping"));
  }
  for (const auto& [depth, loop] : {std::pair{9, false}, std::pair{1, true}, std::pair{3, true}}) {
    SCOPED_TRACE(std::to_string(depth) + (loop ? " looping" : ""));
    auto tables = context::resolve_capabilities(nested_sets(depth, loop), capabilities);
    ASSERT_FALSE(tables.ok());
    EXPECT_THAT(tables.error().message, ::testing::HasSubstr("names itself"));
  }
}

TEST(CommandAuthority, AConstructionThatCannotCompileOrResolveFails) {
  const shell::ManifestTable manifests = context::build_manifest_table();
  // The five cases must each fail to resolve. They are a window pattern with an unclosed bracket,
  // an origin with an out-of-range port, a window permission that does not resolve, an identifier
  // with an extra part, and a name with no manifest prefix.
  const std::vector<context::Capability> cases[] = {
      {{{"core:default"}, {"[main"}, true, {}}},
      {{{"core:default"}, {"main"}, false, {"https://app.example:99999"}}},
      {{{"core:window:allow-get_all_windows"}, {"main"}, true, {}}},
      {{{"core:app:default:x"}, {"main"}, true, {}}},
      {{{"nothing"}, {"main"}, true, {}}},
  };
  for (const auto& capabilities : cases) {
    auto tables = context::resolve_capabilities(manifests, capabilities);
    EXPECT_FALSE(tables.ok()) << capabilities[0].permissions[0];
  }
}

// resolve_capabilities reports a bad origin as an error, but build_app_command_authority throws
// base::Panic for one.
TEST(CommandAuthority, AnOriginThatDoesNotCompileStopsTheBuild) {
  EXPECT_THROW(context::build_app_command_authority(context::build_manifest_table(), "https://app.example:99999",
                                                    context::kStagingOrigin),
               base::Panic);
}

}  // namespace

namespace {

// A match the pattern engine gives up on counts as not covered. The short path matches, but the
// 80-character path that ends in a mismatch is refused.
TEST(GrantOrigin, AMatchThePatternEngineCannotFinishCoversNothing) {
  // Without a delimiter, "/:x+" backtracks through every split of the path before it fails.
  const auto origin = shell::GrantOrigin::remote("foo://host/:x+/index.html//index.html");
  ASSERT_TRUE(origin.ok()) << origin.error().message;
  EXPECT_TRUE(origin->covers(remote("foo://host/+/index.html//index.html")));
  EXPECT_FALSE(origin->covers(remote("foo://host/" + std::string(80, 'a') + "/index.html//index.htmlx")));
  EXPECT_FALSE(origin->covers(remote("foo://host/a/other")));
}

}  // namespace
