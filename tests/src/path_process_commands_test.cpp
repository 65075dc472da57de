// The path, process and deep-link commands as pages call them through the bridge.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "shell/plugins/core/resources/core_command.h"
#include "shell/plugins/updater/page_update.h"
#include "src/app_hosts.h"
#include "support/app_under_test.h"
#include "support/page_caller.h"

using test_support::AppUnderTest;
using test_support::call_from_page;
using test_support::PrivateEnvironment;

namespace {

// A page served from the program's own local scheme; the process and updater commands below
// succeed only from this page, while the same calls from production_page() are refused.
constexpr const char* kLocalPage = "vandrelith-app://localhost/index.html";

std::string production_page() { return std::string(vandrelith::APP_BASE_URL) + "/inbox"; }

}  // namespace

TEST(PathCommands, NamedFoldersOfThisDesktop) {
  PrivateEnvironment env;
  ::unsetenv("XDG_CACHE_HOME");
  ::unsetenv("XDG_BIN_HOME");
  const std::string root = env.root();
  {
    // The user-dirs file is read from the config folder. A "$HOME/Docs" entry expands to
    // root/home/Docs, an absolute entry such as /srv/music is answered as is, and an entry equal
    // to $HOME alone makes "video" an error, just like the unset "picture".
    std::ofstream dirs(root + "/config/user-dirs.dirs");
    dirs << "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_MUSIC_DIR=\"/srv/music\"\nXDG_VIDEOS_DIR=\"$HOME\"\n";
  }
  AppUnderTest app;
  // The app's identifier names its own subfolder under data, config and cache in the expected
  // answers.
  const std::string id = app.app().config().identifier;
  struct Case {
    nlohmann::json args;
    // A null expectation means the call must fail; any other value must be the exact answer.
    nlohmann::json expected;  // null: an error
  };
  // Example: app-data with "db/../cache/x.json" has its ".." drop "db", giving
  // data/<id>/cache/x.json. A null "path" counts as no path and answers the folder itself.
  // app-data and app-local-data share one folder, and app-log is its "logs" subfolder.
  const std::vector<Case> cases = {
      {{{"directory", "home"}}, root + "/home"},
      {{{"directory", "app-data"}}, root + "/data/" + id},
      {{{"directory", "app-local-data"}}, root + "/data/" + id},
      {{{"directory", "app-config"}}, root + "/config/" + id},
      {{{"directory", "app-cache"}}, root + "/home/.cache/" + id},
      {{{"directory", "app-log"}}, root + "/data/" + id + "/logs"},
      {{{"directory", "cache"}}, root + "/home/.cache"},
      {{{"directory", "executable"}}, root + "/home/.local/bin"},
      {{{"directory", "font"}}, root + "/data/fonts"},
      {{{"directory", "runtime"}}, root + "/runtime"},
      {{{"directory", "temp"}}, root + "/tmp"},
      {{{"directory", "download"}}, root + "/home/Downloads"},
      {{{"directory", "desktop"}}, root + "/home/Desktop"},
      {{{"directory", "document"}}, root + "/home/Docs"},
      {{{"directory", "audio"}}, "/srv/music"},
      {{{"directory", "video"}}, nullptr},
      {{{"directory", "picture"}}, nullptr},
      {{{"directory", "nowhere"}}, nullptr},
      {{{"directory", "app-data"}, {"path", "db/../cache/x.json"}}, root + "/data/" + id + "/cache/x.json"},
      {{{"directory", "home"}, {"path", nullptr}}, root + "/home"},
  };
  for (const Case& c : cases) {
    const auto answer = call_from_page(app, production_page(), "plugin:path|resolve_directory", c.args);
    // ok must match whether an answer was expected; the args and the answer are streamed into the
    // failure message so a failing case can be identified.
    EXPECT_EQ(answer.ok, !c.expected.is_null()) << c.args << answer.value;
    if (answer.ok) EXPECT_EQ(answer.value, c.expected) << c.args;
  }
}

