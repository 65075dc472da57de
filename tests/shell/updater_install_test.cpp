/*
 * Tests the updater's install step. sniff_package tells a package's kind from its first bytes.
 * nsis_command and msi_command build the installer command as pre-quoted arguments, whose
 * parameters() text is checked by splitting it back with split_windows_command_line.
 * launch_app_args packs the relaunch arguments into one MSI property. UpdaterInstallPackage runs
 * install_package on real zip packages in a sandbox, with a recording script written as the
 * installer.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/process/command_line.h"
#include "shell/plugins/updater/updater.h"
#include "support/updater_sandbox.h"

namespace {

namespace fs = std::filesystem;
namespace up = shell::updater;
using Args = std::vector<std::string>;
using up::InstallMode;

TEST(UpdaterInstall, SniffsPackageKinds) {
  using namespace std::string_literals;
  // Three four-byte markers at the start count as a zip, and one of them still counts after other
  // bytes while another does not; one byte short, lower case or a script stays unknown.
  const std::pair<std::string, up::PackageFormat> cases[] = {
      {"PK\x03\x04rest"s, up::PackageFormat::kZip},
      {"PK\x05\x06"s, up::PackageFormat::kZip},
      {"PK\x07\x08"s, up::PackageFormat::kZip},
      {"PK00PK\x03\x04"s, up::PackageFormat::kZip},
      {"MZ\x90\x00"s, up::PackageFormat::kExecutable},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00"s, up::PackageFormat::kMsi},
      {""s, up::PackageFormat::kUnknown},
      {"P"s, up::PackageFormat::kUnknown},
      {"PK\x01\x02"s, up::PackageFormat::kUnknown},
      {"PK00PK\x05\x06"s, up::PackageFormat::kUnknown},
      {"M"s, up::PackageFormat::kUnknown},
      {"mz"s, up::PackageFormat::kUnknown},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A"s, up::PackageFormat::kUnknown},
      {"#!/bin/sh\n"s, up::PackageFormat::kUnknown},
  };
  for (const auto& [bytes, format] : cases) EXPECT_EQ(up::sniff_package(bytes), format) << bytes;
}

TEST(UpdaterInstall, NsisCommandLines) {
  const std::pair<const char*, const char*> quoting[] = {
      {"vandrelithcloud://chat/1", R"("vandrelithcloud://chat/1")"},
      {"--minimized", "--minimized"},
      {"", R"("")"},
      {"a b", R"("a b")"},
      {"tab\tx", "\"tab\tx\""},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\dir\)", R"(C:\dir\)"},
      {R"(C:\dir with space\)", R"("C:\dir with space\\")"},
      {R"(plain\"q)", R"(plain\\\"q)"},
      {R"(/S)", R"("/S")"},
  };
  Args program_args, expected_tail;
  for (const auto& [argument, written] : quoting) {
    EXPECT_EQ(up::nsis_argument(argument), written) << argument;
    program_args.push_back(argument);
    expected_tail.push_back(written);
  }
  const Args installer_args = {"/D=C:\\Apps", "raw \"as configured\""};
  // Mode switches come first, the quoted program arguments follow /UPDATE /ARGS, and
  // installer_args come last exactly as configured, unquoted.
  const std::pair<InstallMode, Args> modes[] = {
      {InstallMode::kBasicUi, {}}, {InstallMode::kQuiet, {"/S", "/R"}}, {InstallMode::kPassive, {"/P", "/R"}}};
  for (const auto& [mode, mode_args] : modes) {
    auto command = up::nsis_command("/tmp/u/setup.exe", mode, program_args, installer_args);
    Args expected = mode_args;
    expected.insert(expected.end(), {"/UPDATE", "/ARGS"});
    expected.insert(expected.end(), expected_tail.begin(), expected_tail.end());
    expected.insert(expected.end(), installer_args.begin(), installer_args.end());
    EXPECT_EQ(command.file, "/tmp/u/setup.exe");
    EXPECT_EQ(command.arguments, expected);
  }
  // Splitting the parameter text gives the program's arguments back unchanged.
  auto command = up::nsis_command("setup.exe", InstallMode::kPassive, program_args, {});
  // parameters() joins the arguments with spaces, so splitting it must give each program argument
  // back after the four fixed switches.
  Args split = base::process::split_windows_command_line(command.parameters());
  Args expected = {"/P", "/R", "/UPDATE", "/ARGS"};
  expected.insert(expected.end(), program_args.begin(), program_args.end());
  EXPECT_EQ(split, expected) << command.parameters();
  EXPECT_EQ(up::nsis_command("s.exe", InstallMode::kPassive, {}, {}).parameters(), "/P /R /UPDATE /ARGS");
}

TEST(UpdaterInstall, LaunchAppArgsUseTheMsiPropertyForms) {
  // The value as it stands inside LAUNCHAPPARGS="...".
  const std::pair<const char*, const char*> cases[] = {
      {"", R"("""")"},
      {"plain", "plain"},
      {"vandrelithcloud://chat/1", "vandrelithcloud://chat/1"},
      {"a b", R"(""a b"")"},
      {"tab\tx", "\"\"tab\tx\"\""},
      {R"(say "hi")", R"(""say """"hi"""""")"},
      {R"("q")", R"(""""""q"""""")"},
      {"--name=a b", R"(--name=""a b"")"},
      {R"(-x="y")", R"(-x=""""""y"""""")"},
      {"-a b=c", R"(""-a b=c"")"},  // a name that would split is quoted with its value
      {"--flag=", "--flag="},
      {"-flag with space", R"(""-flag with space"")"},
      {"x=a b", R"(""x=a b"")"},
      {R"(C:\dir\)", R"(C:\dir\\)"},     // before the closing quote
      {R"(a\"b)", R"(""a\\\\""""b"")"},  // backslashes before a quote, quoted twice
      {R"(C:\my dir\)", R"(""C:\my dir\\\\"")"},
  };
  // An argument is first written as command-line text, where an inner quote becomes two quotes,
  // and then every quote is doubled again for the property, so a b becomes "a b" and then ""a b"".
  // A name=value argument keeps its name bare unless the name holds a space.
  for (const auto& [argument, written] : cases)
    EXPECT_EQ(up::launch_app_args({argument}), std::string("LAUNCHAPPARGS=\"") + written + "\"") << argument;
  EXPECT_EQ(up::launch_app_args({}), R"(LAUNCHAPPARGS="")");
  // Several arguments are joined by single spaces.
  EXPECT_EQ(up::launch_app_args({"a", "b c"}), R"(LAUNCHAPPARGS="a ""b c""")");
}

TEST(UpdaterInstall, InstallerParametersSplitBackIntoTheMeantArguments) {
  const Args hostile = {
      R"(a\"b)",
      R"(\")",
      R"(\)",
      R"(a\)",
      R"(a\\)",
      R"(")",
      R"("")",
      "a b",
      "a\tb",
      "",
      " ",
      "\t",
      R"(\\server\share\)",
      R"(C:\my dir\)",
      R"(-x=a\"b c)",
      "-a b=c",
      R"(--name=x y\)",
      R"("a b")",
      R"(say "hi")",
      R"(\\")",
      R"(a\\\"b)",
      "vandrelithcloud://chat/1?q=\"x y\"&z=\\",
      "/S",
      "-",
      "--k=",
      R"(--k=\)",
      R"(--k="")",
      "x\"\"\"y",
  };
  // Besides the whole list and an empty one, each argument is tried alone, so each also stands
  // last, where a trailing backslash meets the end of the text.
  std::vector<Args> lists = {hostile, {}};
  for (const auto& argument : hostile) lists.push_back({argument});  // each one last, too
  for (const auto& program_args : lists) {
    auto nsis = up::nsis_command("setup.exe", InstallMode::kPassive, program_args, {});
    Args expected = {"/P", "/R", "/UPDATE", "/ARGS"};
    expected.insert(expected.end(), program_args.begin(), program_args.end());
    EXPECT_EQ(base::process::split_windows_command_line(nsis.parameters()), expected) << nsis.parameters();

    auto msi = up::msi_command("C:\\Temp\\u\\app.msi", InstallMode::kPassive, program_args, {}, std::nullopt);
    Args split = base::process::split_windows_command_line(msi.parameters());
    // Six pieces means the whole property, however hostile its contents, stayed one argument.
    ASSERT_EQ(split.size(), 6u) << msi.parameters();
    EXPECT_EQ(Args(split.begin(), split.begin() + 5),
              (Args{"/i", "C:\\Temp\\u\\app.msi", "/passive", "/promptrestart", "AUTOLAUNCHAPP=True"}));
    // The installer gets "LAUNCHAPPARGS=" and the relaunched program's command line, which splits into the arguments.
    const std::string prefix = "LAUNCHAPPARGS=";
    ASSERT_EQ(split[5].substr(0, prefix.size()), prefix) << msi.parameters();
    EXPECT_EQ(base::process::split_windows_command_line(split[5].substr(prefix.size())), program_args)
        << msi.parameters();
  }
}

TEST(UpdaterInstall, MsiCommandLines) {
  const Args program_args = {"vandrelithcloud://chat/1", "a b", "", "--name=x y"};
  // For these four arguments, the empty one becomes four quotes and --name keeps its name outside
  // the quoted value.
  const std::string launch = R"(LAUNCHAPPARGS="vandrelithcloud://chat/1 ""a b"" """" --name=""x y""")";
  const std::pair<InstallMode, const char*> modes[] = {
      {InstallMode::kBasicUi, "/qb+"}, {InstallMode::kQuiet, "/quiet"}, {InstallMode::kPassive, "/passive"}};
  for (const auto& [mode, mode_arg] : modes) {
    // installer_args go between /promptrestart and AUTOLAUNCHAPP, and the given system root is
    // joined with System32\msiexec.exe to name the file.
    auto command = up::msi_command(R"(C:\Temp\u\app.msi)", mode, program_args, {"REBOOT=ReallySuppress"},
                                   std::string(R"(C:\Windows)"));
    EXPECT_EQ(command.file, R"(C:\Windows\System32\msiexec.exe)");
    EXPECT_EQ(command.arguments, (Args{"/i", R"(C:\Temp\u\app.msi)", mode_arg, "/promptrestart",
                                       "REBOOT=ReallySuppress", "AUTOLAUNCHAPP=True", launch}));
  }
  auto bare = up::msi_command("/tmp/u/app.msi", InstallMode::kPassive, {}, {}, std::nullopt);
  // Without a system root only the bare name msiexec.exe is used.
  EXPECT_EQ(bare.file, "msiexec.exe");
  EXPECT_EQ(bare.parameters(), R"(/i /tmp/u/app.msi /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")");
  // A temporary folder with a space stays one argument.
  auto spaced = up::msi_command(R"(C:\Users\Ann Lee\Temp\app.msi)", InstallMode::kPassive, {}, {}, std::nullopt);
  // arguments holds already quoted text, so this path carries its quotes here, and splitting
  // parameters() takes them off again.
  EXPECT_EQ(spaced.arguments[1], R"("C:\Users\Ann Lee\Temp\app.msi")");
  EXPECT_EQ(base::process::split_windows_command_line(spaced.parameters())[1], R"(C:\Users\Ann Lee\Temp\app.msi)");
}

// install_package on real files.
class UpdaterInstallPackage : public test_support::UpdaterSandbox {
 protected:
  void SetUp() override {
    UpdaterSandbox::SetUp();
    // The first entry is the program itself; the recordings below show that only the arguments
    // after it reach the installer.
    environment_.program_args = {"/opt/vandrelith/vandrelith-cloud", "vandrelithcloud://chat/7", "a b"};
  }
  void expect_nothing_left() const {
    expect_nothing_installed();
    EXPECT_EQ(test_support::list_dir(root_), Args{"tmp"});  // nothing landed beside the temporary folder
  }
  up::Updater updater_;
};

TEST_F(UpdaterInstallPackage, StartsTheNsisInstallerFromAZipThenExits) {
  // Only setup.exe at the top of the zip is taken as the installer; the readme beside it is
  // ignored.
  nlohmann::json entries = nlohmann::json::array(
      {{{"name", "readme.txt"}, {"data", "not this one"}}, {{"name", "setup.exe"}, {"data", recorder_script()}}});
  std::string package = test_support::make_zip(entries.dump());
  auto installed = up::install_package(package, updater_, environment_);
  ASSERT_TRUE(installed.ok()) << installed.error().message;
  // The program cleans up and exits with status 0 once the installer is started, here with the /P
  // /R of the default mode.
  EXPECT_EQ(events_, (Args{"cleanup", "exit 0"}));
  EXPECT_EQ(recorded_args(), "/P\n/R\n/UPDATE\n/ARGS\nvandrelithcloud://chat/7\na b\n");
  // The installer's folder is private and stays for it.
  Args folders = test_support::list_dir(tmp_);
  // Exactly one folder is left in tmp_, and both it and setup.exe are open only to their owner.
  ASSERT_EQ(folders.size(), 1u);
  struct stat info;
  ASSERT_EQ(stat((tmp_ + "/" + folders[0]).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((tmp_ + "/" + folders[0] + "/setup.exe").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(UpdaterInstallPackage, StartsMsiexecFromTheSystemRoot) {
  // SYSTEMROOT joined with "\System32\msiexec.exe" is, on this system, one file name.
  std::string system_root = root_ + "/Windows";
  std::string msiexec = system_root + "\\System32\\msiexec.exe";
  test_support::write_file(msiexec, recorder_script());
  // The recording script must be runnable to be started as msiexec.
  chmod(msiexec.c_str(), 0700);
  test_support::ScopedEnv set_root("SYSTEMROOT", system_root.c_str());
  updater_.settings.install_mode = InstallMode::kQuiet;
  updater_.settings.installer_args = {"REBOOT=ReallySuppress"};

  std::string package = test_support::make_zip(R"([{"name": "app.msi", "data": "msi bytes"}])");
  ASSERT_TRUE(up::install_package(package, updater_, environment_).ok());
  EXPECT_EQ(events_, (Args{"cleanup", "exit 0"}));
  Args folders = test_support::list_dir(tmp_);
  ASSERT_EQ(folders.size(), 1u);
  // The recorded property is the form split_windows_command_line gives: outer quotes gone, the
  // doubled ones around a b halved.
  EXPECT_EQ(recorded_args(), "/i\n" + tmp_ + "/" + folders[0] +
                                 "/app.msi\n/quiet\n/promptrestart\nREBOOT=ReallySuppress\nAUTOLAUNCHAPP=True\n"
                                 "LAUNCHAPPARGS=vandrelithcloud://chat/7 \"a b\"\n");
}

TEST_F(UpdaterInstallPackage, FailuresKeepTheProgramRunningAndLeaveNothing) {
  using namespace std::string_literals;
  // Each package fails in a different place: an entry or link leading outside the extraction
  // folder, an installer only in a subfolder, a damaged zip, an msi with no msiexec to run it, an
  // executable or msi not inside a zip, and an unknown kind.
  const std::pair<const char*, std::string> packages[] = {
      {"escaping entry", test_support::make_zip(R"([{"name": "../setup.exe", "data": "#!/bin/sh\n"}])")},
      {"escaping link", test_support::make_zip(R"([{"name": "setup.exe", "data": "../../x", "symlink": true}])")},
      {"no installer", test_support::make_zip(R"([{"name": "readme.txt", "data": "x"}, {"name": "sub/setup.exe"}])")},
      {"broken zip", "PK\x03\x04 broken"s},
      {"msi without msiexec", test_support::make_zip(R"([{"name": "app.msi", "data": "x"}])")},
      {"bare executable", "MZ\x90\x00 not for this system"s},
      {"bare msi", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 package"s},
      {"unknown", "#!/bin/sh\necho no\n"s},
  };
  for (const auto& [what, package] : packages) {
    // Every failure is returned as an error, and expect_nothing_left then checks that root_ holds
    // only the temporary folder.
    EXPECT_FALSE(up::install_package(package, updater_, environment_).ok()) << what;
    expect_nothing_left();
  }
}

}  // namespace
