// What the program relies on from the URL parser, beyond the conformance data.
#include "base/url/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using base::Url;

Url parse_ok(std::string_view input, const Url* base = nullptr) {
  std::optional<Url> url = Url::parse(input, base);
  EXPECT_TRUE(url.has_value()) << input;
  return url ? *url : *Url::parse("invalid:");
}

TEST(Url, LowerCasesTheSchemeAndTheHostOfHttp) {
  const Url url = parse_ok("HTTPS://App.Vandrelith.CLOUD/Inbox?Tab=All#Top");
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.host(), "app.vandrelith.cloud");
  EXPECT_EQ(url.pathname(), "/Inbox");
  EXPECT_EQ(url.query(), "Tab=All");
  EXPECT_EQ(url.fragment(), "Top");
  EXPECT_EQ(url.href(), "https://app.vandrelith.cloud/Inbox?Tab=All#Top");
  EXPECT_TRUE(url.is_special());
}

TEST(Url, KeepsTheHostCaseOfAPrivateScheme) {
  const Url url = parse_ok("VandrelithCloud://Conversation/abc-123?x=1");
  EXPECT_EQ(url.scheme(), "vandrelithcloud");
  EXPECT_TRUE(url.has_host());
  EXPECT_EQ(url.host(), "Conversation");
  EXPECT_EQ(url.pathname(), "/abc-123");
  EXPECT_EQ(url.query(), "x=1");
  EXPECT_FALSE(url.is_special());
  EXPECT_EQ(url.origin(), "null");

  EXPECT_EQ(parse_ok("vandrelithcloud://conversation//abc-123").pathname(), "//abc-123");
  const Url bare = parse_ok("vandrelithcloud://oauth-complete");
  EXPECT_EQ(bare.host(), "oauth-complete");
  EXPECT_EQ(bare.pathname(), "");
}

TEST(Url, APrivateLinkWithoutSlashesHasNoHost) {
  const Url url = parse_ok("vandrelithcloud:conversation/x");
  EXPECT_FALSE(url.has_host());
  EXPECT_EQ(url.host(), "");
  EXPECT_TRUE(url.has_opaque_path());
  EXPECT_EQ(url.pathname(), "conversation/x");
  EXPECT_EQ(url.href(), "vandrelithcloud:conversation/x");
}

TEST(Url, HostTextIsWithoutCredentialsAndPort) {
  const Url url = parse_ok("https://user:secret@Accounts.Google.com:8443/o/oauth2");
  EXPECT_EQ(url.host(), "accounts.google.com");
  EXPECT_EQ(url.username(), "user");
  EXPECT_EQ(url.password(), "secret");
  EXPECT_EQ(url.port(), 8443);
  EXPECT_EQ(url.host_with_port(), "accounts.google.com:8443");
  EXPECT_EQ(url.origin(), "https://accounts.google.com:8443");
}

TEST(Url, IPv6HostKeepsItsBracketsAndIsCompressed) {
  const Url url = parse_ok("http://[2001:DB8:0:0:0:0:0:1]:8080/x");
  EXPECT_EQ(url.host(), "[2001:db8::1]");
  EXPECT_EQ(url.port(), 8080);
  EXPECT_EQ(parse_ok("http://[::ffff:192.168.0.1]/").host(), "[::ffff:c0a8:1]");
  EXPECT_FALSE(Url::parse("http://[::1/"));
  EXPECT_FALSE(Url::parse("http://[1::2::3]/"));
}

TEST(Url, IPv4HostsInEveryNumberForm) {
  for (const char* input : {"http://192.168.0.1/", "http://0xC0.0250.0.1/", "http://3232235521/",
                            "http://192.0xa80001/", "http://192.168.1/"}) {
    EXPECT_EQ(parse_ok(input).host(), "192.168.0.1") << input;
  }
  EXPECT_FALSE(Url::parse("http://256.256.256.256/"));
  EXPECT_FALSE(Url::parse("http://example.123/"));  // ends in a number but is no address
  EXPECT_EQ(parse_ok("http://example.123x/").host(), "example.123x");
}

TEST(Url, TrailingDotOfAHostIsKept) {
  EXPECT_EQ(parse_ok("https://accounts.google.com./x").host(), "accounts.google.com.");
}

