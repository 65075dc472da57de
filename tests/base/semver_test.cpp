/*
 * Tests SemVer::parse, to_string, the comparison operators and precedence. Valid texts must parse
 * into their fields and print back exactly. Invalid ones (leading zeros, empty identifiers, stray
 * characters, core numbers above 2^64 - 1) must be refused. The ordering tests walk chains in
 * which each version must be below the next. Build metadata is ignored by precedence but breaks
 * ties in the full ordering.
 */
#include "base/semver.h"

#include <gtest/gtest.h>

namespace {

// Records a non-fatal failure and returns a default SemVer when the text does not parse, so
// comparisons still run.
base::SemVer v(const char* text) {
  auto parsed = base::SemVer::parse(text);
  EXPECT_TRUE(parsed.ok()) << text << ": " << (parsed.ok() ? "" : parsed.error().message);
  return parsed.ok() ? parsed.value() : base::SemVer{};
}

TEST(SemVer, ParsesFieldsAndPrintsBack) {
  struct Case {
    const char* text;
    std::uint64_t major, minor, patch;
    std::vector<std::string> pre, build;
  };
  const Case cases[] = {
      {"0.1.0", 0, 1, 0, {}, {}},
      {"1.2.3-alpha.1", 1, 2, 3, {"alpha", "1"}, {}},
      {"1.2.3+build.007", 1, 2, 3, {}, {"build", "007"}},
      {"1.0.0-x-y-z.--+a-b.0", 1, 0, 0, {"x-y-z", "--"}, {"a-b", "0"}},
      {"18446744073709551615.0.0", 18446744073709551615ull, 0, 0, {}, {}},
      {"1.0.0-0A.is.legal", 1, 0, 0, {"0A", "is", "legal"}, {}},
      {"1.0.0-99999999999999999999999", 1, 0, 0, {"99999999999999999999999"}, {}},
  };
  for (const auto& c : cases) {
    auto parsed = base::SemVer::parse(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed->major, c.major) << c.text;
    EXPECT_EQ(parsed->minor, c.minor) << c.text;
    EXPECT_EQ(parsed->patch, c.patch) << c.text;
    EXPECT_EQ(parsed->pre_release, c.pre) << c.text;
    EXPECT_EQ(parsed->build_metadata, c.build) << c.text;
    EXPECT_EQ(parsed->to_string(), c.text);
  }
}

TEST(SemVer, RejectsInvalidTexts) {
  const char* invalid[] = {
      "",
      "0.1",
      "1",
      "1.2.3.4",
      "01.0.0",
      "0.01.0",
      "0.0.01",
      "1.0.0-",
      "1.0.0+",
      "1.0.0-+b",
      "1.0.0-a..b",
      "1.0.0+a..b",
      "1.0.0-01",
      "1.0.0-a.01",
      "1.0.0-a_b",
      "1.0.0+a+b",
      "v1.0.0",
      " 1.0.0",
      "1.0.0 ",
      "1..0",
      "-1.0.0",
      "+1.0.0",
      "a.b.c",
      "1.0.0-é",
      "18446744073709551616.0.0",
      "0.18446744073709551616.0",
      "0.0.99999999999999999999",
  };
  for (const char* text : invalid) EXPECT_FALSE(base::SemVer::parse(text).ok()) << '"' << text << '"';
}

// Every version in the list is strictly lower than the next one.
void expect_ascending(const std::vector<const char*>& chain) {
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    base::SemVer a = v(chain[i]), b = v(chain[i + 1]);
    EXPECT_TRUE(a < b) << chain[i] << " < " << chain[i + 1];
    EXPECT_TRUE(b > a) << chain[i + 1] << " > " << chain[i];
    EXPECT_FALSE(a == b) << chain[i] << " == " << chain[i + 1];
  }
}

TEST(SemVer, PrecedenceChain) {
  // A longer list ranks above its prefix (alpha < alpha.1), numbers compare by value (beta.2 <
  // beta.11), and a release ranks above its pre-releases (rc.1 < 1.0.0).
  expect_ascending({"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
                    "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0", "2.0.0", "10.0.0"});
  // Numeric identifiers compare by value, whatever their length.
  expect_ascending({"1.0.0-9", "1.0.0-10", "1.0.0-99999999999999999999", "1.0.0-100000000000000000000", "1.0.0-a"});
  // Under <, "0.1.0+build" ranks above "0.1.0", because build metadata breaks the precedence tie.
  expect_ascending({"0.1.0-beta", "0.1.0", "0.1.0+build", "0.2.0"});
}

TEST(SemVer, BuildMetadataOrdersOnlyAfterEqualPrecedence) {
  // Precedence ignores build metadata entirely.
  EXPECT_EQ(precedence(v("1.0.0+a"), v("1.0.0+b")), std::strong_ordering::equal);
  EXPECT_EQ(precedence(v("1.0.0"), v("1.0.0+zzz")), std::strong_ordering::equal);
  EXPECT_EQ(precedence(v("1.0.0-rc.1+b"), v("1.0.0")), std::strong_ordering::less);
  EXPECT_EQ(v("1.0.0-rc.1+zzz") <=> v("1.0.0"), std::strong_ordering::less);

  // None lowest; then identifier by identifier, numerals by value below words,
  // a longer list above its own prefix; equal values spelt differently by ASCII.
  expect_ascending({"1.0.0", "1.0.0+0", "1.0.0+1", "1.0.0+2", "1.0.0+10", "1.0.0+10.a", "1.0.0+A", "1.0.0+a",
                    "1.0.0+a.1", "1.0.0+a.b", "1.0.0+b"});
  // All four have the value 7 except the last, so the tie is broken by ASCII: '0' sorts before
  // '7', giving "007" < "07" < "7".
  expect_ascending({"1.0.0+007", "1.0.0+07", "1.0.0+7", "1.0.0+8"});
  EXPECT_TRUE(v("1.0.0+a.b") == v("1.0.0+a.b"));
  EXPECT_EQ(v("1.0.0+a.b") <=> v("1.0.0+a.b"), std::strong_ordering::equal);
}

}  // namespace
