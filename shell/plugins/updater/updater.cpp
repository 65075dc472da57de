/*
 * Runs the whole update as one task and reports any failure as a single line on standard error.
 * run_steps checks, downloads with progress callbacks that do nothing, verifies and installs,
 * returning at the first failure. run_update_task wraps it so that no exception leaves the task.
 */
#include "shell/plugins/updater/updater.h"

#include <cstdio>
#include <exception>

#ifndef VANDRELITH_TEST_CA_FILE
// Without the build-time definition the extra CA file is empty.
#define VANDRELITH_TEST_CA_FILE ""
#endif

namespace shell::updater {

std::string default_extra_ca_file() { return VANDRELITH_TEST_CA_FILE; }

std::string update_failure_line(std::string_view error) {
  constexpr std::size_t kMaxErrorLength = 300;
  std::string line = "update check failed: ";
  // For example, the error "bad\nline" becomes "update check failed: bad\x0aline" plus a newline.
  // Bytes from 0x80 up are kept as they are; beyond 300 bytes the text is cut and "..." is
  // appended.
  for (std::size_t i = 0; i < error.size() && i < kMaxErrorLength; ++i) {
    const auto c = static_cast<unsigned char>(error[i]);
    if (c < 0x20 || c == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      line += "\\x";
      line += kHex[c >> 4];
      line += kHex[c & 15];
    } else {
      line += static_cast<char>(c);
    }
  }
  if (error.size() > kMaxErrorLength) line += "...";
  line += '\n';
  return line;
}

namespace {

void report_failure(std::string_view error) {
  const std::string line = update_failure_line(error);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void run_steps(const UpdaterSettings& settings, const UpdaterEnvironment& environment) {
  const Updater updater = build_updater(settings, environment);
  auto update = check_for_update(updater);
  if (!update) return report_failure(update.error().message);
  // A null result means no newer version, which is not reported.
  if (!*update) return;
  const Update& found = **update;
  auto package = download_package(
      updater, found.download_url, [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
  if (!package) return report_failure(package.error().message);
  if (auto verified = verify_signature(package->view(), found.signature, updater.settings.pubkey); !verified)
    return report_failure(verified.error().message);
  if (auto installed = install_package(package->view(), updater, environment); !installed)
    return report_failure(installed.error().message);
  // Restart runs only when installing returned without error and a restart callback is set.
  if (environment.restart) environment.restart();
}

}  // namespace

void run_update_task(const UpdaterSettings& settings, const UpdaterEnvironment& environment) {
  try {
    run_steps(settings, environment);
  } catch (const std::exception& error) {
    // Even running out of memory only ends the task; the program goes on.
    report_failure(error.what());
  } catch (...) {
    report_failure("unexpected error");
  }
}

}  // namespace shell::updater
