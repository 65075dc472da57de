#include "shell/plugins/updater/updater.h"

#ifndef VANDRELITH_TEST_CA_FILE
#define VANDRELITH_TEST_CA_FILE ""
#endif

namespace shell::updater {

std::string default_extra_ca_file() { return VANDRELITH_TEST_CA_FILE; }

void run_update_task(const nlohmann::json& settings, const UpdaterEnvironment& environment) try {
  auto updater = build_updater(settings, environment);
  if (!updater) return;
  auto update = check_for_update(*updater);
  if (!update || !*update) return;
  const Update& found = **update;
  auto package = download_package(
      *updater, found.download_url, [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
  if (!package) return;
  if (!verify_signature(package->view(), found.signature, updater->settings.pubkey)) return;
  if (!install_package(package->view(), *updater, environment)) return;
  if (environment.restart) environment.restart();
} catch (...) {
  // Even running out of memory only ends the task; the program goes on.
}

}  // namespace shell::updater
