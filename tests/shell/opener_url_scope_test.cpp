// Scope values as commands read them: converted once per type, and the opener's deny-before-allow URL rule.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "shell/acl/command_authority.h"
#include "shell/plugins/opener/url_scope.h"

namespace {

// Each value becomes an object holding a single "url" string, which is the shape the opener
// conversion below accepts.
shell::ScopeValues urls(std::vector<const char*> allow, std::vector<const char*> deny) {
  shell::ScopeValues values;
  for (const char* url : allow) values.allow.push_back(nlohmann::json{{"url", url}});
  for (const char* url : deny) values.deny.push_back(nlohmann::json{{"url", url}});
  return values;
}

shell::CommandAuthority authority_with(shell::ByteOrderMap<shell::ScopeValues> global,
                                       std::map<std::uint64_t, shell::ScopeValues> commands = {}) {
  // Only the per-command and global scope maps are filled; the other inputs stay empty and the
  // final flag is false.
  return shell::build_command_authority({}, {}, {}, std::move(commands), std::move(global), false);
}

TEST(ScopeLookups, ConvertGlobalValuesOnceAndGiveEmptyListsForAPluginWithout) {
  std::mutex lock;
  auto authority = authority_with({{"opener", urls({"https://*"}, {"https://blocked.example/*"})}});
  auto first = shell::global_scope<shell::OpenerUrlScope>(lock, authority, "opener");
  ASSERT_TRUE(first.ok()) << first.error().message;
  EXPECT_EQ((*first)->allow.size(), 1u);
  EXPECT_EQ((*first)->deny.size(), 1u);
  // The second lookup must return the very object the first produced, which shows the values are
  // converted once per type and then reused.
  auto again = shell::global_scope<shell::OpenerUrlScope>(lock, authority, "opener");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(first->get(), again->get()) << "converted once, then reused";

  // A name with no global values still succeeds, giving a scope whose lists are both empty rather
  // than an error.
  auto none = shell::global_scope<shell::OpenerUrlScope>(lock, authority, shell::kAppScopeName);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE((*none)->allow.empty());
  EXPECT_TRUE((*none)->deny.empty());
}

TEST(ScopeLookups, AValueThatDoesNotConvertFailsTheLookup) {
  std::mutex lock;
  // Four shapes that fail: a bare string instead of an object, a non-string url, an object with no
  // "url", and a url pattern the conversion rejects.
  for (nlohmann::json bad : {nlohmann::json("https://*"), nlohmann::json{{"url", 7}}, nlohmann::json{{"path", "/"}},
                             nlohmann::json{{"url", "[unclosed"}}}) {
    shell::ScopeValues values;
    values.allow.push_back(bad);
    // A fresh authority per case means a conversion kept from an earlier case cannot answer this
    // lookup.
    auto authority = authority_with({{"opener", values}});
    EXPECT_FALSE(shell::global_scope<shell::OpenerUrlScope>(lock, authority, "opener").ok()) << bad.dump();
  }
}

TEST(ScopeLookups, CommandScopesFollowTheMatchedGrantsIds) {
  std::mutex lock;
  auto authority = authority_with({}, {{7, urls({"mailto:*"}, {})}, {9, urls({}, {"tel:*"})}});
  ASSERT_EQ(authority.typed_command_scopes.size(), 2u);
  // grants[1] keeps its default id and adds no scope, so three grants give two scopes in grant
  // order: id 9 (one deny value) and then id 7 (one allow value).
  std::vector<shell::CommandGrant> grants(3);
  grants[0].command_scope_id = 9;
  grants[2].command_scope_id = 7;
  auto scopes = shell::command_scopes<shell::OpenerUrlScope>(lock, authority, grants);
  ASSERT_TRUE(scopes.ok());
  ASSERT_EQ(scopes->size(), 2u);
  EXPECT_EQ((*scopes)[0]->deny.size(), 1u);
  EXPECT_EQ((*scopes)[1]->allow.size(), 1u);
  // No grants gives an empty list, not an error.
  EXPECT_TRUE(shell::command_scopes<shell::OpenerUrlScope>(lock, authority, {})->empty());
}

TEST(OpenerUrlScope, DenyValuesWinOverAllowValuesFromAnyScope) {
  std::mutex lock;
  auto global = authority_with({{"opener", urls({"https://*", "mailto:*"}, {})}});
  auto command = authority_with({}, {{1, urls({}, {"https://blocked.example/*"})}});
  std::vector<shell::CommandGrant> grants(1);
  grants[0].command_scope_id = 1;
  // Scopes from two authorities are merged into one list, with the command's deny-only scope first
  // and the global allow scope after it.
  shell::OpenerScopes scopes = *shell::command_scopes<shell::OpenerUrlScope>(lock, command, grants);
  scopes.push_back(*shell::global_scope<shell::OpenerUrlScope>(lock, global, "opener"));

  EXPECT_TRUE(shell::url_in_scope(scopes, "https://example.com/a/b/c"));
  EXPECT_TRUE(shell::url_in_scope(scopes, "mailto:a@example.com"));
  EXPECT_FALSE(shell::url_in_scope(scopes, "https://blocked.example/x"));
  EXPECT_FALSE(shell::url_in_scope(scopes, "http://example.com/"));
  EXPECT_FALSE(shell::url_in_scope({}, "https://example.com/")) << "nothing allowed without allow values";
}

}  // namespace