// For example, join of "/a", "b/" and "../c" gives "/a/b/../c", which normalizes to "/a/c".
// extname keeps only the last extension (".gz"), and basename strips "ext" only when it matches
// the end of the name.
TEST(PathCommands, TextOperationsAndTheirArgumentErrors) {
  PrivateEnvironment env;
  AppUnderTest app;
  const std::vector<std::tuple<std::string, nlohmann::json, nlohmann::json>> cases = {
      {"join", {{"paths", {"/a", "b/", "../c"}}}, "/a/c"},
      {"normalize", {{"path", "/a//./b/.."}}, "/a"},
      {"dirname", {{"path", "/a/b"}}, "/a"},
      {"extname", {{"path", "x.tar.gz"}}, ".gz"},
      {"basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}, "b"},
      {"is_absolute", {{"path", "a"}}, false},
      {"resolve", {{"paths", {"/x", "y"}}}, "/x/y"},
  };
  for (const auto& [command, args, expected] : cases) {
    const auto answer = call_from_page(app, production_page(), "plugin:path|" + command, args);
    EXPECT_TRUE(answer.ok) << command << answer.value;
    EXPECT_EQ(answer.value, expected) << command;
  }
  // Each malformed call fails on argument types or presence before any path work, and its message
  // starts with "invalid args". The cases are a number inside "paths", a string where an array
  // belongs, a numeric path, a missing "directory" and a boolean "ext".
  for (const auto& [command, args] :
       std::vector<std::pair<std::string, nlohmann::json>>{{"join", {{"paths", {"a", 1}}}},
                                                           {"resolve", {{"paths", "a"}}},
                                                           {"normalize", {{"path", 3}}},
                                                           {"resolve_directory", nlohmann::json::object()},
                                                           {"basename", {{"path", "a"}, {"ext", false}}}}) {
    const auto answer = call_from_page(app, production_page(), "plugin:path|" + command, args);
    EXPECT_FALSE(answer.ok) << command;
    EXPECT_THAT(answer.value.get<std::string>(), ::testing::StartsWith("invalid args")) << command;
  }
}

// The refusals must run before the valid call, because that call ends the program. The production
// page is refused outright; 2^40 does not fit an exit code, and the string "3" has the wrong type.
// Only the local page's integer 3 is accepted, and wait_exit then reports 3.
TEST(ProcessCommands, ExitFromALocalPageEndsTheProgramWithTheRequestedCode) {
  PrivateEnvironment env;
  AppUnderTest app;
  EXPECT_FALSE(call_from_page(app, production_page(), "plugin:process|exit", {{"code", 5}}).ok);
  EXPECT_FALSE(call_from_page(app, kLocalPage, "plugin:process|exit", {{"code", 1LL << 40}}).ok);
  EXPECT_FALSE(call_from_page(app, kLocalPage, "plugin:process|exit", {{"code", "3"}}).ok);
  EXPECT_TRUE(call_from_page(app, kLocalPage, "plugin:process|exit", {{"code", 3}}).ok);
  EXPECT_EQ(app.wait_exit(), 3);
}

// With "code" absent, the exit code defaults to 0.
TEST(ProcessCommands, ExitWithoutACodeEndsWithZero) {
  PrivateEnvironment env;
  AppUnderTest app;
  EXPECT_TRUE(call_from_page(app, kLocalPage, "plugin:process|exit", nlohmann::json::object()).ok);
  EXPECT_EQ(app.wait_exit(), 0);
}

// The first app sits in its own block so it is destroyed before the second is built. With no link
// on the command line, get_current answers null. When the program is started with a link, it
// answers a one-element array holding that link, not a bare string.
TEST(DeepLinkCommands, GetCurrentAnswersTheLinkThatStartedTheProgram) {
  PrivateEnvironment env;
  {
    AppUnderTest app;
    EXPECT_EQ(call_from_page(app, kLocalPage, "plugin:deep-link|get_current", nlohmann::json::object()).value, nullptr);
  }
  const std::string link = "vandrelithcloud://conversation/abc";
  AppUnderTest app({"/usr/bin/vandrelith-cloud", link});
  const auto answer = call_from_page(app, kLocalPage, "plugin:deep-link|get_current", nlohmann::json::object());
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, nlohmann::json::array({link}));
}

