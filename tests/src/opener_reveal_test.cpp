// The opener's reveal_item_in_dir as a local page calls it: on the simulated desktop, which has no file manager, the
// item's folder opens with the default handler.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "shell/bridge/command_bridge.h"
#include "shell/detail/app_state.h"
#include "src/app_hosts.h"
#include "support/app_under_test.h"

using nlohmann::json;
using test_support::AppUnderTest;
using test_support::PrivateEnvironment;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// value stays null when no answer arrived in time.
struct Answer {
  bool ok = false;
  json value;
};

// env comes before app, so the program starts and stops inside the private environment.
class RevealItem : public ::testing::Test {
 protected:
  // Sends the opener's reveal_item_in_dir from page, by default the packaged one, then polls the
  // reply on the UI thread for up to five seconds.
  Answer reveal(const json& args, const std::string& page = "vandrelith-app://localhost/index.html") {
    const json message{{"cmd", "plugin:opener|reveal_item_in_dir"}, {"args", args}};
    auto reply = app.ui([&] {
      return app.main_window().page_call(page, shell::page_message(app.app().raw()->invoke_key, message.dump()));
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // A timeout is not reported by itself; the answer then has ok false and a null value.
    while (!app.ui([&] { return reply->answered; }) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return app.ui([&] { return Answer{reply->ok, reply->answered ? json::parse(reply->json) : json()}; });
  }

  PrivateEnvironment env;
  AppUnderTest app;
};

}  // namespace

TEST_F(RevealItem, AnExistingItemOpensItsFolder) {
  const std::filesystem::path folder = std::filesystem::path(env.root()) / "Report folder";
  std::filesystem::create_directories(folder / "inner");
  std::ofstream(folder / "q3 #1.txt") << "x";
  EXPECT_TRUE(reveal({{"path", (folder / "q3 #1.txt").string()}}).ok);
  EXPECT_TRUE(reveal({{"path", (folder / "inner").string()}}).ok);
  const std::string uri = "file://" + folder.string();
  EXPECT_THAT(app.desktop().opened_urls(), ElementsAre(HasSubstr("/Report%20folder"), HasSubstr("/Report%20folder")));
  EXPECT_EQ(app.desktop().opened_urls()[0].substr(0, 8), "file:///");
}

// Each error text must match exactly, and no folder may be opened for any of them.
TEST_F(RevealItem, AMissingOrRelativePathOrAWrongArgumentIsAClearError) {
  const std::string missing = env.root() + "/no such file";
  // An empty path is reported as not absolute, the same as a relative one.
  const std::pair<json, std::string> cases[] = {
      {{{"path", missing}}, "reveal_item_in_dir: no such file or folder: " + missing},
      {{{"path", "notes/todo.txt"}}, "reveal_item_in_dir: not an absolute path: notes/todo.txt"},
      {{{"path", ""}}, "reveal_item_in_dir: not an absolute path: "},
      {json::object(),
       "invalid args `path` for command `reveal_item_in_dir`: command reveal_item_in_dir missing required key path"},
      {{{"path", 7}},
       "invalid args `path` for command `reveal_item_in_dir`: invalid type: expected a string, found the integer 7"},
  };
  for (const auto& [args, error] : cases) {
    const Answer answer = reveal(args);
    EXPECT_FALSE(answer.ok) << args;
    EXPECT_EQ(answer.value, error) << args;
  }
  EXPECT_THAT(app.desktop().opened_urls(), IsEmpty());
}

// The web application's page gets the ACL refusal text instead of a reveal.
TEST_F(RevealItem, APageOfTheWebApplicationIsRefused) {
  const Answer answer = reveal({{"path", env.root()}}, std::string(vandrelith::APP_BASE_URL) + "/");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "Command plugin:opener|reveal_item_in_dir not allowed by ACL");
}
