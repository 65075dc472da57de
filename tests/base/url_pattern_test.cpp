// URL patterns beyond the conformance data: the remote-grant form that the command authority
// compiles, regular expressions kept to JavaScript's syntax and meaning, and the fast paths.
#include "base/url_pattern/url_pattern.h"

#include <gtest/gtest.h>

#include <string>

#include "base/url/url.h"
#include "support/case_name.h"

namespace {

using base::Url;
using base::UrlPattern;
using base::UrlPatternInit;

// A remote grant's origin text as the command authority compiles it: pathname, search and hash
// become "*" when the text leaves them out or empty, the pathname also when it is "/".
UrlPattern remote_grant_pattern(const std::string& text) {
  base::Result<UrlPatternInit> init = base::parse_constructor_string(text);
  EXPECT_TRUE(init.ok()) << text;
  if (!init->pathname || init->pathname->empty() || *init->pathname == "/") init->pathname = "*";
  if (!init->search || init->search->empty()) init->search = "*";
  if (!init->hash || init->hash->empty()) init->hash = "*";
  base::Result<UrlPattern> pattern = UrlPattern::create(*init);
  EXPECT_TRUE(pattern.ok()) << text << ": " << (pattern.ok() ? "" : pattern.error().message);
  return *pattern;
}

bool matches(const UrlPattern& pattern, const std::string& url_text) {
  const std::optional<Url> url = Url::parse(url_text);
  EXPECT_TRUE(url.has_value()) << url_text;
  if (!url) return false;
  const base::Result<bool> matched = pattern.test(*url);
  EXPECT_TRUE(matched.ok()) << url_text << ": " << (matched.ok() ? "" : matched.error().message);
  return matched.ok() && *matched;
}

TEST(UrlPattern, BareOriginCoversEveryPageOfItsDefaultPort) {
  for (const std::string text : {"https://app.vandrelith.cloud", "https://app.vandrelith.cloud/"}) {
    const UrlPattern pattern = remote_grant_pattern(text);
    EXPECT_EQ(pattern.protocol(), "https");
    EXPECT_EQ(pattern.hostname(), "app.vandrelith.cloud");
    EXPECT_EQ(pattern.port(), "");
    EXPECT_EQ(pattern.pathname(), "*");
    EXPECT_EQ(pattern.search(), "*");
    EXPECT_EQ(pattern.hash(), "*");
    EXPECT_TRUE(matches(pattern, "https://app.vandrelith.cloud"));
    EXPECT_TRUE(matches(pattern, "https://app.vandrelith.cloud/inbox/42?tab=files#top"));
    EXPECT_TRUE(matches(pattern, "https://APP.Vandrelith.cloud:443/x"));  // parsed to the same URL
    EXPECT_TRUE(matches(pattern, "https://user:secret@app.vandrelith.cloud/"));
    EXPECT_FALSE(matches(pattern, "http://app.vandrelith.cloud/"));
    EXPECT_FALSE(matches(pattern, "https://app.vandrelith.cloud:8443/"));
    EXPECT_FALSE(matches(pattern, "https://app.vandrelith.cloud.example.com/"));
    EXPECT_FALSE(matches(pattern, "https://staging.vandrelith.cloud/"));
    EXPECT_FALSE(matches(pattern, "vandrelith-app://localhost/"));
  }
}

TEST(UrlPattern, GivenPathSearchAndHashStayAsWritten) {
  const UrlPattern pattern = remote_grant_pattern("https://app.vandrelith.cloud/api/items?v=1#top");
  EXPECT_EQ(pattern.pathname(), "/api/items");
  EXPECT_EQ(pattern.search(), "v=1");
  EXPECT_TRUE(matches(pattern, "https://app.vandrelith.cloud/api/items?v=1#top"));
  EXPECT_FALSE(matches(pattern, "https://app.vandrelith.cloud/api/items?v=2#top"));
  EXPECT_FALSE(matches(pattern, "https://app.vandrelith.cloud/api/items/y?v=1#top"));
  EXPECT_FALSE(matches(pattern, "https://app.vandrelith.cloud/other?v=1#top"));
}

TEST(UrlPattern, CopiesShareTheCompiledPattern) {
  const UrlPattern original = remote_grant_pattern("https://app.vandrelith.cloud");
  static_assert(sizeof(UrlPattern) == sizeof(std::shared_ptr<int>));
  const UrlPattern copy = original;
  EXPECT_EQ(copy.hostname().data(), original.hostname().data());
  EXPECT_TRUE(matches(copy, "https://app.vandrelith.cloud/"));
}

struct RegexpCase {
  const char* pathname;  // pattern
  const char* input;     // pathname to match; nullptr when the pattern must not compile
  bool matches;
};

class UrlPatternRegexp : public testing::TestWithParam<RegexpCase> {};

TEST_P(UrlPatternRegexp, FollowsJavaScript) {
  const RegexpCase& c = GetParam();
  UrlPatternInit init;
  init.pathname = c.pathname;
  const base::Result<UrlPattern> pattern = UrlPattern::create(init);
  if (c.input == nullptr) {
    EXPECT_FALSE(pattern.ok()) << c.pathname << " compiled";
    return;
  }
  ASSERT_TRUE(pattern.ok()) << c.pathname << ": " << pattern.error().message;
  UrlPatternInit input;
  input.pathname = c.input;
  const base::Result<bool> matched = pattern->test(input);
  ASSERT_TRUE(matched.ok()) << c.pathname << " on " << c.input << ": " << matched.error().message;
  EXPECT_EQ(*matched, c.matches) << c.pathname << " on " << c.input;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlPatternRegexp,
    testing::Values(
        // Syntax of PCRE2's own that JavaScript refuses must not compile.
        RegexpCase{"/(a++)", nullptr, false}, RegexpCase{"/(a*+)", nullptr, false},
        RegexpCase{"/(?i)x", nullptr, false}, RegexpCase{"/((?i)x)", nullptr, false},
        RegexpCase{"/((?|a|b))", nullptr, false}, RegexpCase{"/((?#comment)a)", nullptr, false},
        RegexpCase{"/(\\Aa)", nullptr, false}, RegexpCase{"/(\\Qa\\E)", nullptr, false},
        RegexpCase{"/(a{2)", nullptr, false}, RegexpCase{"/(a})", nullptr, false}, RegexpCase{"/(a])", nullptr, false},
        RegexpCase{"/([a-])", nullptr, false}, RegexpCase{"/([(])", nullptr, false},
        RegexpCase{"/(\\u{110000})", nullptr, false}, RegexpCase{"/(\\xZ1)", nullptr, false},
        RegexpCase{"/(\\-)", nullptr, false}, RegexpCase{"/([a&&&b])", nullptr, false},
        // PCRE2 would read these as its verbs, "\K", possessive or atomic forms, recursion, conditionals, inline
        // options, its own references and its property spellings; JavaScript refuses each.
        RegexpCase{"/(*ACCEPT)admin", nullptr, false}, RegexpCase{"/(*:id)", nullptr, false},
        RegexpCase{"/(*SKIP)a", nullptr, false}, RegexpCase{"/(*FAIL|a)", nullptr, false},
        RegexpCase{"/(a|*COMMIT)", nullptr, false}, RegexpCase{"/((?:*PRUNE)a)", nullptr, false},
        RegexpCase{"/(a\\Kb)", nullptr, false}, RegexpCase{"/(a?+)", nullptr, false},
        RegexpCase{"/(a{1}+)", nullptr, false}, RegexpCase{"/(a{1,}+)", nullptr, false},
        RegexpCase{"/((?>a+)b)", nullptr, false}, RegexpCase{"/((?R)?a)", nullptr, false},
        RegexpCase{"/((?1))", nullptr, false}, RegexpCase{"/((?&n)(?<n>a))", nullptr, false},
        RegexpCase{"/((?(?=a)a|b))", nullptr, false}, RegexpCase{"/((?x)a b)", nullptr, false},
        RegexpCase{"/((?J)a)", nullptr, false}, RegexpCase{"/((?U)a+)", nullptr, false},
        RegexpCase{"/((?<n>a)\\g1)", nullptr, false}, RegexpCase{"/((?<n>a)\\g{n})", nullptr, false},
        RegexpCase{"/((?<n>a)\\k{n})", nullptr, false}, RegexpCase{"/((?<n>a)\\k'n')", nullptr, false},
        RegexpCase{"/((?<n>a)\\k<n)", nullptr, false}, RegexpCase{"/((?<n>a)\\k<n-1>)", nullptr, false},
        RegexpCase{"/((?P<n>a))", nullptr, false}, RegexpCase{"/((?'n'a))", nullptr, false},
        RegexpCase{"/(\\p{L&})", nullptr, false}, RegexpCase{"/(\\p{^Lu})", nullptr, false},
        RegexpCase{"/(\\p{lu})", nullptr, false}, RegexpCase{"/(\\p{Xan})", nullptr, false},
        RegexpCase{"/(\\p{Greek})", nullptr, false}, RegexpCase{"/(\\p{sc:Greek})", nullptr, false},
        RegexpCase{"/(\\p{Script=greek})", nullptr, false}, RegexpCase{"/(\\p{Bidi_Class=L})", nullptr, false},
        RegexpCase{"/(\\p{ Lu})", nullptr, false}, RegexpCase{"/(\\pL)", nullptr, false},
        RegexpCase{"/(\\N)", nullptr, false}, RegexpCase{"/(\\X)", nullptr, false},
        RegexpCase{"/(\\R)", nullptr, false}, RegexpCase{"/(\\h)", nullptr, false},
        RegexpCase{"/(\\e)", nullptr, false}, RegexpCase{"/(\\o{141})", nullptr, false},
        // Quantifiers need something that repeats: not an assertion, nor a lookaround with the "v" flag.
        RegexpCase{"/(^*a)", nullptr, false}, RegexpCase{"/(a$+)", nullptr, false},
        RegexpCase{"/(\\b+a)", nullptr, false}, RegexpCase{"/((?=a)*a)", nullptr, false},
        RegexpCase{"/((?<=a)?b)", nullptr, false}, RegexpCase{"/(a{2,1})", nullptr, false},
        RegexpCase{"/(a{99,10})", nullptr, false},
        // With the "v" flag "[[:alpha:]]" is a class holding ":", "a", "l", "p", "h": no POSIX class.
        RegexpCase{"/([[:alpha:]]+)", "/:pha", true}, RegexpCase{"/([[:alpha:]])", "/b", false},
        RegexpCase{"/(\\p{Lu}+)", "/ABC", true}, RegexpCase{"/(\\p{Lu}+)", "/AbC", false},
        RegexpCase{"/(\\P{Lu}+)", "/abc", true}, RegexpCase{"/(\\p{Uppercase_Letter})", "/A", true},
        RegexpCase{"/(\\p{gc=Nd}+)", "/42", true}, RegexpCase{"/(\\p{General_Category=Decimal_Number})", "/x", false},
        RegexpCase{"/(\\p{Script=Latin}+)", "/abc", true}, RegexpCase{"/(\\p{sc=Grek})", "/a", false},
        RegexpCase{"/(\\p{scx=Latn})", "/a", true}, RegexpCase{"/(\\p{ASCII_Hex_Digit}+)", "/a0F", true},
        RegexpCase{"/(\\p{AHex})", "/g", false}, RegexpCase{"/(\\p{Assigned}+)", "/a1", true},
        RegexpCase{"/(\\P{Assigned})", "/a", false}, RegexpCase{"/(\\p{Any}\\p{ASCII})", "/ab", true},
        RegexpCase{"/([\\p{Lu}\\d]+)", "/A1", true}, RegexpCase{"/(a{2}?)", "/aa", true},
        RegexpCase{"/((?:ab)+)", "/abab", true}, RegexpCase{"/((?<n>a)+\\k<n>)", "/aaa", true},
        // JavaScript's escapes, classes and groups.
        RegexpCase{"/(\\u{61}\\u0062\\x63)", "/abc", true}, RegexpCase{"/(\\d+)", "/123", true},
        RegexpCase{"/(\\d+)", "/12a", false}, RegexpCase{"/(\\w+)", "/a_1", true}, RegexpCase{"/([^])", "/%", true},
        RegexpCase{"/([\\-a])", "/-", true}, RegexpCase{"/((?<=x)y|x(?=y)y)", "/xy", true},
        RegexpCase{"/((?<name>a)\\k<name>)", "/aa", true}, RegexpCase{"/(a)/(\\1)", "/a/a", true},
        RegexpCase{"/(a)/(\\1)", "/a/b", false}, RegexpCase{"/([[a-z]--[aeiou]]+)", "/xyz", true},
        RegexpCase{"/([[a-z]--[aeiou]]+)", "/xaz", false}, RegexpCase{"/([\\w&&[^_]]+)", "/a_b", false},
        RegexpCase{"/([^[a-c][x-z]])", "/m", true}, RegexpCase{"/([^[a-c][x-z]])", "/y", false},
        RegexpCase{"/(a.c)", "/abc", true}, RegexpCase{"/(a{2,3})", "/aaa", true}, RegexpCase{"/(a{2,3})", "/a", false},
        // A "$" ends the text only, not before a final newline.
        RegexpCase{"/(a$)", "/a", true}),
    [](const testing::TestParamInfo<RegexpCase>& info) {
      const RegexpCase& c = info.param;
      if (c.input == nullptr) return test_support::case_name(info.index, {c.pathname, "refused"});
      return test_support::case_name(info.index, {c.pathname, "on", c.input, c.matches ? "matches" : "fails"});
    });

TEST(UrlPattern, IgnoreCaseAppliesToFixedText) {
  UrlPatternInit init;
  init.pathname = "/Inbox";
  const base::Result<UrlPattern> exact = UrlPattern::create(init);
  const base::Result<UrlPattern> folded = UrlPattern::create(init, {.ignore_case = true});
  ASSERT_TRUE(exact.ok() && folded.ok());
  UrlPatternInit input;
  input.pathname = "/iNBOX";
  EXPECT_FALSE(exact->test(input).value());
  EXPECT_TRUE(folded->test(input).value());
}

TEST(UrlPattern, BacktrackingInputsTheStandardMatchesMatch) {
  // Without a delimiter (a scheme that is not special) "/:x+" nests one repetition in another, which backtracks
  // far past PCRE2's default limit before it finds the match.
  UrlPatternInit init;
  init.protocol = "foo";
  init.pathname = "/:x+/index.html//index.html";
  const base::Result<UrlPattern> pattern = UrlPattern::create(init);
  ASSERT_TRUE(pattern.ok()) << pattern.error().message;
  UrlPatternInit input;
  input.protocol = "foo";
  input.pathname = "/+/index.html//index.html";
  const auto result = pattern->exec(input);
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ((*result)->pathname.groups, (std::vector<std::pair<std::string, std::optional<std::string>>>{{"x", "+"}}));
  EXPECT_TRUE(pattern->test(input).value());

  // A long subject: the JIT's default stack would end this one.
  init.protocol = "https";
  init.pathname = "/:x(.*)/end";
  const base::Result<UrlPattern> long_path = UrlPattern::create(init);
  ASSERT_TRUE(long_path.ok());
  input.protocol = "https";
  input.pathname = "/" + std::string(20000, 'a') + "/end";
  const auto long_result = long_path->test(input);
  ASSERT_TRUE(long_result.ok()) << long_result.error().message;
  EXPECT_TRUE(*long_result);
}

TEST(UrlPattern, AMatchStoppedAtTheEngineLimitIsAnErrorNotANoMatch) {
  UrlPatternInit init;
  init.protocol = "foo";
  init.pathname = "/:x+/index.html//index.html";
  const base::Result<UrlPattern> pattern = UrlPattern::create(init);
  ASSERT_TRUE(pattern.ok());
  UrlPatternInit input;
  input.protocol = "foo";
  // Every way to split 80 characters into pieces is tried before the match fails.
  input.pathname = "/" + std::string(80, 'a') + "/index.html//index.htmlx";
  const base::Result<bool> tested = pattern->test(input);
  ASSERT_FALSE(tested.ok());
  EXPECT_NE(tested.error().message.find("match limit"), std::string::npos) << tested.error().message;
  const auto executed = pattern->exec(input);
  ASSERT_FALSE(executed.ok());
  // What does not reach the regular expression is still answered.
  input.protocol = "bar";
  EXPECT_FALSE(pattern->exec(input).value().has_value());
}

TEST(UrlPattern, RegexpGroupsAreReported) {
  EXPECT_FALSE(UrlPattern::create("https://example.com/:id/*")->has_regexp_groups());
  EXPECT_TRUE(UrlPattern::create("https://example.com/(\\d+)")->has_regexp_groups());
}

TEST(UrlPattern, BadInputGivesErrors) {
  EXPECT_FALSE(UrlPattern::create("/relative/without/base").ok());
  EXPECT_FALSE(UrlPattern::create("https://exa mple.com").ok());
  EXPECT_FALSE(UrlPattern::create("https://example.com/(").ok());
  EXPECT_FALSE(UrlPattern::create("https://example.com/:a/:a").ok());
  EXPECT_FALSE(UrlPattern::create("/x", "not a url").ok());
  // PCRE2's verbs in any component: an "(*ACCEPT)" would end the match early and match any path after it.
  const base::Result<UrlPattern> accept = UrlPattern::create("https://app.vandrelith.cloud/(*ACCEPT)admin");
  ASSERT_FALSE(accept.ok());
  EXPECT_NE(accept.error().message.find("nothing to repeat"), std::string::npos) << accept.error().message;
  UrlPatternInit mark;
  mark.protocol = "(*:id)";
  EXPECT_FALSE(UrlPattern::create(mark).ok());
  // Ill-formed UTF-8 is read as U+FFFD, as web pages pass it.
  const base::Result<UrlPattern> replaced = UrlPattern::create("https://example.com/\xFF");
  ASSERT_TRUE(replaced.ok());
  EXPECT_EQ(replaced->pathname(), "/%EF%BF%BD");
  EXPECT_FALSE(UrlPattern::create(std::string("https://\xC3.com")).ok());
}

}  // namespace
