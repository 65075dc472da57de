#pragma once
// The application's configuration as the shell and its plugins read it. Every member
// starts at the shell's default; the generated context sets the few values the product
// chooses for itself.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

// How pages reach the command bridge.
enum class BridgePattern {
  kDirect,  // pages call the bridge themselves, with no isolation frame in between
};

// Serving local files to pages through the asset protocol.
struct AssetProtocolSettings {
  bool enabled = false;
  std::vector<std::string> allowed_paths;
};

struct SecuritySettings {
  std::optional<std::string> content_security_policy;
  std::optional<std::string> dev_content_security_policy;
  std::optional<nlohmann::json> response_headers;
  // Capabilities were resolved into the command authority when the program was built.
  std::vector<std::string> capabilities;
  // Keeps the shell from rewriting the content-security policy of packaged pages:
  // either a switch for all directives or the names of the directives to leave alone.
  std::variant<bool, std::vector<std::string>> keep_packaged_csp = false;
  AssetProtocolSettings asset_protocol;
  BridgePattern bridge_pattern = BridgePattern::kDirect;
  bool freeze_prototype = false;
};

struct AppSettings {
  // Windows the shell would make from configuration; the product builds its one window in code.
  std::vector<nlohmann::json> windows;
  SecuritySettings security;
  // A tray icon the shell would make from configuration; the product builds its own in code.
  std::optional<nlohmann::json> tray_icon;
  bool macos_private_api = false;
  // Puts the page-side API scripts into the generated context.
  bool with_global_api = false;
  bool enable_gtk_app_id = false;
};

struct BuildSettings {
  std::optional<std::string> runner;
  std::optional<std::string> dev_url;
  // Where the packaged pages were taken from, relative to the folder of the native sources.
  std::optional<std::filesystem::path> frontend_dir;
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_bundle_command;
  std::optional<std::vector<std::string>> features;
  bool remove_unused_commands = false;
  std::vector<std::filesystem::path> additional_watch_folders;
};

// How the WebView2 runtime reaches a Windows installation.
struct WebviewInstallMode {
  enum class Kind {
    kDownloadBootstrapper,  // the installer fetches the runtime's bootstrapper
    kFixedRuntime,          // a runtime folder shipped beside the executable
  };
  Kind kind = Kind::kDownloadBootstrapper;
  bool silent = true;                        // DownloadBootstrapper
  std::filesystem::path fixed_runtime_path;  // FixedRuntime, relative to the executable's folder
};

struct WindowsBundleSettings {
  WebviewInstallMode webview_install_mode;
  bool allow_downgrades = true;
  std::optional<std::string> digest_algorithm;
  std::optional<std::string> certificate_thumbprint;
  std::optional<std::string> timestamp_url;
  bool timestamp_protocol = false;
  std::optional<nlohmann::json> msi_installer;
  std::optional<nlohmann::json> setup_installer;
  std::optional<std::string> sign_command;
};

// Packaged path -> path of the file on the build machine.
using BundleFileMap = std::map<std::string, std::string>;

struct DebianBundleSettings {
  std::optional<std::vector<std::string>> depends;
  BundleFileMap files;
};

struct RpmBundleSettings {
  std::optional<std::vector<std::string>> depends;
  std::string release = "1";
  std::uint32_t epoch = 0;
  BundleFileMap files;
};

struct AppImageBundleSettings {
  BundleFileMap files;
};

struct LinuxBundleSettings {
  DebianBundleSettings deb;
  RpmBundleSettings rpm;
  AppImageBundleSettings appimage;
};

// The window of the macOS disk image and where its two icons sit in it.
struct DiskImageSettings {
  struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
  };
  struct Position {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
  };
  Size window_size{660, 400};
  Position app_position{180, 170};
  Position applications_link_position{480, 170};
};

struct MacosBundleSettings {
  std::string minimum_system_version = "10.13";
  bool hardened_runtime = true;
  BundleFileMap files;
  DiskImageSettings disk_image;
};

struct IosBundleSettings {
  std::string minimum_system_version = "14.0";
};

struct AndroidBundleSettings {
  std::uint32_t min_sdk_version = 24;
  std::optional<std::uint32_t> version_code;
  bool auto_increment_version_code = false;
};

struct BundleSettings {
  bool active = false;
  // Absent: every target kind.
  std::optional<std::vector<std::string>> targets;
  bool create_updater_artifacts = false;
  bool use_local_tools_dir = false;
  std::vector<std::string> icons;
  std::optional<std::string> publisher;
  std::optional<std::string> homepage;
  std::optional<std::string> copyright;
  std::optional<std::string> license;
  std::optional<std::string> license_file;
  std::optional<std::string> category;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
  std::optional<nlohmann::json> file_associations;
  std::optional<nlohmann::json> resources;
  std::optional<std::vector<std::string>> external_binaries;
  WindowsBundleSettings windows_settings;
  LinuxBundleSettings linux_settings;
  MacosBundleSettings macos_settings;
  IosBundleSettings ios_settings;
  AndroidBundleSettings android_settings;
};

// Plugin name -> that plugin's settings; each plugin reads and checks its own entry when it starts.
using PluginSettings = std::unordered_map<std::string, nlohmann::json>;

struct AppConfiguration {
  std::optional<std::string> product_name;
  std::optional<std::string> main_binary_name;
  std::optional<std::string> version;
  std::string identifier;
  std::optional<std::string> schema;
  AppSettings app;
  BuildSettings build;
  BundleSettings bundle;
  PluginSettings plugins;
};

}  // namespace shell
