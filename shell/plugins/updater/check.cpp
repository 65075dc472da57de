/*
 * Walks the configured update endpoints in order and reads the first usable manifest. It then
 * decides whether that manifest's version beats the running one and picks the package for this
 * program's package kind.
 */
#include "shell/plugins/updater/check.h"

#include "shell/plugins/updater/manifest.h"

namespace shell::updater {

base::Result<std::optional<Update>> check_for_update(const Updater& updater) {
  // Holds the latest request or manifest failure; it is cleared when a manifest is read, so
  // failures from earlier endpoints are dropped once a later one succeeds.
  std::optional<base::Error> remembered;
  std::optional<UpdateManifest> manifest;

  for (const auto& endpoint : updater.settings.endpoints) {
    std::string url = fill_endpoint_template(endpoint, updater.current_version, updater.package_kind);
    auto request = make_request(updater, url, "application/json");
    if (!request) {
      remembered = request.error();
      continue;
    }
    auto response = base::http::get(*request);
    if (!response) {
      remembered = response.error();
      continue;
    }
    int status = response->head.status;
    // A 204 ends the search with no update at once, even when earlier endpoints failed.
    if (status == 204) return std::optional<Update>();
    // Other non-2xx answers move on without recording an error: if every endpoint answers 503 and
    // nothing else fails, the result is "no release found".
    if (status < 200 || status > 299) continue;

    auto json = nlohmann::json::parse(response->body, nullptr, false);
    if (json.is_discarded()) return base::make_error("the update endpoint's answer is not JSON");
    auto read = read_update_manifest(json);
    if (!read) {
      remembered = read.error();
      continue;
    }
    remembered.reset();
    manifest = std::move(read).value();
    break;
  }

  // A failure left over means no endpoint gave a manifest; it is returned instead of the generic
  // message.
  if (remembered) return *remembered;
  if (!manifest) return base::make_error("no release found at the update endpoints");
  if (!is_update(manifest->version, updater.current_version)) return std::optional<Update>();

  auto package = choose_package(*manifest, updater.package_kind);
  if (!package) return package.error();
  return std::optional<Update>(Update{std::move(manifest->version), std::move(manifest->pub_date),
                                      std::move(manifest->notes), std::move(package->url),
                                      std::move(package->signature)});
}

}  // namespace shell::updater
