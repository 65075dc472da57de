#pragma once
// Writing the update package out and starting its installer.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/plugins/updater/client.h"
#include "shell/plugins/updater/environment.h"
#include "shell/plugins/updater/settings.h"

namespace shell::updater {

enum class PackageFormat { kZip, kExecutable, kMsi, kUnknown };

// ZIP by its local-header, empty-archive or spanned signatures ("PK" 3 4,
// "PK" 5 6, "PK" 7 8, "PK00PK" 3 4); "MZ" an executable; the OLE compound
// header an MSI package.
PackageFormat sniff_package(std::string_view bytes);

struct InstallerCommand {
  std::string file;
  std::vector<std::string> arguments;
  std::string parameters() const;  // the arguments joined with single spaces
};

// One of the program's own arguments on an NSIS installer's command line.
std::string nsis_argument(std::string_view argument);
// One of the program's own arguments as the command line that LAUNCHAPPARGS
// holds for the relaunched program writes it: as it is, or in double quotes
// with its quotes doubled ("--name=value" only after the "=").
std::string launch_argument(std::string_view argument);
// The "LAUNCHAPPARGS=..." installer argument: the program's own arguments
// joined by spaces, the whole value quoted again so that the installer's
// command line splits back to "LAUNCHAPPARGS=" and that command line.
std::string launch_app_args(const std::vector<std::string>& program_args);

// `program_args` are the arguments after the program path, written so that the
// parameter text splits back into them; `installer_args` are the maker's own
// command-line text, written as they stand.
InstallerCommand nsis_command(const std::string& installer, InstallMode mode,
                              const std::vector<std::string>& program_args,
                              const std::vector<std::string>& installer_args);
// `system_root` is the SYSTEMROOT variable, when it is set.
InstallerCommand msi_command(const std::string& package, InstallMode mode, const std::vector<std::string>& program_args,
                             const std::vector<std::string>& installer_args,
                             const std::optional<std::string>& system_root);

// Writes the installer into a new private temporary folder and starts it; once
// it has started, runs the shell's exit preparations and exits with 0. When
// anything fails, the folder is removed and the error returned: the program
// keeps running.
base::Status install_package(std::string_view package, const Updater& updater, const UpdaterEnvironment& environment);

}  // namespace shell::updater
