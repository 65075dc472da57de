// The opener's start script in Node: it cancels a new-window click, and hands the link to the opener, on exactly the
// pages that the command bridge counts as packaged pages.
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/bridge/local_content.h"
#include "shell/plugins/opener/opener_plugin.h"
#include "support/test_support.h"

namespace {

// Returns the first executable among fixed paths, or an empty string when there is none, which
// makes the test skip.
std::string find_node() {
  for (const char* candidate : {"/usr/bin/node", "/usr/bin/nodejs", "/usr/local/bin/node"}) {
    if (::access(candidate, X_OK) == 0) return candidate;
  }
  return {};
}

TEST(OpenerStartScript, TakesNewWindowClicksOnPackagedPagesOnly) {
  const std::string node = find_node();
  if (node.empty()) GTEST_SKIP() << "node is not installed (scripts/setup installs nodejs)";
  const std::string dir = test_support::make_temp_dir("opener-script");
  const auto owner = test_support::own_dir(dir);
  test_support::write_file(dir + "/opener.js", shell::opener_start_script());

  struct Case {
    const char* page;
    bool packaged;
  };
  const Case cases[] = {
      {"vandrelith-app://localhost/index.html", true},
      {"vandrelith-app://localhost:8080/", true},
      {"vandrelith-app://vandrelith-app.localhost/", true},
      // A web application served from a web server on this machine keeps its links to itself.
      {"http://localhost/", false},
      {"http://localhost:1430/inbox", false},
      {"https://localhost/", false},
      {"https://vandrelith-app.localhost/", false},
      {"https://app.vandrelith.cloud/", false},
      {"vandrelith-app://elsewhere/", false},
      {"vandrelith-app://LOCALHOST/", false},
      {"vandrelith-app:/index.html", false},
  };
  // The driver script is given the start script, the output file and then every page. It must
  // write one result per page, in the order of `cases`, which the size check below relies on.
  std::vector<std::string> command = {node, VANDRELITH_SOURCE_DIR "/tests/shell/opener_start_script_test.js",
                                      dir + "/opener.js", dir + "/out.json"};
  for (const Case& c : cases) command.push_back(c.page);
  // A nonzero exit means the driver failed, and the output file is not read.
  ASSERT_EQ(test_support::run(command), 0);
  const auto results = nlohmann::json::parse(test_support::read_file(dir + "/out.json"));
  ASSERT_EQ(results.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.page);
    // Checking `is_local_page` on the same pages keeps the script and the bridge in agreement.
    // Here a page counts as packaged only on the app scheme with host "localhost" (any port) or
    // its ".localhost" subdomain, in lower case.
    EXPECT_EQ(shell::is_local_page(c.page), c.packaged) << "the command bridge's rule";
    EXPECT_EQ(results[i]["cancelled"], c.packaged);
    // On a packaged page the click yields exactly one `open_url` call carrying the link; on any
    // other page it yields none.
    const nlohmann::json expected_calls =
        c.packaged ? nlohmann::json::array(
                         {{{"cmd", "plugin:opener|open_url"}, {"args", {{"url", "https://example.com/elsewhere"}}}}})
                   : nlohmann::json::array();
    EXPECT_EQ(results[i]["calls"], expected_calls);
  }
}

}  // namespace
