// The command bridge: the invoke key, which calls are checked, and where unchecked ones go.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "shell/backend/simulated/simulated_platform.h"
#include "shell/builder.h"
#include "shell/command_bridge.h"
#include "shell/detail/app_state.h"
#include "shell/local_content.h"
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

TEST_F(Bridge, ClassifiesOnlyPagesOfTheShellsOwnSchemeAsLocal) {
  struct Case {
    const char* url;
    bool local;
  };
  const Case cases[] = {
      {"vandrelith-app://localhost/index.html", true},
      {"vandrelith-app://localhost:8080/", true},
      {"vandrelith-app://vandrelith-app.localhost/", true},
      // A web server on this machine is not the shell.
      {"https://localhost/x", false},
      {"http://localhost/", false},
      {"http://localhost:1430/", false},
      {"https://vandrelith-app.localhost/", false},
      {"https://app.example/", false},
      {"vandrelith-app://elsewhere/", false},
      {"vandrelith-app://LOCALHOST/", false},
      {"vandrelith-app://other.localhost/", false},
      {"vandrelith-app:/index.html", false},
      {"vandrelith-app:index.html", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::is_local_page(c.url), c.local) << c.url;
}

TEST_F(Bridge, MalformedMessagesGetAnErrorOrAreDropped) {
  const std::string k = nlohmann::json(key()).dump();
  struct Case {
    std::string message;
    bool answered;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", true, "invalid page call: not a JSON object"},
      {"{\"cmd\":", true, "invalid page call: not a JSON object"},
      {"[\"echo\"]", true, "invalid page call: not a JSON object"},
      {"\"echo\"", true, "invalid page call: not a JSON object"},
      {"{\"key\":" + k + "}", true, "invalid page call: \"cmd\" must be a string"},
      {"{\"cmd\":7,\"key\":" + k + "}", true, "invalid page call: \"cmd\" must be a string"},
      {"{\"cmd\":\"echo\",\"key\":" + k + ",\"args\":[1]}", true, "invalid page call: \"args\" must be a JSON object"},
      {"{\"cmd\":\"echo\",\"key\":" + k + ",\"args\":\"x\"}", true,
       "invalid page call: \"args\" must be a JSON object"},
      {"{\"cmd\":\"echo\",\"key\":" + k + ",\"args\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
       true, "invalid page call: nested too deeply"},
      {"{\"cmd\":\"echo\",\"args\":{}}", false, ""},
      {"{\"cmd\":\"echo\",\"key\":1}", false, ""},
      {"{\"cmd\":\"echo\",\"key\":\"\"}", false, ""},
  };
  for (const auto& c : cases) {
    auto reply = sim->page_call("vandrelith-app://localhost/", c.message);
    EXPECT_EQ(reply->answered, c.answered) << c.message.substr(0, 80);
    if (c.answered) {
      EXPECT_FALSE(reply->ok);
      EXPECT_EQ(reply->json, nlohmann::json(c.error).dump()) << c.message.substr(0, 80);
    }
  }
  EXPECT_TRUE(handled.empty());
}

TEST_F(Bridge, LargeAndNestedArgumentsWithinReachAreHandedOn) {
  const std::string big(1 << 20, 'x');
  auto reply = sim->page_call("vandrelith-app://localhost/",
                              nlohmann::json{{"cmd", "echo"}, {"key", key()}, {"args", {{"x", big}}}}.dump());
  EXPECT_TRUE(reply->ok);
  EXPECT_EQ(reply->json.size(), big.size() + 8);
  // Brackets inside strings are text, not nesting.
  const std::string text(100000, '[');
  reply = sim->page_call("vandrelith-app://localhost/",
                         nlohmann::json{{"cmd", "echo"}, {"key", key()}, {"args", {{"x", {{"y", {text}}}}}}}.dump());
  EXPECT_TRUE(reply->ok) << reply->json.substr(0, 80);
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

namespace {

shell::Invoke call_with(nlohmann::json args) {
  shell::Invoke invoke;
  invoke.command = "do_it";
  invoke.args = std::move(args);
  return invoke;
}

}  // namespace

TEST(CommandArgs, ReadStringsAndSigned64BitIntegersOrSayWhyNot) {
  struct Case {
    nlohmann::json value;
    std::optional<std::int64_t> integer;  // nothing: refused with `integer_cause`
    std::string integer_cause;
    bool is_string;
    std::string string_cause;
  };
  const std::string not_integer = "invalid type: expected a signed 64-bit integer, found ";
  const std::string not_string = "invalid type: expected a string, found ";
  const std::vector<Case> cases = {
      {3, 3, "", false, not_string + "the integer 3"},
      {-1, -1, "", false, not_string + "the integer -1"},
      {INT64_MIN, INT64_MIN, "", false, not_string + "the integer -9223372036854775808"},
      {INT64_MAX, INT64_MAX, "", false, not_string + "the integer 9223372036854775807"},
      {nlohmann::json::parse("9223372036854775808"), std::nullopt,
       "invalid value: the integer 9223372036854775808 is beyond the signed 64-bit range", false,
       not_string + "the integer 9223372036854775808"},
      {nlohmann::json::parse("1e30"), std::nullopt, not_integer + "the number 1e+30", false,
       not_string + "the number 1e+30"},
      {2.5, std::nullopt, not_integer + "the number 2.5", false, not_string + "the number 2.5"},
      {nlohmann::json::parse("3.0"), std::nullopt, not_integer + "the number 3.0", false,
       not_string + "the number 3.0"},
      {"3", std::nullopt, not_integer + "a string", true, ""},
      {"", std::nullopt, not_integer + "a string", true, ""},
      {true, std::nullopt, not_integer + "the boolean true", false, not_string + "the boolean true"},
      {nullptr, std::nullopt, not_integer + "null", false, not_string + "null"},
      {nlohmann::json::array(), std::nullopt, not_integer + "an array", false, not_string + "an array"},
      {nlohmann::json::object(), std::nullopt, not_integer + "an object", false, not_string + "an object"},
  };
  const std::string prefix = "invalid args `k` for command `do_it`: ";
  for (const auto& c : cases) {
    const auto invoke = call_with({{"k", c.value}, {"other", 1}});
    const auto integer = shell::int64_arg(invoke, "do_it", "k");
    if (c.integer) {
      ASSERT_TRUE(integer) << c.value.dump() << ": " << integer.error().message;
      EXPECT_EQ(*integer, *c.integer);
    } else {
      ASSERT_FALSE(integer) << c.value.dump();
      EXPECT_EQ(integer.error().message, prefix + c.integer_cause);
    }
    const auto text = shell::string_arg(invoke, "do_it", "k");
    if (c.is_string) {
      ASSERT_TRUE(text);
      EXPECT_EQ(*text, c.value.get<std::string>());
    } else {
      ASSERT_FALSE(text) << c.value.dump();
      EXPECT_EQ(text.error().message, prefix + c.string_cause);
    }
  }
}

TEST(CommandArgs, AMissingKeyOrABytesPayloadHasItsOwnCause) {
  auto invoke = call_with({{"K", 1}});
  EXPECT_EQ(shell::int64_arg(invoke, "do_it", "k").error().message,
            "invalid args `k` for command `do_it`: command do_it missing required key k");
  invoke = call_with(nullptr);
  invoke.raw_bytes = true;
  EXPECT_EQ(shell::string_arg(invoke, "do_it", "k").error().message,
            "invalid args `k` for command `do_it`: command do_it expected a value for key k but the IPC call used a "
            "bytes payload");
  EXPECT_EQ(shell::webview_window(invoke).error().message, "current webview is not a WebviewWindow");
}
