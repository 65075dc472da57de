// Origins: which URLs have a tuple origin, same-origin comparison and serialization.
#include "base/url/origin.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using base::Origin;
using base::Url;

// Records a non-fatal failure when input does not parse and then returns the parse of "invalid:".
// That fallback is dereferenced unchecked, so it must parse.
Url parse_ok(std::string_view input) {
  auto url = Url::parse(input);
  EXPECT_TRUE(url.has_value()) << input;
  return url ? *url : *Url::parse("invalid:");
}

TEST(Origin, SerializesTupleOriginsAndOpaqueOnes) {
  struct Case {
    const char* url;
    const char* origin;
  };
  // Default ports (443, 80), credentials, path, query and fragment drop out, and special-scheme
  // hosts are lowercased. A blob URL takes its inner https origin but gets "null" for an inner ftp
  // URL or unparsable text. File, data, about and the custom scheme all serialize as "null".
  const Case cases[] = {
      {"https://App.Example:443/path?q#f", "https://app.example"},
      {"https://user:pw@app.example:8443/", "https://app.example:8443"},
      {"http://127.0.0.1:80/", "http://127.0.0.1"},
      {"http://[::1]:8080/", "http://[::1]:8080"},
      {"wss://chat.example/socket", "wss://chat.example"},
      {"ftp://files.example:2121/", "ftp://files.example:2121"},
      {"blob:https://app.example:8443/1234", "https://app.example:8443"},
      {"blob:ftp://files.example/1234", "null"},
      {"blob:not a url", "null"},
      {"file:///etc/hosts", "null"},
      {"data:text/html,hi", "null"},
      {"about:blank", "null"},
      {"vandrelith-app://localhost/index.html", "null"},
  };
  for (const auto& c : cases) {
    const Url url = parse_ok(c.url);
    EXPECT_EQ(Origin::of(url).serialize(), c.origin) << c.url;
    // Url::origin() must give the same text as Origin::of(url).serialize().
    EXPECT_EQ(url.origin(), c.origin) << c.url;
  }
}

TEST(Origin, SameOriginComparesSchemeHostAndPort) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // The last two cases show that two opaque origins made from identical text still compare
  // unequal.
  const Case cases[] = {
      {"https://app.example/a", "https://APP.example:443/b?c#d", true},
      {"https://app.example/", "http://app.example/", false},
      {"https://app.example/", "https://app.example:8443/", false},
      {"https://app.example/", "https://www.app.example/", false},
      {"http://localhost/", "http://127.0.0.1/", false},
      {"blob:https://app.example/x", "https://app.example/y", true},
      {"data:text/plain,a", "data:text/plain,a", false},
      {"about:blank", "about:blank", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Origin::of(parse_ok(c.a)) == Origin::of(parse_ok(c.b)), c.same) << c.a << " / " << c.b;
  }
}

TEST(Origin, AnOpaqueOriginIsSameOriginOnlyWithItselfAndItsCopies) {
  const Origin first = Origin::opaque();
  // A copy keeps the opaque identity, while a second Origin::opaque() is a different origin.
  const Origin copy = first;
  EXPECT_TRUE(first == copy);
  EXPECT_FALSE(first == Origin::opaque());
  EXPECT_TRUE(first.is_opaque());
  EXPECT_EQ(first.scheme(), "");
  EXPECT_EQ(first.port(), std::nullopt);
  const Origin web = Origin::of(parse_ok("https://app.example/"));
  EXPECT_FALSE(first == web);
  EXPECT_FALSE(web.is_opaque());
}

TEST(Origin, AServedSchemeHasTheTupleOfItsHost) {
  // of_served_scheme gives a scheme-host-port tuple for the custom scheme that Origin::of
  // serializes as "null".
  const Origin local = Origin::of_served_scheme(parse_ok("vandrelith-app://localhost/index.html"));
  EXPECT_FALSE(local.is_opaque());
  EXPECT_EQ(local.scheme(), "vandrelith-app");
  EXPECT_EQ(local.host(), "localhost");
  EXPECT_EQ(local.serialize(), "vandrelith-app://localhost");
  EXPECT_TRUE(local == Origin::of_served_scheme(parse_ok("vandrelith-app://localhost/other#x")));
  EXPECT_FALSE(local == Origin::of_served_scheme(parse_ok("vandrelith-app://localhost:8080/")));
  // The host of a non-special scheme keeps its case.
  EXPECT_FALSE(local == Origin::of_served_scheme(parse_ok("vandrelith-app://LocalHost/")));
  // Without an authority (a single slash, or none) there is no host, so the origin stays opaque.
  EXPECT_TRUE(Origin::of_served_scheme(parse_ok("vandrelith-app:/index.html")).is_opaque());
  EXPECT_TRUE(Origin::of_served_scheme(parse_ok("vandrelith-app:index.html")).is_opaque());
}

}  // namespace
