// Glob patterns: compilation errors and whole-text, case-sensitive matching.
#include "base/glob/glob.h"

#include <gtest/gtest.h>

#include <string>

#include "support/case_name.h"

namespace {

using base::Glob;

// One expectation: whether the pattern matches the text as a whole.
struct MatchCase {
  const char* pattern;
  const char* text;
  bool matches;
};

// Parameterized over MatchCase; each instance runs MatchesWholeText once.
class GlobMatch : public testing::TestWithParam<MatchCase> {};

// Each case's pattern must compile, and a failed compile stops that case with the error message.
TEST_P(GlobMatch, MatchesWholeText) {
  const MatchCase& c = GetParam();
  // compile returns a Result, so ok() is checked before the glob is used.
  const base::Result<Glob> glob = Glob::compile(c.pattern);
  ASSERT_TRUE(glob.ok()) << glob.error().message;
  EXPECT_EQ(glob->matches(c.text), c.matches) << "pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
}

// The "mai" and "main2" cases show that matching covers the whole text, not a prefix or a
// substring, and the "Main" and "HTTPS" cases show it is case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Cases, GlobMatch,
    testing::Values(
        // Window labels: no wildcard means the label itself and nothing else.
        MatchCase{"main", "main", true}, MatchCase{"main", "Main", false}, MatchCase{"main", "main2", false},
        MatchCase{"main", "mai", false}, MatchCase{"main", "", false}, MatchCase{"", "", true},
        MatchCase{"", "a", false},
        // Opener URL scopes: "*" runs over "/" and to the end.
        MatchCase{"https://*", "https://example.com/a/b?c#d", true}, MatchCase{"https://*", "https://", true},
        MatchCase{"https://*", "http://example.com", false}, MatchCase{"https://*", "HTTPS://example.com", false},
        MatchCase{"mailto:*", "mailto:someone@example.com", true}, MatchCase{"tel:*", "tel:+4912345", true},
        MatchCase{"http://*", "file:///etc/passwd", false},
        MatchCase{"https://*", "vandrelithcloud://conversation/1", false},
        // Stars anywhere, with backtracking.
        MatchCase{"*", "", true}, MatchCase{"*", "a/b/c", true}, MatchCase{"**", "a/b", true},
        MatchCase{"*.txt", "dir/file.txt", true}, MatchCase{"*.txt", "file.txt.bak", false},
        MatchCase{"a*b*c", "aXXbYYbZZc", true}, MatchCase{"a*b*c", "aXXbYYbZZ", false},
        MatchCase{"a*abc", "aababc", true}, MatchCase{"*a*a*a*", "aaa", true}, MatchCase{"*a*a*a*", "aa", false},
        MatchCase{"a*", "b", false},
        // A trailing star after a wildcard is no literal prefix: the first token still takes its character.
        MatchCase{"?*", "", false}, MatchCase{"?*", "x", true}, MatchCase{"?*", "xyz", true},
        MatchCase{"[a]*", "b", false}, MatchCase{"[a]*", "", false}, MatchCase{"[a]*", "ab", true},
        // "?" is one character, also a multi-byte one.
        MatchCase{"?", "a", true}, MatchCase{"?", "", false}, MatchCase{"?", "ab", false},
        MatchCase{"?", "\xC3\xA9", true},
        MatchCase{"a?c",
                  "a\xE2\x82\xAC"
                  "c",
                  true},
        MatchCase{"*?", "", false}, MatchCase{"?", "\xFF", true}, MatchCase{"??", "\xC3", false},
        // Classes, ranges, negation, and the literal "]" and "-".
        MatchCase{"[abc]", "b", true}, MatchCase{"[abc]", "d", false}, MatchCase{"[a-c]x", "cx", true},
        MatchCase{"[a-c]x", "Cx", false}, MatchCase{"[!a-c]", "d", true}, MatchCase{"[!a-c]", "b", false},
        MatchCase{"[^a]", "b", true}, MatchCase{"[]]", "]", true}, MatchCase{"[!]]", "]", false},
        MatchCase{"[a-]", "-", true}, MatchCase{"[-a]", "-", true}, MatchCase{"[\\]]", "]", true},
        MatchCase{"[\xC3\xA0-\xC3\xBF]", "\xC3\xA9", true}, MatchCase{"[!a]", "\xFF", true},
        MatchCase{"[a]", "\xFF", false},
        // Escapes make wildcards plain.
        MatchCase{"\\*", "*", true}, MatchCase{"\\*", "a", false}, MatchCase{"a\\?", "a?", true},
        MatchCase{"\\[x]", "[x]", true}, MatchCase{"\\a", "a", true}),
    [](const testing::TestParamInfo<MatchCase>& info) {
      // Names each instance from its index and the pattern, text and outcome, so a failure points
      // straight at its case.
      return test_support::case_name(
          info.index, {info.param.pattern, "on", info.param.text, info.param.matches ? "matches" : "fails"});
    });

// Unclosed classes, reversed ranges and trailing escapes are all rejected at compile time.
TEST(Glob, InvalidPatternsAreErrors) {
  // A "]" right after "[" belongs to the class, so "[]" is never closed; and while a stray byte in
  // the text still counts as one character, the stray byte \xC3 alone is not a valid pattern.
  for (const char* pattern : {"[", "[abc", "a[!", "[]", "[z-a]", "ab\\", "[a\\", "[a-\\", "\xC3"}) {
    const base::Result<Glob> glob = Glob::compile(pattern);
    EXPECT_FALSE(glob.ok()) << pattern;
  }
}

// The source text is kept exactly as given, and a copy of the compiled glob still matches on its
// own.
TEST(Glob, KeepsItsText) {
  const base::Result<Glob> glob = Glob::compile("https://*");
  ASSERT_TRUE(glob.ok());
  EXPECT_EQ(glob->text(), "https://*");
  const Glob copy = *glob;
  EXPECT_TRUE(copy.matches("https://x"));
}

}  // namespace
