// The command bridge: the invoke key, which calls are checked, and where unchecked ones go.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "shell/backend/simulated/simulated_platform.h"
#include "shell/bridge/bridge_scripts.h"
#include "shell/app/builder.h"
#include "shell/bridge/command_bridge.h"
#include "shell/detail/app_state.h"
#include "shell/bridge/local_content.h"
#include "shell/windows/window.h"

namespace {

// Tests the command bridge. It takes messages that a simulated page sends and, for those whose
// first line is the application's invoke key, parses the call, decides whether it needs an ACL
// check, and passes unchecked calls to the application's invoke handler. The Bridge fixture builds
// an application on a simulated platform with a handler that takes only echo, which it logs and
// resolves with the call's args. The fixture then builds a window named main on a remote URL and
// keeps its simulated record. message and call wrap a call in the page-message framing with either
// a given key or the real one. page_call returns a record of whether the call was answered,
// whether it succeeded, and the reply JSON. Later tests cover the key line, size and nesting
// limits, bytes payloads, and the free readers int64_arg and string_arg.
struct Bridge : ::testing::Test {
  void SetUp() override {
    auto platform = std::make_unique<shell::sim::SimulatedPlatform>();
    shell::sim::SimulatedPlatform& desktop = *platform;
    auto builder = shell::Builder::default_builder();
    builder.platform(std::move(platform));
    // Returning false for any other command makes the bridge answer that the command was not
    // found.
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
    // The handle is copied out because app is local to SetUp, so the tests reach the shell through
    // this handle only.
    handle.emplace(app->handle());
    auto window = shell::WebviewWindowBuilder(*handle, "main", *base::Url::parse("https://app.example/")).build();
    ASSERT_TRUE(window);
    // This is the simulated window that the platform recorded under the label main.
    sim = desktop.window("main");
  }

