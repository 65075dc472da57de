/*
 * Pins the values build_app_configuration returns, block by block: the product identity, the app
 * block with its security settings, the build and bundle blocks, and the per-plugin JSON settings.
 * Each test builds its own configuration, so no test depends on another's changes.
 */
#include "context/app_configuration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/build_settings.h"

namespace {

TEST(AppConfiguration, ProductNamesAndVersion) {
  const shell::AppConfiguration config = context::build_app_configuration();
  EXPECT_EQ(config.product_name, "Vandrelith Cloud");
  EXPECT_EQ(config.version, "0.1.0");
  EXPECT_EQ(config.identifier, "com.vandrelithcloud.desktop");
  EXPECT_EQ(config.identifier.size(), 27u);
  EXPECT_FALSE(config.main_binary_name.has_value());
  EXPECT_FALSE(config.schema.has_value());
}

TEST(AppConfiguration, ShellMakesNoWindowOrTrayIconAndCarriesThePageApi) {
  const shell::AppConfiguration config = context::build_app_configuration();
  // with_global_api is the flag that page_api_scripts_for reads to hand out the page scripts.
  EXPECT_TRUE(config.app.windows.empty());
  EXPECT_FALSE(config.app.tray_icon.has_value());
  EXPECT_TRUE(config.app.with_global_api);
  EXPECT_FALSE(config.app.macos_private_api);
  EXPECT_FALSE(config.app.enable_gtk_app_id);

  const shell::SecuritySettings& security = config.app.security;
  EXPECT_FALSE(security.content_security_policy.has_value());
  EXPECT_FALSE(security.dev_content_security_policy.has_value());
  EXPECT_TRUE(security.capabilities.empty());
  EXPECT_FALSE(security.asset_protocol.enabled);
  EXPECT_EQ(security.bridge_pattern, shell::BridgePattern::kDirect);
}

TEST(AppConfiguration, BuildAndBundleBlocks) {
  const shell::AppConfiguration config = context::build_app_configuration();
  EXPECT_EQ(config.build.frontend_dir, std::filesystem::path("../src"));
  EXPECT_FALSE(config.build.dev_url.has_value());

  EXPECT_TRUE(config.bundle.active);
  EXPECT_FALSE(config.bundle.targets.has_value()) << "every target kind";
  EXPECT_EQ(config.bundle.icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                                      "icons/icon.ico"}));
  // Only a fixed runtime would make the shell point WebView2 at a folder of its own.
  const shell::WebviewInstallMode& webview = config.bundle.windows_settings.webview_install_mode;
  EXPECT_EQ(webview.kind, shell::WebviewInstallMode::Kind::kDownloadBootstrapper);
  EXPECT_TRUE(webview.silent);
}

TEST(AppConfiguration, PluginSettingsHoldTheDeepLinkSchemeAndTheUpdateEndpoint) {
  const shell::AppConfiguration config = context::build_app_configuration();
  ASSERT_EQ(config.plugins.size(), 2u);

  ASSERT_EQ(config.plugins.count("deep-link"), 1u);
  // The block is compared as parsed JSON, so key order and spacing in the literal do not matter.
  EXPECT_EQ(config.plugins.at("deep-link"), nlohmann::json::parse(R"({"desktop":{"schemes":["vandrelithcloud"]}})"));

  ASSERT_EQ(config.plugins.count("updater"), 1u);
  const nlohmann::json& updater = config.plugins.at("updater");
  // The {{target}} and {{arch}} placeholders stay literal in the endpoint; only the host comes
  // from kUpdateHost.
  const std::string endpoint = "https://" + std::string(context::kUpdateHost) + "/{{target}}/{{arch}}/latest.json";
  const nlohmann::json expected = {{"endpoints", nlohmann::json::array({endpoint})},
                                   {"pubkey", std::string(context::kUpdatePubkey)}};
  // Comparing whole objects fails on any extra key; the next line names the windows key
  // explicitly.
  EXPECT_EQ(updater, expected);
  EXPECT_FALSE(updater.contains("windows")) << "the updater keeps its default Windows install mode";
}

}  // namespace
