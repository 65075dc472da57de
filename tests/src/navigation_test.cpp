// Which links stay in the main window, which go to the default browser, and where downloads land.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "src/app_hosts.h"
#include "src/navigation.h"
#include "support/app_under_test.h"

using test_support::AppUnderTest;
using test_support::PrivateEnvironment;

namespace {

// production() and staging() read the first two entries of vandrelith::APP_HOSTS, so the cases
// below follow whatever hosts that list names instead of spelling a host out.
std::string production() { return std::string(vandrelith::APP_HOSTS[0]); }
std::string staging() { return std::string(vandrelith::APP_HOSTS[1]); }
// Upper-cases each byte. The cast to unsigned char keeps std::toupper defined for bytes above 127,
// whose plain char value may be negative. Used to show that the case of a host's letters does not
// change the outcome.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Each target goes to the main window's request_navigation on the UI thread. True means the page
// loads in the window. False means it was handed to the desktop's opener instead, which the last
// check confirms.
TEST(Navigation, StaysInTheWindowOrGoesToTheBrowser) {
  PrivateEnvironment env;
  AppUnderTest app;
  // target is the URL as the page asks for it, and stays is the answer request_navigation must
  // give.
  struct Case {
    std::string target;
    bool stays;
  };
  // App hosts stay whatever the scheme, port or case, but not a subdomain. Sign-in domains stay,
  // together with their subdomains, but not a look-alike suffix, their parent or a trailing-dot
  // form. Other http(s) pages and the packaged scheme leave. The remaining schemes here all stay.
  const std::vector<Case> cases = {
      {std::string(vandrelith::APP_BASE_URL), true},
      {std::string(vandrelith::APP_BASE_URL) + "/inbox?conversation=abc-123", true},
      {"http://" + production() + "/", true},         // the scheme does not matter
      {"https://" + production() + ":8443/x", true},  // nor the port
      {"https://" + staging() + "/login", true},
      {"HTTPS://" + upper(production()) + "/", true},  // capitals are lowered by the parser
      {"https://eu." + production() + "/", false},     // a subdomain of an app host
      {"https://accounts.google.com/o/oauth2/v2/auth?x=1", true},
      {"https://m.facebook.com/login", true},    // under a sign-in domain
      {"https://ACCOUNTS.Google.com/", true},    // lowered by the parser
      {"https://notfacebook.com/", false},       // same letters, no dot before them
      {"https://google.com/", false},            // the parent of a single host
      {"https://accounts.google.com./", false},  // trailing dot
      {"https://example.com/page", false},
      {"http://localhost/index.html", false},
      {"vandrelith-app://localhost/index.html", false},  // packaged pages never show here
      {"vandrelithcloud://conversation/abc", true},
      {"mailto:someone@example.com", true},
      {"tel:+123456", true},
      {"about:blank", true},
      {"data:text/html,hi", true},
      {"file:///etc/hosts", true},
      {"blob:https://example.com/uuid", true},
  };
  // Order matters: after the loop the opener's list is compared with the leaving cases in exactly
  // this order, so a new leaving case must be added there too, in place.
  for (const Case& c : cases) {
    // app.ui runs the lambda on the UI thread and hands back its result to the test thread.
    const bool stayed = app.ui([&] { return app.main_window().request_navigation(c.target); });
    EXPECT_EQ(stayed, c.stays) << c.target;
  }
  // Every link that left the window went to the opener, in its serialized form, and only those.
  EXPECT_THAT(app.desktop().opened_urls(),
              ::testing::ElementsAre("https://eu." + production() + "/", "https://notfacebook.com/",
                                     "https://google.com/", "https://accounts.google.com./", "https://example.com/page",
                                     "http://localhost/index.html", "vandrelith-app://localhost/index.html"));
}

// fail_open_url makes the simulated opener fail. The navigation must still be refused and the
// window must keep its current page, so a failed hand-off never loads the link in the window.
TEST(Navigation, AnOpenerThatFailsStillKeepsThePage) {
  PrivateEnvironment env;
  shell::sim::SimulatedSetup desktop;
  desktop.fail_open_url = true;
  // Same program path as the other tests, but with the failing desktop in place of a default one.
  AppUnderTest app({"/usr/bin/vandrelith-cloud"}, desktop);
  // The current page is read on the UI thread before the attempt so that it can be compared
  // afterwards.
  const std::string before = app.ui([&] { return app.main_window().current; });
  EXPECT_FALSE(app.ui([&] { return app.main_window().request_navigation("https://example.com/"); }));
  EXPECT_EQ(app.ui([&] { return app.main_window().current; }), before);
}

// is_allowed_auth_host takes a bare host with no URL parser in front, so no lowering happens here.
// An allowed name and any deeper subdomain of it, such as a.b.accounts.google.com, pass.
TEST(Navigation, SignInHostTest) {
  for (const char* host :
       {"accounts.google.com", "accounts.youtube.com", "oauth2.googleapis.com", "lh3.googleusercontent.com",
        "login.microsoftonline.com", "login.live.com", "login.microsoft.com", "www.linkedin.com", "facebook.com",
        "www.tiktok.com", "twitter.com", "x.com", "www.instagram.com", "a.b.accounts.google.com"}) {
    EXPECT_TRUE(vandrelith::is_allowed_auth_host(host)) << host;
  }
  // Refused are: the empty name, a bare top-level label, a parent such as google.com or
  // microsoft.com, names that end in an allowed name without a dot before it ("ax.com",
  // "evilx.com", "xcom"), an allowed name with more labels after it, and names with a leading or
  // trailing dot.
  for (const char* host : {"", "com", "google.com", "ax.com", "evilx.com", "x.com.evil.net", "xcom", ".x.com.",
                           "googleusercontent.com.", "microsoft.com"}) {
    EXPECT_FALSE(vandrelith::is_allowed_auth_host(host)) << host;
  }
}

// Without a proposed destination, the file name comes from the URL and lands in the downloads
// folder. With one, the proposed path is kept as given. Every case here must be allowed.
TEST(Downloads, LandInTheDownloadsFolderUnderANameFromTheUrl) {
  PrivateEnvironment env;
  AppUnderTest app;
  // The downloads folder a fresh private environment gives, with its home under env.root().
  const std::string downloads = env.root() + "/home/Downloads/";
  struct Case {
    std::string url;
    std::string proposed;
    std::string destination;
  };
  // Examples: "report.pdf?sig=1" loses its query. ":8443/" and "/?x=1" give no name, so they get
  // "download". "/dir/" gives "dir". "/.." resolves to the root, so it gives the host. "/c:evil"
  // gets "download". Percent escapes and a fragment stay in the name as they are.
  const std::vector<Case> cases = {
      {"https://files.example.com/files/report.pdf?sig=1", "", downloads + "report.pdf"},
      {"https://files.example.com/", "", downloads + "files.example.com"},
      {"https://files.example.com:8443/", "", downloads + "download"},
      {"https://files.example.com/dir/", "", downloads + "dir"},
      {"https://files.example.com/?x=1", "", downloads + "download"},
      {"https://files.example.com/a.pdf#page=2", "", downloads + "a.pdf#page=2"},
      {"https://files.example.com/my%20file.txt", "", downloads + "my%20file.txt"},
      {"https://files.example.com/..", "", downloads + "files.example.com"},
      {"https://files.example.com/c:evil", "", downloads + "download"},
      // A name that a query or a fragment makes "." or ".." would be the folder itself or its parent.
      {"https://files.example.com/a?b=/..", "", downloads + "download"},
      {"https://files.example.com/a?b=/.", "", downloads + "download"},
      {"https://files.example.com/a#/..", "", downloads + "download"},
      {"https://files.example.com/a#x/.", "", downloads + "download"},
      {"https://files.example.com/files/report.pdf", "/elsewhere/kept.pdf", "/elsewhere/kept.pdf"},
  };
  for (const Case& c : cases) {
    // offer_download answers whether the download goes ahead and where it is written.
    const auto decision = app.ui([&] { return app.main_window().offer_download(c.url, c.proposed); });
    EXPECT_TRUE(decision.allow) << c.url;
    EXPECT_EQ(decision.destination, c.destination) << c.url;
  }
}

// The user-dirs file names $HOME/Fetched, and the expected path shows HOME expanding to
// env.root()/home. Once HOME and XDG_CONFIG_HOME are unset, the same running app still allows the
// download but leaves the destination empty, so the folder is looked up again for each offer.
TEST(Downloads, UsesTheXdgDownloadDirectoryAndKeepsAnEmptyDestinationWithoutOne) {
  PrivateEnvironment env;
  {
    // The block closes the file before AppUnderTest starts, so the line is flushed to disk before
    // the app can read it.
    std::FILE* dirs = std::fopen((env.root() + "/config/user-dirs.dirs").c_str(), "w");
    std::fputs("XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n", dirs);
    std::fclose(dirs);
  }
  AppUnderTest app;
  // Called with only the URL, so the proposed destination takes its default.
  auto decision = app.ui([&] { return app.main_window().offer_download("https://h.example/x.zip"); });
  EXPECT_EQ(decision.destination, env.root() + "/home/Fetched/x.zip");
  ::unsetenv("HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  // Same app, with the two variables gone: no downloads folder can be found this time.
  decision = app.ui([&] { return app.main_window().offer_download("https://h.example/x.zip"); });
  EXPECT_TRUE(decision.allow);
  EXPECT_EQ(decision.destination, "");
}

// A string that does not parse as a URL gets a refusal; no destination is checked.
TEST(Downloads, AUrlThatDoesNotParseIsCancelledByTheShell) {
  PrivateEnvironment env;
  AppUnderTest app;
  const auto decision = app.ui([&] { return app.main_window().offer_download("not a url"); });
  EXPECT_FALSE(decision.allow);
}
