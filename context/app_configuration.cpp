#include "context/app_configuration.h"

#include <string>
#include <utility>

#include "context/build_settings.h"

namespace context {

namespace {

nlohmann::json deep_link_settings() {
  nlohmann::json schemes = nlohmann::json::array({std::string(kDeepLinkScheme)});
  nlohmann::json desktop = nlohmann::json::object({{"schemes", std::move(schemes)}});
  return nlohmann::json::object({{"desktop", std::move(desktop)}});
}

nlohmann::json updater_settings() {
  // No "windows" member: the updater keeps its default Windows install mode.
  nlohmann::json endpoints = nlohmann::json::array({std::string(kUpdateEndpoint)});
  nlohmann::json pubkey = std::string(kUpdatePubkey);
  return nlohmann::json::object({{"endpoints", std::move(endpoints)}, {"pubkey", std::move(pubkey)}});
}

}  // namespace

shell::AppConfiguration build_app_configuration() {
  std::string product_name(kProductName);
  std::string version(kProductVersion);
  std::string identifier(kIdentifier);

  shell::AppSettings app;  // no windows, no tray icon and the security defaults
  app.with_global_api = true;

  shell::BuildSettings build;
  build.frontend_dir = std::filesystem::path(kFrontendDir);

  shell::BundleSettings bundle;
  bundle.active = true;
  bundle.icons.assign(std::begin(kBundleIcons), std::end(kBundleIcons));
  // The platform blocks keep the packager's defaults; on Windows that installs WebView2 through the
  // download bootstrapper, silently.

  shell::PluginSettings plugins;
  plugins.emplace("deep-link", deep_link_settings());
  plugins.emplace("updater", updater_settings());

  shell::AppConfiguration configuration;
  configuration.product_name = std::move(product_name);
  configuration.version = std::move(version);
  configuration.identifier = std::move(identifier);
  configuration.app = std::move(app);
  configuration.build = std::move(build);
  configuration.bundle = std::move(bundle);
  configuration.plugins = std::move(plugins);
  return configuration;
}

}  // namespace context
