// The command bridge: the invoke key, which calls are checked, and where unchecked ones go.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "shell/backend/simulated/simulated_platform.h"
#include "shell/builder.h"
#include "shell/command_bridge.h"
#include "shell/detail/app_state.h"
#include "shell/window.h"

namespace {

struct Bridge : ::testing::Test {
  void SetUp() override {
    auto platform = std::make_unique<shell::sim::SimulatedPlatform>();
    shell::sim::SimulatedPlatform& desktop = *platform;
    auto builder = shell::Builder::default_builder();
    builder.platform(std::move(platform));
    builder.invoke_handler([this](shell::Invoke& invoke) {
      if (invoke.command != "echo") return false;
      handled.push_back(invoke.command);
      invoke.responder.resolve(invoke.args);
      return true;
    });
    shell::GeneratedContext context;
    context.configuration.identifier = "com.example.test";
    auto app = builder.arguments({"prog"}).build(std::move(context));
    ASSERT_TRUE(app);
    handle.emplace(app->handle());
    auto window = shell::WebviewWindowBuilder(*handle, "main", *base::Url::parse("https://app.example/")).build();
    ASSERT_TRUE(window);
    sim = desktop.window("main");
  }

  std::string message(const std::string& cmd, const std::string& key) {
    return nlohmann::json{{"cmd", cmd}, {"args", {{"x", 1}}}, {"key", key}}.dump();
  }
  std::string key() const { return handle->raw()->invoke_key; }

  std::optional<shell::AppHandle> handle;
  shell::sim::SimulatedWindow* sim = nullptr;
  std::vector<std::string> handled;
};

}  // namespace

TEST_F(Bridge, ClassifiesOnlyThePagesTheShellServesAsLocal) {
  EXPECT_TRUE(shell::is_local_page("vandrelith-app://localhost/index.html"));
  EXPECT_TRUE(shell::is_local_page("https://localhost/x"));
  EXPECT_TRUE(shell::is_local_page("vandrelith-app://vandrelith-app.localhost/"));
  EXPECT_FALSE(shell::is_local_page("https://app.example/"));
  EXPECT_FALSE(shell::is_local_page("vandrelith-app://elsewhere/"));
  EXPECT_FALSE(shell::is_local_page("not a url"));
}

TEST_F(Bridge, ACallWithTheWrongKeyIsNeitherRunNorAnswered) {
  auto reply = sim->page_call("vandrelith-app://localhost/", message("echo", "wrong"));
  EXPECT_FALSE(reply->answered);
  EXPECT_TRUE(handled.empty());
  // The page's own idea of where it is counts for nothing: only the URL the native side gives.
  reply =
      sim->page_call("https://app.example/",
                     nlohmann::json{{"cmd", "echo"}, {"key", key()}, {"url", "vandrelith-app://localhost/"}}.dump());
  EXPECT_EQ(reply->json, "\"Command echo not allowed by ACL\"");
}

TEST_F(Bridge, UncheckedLocalCallsReachTheApplicationHandler) {
  auto reply = sim->page_call("vandrelith-app://localhost/", message("echo", key()));
  EXPECT_TRUE(reply->ok);
  EXPECT_EQ(reply->json, "{\"x\":1}");
  reply = sim->page_call("vandrelith-app://localhost/", message("greet", key()));
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(reply->json, "\"Command greet not found\"");
}

TEST_F(Bridge, RemotePagesAndPluginCommandsAreChecked) {
  auto reply = sim->page_call("https://app.example/", message("echo", key()));
  EXPECT_EQ(reply->json, "\"Command echo not allowed by ACL\"");
  reply = sim->page_call("vandrelith-app://localhost/", message("plugin:window|close", key()));
  EXPECT_EQ(reply->json, "\"Command plugin:window|close not allowed by ACL\"");
  EXPECT_TRUE(handled.empty());
}
