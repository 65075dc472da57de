// The fifteen permission manifests: keys, entries by the allow/deny rule, default sets and the opener's URL entry.
#include "context/permission_manifests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Builds the table once, on first use, as a function-local static, and shares it across tests,
// which only read it.
const shell::ManifestTable& table() {
  static const shell::ManifestTable built = context::build_manifest_table();
  return built;
}

// Throws with the key's name for an unknown key, instead of dereferencing end().
const shell::PermissionManifest& manifest(const std::string& key) {
  const auto found = table().find(key);
  if (found == table().end()) throw std::runtime_error("no manifest " + key);
  return found->second;
}

// Dereferences default_set without a check; the counts test asserts that each listed manifest has
// one.
const std::vector<std::string>& default_members(const std::string& key) { return manifest(key).default_set->members; }

struct Counts {
  const char* key;
  std::size_t allow;
  std::size_t deny;
  std::size_t default_members;
};

// key, allow entries, deny entries, default-set members
constexpr Counts kCounts[] = {
    {"core", 0, 0, 9},           {"core:app", 15, 15, 8},     {"core:event", 4, 4, 4},     {"core:image", 5, 5, 5},
    {"core:menu", 22, 22, 22},   {"core:path", 8, 8, 8},      {"core:resources", 1, 1, 1}, {"core:tray", 12, 12, 12},
    {"core:webview", 18, 18, 4}, {"core:window", 78, 78, 28}, {"deep-link", 4, 4, 1},      {"notification", 16, 16, 16},
    {"opener", 4, 3, 3},         {"process", 2, 2, 2},        {"updater", 4, 4, 4},
};

// Iterating the table yields keys in byte order, so kCounts must be listed sorted: "core" comes
// before "core:app" because it is a prefix of it, and "core:window" comes before "deep-link".
TEST(PermissionManifests, KeysRunInByteOrderWithTheCountsOfEachManifest) {
  std::vector<std::string> keys;
  std::size_t total = 0;
  for (const auto& [key, value] : table()) keys.push_back(key);
  std::vector<std::string> expected;
  for (const Counts& counts : kCounts) expected.push_back(counts.key);
  EXPECT_THAT(keys, ElementsAreArray(expected));

  for (const Counts& counts : kCounts) {
    SCOPED_TRACE(counts.key);
    const shell::PermissionManifest& m = manifest(counts.key);
    std::size_t allow = 0, deny = 0;
    // Any identifier not starting with allow- counts as deny. The opener's allow-default-urls
    // therefore counts as allow, giving its 4 allow against 3 deny.
    for (const auto& [identifier, entry] : m.entries) {
      (identifier.rfind("allow-", 0) == 0 ? allow : deny) += 1;
    }
    EXPECT_EQ(allow, counts.allow);
    EXPECT_EQ(deny, counts.deny);
    ASSERT_TRUE(m.default_set.has_value());
    EXPECT_EQ(m.default_set->identifier, "default");
    EXPECT_EQ(m.default_set->description, "");
    EXPECT_EQ(m.default_set->members.size(), counts.default_members);
    EXPECT_TRUE(m.named_sets.empty());
    EXPECT_FALSE(m.scope_schema.has_value());
    total += m.entries.size();
  }
  // 385 is the sum of the allow and deny columns of kCounts: 0 + 30 + 8 + 10 + 44 + 16 + 2 + 24 +
  // 36 + 156 + 8 + 32 + 7 + 4 + 8.
  EXPECT_EQ(total, 385u);
}

