/*
 * Turns a downloaded package into a running installer. The package kind is sniffed from its first
 * bytes, and the installer is written or extracted into a private temporary folder. An NSIS or
 * msiexec command line is built, with the program's own arguments quoted for the relaunch. When
 * the installer starts, the folder is kept and the process exits. The quoting helpers produce
 * finished text, since InstallerCommand::parameters only joins with spaces.
 */
#include "shell/plugins/updater/install.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "base/process/command_line.h"
#include "base/process/spawn.h"
#include "base/zip/zip_extract.h"

namespace shell::updater {
namespace {

bool starts_with(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

base::Error system_error(const std::string& what) { return base::make_error(what + ": " + std::strerror(errno)); }

// A folder only this user can reach, removed again unless kept.
class TemporaryFolder {
 public:
  static base::Result<std::unique_ptr<TemporaryFolder>> create() {
    // TMPDIR when set and non-empty, otherwise /tmp; mkdtemp replaces the trailing XXXXXX in place
    // and creates the folder with mode 0700.
    const char* root = std::getenv("TMPDIR");
    std::string pattern = std::string(root && *root ? root : "/tmp") + "/vandrelith-update-XXXXXX";
    if (!::mkdtemp(pattern.data())) return system_error("cannot create a temporary folder");
    return std::unique_ptr<TemporaryFolder>(new TemporaryFolder(std::move(pattern)));
  }
  ~TemporaryFolder() {
    if (keep_) return;
    // Removal errors are swallowed, since a destructor has no way to report them.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  void keep() { keep_ = true; }

 private:
  explicit TemporaryFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;
  bool keep_ = false;
};

base::Status write_file(const std::string& path, std::string_view bytes, mode_t mode) {
  // O_EXCL fails if the name already exists and O_NOFOLLOW if it is a symbolic link, so nothing
  // already in the folder is overwritten or followed.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return system_error("cannot create " + path);
  while (!bytes.empty()) {
    // write may take fewer bytes than offered; the loop goes on from where it stopped and retries
    // after a signal interruption (EINTR).
    ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      // The message is built before close, which may change errno.
      base::Error error = system_error("cannot write " + path);
      ::close(fd);
      return error;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  // A failing close is reported too, since an earlier write error can first show up there.
  if (::close(fd) != 0) return system_error("cannot write " + path);
  return base::Status::success();
}

// The first entry of the folder, in the order the folder lists them, whose
// extension is "exe" or "msi".
base::Result<std::string> find_installer(const std::string& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return system_error("cannot list " + folder);
  // Only the folder's top level is looked at; "." and ".." have no extension and so never match.
  while (dirent* entry = ::readdir(dir.get())) {
    std::string extension = std::filesystem::path(entry->d_name).extension().string();
    if (extension == ".exe" || extension == ".msi") return folder + "/" + entry->d_name;
  }
  return base::make_error("the update package holds no installer");
}

std::vector<std::string> nsis_mode_arguments(InstallMode mode) {
  switch (mode) {
    case InstallMode::kBasicUi: return {};
    case InstallMode::kQuiet: return {"/S", "/R"};
    case InstallMode::kPassive: return {"/P", "/R"};
  }
  // Reached only for a value outside the enum's three cases.
  return {};
}

const char* msi_mode_argument(InstallMode mode) {
  switch (mode) {
    case InstallMode::kBasicUi: return "/qb+";
    case InstallMode::kQuiet: return "/quiet";
    case InstallMode::kPassive: return "/passive";
  }
  // Likewise only for an out-of-range value, which falls back to passive.
  return "/passive";
}

}  // namespace

PackageFormat sniff_package(std::string_view bytes) {
  using namespace std::string_view_literals;
  // ZIP signatures are tried before "MZ". Bytes shorter than a signature match nothing, so an
  // empty package is kUnknown.
  if (starts_with(bytes, "PK\x03\x04"sv) || starts_with(bytes, "PK\x05\x06"sv) || starts_with(bytes, "PK\x07\x08"sv) ||
      starts_with(bytes, "PK00PK\x03\x04"sv))
    return PackageFormat::kZip;
  if (starts_with(bytes, "MZ"sv)) return PackageFormat::kExecutable;
  if (starts_with(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) return PackageFormat::kMsi;
  return PackageFormat::kUnknown;
}

std::string InstallerCommand::parameters() const {
  std::string out;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // No quoting here: each argument must already be written for the command line it joins.
    if (i > 0) out += ' ';
    out += arguments[i];
  }
  return out;
}

std::string nsis_argument(std::string_view argument) {
  // "/" too: NSIS would take a bare argument starting with it for an option of its own.
  bool quote = argument.empty() || argument.find_first_of(" \t/") != std::string_view::npos;
  return base::process::quote_windows_argument(argument, quote);
}

std::string launch_argument(std::string_view argument) {
  auto needs_quotes = [](std::string_view text) { return text.find_first_of(" \t\"") != std::string_view::npos; };
  // An empty argument becomes "" so that it still counts as one argument.
  if (argument.empty()) return "\"\"";
  if (!needs_quotes(argument)) return std::string(argument);
  if (argument.front() == '-') {
    // "--name=value" keeps its name bare, unless the name itself would split.
    std::size_t equals = argument.find('=');
    // Example: --dir=C:\My Files keeps "--dir=" bare and quotes only C:\My Files. For "-a b=c" the
    // name "-a b" holds a space, so the whole argument is quoted.
    if (equals != std::string_view::npos && !needs_quotes(argument.substr(0, equals)))
      return std::string(argument.substr(0, equals + 1)) +
             base::process::quote_windows_argument_doubling_quotes(argument.substr(equals + 1));
  }
  return base::process::quote_windows_argument_doubling_quotes(argument);
}

std::string launch_app_args(const std::vector<std::string>& program_args) {
  std::string value;
  for (std::size_t i = 0; i < program_args.size(); ++i) {
    if (i > 0) value += ' ';
    value += launch_argument(program_args[i]);
  }
  // The property is quoted once more around the whole value, by the same rules.
  return "LAUNCHAPPARGS=" + base::process::quote_windows_argument_doubling_quotes(value);
}

InstallerCommand nsis_command(const std::string& installer, InstallMode mode,
                              const std::vector<std::string>& program_args,
                              const std::vector<std::string>& installer_args) {
  // Order on the command line: the mode options, /UPDATE, /ARGS, the program's arguments each
  // passed through nsis_argument, then installer_args exactly as configured.
  InstallerCommand command{installer, nsis_mode_arguments(mode)};
  command.arguments.push_back("/UPDATE");
  command.arguments.push_back("/ARGS");
  for (const auto& argument : program_args) command.arguments.push_back(nsis_argument(argument));
  command.arguments.insert(command.arguments.end(), installer_args.begin(), installer_args.end());
  return command;
}

InstallerCommand msi_command(const std::string& package, InstallMode mode, const std::vector<std::string>& program_args,
                             const std::vector<std::string>& installer_args,
                             const std::optional<std::string>& system_root) {
  InstallerCommand command;
  // With SYSTEMROOT set, msiexec is named by its full path under System32; otherwise the bare name
  // is left to the system's lookup.
  command.file = system_root ? *system_root + "\\System32\\msiexec.exe" : "msiexec.exe";
  // The package path is quoted like any argument, or a space in the
  // temporary folder's path would split it in two.
  bool quote_path = package.empty() || package.find_first_of(" \t") != std::string::npos;
  command.arguments = {"/i", base::process::quote_windows_argument(package, quote_path), msi_mode_argument(mode),
                       "/promptrestart"};
  command.arguments.insert(command.arguments.end(), installer_args.begin(), installer_args.end());
  // AUTOLAUNCHAPP and LAUNCHAPPARGS come after installer_args, so they are the last properties on
  // the line.
  command.arguments.push_back("AUTOLAUNCHAPP=True");
  command.arguments.push_back(launch_app_args(program_args));
  return command;
}

base::Status install_package(std::string_view package, const Updater& updater, const UpdaterEnvironment& environment) {
  PackageFormat format = sniff_package(package);
  // An unknown kind is refused before any folder is made.
  if (format == PackageFormat::kUnknown) return base::make_error("the update package is of an unknown kind");

  auto folder = TemporaryFolder::create();
  if (!folder) return folder.error();
  const std::string& dir = (*folder)->path();

  std::string installer;
  switch (format) {
    case PackageFormat::kZip: {
      // On any early return below, the TemporaryFolder's destructor removes the folder and
      // whatever was written into it.
      if (auto extracted = base::zip::extract_archive(package, dir); !extracted) return extracted;
      auto found = find_installer(dir);
      if (!found) return found.error();
      installer = std::move(found).value();
      break;
    }
    case PackageFormat::kExecutable:
      installer = dir + "/installer.exe";
      if (auto written = write_file(installer, package, 0700); !written) return written;
      break;
    case PackageFormat::kMsi:
      installer = dir + "/installer.msi";
      // 0600 rather than 0700: the MSI is read by msiexec, not run itself.
      if (auto written = write_file(installer, package, 0600); !written) return written;
      break;
    case PackageFormat::kUnknown: break;
  }

  std::vector<std::string> program_args;
  // The program path is dropped; only the arguments after it are passed on for the relaunch.
  if (environment.program_args.size() > 1)
    program_args.assign(environment.program_args.begin() + 1, environment.program_args.end());

  InstallerCommand command;
  // The command follows the installer's file name, not the sniffed kind, so a ZIP holding an .msi
  // takes the msiexec branch and one holding an .exe the NSIS branch.
  if (installer.size() >= 4 && installer.compare(installer.size() - 4, 4, ".exe") == 0) {
    // Extracted files are written 0600; an installer run directly must be executable.
    if (::chmod(installer.c_str(), 0700) != 0) return system_error("cannot mark the installer executable");
    command = nsis_command(installer, updater.settings.install_mode, program_args, updater.settings.installer_args);
  } else {
    const char* system_root = std::getenv("SYSTEMROOT");
    command = msi_command(installer, updater.settings.install_mode, program_args, updater.settings.installer_args,
                          system_root ? std::optional<std::string>(system_root) : std::nullopt);
  }

  auto started = base::process::open_with_parameters(command.file, command.parameters());
  if (!started) return started.error();
  // The installer needs its files after we are gone.
  (*folder)->keep();
  if (environment.cleanup_before_exit) environment.cleanup_before_exit();
  // The success below is returned only when exit_process is unset or comes back.
  if (environment.exit_process) environment.exit_process(0);
  return base::Status::success();
}

}  // namespace shell::updater
