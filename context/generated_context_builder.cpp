#include "context/generated_context_builder.h"

#include <memory>
#include <optional>
#include <utility>

#include "context/api_scripts.h"
#include "context/app_configuration.h"
#include "context/build_settings.h"
#include "context/command_authority_builder.h"
#include "context/default_window_icon.h"
#include "context/package_details.h"
#include "context/permission_manifests.h"

namespace context {

void build_generated_context(shell::GeneratedContext& out, EmbeddedAssetProvider& provider) {
  shell::AppConfiguration configuration = build_app_configuration();

  std::unique_ptr<shell::AssetProvider> assets = std::make_unique<EmbeddedAssetProvider>(std::move(provider));

  // The one step that can fail: the version text is parsed here, before anything reaches `out`.
  shell::PackageDetails package_details = build_package_details();

  // The manifests, and the grants and scopes resolved from them. A pattern that does not compile is a panic here,
  // still before `out` is touched.
  shell::CommandAuthority command_authority =
      build_app_command_authority(build_manifest_table(), kProductionOrigin, kStagingOrigin);

  const auto scripts = page_api_scripts_for(configuration);
  out.configuration = std::move(configuration);
  out.package_details = std::move(package_details);
  out.application_icon_bytes = std::nullopt;
  out.default_window_icon = default_window_icon();
  out.tray_icon = std::nullopt;
  out.command_authority = std::move(command_authority);
  out.asset_provider = std::move(assets);
  out.api_script_list = scripts;
}

}  // namespace context