TEST(PermissionManifests, EveryEntryFollowsTheAllowDenyRuleWithItsOptionalFieldsAbsent) {
  for (const auto& [key, m] : table()) {
    bool seen_deny = false;
    for (const auto& [identifier, entry] : m.entries) {
      SCOPED_TRACE(key + " " + identifier);
      EXPECT_EQ(identifier, entry.identifier);
      // The opener's URL entry carries only scope values, no command; a later test checks it on
      // its own.
      if (key == "opener" && identifier == "allow-default-urls") continue;
      const bool allow = identifier.rfind("allow-", 0) == 0;
      ASSERT_TRUE(allow || identifier.rfind("deny-", 0) == 0);
      // With entries in byte order, every allow- identifier sorts before every deny- one, because
      // 'a' precedes 'd'.
      EXPECT_FALSE(allow && seen_deny) << "every allow entry comes before every deny entry";
      seen_deny = seen_deny || !allow;
      const auto& named = allow ? entry.allowed_commands : entry.denied_commands;
      const auto& other = allow ? entry.denied_commands : entry.allowed_commands;
      ASSERT_EQ(named.size(), 1u);
      EXPECT_TRUE(other.empty());
      // The command name is the identifier without its six- or five-character prefix, with dashes
      // turned to underscores; for example, allow-set-icon gives set_icon.
      std::string expected = identifier.substr(allow ? 6 : 5);
      for (char& c : expected) c = c == '-' ? '_' : c;
      EXPECT_EQ(named[0], expected);
      EXPECT_FALSE(entry.description.has_value());
      EXPECT_FALSE(entry.allowed_scope.has_value());
      EXPECT_FALSE(entry.denied_scope.has_value());
      EXPECT_FALSE(entry.platforms.has_value());
      EXPECT_FALSE(entry.format_version.has_value());
    }
  }
}

TEST(PermissionManifests, DefaultSetsNameAllowEntriesOfTheirOwnManifestOrOtherDefaultSets) {
  for (const auto& [key, m] : table()) {
    for (const std::string& member : m.default_set->members) {
      SCOPED_TRACE(key + " " + member);
      // The core set names other manifests' default sets as key plus ":default", and 8 is the
      // length of ":default"; for example, "core:path:default" gives "core:path".
      if (key == "core") {
        ASSERT_TRUE(member.ends_with(":default"));
        const auto other = table().find(member.substr(0, member.size() - 8));
        ASSERT_NE(other, table().end());
        EXPECT_TRUE(other->second.default_set.has_value());
        continue;
      }
      // Outside core, each member must be an allow entry of the same manifest.
      EXPECT_TRUE(member.rfind("allow-", 0) == 0);
      EXPECT_TRUE(m.entries.contains(member));
    }
  }
}

TEST(PermissionManifests, DefaultSetsKeepTheirStoredOrderRatherThanByteOrder) {
  EXPECT_THAT(default_members("core"), ElementsAre("core:path:default", "core:event:default", "core:window:default",
                                                   "core:webview:default", "core:app:default", "core:image:default",
                                                   "core:resources:default", "core:menu:default", "core:tray:default"));
  EXPECT_THAT(
      default_members("core:app"),
      ElementsAre("allow-version", "allow-name", "allow-vandrelith-version", "allow-identifier", "allow-bundle-type",
                  "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows"));
  EXPECT_THAT(default_members("core:event"),
              ElementsAre("allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"));
  EXPECT_THAT(default_members("core:webview"), ElementsAre("allow-get-all-webviews", "allow-webview-position",
                                                           "allow-webview-size", "allow-internal-toggle-devtools"));
  EXPECT_THAT(default_members("updater"),
              ElementsAre("allow-check", "allow-download", "allow-install", "allow-download-and-install"));
  EXPECT_THAT(default_members("opener"),
              ElementsAre("allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"));

  struct Ends {
    const char* key;
    const char* first;
    const char* last;
  };
  for (const Ends& ends : {Ends{"core:tray", "allow-new", "allow-set-show-menu-on-left-click"},
                           Ends{"core:window", "allow-get-all-windows", "allow-internal-toggle-maximize"},
                           Ends{"core:menu", "allow-new", "allow-set-icon"},
                           Ends{"core:path", "allow-resolve-directory", "allow-is-absolute"},
                           Ends{"notification", "allow-is-permission-granted", "allow-permission-state"}}) {
    SCOPED_TRACE(ends.key);
    EXPECT_EQ(default_members(ends.key).front(), ends.first);
    EXPECT_EQ(default_members(ends.key).back(), ends.last);
  }
  // The tray set begins with allow-new, but the entry map begins with allow-get-by-id, so the set
  // is a stored list and not a sorted one.
  EXPECT_EQ(manifest("core:tray").entries.begin()->first, "allow-get-by-id") << "byte order differs from set order";
}