TEST(UpdaterCommands, CheckAnswersTheCheckOutcomeAndStepsTakeOnlyIdsThePageWasGiven) {
  PrivateEnvironment env;
  AppUnderTest app;
  // The test build's update host is a closed loopback port: the check fails, and says so.
  const auto checked =
      test_support::call_from_page_and_wait(app, kLocalPage, "plugin:updater|check", nlohmann::json::object());
  EXPECT_FALSE(checked.ok);
  EXPECT_THAT(checked.value.get<std::string>(), ::testing::StartsWith("plugin:updater|check: "));
  const auto with_options = call_from_page(app, kLocalPage, "plugin:updater|check", {{"options", {{"timeout", 1}}}});
  EXPECT_FALSE(with_options.ok);
  // The page was never given resource id 1, so each step refuses it by name. A string rid fails
  // the type check first, with "invalid args". The production page is refused even before the id
  // is looked up.
  for (const char* command : {"download", "install", "download_and_install"}) {
    const std::string key = std::string("plugin:updater|") + command;
    const auto unknown = call_from_page(app, kLocalPage, key, {{"rid", 1}});
    EXPECT_FALSE(unknown.ok) << command;
    EXPECT_THAT(unknown.value.get<std::string>(), ::testing::HasSubstr("resource id 1 is not one of this page's"))
        << command;
    const auto wrong = call_from_page(app, kLocalPage, key, {{"rid", "1"}});
    EXPECT_THAT(wrong.value.get<std::string>(), ::testing::StartsWith("invalid args")) << command;
    // The web application is not granted the updater.
    EXPECT_FALSE(call_from_page(app, production_page(), key, {{"rid", 1}}).ok) << command;
  }
}

// hand registers a PageUpdate under a web view label and resource kind and returns its new id. The
// update points at a loopback port, so a download that is accepted still fails, but with an error
// other than the ownership refusal.
TEST(UpdaterCommands, AnUpdateIdIsAResourceOfItsWebViewThatCloseReleases) {
  PrivateEnvironment env;
  AppUnderTest app;
  const shell::updater::Update update{*base::SemVer::parse("9.0.0"), std::nullopt, std::nullopt,
                                      "https://127.0.0.1:9/p.AppImage", "sig"};
  const auto hand = [&](const std::string& webview, shell::ResourceKind kind) {
    return shell::hand_resource(app.app(), webview, kind, std::make_shared<shell::updater::PageUpdate>(update));
  };
  // Asserts that the download is refused and returns the message so each case can compare its
  // exact wording.
  const auto refusal = [&](shell::ResourceId rid) {
    const auto answer = call_from_page(app, kLocalPage, "plugin:updater|download", {{"rid", rid}});
    EXPECT_FALSE(answer.ok);
    return answer.value.get<std::string>();
  };
  const shell::ResourceId held = hand("main", shell::ResourceKind::kUpdate);
  // A held id is taken: the download is tried, and fails at the closed update host.
  const auto tried = test_support::call_from_page_and_wait(app, kLocalPage, "plugin:updater|download", {{"rid", held}});
  EXPECT_FALSE(tried.ok);
  EXPECT_THAT(tried.value.get<std::string>(), ::testing::Not(::testing::HasSubstr("this page's")));

  // An id held by another web view gets the same message as an unknown id, so a page cannot tell a
  // foreign resource from a missing one.
  const shell::ResourceId foreign = hand("other", shell::ResourceKind::kUpdate);
  EXPECT_EQ(refusal(foreign),
            "plugin:updater|download: resource id " + std::to_string(foreign) + " is not one of this page's");
  // An id in the page's own web view but of the wrong kind is refused with a message naming the
  // kind it holds.
  const shell::ResourceId image = hand("main", shell::ResourceKind::kImage);
  EXPECT_EQ(refusal(image),
            "plugin:updater|download: resource id " + std::to_string(image) + " is an image, not an update");

  // After close releases the id, it reads as not the page's, just as a foreign id does.
  EXPECT_TRUE(call_from_page(app, kLocalPage, "plugin:resources|close", {{"rid", held}}).ok);
  EXPECT_EQ(refusal(held),
            "plugin:updater|download: resource id " + std::to_string(held) + " is not one of this page's");
}