TEST(Url, DefaultPortIsRemoved) {
  const Url https = parse_ok("https://app.vandrelith.cloud:443/");
  EXPECT_EQ(https.port(), std::nullopt);
  EXPECT_EQ(https.href(), "https://app.vandrelith.cloud/");
  EXPECT_EQ(parse_ok("http://x:0080").href(), "http://x/");
  EXPECT_EQ(parse_ok("ws://x:80/").port(), std::nullopt);
  EXPECT_EQ(parse_ok("http://x:443/").port(), 443);
  EXPECT_EQ(parse_ok("vandrelithcloud://x:80/").port(), 80);  // no default for other schemes
  EXPECT_FALSE(Url::parse("http://x:65536/"));
}

TEST(Url, InternationalDomainsBecomePunycode) {
  struct Case {
    const char* input;
    const char* host;  // nullptr: parsing fails
  };
  const Case cases[] = {
      {"https://B\xC3\xBC"
       "cher.example/",
       "xn--bcher-kva.example"},
      {"https://fa\xC3\x9F.example/", "xn--fa-hia.example"},      // non-transitional: ß stays
      {"https://\xE2\x98\x95.example/", "xn--53h.example"},       // symbols are allowed
      {"https://ab--\xC3\xBC.example/", "xn--ab---3ra.example"},  // no hyphen rules
      {"https://-\xC3\xBC-.example/", "xn-----xka.example"},
      {"https://\xEF\xBC\xA1\xEF\xBC\xA2.com/", "ab.com"},  // full-width letters map
      {"http://%F0%9F%92%A9.com/", "xn--ls8h.com"},         // escapes decode first
      {"https://xn--ls8h.\xC3\xBC/", "xn--ls8h.xn--tda"},
      {"https://xn--a.\xC3\xBC/", nullptr},  // undecodable A-label
      {"https://a\xE2\x80\x8D"
       "b.example/",
       nullptr},                                                     // joiner out of context
      {"https://0\xC3\xA0.\xD7\x90/", nullptr},                      // bidi rule
      {"https://\xEF\xB7\x90zyx.com/", nullptr},                     // disallowed code point
      {"https://\xC3\xBC%00.com/", nullptr},                         // forbidden code point
      {"https://\xC3\xBC\xE3\x80\x82\xC3\xBC/", "xn--tda.xn--tda"},  // ideographic full stop
      // "<" and ">" with U+0338 compose into U+226E and U+226F, which are allowed; alone they are not.
      {"https://<\xCC\xB8/", "xn--gdh"},
      {"https://>\xCC\xB8/", "xn--hdh"},
      {"https://a<\xCC\xB8z.com/", "xn--az-tjv.com"},
      {"https://%3C%CC%B8.example/", "xn--gdh.example"},
      {"https://\xEF\xBC\x9C\xCC\xB8/", "xn--gdh"},  // full-width "<" maps first
      {"https://=\xCC\xB8/", "xn--1ch"},
      {"https://<\xCC\x81/", nullptr},  // nothing to compose with: "<" stays
      {"https://\xC3\xBC<.com/", nullptr},
      {"https://\xC3\xBC b.com/", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<Url> url = Url::parse(c.input);
    if (c.host == nullptr) {
      EXPECT_FALSE(url.has_value()) << c.input << " parsed as " << url->href();
    } else {
      ASSERT_TRUE(url.has_value()) << c.input;
      EXPECT_EQ(url->host(), c.host) << c.input;
    }
  }
  // DNS's label length is no limit for URLs.
  std::string long_label = "https://";
  for (int i = 0; i < 70; ++i) long_label += "\xC3\xBC";
  const std::optional<Url> url = Url::parse(long_label + ".com/");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->host().substr(0, 8), "xn--tdaa");
  EXPECT_GT(url->host().size(), 63u + 4u);
  // Up to a bound: punycode takes quadratic time, so an international label of more than 4096
  // code points is refused. An ASCII label has no bound.
  std::string huge = "https://";
  for (int i = 0; i < 5000; ++i) huge += "\xC3\xBC";
  EXPECT_FALSE(Url::parse(huge + ".com/"));
  EXPECT_TRUE(Url::parse("https://" + std::string(100000, 'a') + ".com/"));
}