TEST(PermissionManifests, EntriesOutsideTheDefaultSetsExistAndBelongToNoSet) {
  struct Outside {
    const char* key;
    std::vector<const char*> identifiers;
  };
  const Outside cases[] = {
      {"core:app",
       {"allow-app-hide", "allow-app-show", "allow-default-window-icon", "allow-fetch-data-store-identifiers",
        "allow-remove-data-store", "allow-set-app-theme", "allow-set-dock-visibility"}},
      {"core:webview", {"allow-create-webview", "allow-print", "allow-set-webview-size", "allow-webview-show"}},
      {"core:window", {"allow-show", "deny-show", "allow-toggle-maximize", "allow-set-badge-count", "allow-close"}},
      {"opener", {"allow-open-path"}},
      {"deep-link", {"allow-register", "allow-unregister", "allow-is-registered"}},
  };
  for (const Outside& outside : cases) {
    for (const char* identifier : outside.identifiers) {
      SCOPED_TRACE(std::string(outside.key) + " " + identifier);
      EXPECT_TRUE(manifest(outside.key).entries.contains(identifier));
      EXPECT_THAT(default_members(outside.key), ::testing::Not(::testing::Contains(identifier)));
    }
  }
  // deny-show names show only among its denied commands.
  const auto& show = manifest("core:window").entries.at("deny-show");
  EXPECT_TRUE(show.allowed_commands.empty());
  EXPECT_THAT(show.denied_commands, ElementsAre("show"));
}

TEST(PermissionManifests, LookupsOfIdentifiersThatAreNotThereFindNothing) {
  // Identifiers use "-", command names "_"; a qualified set identifier is not a manifest key.
  EXPECT_FALSE(manifest("core:tray").entries.contains("allow-get_by_id"));
  EXPECT_FALSE(manifest("core:window").entries.contains("allow-get_all_windows"));
  EXPECT_FALSE(manifest("core:menu").entries.contains("allow-remove_at"));
  // A set's qualified identifier is not a table key, and keys match case-sensitively.
  EXPECT_FALSE(table().contains("core:app:default"));
  EXPECT_FALSE(table().contains("single-instance"));
  EXPECT_FALSE(table().contains("Core"));
  // core has no entries of its own; it is only its default set.
  EXPECT_TRUE(manifest("core").entries.empty());
  // The same identifier in two manifests names each manifest's own command.
  EXPECT_THAT(manifest("core:tray").entries.at("allow-set-icon").allowed_commands, ElementsAre("set_icon"));
  EXPECT_THAT(manifest("core:image").entries.at("allow-new").allowed_commands, ElementsAre("new"));
}

TEST(PermissionManifests, TheOpenerUrlEntryCarriesOnlyItsScopeValues) {
  const auto& entries = manifest("opener").entries;
  std::vector<std::string> identifiers;
  for (const auto& [identifier, entry] : entries) identifiers.push_back(identifier);
  // allow-default-urls sorts first because 'd' precedes 'o' and 'r'.
  EXPECT_THAT(identifiers,
              ElementsAre("allow-default-urls", "allow-open-path", "allow-open-url", "allow-reveal-item-in-dir",
                          "deny-open-path", "deny-open-url", "deny-reveal-item-in-dir"));

  const shell::PermissionEntry& urls = entries.at("allow-default-urls");
  EXPECT_EQ(urls.identifier, "allow-default-urls");
  EXPECT_FALSE(urls.description.has_value());
  EXPECT_TRUE(urls.allowed_commands.empty());
  EXPECT_TRUE(urls.denied_commands.empty());
  ASSERT_TRUE(urls.allowed_scope.has_value());
  // The scope is a list of objects, each holding one url pattern, kept in stored order.
  EXPECT_THAT(*urls.allowed_scope,
              ElementsAre(nlohmann::json{{"url", "mailto:*"}}, nlohmann::json{{"url", "tel:*"}},
                          nlohmann::json{{"url", "http://*"}}, nlohmann::json{{"url", "https://*"}}));
  EXPECT_FALSE(urls.denied_scope.has_value()) << "absent, not an empty list";
  EXPECT_FALSE(urls.platforms.has_value());
  EXPECT_FALSE(urls.format_version.has_value());
}

}  // namespace
