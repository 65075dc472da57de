#pragma once
// The one record through which everything fixed at build time reaches the shell.
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "shell/acl/command_authority.h"
#include "shell/app/assets.h"
#include "shell/config/app_configuration.h"
#include "shell/config/package_details.h"
#include "shell/windows/image.h"

namespace shell {

struct GeneratedContext {
  AppConfiguration configuration;
  PackageDetails package_details;
  std::optional<std::vector<std::uint8_t>> application_icon_bytes;
  std::optional<RgbaImage> default_window_icon;
  std::optional<RgbaImage> tray_icon;
  CommandAuthority command_authority;
  std::unique_ptr<AssetProvider> asset_provider;
  // Constant page API scripts; absent when the global page API object is off.
  std::optional<std::span<const std::string_view>> api_script_list;
};

}  // namespace shell