TEST(Url, InvalidUtf8CountsAsReplacementCharacters) {
  EXPECT_EQ(parse_ok("https://x/a\xFF"
                     "b")
                .pathname(),
            "/a%EF%BF%BDb");
  // Decoding comes before tab removal, so a tab inside a sequence breaks it.
  EXPECT_EQ(parse_ok("https://x/\xC3\t\xA9").pathname(), "/%EF%BF%BD%EF%BF%BD");
  EXPECT_EQ(parse_ok("https://x/\xC3\xA9").pathname(), "/%C3%A9");
  EXPECT_FALSE(Url::parse("https://\xFF.com/"));
  EXPECT_FALSE(Url::parse("https://%FF.com/"));
  EXPECT_EQ(parse_ok("sc://\xFF/").host(), "%EF%BF%BD");
}

TEST(Url, CleansTheInput) {
  const std::string_view dirty("\x01 https://x/a\tb\nc\r \x1F", 20);
  EXPECT_EQ(parse_ok(dirty).href(), "https://x/abc");
  EXPECT_FALSE(Url::parse(std::string_view("\0", 1)));
}

TEST(Url, NormalisesThePath) {
  EXPECT_EQ(parse_ok("https://x/a/./b/../c/%2e%2E/d").pathname(), "/a/d");
  EXPECT_EQ(parse_ok("https://x/a/..").pathname(), "/");
  EXPECT_EQ(parse_ok("https://x\\a\\b").pathname(), "/a/b");
  EXPECT_EQ(parse_ok("sc://x/a\\b").pathname(), "/a\\b");  // a backslash is no slash here
  EXPECT_EQ(parse_ok("sc:/a/..//b").href(), "sc:/.//b");
  EXPECT_EQ(parse_ok("file:///C|/a/../../..").href(), "file:///C:/");
  EXPECT_EQ(parse_ok("file:c:\\dir\\f.txt").href(), "file:///c:/dir/f.txt");
  const Url base = parse_ok("file:///C:/dir/f.txt");
  EXPECT_EQ(parse_ok("/other", &base).href(), "file:///C:/other");
  EXPECT_EQ(parse_ok("../..", &base).href(), "file:///C:/");
}

TEST(Url, ResolvesAgainstABase) {
  const Url base = parse_ok("https://app.vandrelith.cloud/inbox/list?tab=all#top");
  EXPECT_EQ(parse_ok("settings", &base).href(), "https://app.vandrelith.cloud/inbox/settings");
  EXPECT_EQ(parse_ok("?tab=new", &base).href(), "https://app.vandrelith.cloud/inbox/list?tab=new");
  EXPECT_EQ(parse_ok("#end", &base).href(), "https://app.vandrelith.cloud/inbox/list?tab=all#end");
  EXPECT_EQ(parse_ok("", &base).href(), "https://app.vandrelith.cloud/inbox/list?tab=all");
  EXPECT_EQ(parse_ok("//other.example/x", &base).href(), "https://other.example/x");
  EXPECT_EQ(parse_ok("https:more", &base).href(), "https://app.vandrelith.cloud/inbox/more");
  EXPECT_EQ(parse_ok("mailto:a@b", &base).href(), "mailto:a@b");
  EXPECT_FALSE(Url::parse("settings"));
  const Url opaque = parse_ok("mailto:a@b");
  EXPECT_EQ(parse_ok("#x", &opaque).href(), "mailto:a@b#x");
  EXPECT_FALSE(Url::parse("x", &opaque));
}

TEST(Url, PercentEncodesEachComponentWithItsOwnSet) {
  const Url url = parse_ok("https://us er:p@ss@x/p a\"<>`{}^|'?q a\"<>`{}'#f a\"<>`{}'");
  EXPECT_EQ(url.username(), "us%20er");
  EXPECT_EQ(url.password(), "p%40ss");
  EXPECT_EQ(url.pathname(), "/p%20a%22%3C%3E%60%7B%7D%5E|'");
  EXPECT_EQ(url.query(), "q%20a%22%3C%3E`{}%27");
  EXPECT_EQ(url.fragment(), "f%20a%22%3C%3E%60{}'");
  EXPECT_EQ(parse_ok("sc://x/?'").query(), "'");  // the quote only for special schemes
  EXPECT_EQ(parse_ok("sc:a b #c").pathname(), "a b%20");
}

}  // namespace
