// One grant of a page command: which pages its origin covers, and which windows and web views its label patterns do.
#include "shell/acl/command_grant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using shell::CallerOrigin;
using shell::CommandGrant;
using shell::GrantOrigin;

// The parsed value is handed to `CallerOrigin::remote` as an optional whether or not parsing
// worked; `EXPECT_TRUE` only reports a URL that did not parse.
CallerOrigin page(const std::string& url) {
  const std::optional<base::Url> parsed = base::Url::parse(url);
  EXPECT_TRUE(parsed.has_value()) << url;
  return CallerOrigin::remote(parsed);
}

TEST(GrantOrigin, ARemoteGrantCoversThePagesItsTextNames) {
  struct Case {
    const char* grant;
    const char* page;
    bool covered;
  };
  const Case cases[] = {
      // A bare origin, with or without its "/", is every page of it: the application's pages have paths and queries.
      {"https://app.example", "https://app.example/", true},
      {"https://app.example", "https://app.example/chat/42?tab=files#last", true},
      {"https://app.example/", "https://app.example/", true},
      {"https://app.example/", "https://app.example/chat/42", true},
      {"https://app.example/", "https://app.example/?tab=files", true},
      {"https://app.example/", "https://app.example/chat/42?tab=files#last", true},
      {"https://app.example/", "http://app.example/chat", false},
      {"https://app.example/", "https://app.example:8443/chat", false},
      {"https://app.example/", "https://other.example/chat", false},
      // A path is that path alone; without a search or hash it is that path with any query and fragment.
      {"https://app.example/chat", "https://app.example/chat", true},
      {"https://app.example/chat", "https://app.example/chat?id=7", true},
      {"https://app.example/chat", "https://app.example/chat?id=7#end", true},
      {"https://app.example/chat", "https://app.example/chat/42", false},
      {"https://app.example/chat", "https://app.example/", false},
      {"https://app.example/chat/*", "https://app.example/chat/42?id=7", true},
      // An empty search or hash is none given.
      {"https://app.example/chat?", "https://app.example/chat?id=7", true},
      {"https://app.example/chat#", "https://app.example/chat#end", true},
      // A search given is that search.
      {"https://app.example/chat?id=7", "https://app.example/chat?id=7#end", true},
      {"https://app.example/chat?id=7", "https://app.example/chat?id=8", false},
      {"https://app.example/chat?id=7", "https://app.example/chat", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.grant) + " on " + c.page);
    const base::Result<GrantOrigin> origin = GrantOrigin::remote(c.grant);
    ASSERT_TRUE(origin.ok()) << origin.error().message;
    EXPECT_EQ(origin->pattern_text(), c.grant);
    EXPECT_EQ(origin->covers(page(c.page)), c.covered);
    // No remote grant covers a local caller, whatever its pattern.
    EXPECT_FALSE(origin->covers(CallerOrigin::local()));
  }
  // A local grant is the reverse: it covers the local caller and no remote page.
  EXPECT_TRUE(GrantOrigin::local().covers(CallerOrigin::local()));
  EXPECT_FALSE(GrantOrigin::local().covers(page("https://app.example/")));
}

// Compiles a label pattern; `EXPECT_TRUE` reports a pattern that does not compile, but the result
// is still dereferenced.
base::Glob glob(const char* text) {
  base::Result<base::Glob> compiled = base::Glob::compile(text);
  EXPECT_TRUE(compiled.ok()) << text;
  return *compiled;
}

TEST(CommandGrant, CoversAPageWhoseWindowOrWebViewLabelAPatternMatches) {
  // The second member holds window-label patterns and the third holds web-view-label patterns.
  const CommandGrant windows_and_webviews{GrantOrigin::local(), {glob("main")}, {glob("panel-*")}, std::nullopt};
  // An empty pattern list matches no label, so this grant can only match through the web view's
  // label.
  const CommandGrant webviews_only{GrantOrigin::local(), {}, {glob("main")}, std::nullopt};
  const CommandGrant windows_only{GrantOrigin::local(), {glob("main")}, {}, std::nullopt};
  struct Case {
    const CommandGrant* grant;
    const char* window;
    const char* webview;
    bool covered;
  };
  // A page is covered when its window label matches a window pattern or its web view label matches
  // a web view pattern. Patterns are never tried against the other kind of label. So "panel-2" as
  // a window is not covered by "panel-*", and "main" as a web view is not covered by the window
  // pattern "main".
  const Case cases[] = {
      {&windows_and_webviews, "main", "main", true},     {&windows_and_webviews, "settings", "panel-2", true},
      {&windows_and_webviews, "main", "other", true},    {&windows_and_webviews, "settings", "other", false},
      {&windows_and_webviews, "panel-2", "main", false}, {&webviews_only, "settings", "main", true},
      {&webviews_only, "main", "settings", false},       {&windows_only, "main", "settings", true},
      {&windows_only, "settings", "main", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.grant->covers_labels(c.window, c.webview), c.covered) << c.window << " / " << c.webview;
  }
}

}  // namespace