  std::string message(const std::string& cmd, const std::string& key) {
    return shell::page_message(key, nlohmann::json{{"cmd", cmd}, {"args", {{"x", 1}}}}.dump());
  }
  std::shared_ptr<shell::sim::PageReplyRecord> call(const std::string& sender, const std::string& call_json) {
    return sim->page_call(sender, shell::page_message(key(), call_json));
  }
  // This is the text that a message's first line must hold exactly.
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
  // Only the shell's own scheme in the // form counts, with host localhost (any port) or the one
  // other host listed; the host comparison is case-sensitive, so LOCALHOST fails.
  const Case cases[] = {
      {"vandrelith-app://localhost/index.html", true},
      // An origin as the engine serializes it, with no path.
      {"vandrelith-app://localhost", true},
      {"null", false},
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

TEST_F(Bridge, ACallWithoutTheKeyIsNeitherReadNorAnswered) {
  // Whatever follows, a message whose first line is not the key gets nothing back.
  const std::string call_json = nlohmann::json{{"cmd", "echo"}, {"args", nlohmann::json::object()}}.dump();
  // The cases cover an empty message, no key line, a wrong, shortened or extended key, an empty
  // first line, the key alone with no call, plain text, and a long run of brackets.
  const std::vector<std::string> messages = {
      "",
      call_json,
      "wrong\n" + call_json,
      key().substr(1) + "\n" + call_json,
      key() + "x\n" + call_json,
      "\n" + call_json,
      key(),
      "not json",
      std::string(100000, '['),
      // The key inside the call counts for nothing.
      "\n" + nlohmann::json{{"cmd", "echo"}, {"key", key()}}.dump(),
  };
  for (const auto& text : messages) {
    auto reply = sim->page_call("vandrelith-app://localhost/", text);
    // Such a message is not answered at all, so the page gets no reply, not even an error.
    EXPECT_FALSE(reply->answered) << text.substr(0, 80);
  }
  EXPECT_TRUE(handled.empty());
  // The page's own idea of where it is counts for nothing: only the origin the native side gives.
  auto reply =
      call("https://app.example/", nlohmann::json{{"cmd", "echo"}, {"url", "vandrelith-app://localhost/"}}.dump());
  // A url field inside the call is ignored: the sender origin given to page_call decides, and this
  // remote one is checked and refused.
  EXPECT_EQ(reply->json, "\"Command echo not allowed by ACL\"");
}

TEST_F(Bridge, MalformedCallsWithTheKeyGetAnError) {
  // Booleans, and numbers that name no usable binary value, all give this same error.
  const std::string kNoBinaryValue = "invalid page call: \"bytes\" must name a binary value of the call";
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  struct Case {
    std::string call;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", "invalid page call: not a JSON object"},
      {"{\"cmd\":", "invalid page call: not a JSON object"},
      {"[\"echo\"]", "invalid page call: not a JSON object"},
      {"\"echo\"", "invalid page call: not a JSON object"},
      {"{}", "invalid page call: \"cmd\" must be a string"},
      {"{\"cmd\":7}", "invalid page call: \"cmd\" must be a string"},
      {"{\"cmd\":\"echo\",\"args\":[1]}", "invalid page call: \"args\" must be a JSON object"},
      {"{\"cmd\":\"echo\",\"args\":\"x\"}", "invalid page call: \"args\" must be a JSON object"},
      // Only a binary value the call carries is a bytes payload; a flag is not.
      {"{\"cmd\":\"echo\",\"bytes\":false}", kNoBinaryValue},
      {"{\"cmd\":\"echo\",\"bytes\":true}", kNoBinaryValue},
      {"{\"cmd\":\"echo\",\"bytes\":0}", kNoBinaryValue},
      {"{\"cmd\":\"echo\",\"bytes\":1}\nAAEC", kNoBinaryValue},
      {"{\"cmd\":\"echo\",\"bytes\":0}\nAAE", kNoBinaryValue},
      // The object holding "args" is the first level, the array that starts `deep` the second.
      {"{\"cmd\":\"echo\",\"args\":{\"x\":" + deep.substr(2, deep.size() - 4) + "}}",
       "invalid page call: nested too deeply"},
      {"{\"cmd\":\"echo\",\"args\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
       "invalid page call: nested too deeply"},
  };
  for (const auto& c : cases) {
    auto reply = call("vandrelith-app://localhost/", c.call);
    // With the key present, every malformed call is answered with ok set to false and the error
    // text as a JSON string.
    ASSERT_TRUE(reply->answered) << c.call.substr(0, 80);
    EXPECT_FALSE(reply->ok);
    EXPECT_EQ(reply->json, nlohmann::json(c.error).dump()) << c.call.substr(0, 80);
  }
  // None of these calls reaches the handler.
  EXPECT_TRUE(handled.empty());
}

TEST_F(Bridge, ARefusedCommandIsToldSoBeforeItsArgumentsAreRead) {
  // Args that are not an object would fail parsing, yet the ACL refusal comes back instead, so the
  // check runs first.
  for (const std::string args : {"[1]", "\"x\"", "null"}) {
    auto reply = call("https://app.example/", "{\"cmd\":\"plugin:window|close\",\"args\":" + args + "}");
    EXPECT_EQ(reply->json, "\"Command plugin:window|close not allowed by ACL\"") << args;
  }
  // An invalid bytes field is also refused by the ACL before the bytes are looked at.
  auto reply = call("https://app.example/", "{\"cmd\":\"echo\",\"bytes\":false}");
  EXPECT_EQ(reply->json, "\"Command echo not allowed by ACL\"");
}

TEST_F(Bridge, ACallNestedToTheLimitOrAsLargeAsTheLimitIsHandedOn) {
  // 128 levels: the call object, "args" and 126 arrays.
  const std::string arrays = std::string(126, '[') + std::string(126, ']');
  auto reply = call("vandrelith-app://localhost/", "{\"cmd\":\"echo\",\"args\":{\"x\":" + arrays + "}}");
  EXPECT_TRUE(reply->ok) << reply->json.substr(0, 80);
  const std::string frame = "{\"cmd\":\"echo\",\"args\":{\"x\":\"\"}}";
  std::string at_limit = frame;
  // The padding goes inside the empty string value, before its closing quote and the two braces,
  // so the call text stays valid JSON at exactly kMaxPageMessageBytes.
  at_limit.insert(at_limit.size() - 3, std::string(shell::kMaxPageMessageBytes - frame.size(), 'x'));
  ASSERT_EQ(at_limit.size(), shell::kMaxPageMessageBytes);
  reply = call("vandrelith-app://localhost/", at_limit);
  EXPECT_TRUE(reply->ok);
  EXPECT_EQ(handled.size(), 2u);
  // One byte more is refused before it is parsed.
  at_limit.insert(at_limit.size() - 3, "x");
  reply = call("vandrelith-app://localhost/", at_limit);
  EXPECT_EQ(reply->json, nlohmann::json(shell::kPageMessageTooLarge).dump());
  // The oversized call never reaches the handler, so the count stays at two.
  EXPECT_EQ(handled.size(), 2u);
}

TEST_F(Bridge, ABytesPayloadReachesItsCommandDecoded) {
  shell::Invoke seen;
  // This handler replaces the fixture's one and copies what the bridge decoded before resolving.
  handle->raw()->invoke_handler = [&](shell::Invoke& invoke) {
    seen.raw_bytes = invoke.raw_bytes;
    seen.bytes = invoke.bytes;
    seen.attachments = invoke.attachments;
    invoke.responder.resolve(nullptr);
    return true;
  };
  // After the header line come two lines, and the command must see raw_bytes set, the four bytes
  // compared below, and both lines kept as attachments.
  auto reply = call("vandrelith-app://localhost/", "{\"cmd\":\"take\",\"bytes\":1}\nAAAA\nAAEC/w==");
  EXPECT_TRUE(reply->ok);
  EXPECT_TRUE(seen.raw_bytes);
  EXPECT_EQ(seen.bytes, std::string("\x00\x01\x02\xff", 4));
  EXPECT_EQ(seen.attachments.size(), 2u);
}

TEST_F(Bridge, LargeAndNestedArgumentsWithinReachAreHandedOn) {
  const std::string big(1 << 20, 'x');
  auto reply = call("vandrelith-app://localhost/", nlohmann::json{{"cmd", "echo"}, {"args", {{"x", big}}}}.dump());
  EXPECT_TRUE(reply->ok);
  // Echo returns the object with key x, whose text is the string plus the 8 characters of
  // {"x":""}.
  EXPECT_EQ(reply->json.size(), big.size() + 8);
  // Brackets inside strings are text, not nesting.
  const std::string text(100000, '[');
  reply =
      call("vandrelith-app://localhost/", nlohmann::json{{"cmd", "echo"}, {"args", {{"x", {{"y", {text}}}}}}}.dump());
  EXPECT_TRUE(reply->ok) << reply->json.substr(0, 80);
}

TEST_F(Bridge, CallsWithoutTheKeyAreReportedAFewTimesThenByTheCount) {
  testing::internal::CaptureStderr();
  // Ten thousand messages with a wrong key are sent from a remote page.
  for (int i = 0; i < 10000; ++i) sim->page_call("https://app.example/", message("echo", "wrong"));
  const std::string printed = testing::internal::GetCapturedStderr();
  // The first three, then at 10, 100, 1000 and 10000.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 3 + 4) << printed;
  // The count line states how many calls have been ignored so far.
  EXPECT_NE(printed.find("page calls ignored for the wrong invoke key: 10000 so far"), std::string::npos) << printed;
  // The real key never appears in what is printed.
  EXPECT_EQ(printed.find(key()), std::string::npos);
}

TEST_F(Bridge, UncheckedLocalCallsReachTheApplicationHandler) {
  // A local page's call to a command the handler takes is not checked, so echo returns its args.
  auto reply = sim->page_call("vandrelith-app://localhost/", message("echo", key()));
  EXPECT_TRUE(reply->ok);
  EXPECT_EQ(reply->json, "{\"x\":1}");
  // An unchecked command that the handler declines becomes a not-found error.
  reply = sim->page_call("vandrelith-app://localhost/", message("greet", key()));
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(reply->json, "\"Command greet not found\"");
}

// A remote origin is checked even for echo, and a plugin command is checked even from a local
// page; neither reaches the handler.
TEST_F(Bridge, RemotePagesAndPluginCommandsAreChecked) {
  auto reply = sim->page_call("https://app.example/", message("echo", key()));
  EXPECT_EQ(reply->json, "\"Command echo not allowed by ACL\"");
  reply = sim->page_call("vandrelith-app://localhost/", message("plugin:window|close", key()));
  EXPECT_EQ(reply->json, "\"Command plugin:window|close not allowed by ACL\"");
  EXPECT_TRUE(handled.empty());
}

namespace {

// This second helper, for the free argument readers, names the command do_it so that error texts
// can quote it.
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
  // Each value is read both as a signed 64-bit integer and as a string. For example, 3.0 is
  // refused as a number rather than taken as the integer 3, and 1e30 is shown as 1e+30.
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
    // The extra key makes sure the reader picks k by name rather than taking the only member.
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
  // Keys are case-sensitive, so K does not satisfy k.
  auto invoke = call_with({{"K", 1}});
  EXPECT_EQ(shell::int64_arg(invoke, "do_it", "k").error().message,
            "invalid args `k` for command `do_it`: command do_it missing required key k");
  invoke = call_with(nullptr);
  // With raw_bytes set, the bytes-payload cause is reported, even though args is null.
  invoke.raw_bytes = true;
  EXPECT_EQ(shell::string_arg(invoke, "do_it", "k").error().message,
            "invalid args `k` for command `do_it`: command do_it expected a value for key k but the IPC call used a "
            "bytes payload");
  // webview_window also fails on this bare Invoke, with its own message.
  EXPECT_EQ(shell::webview_window(invoke).error().message, "current webview is not a WebviewWindow");
}
