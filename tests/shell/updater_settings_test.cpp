#include <gtest/gtest.h>

#include "shell/backend/simulated/simulated_platform.h"
#include "shell/app/builder.h"
#include "shell/plugins/updater/updater.h"
#include "shell/plugins/updater/updater_plugin.h"

namespace {

using nlohmann::json;
using shell::updater::InstallMode;
using shell::updater::parse_updater_settings;

TEST(UpdaterSettings, ShippedShapeTakesEveryDefault) {
  auto settings =
      parse_updater_settings(json{{"endpoints", {"https://updates.vandrelith.cloud/{{target}}/{{arch}}/latest.json"}},
                                  {"pubkey", "REPLACE_WITH_SIGNER_PUBLIC_KEY__"}});
  ASSERT_TRUE(settings.ok()) << settings.error().message;
  EXPECT_EQ(settings->endpoints,
            std::vector<std::string>{"https://updates.vandrelith.cloud/{{target}}/{{arch}}/latest.json"});
  EXPECT_EQ(settings->pubkey, "REPLACE_WITH_SIGNER_PUBLIC_KEY__");
  EXPECT_EQ(settings->install_mode, InstallMode::kPassive);
  EXPECT_TRUE(settings->installer_args.empty());
  EXPECT_FALSE(settings->dangerous_accept_invalid_certs);
  EXPECT_FALSE(settings->dangerous_accept_invalid_hostnames);
  EXPECT_FALSE(settings->dangerous_insecure_transport_protocol);
}

TEST(UpdaterSettings, ReadsEverySetting) {
  const std::pair<const char*, InstallMode> modes[] = {
      {"basicUi", InstallMode::kBasicUi}, {"quiet", InstallMode::kQuiet}, {"passive", InstallMode::kPassive}};
  for (const auto& [text, mode] : modes) {
    auto settings = parse_updater_settings(json{{"endpoints", {"https://a/1", "http://b/2"}},
                                                {"pubkey", "key"},
                                                {"windows", {{"installMode", text}, {"installerArgs", {"/D=x", "y"}}}},
                                                {"dangerousAcceptInvalidCerts", true},
                                                {"dangerousAcceptInvalidHostnames", true},
                                                {"dangerousInsecureTransportProtocol", true},
                                                {"somethingElse", 3}});
    ASSERT_TRUE(settings.ok()) << settings.error().message;
    EXPECT_EQ(settings->endpoints.size(), 2u);
    EXPECT_EQ(settings->install_mode, mode);
    EXPECT_EQ(settings->installer_args, (std::vector<std::string>{"/D=x", "y"}));
    EXPECT_TRUE(settings->dangerous_accept_invalid_certs);
    EXPECT_TRUE(settings->dangerous_accept_invalid_hostnames);
    EXPECT_TRUE(settings->dangerous_insecure_transport_protocol);
  }
}

TEST(UpdaterSettings, RefusesBadShapes) {
  const json base = {{"endpoints", {"https://a/x"}}, {"pubkey", "k"}};
  auto with = [&](const char* key, json value) {
    json s = base;
    s[key] = std::move(value);
    return s;
  };
  auto without = [&](const char* key) {
    json s = base;
    s.erase(key);
    return s;
  };
  const json invalid[] = {
      json(nullptr),
      json::array(),
      json("text"),
      without("endpoints"),
      without("pubkey"),
      with("endpoints", json::array()),
      with("endpoints", "https://a/x"),
      with("endpoints", {1}),
      with("pubkey", 5),
      with("windows", "passive"),
      with("windows", {{"installMode", "silent"}}),
      with("windows", {{"installMode", 1}}),
      with("windows", {{"installerArgs", "/S"}}),
      with("windows", {{"installerArgs", {1}}}),
      with("dangerousAcceptInvalidCerts", "true"),
      with("dangerousInsecureTransportProtocol", 1),
  };
  for (const auto& settings : invalid) EXPECT_FALSE(parse_updater_settings(settings).ok()) << settings.dump();
}

}  // namespace

namespace {

base::Result<shell::Application> build_with_updater_settings(const json& settings) {
  shell::GeneratedContext context;
  context.configuration.identifier = "com.example.test";
  context.configuration.plugins["updater"] = settings;
  auto builder = shell::Builder::default_builder();
  builder.platform(std::make_unique<shell::sim::SimulatedPlatform>());
  builder.plugin(std::make_unique<shell::UpdaterPlugin>());
  return builder.arguments({"prog"}).build(std::move(context));
}

TEST(UpdaterPlugin, ReadsItsSettingsOnceWhenInitialised) {
  auto app = build_with_updater_settings(
      json{{"endpoints", {"https://u.example/latest.json"}}, {"pubkey", "k"}, {"windows", {{"installMode", "quiet"}}}});
  ASSERT_TRUE(app) << app.error().message;
  const auto& state = app->handle().state<shell::UpdaterState>();
  EXPECT_EQ(state.settings.endpoints, std::vector<std::string>{"https://u.example/latest.json"});
  EXPECT_EQ(state.settings.install_mode, InstallMode::kQuiet);
}

TEST(UpdaterPlugin, ABadSettingStopsTheStartUp) {
  auto app = build_with_updater_settings(json{{"endpoints", json::array()}, {"pubkey", "k"}});
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error().message,
            "plugin updater failed to initialise: invalid updater settings: \"endpoints\" is empty");
  EXPECT_FALSE(build_with_updater_settings(nullptr));  // no "updater" entry at all
}

}  // namespace
