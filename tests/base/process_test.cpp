/*
 * Tests the Windows-style command-line splitter and quoter, and the POSIX launcher in
 * base::process. The splitting table pins down the backslash and quote rules, and a round trip
 * checks that quote_windows_argument followed by splitting returns each argument unchanged. The
 * Spawn fixture makes a fresh temporary directory per test and removes it afterwards.
 * make_recorder puts a shell script there that records its arguments and open descriptors into
 * files, which each test reads after wait_for has reaped the child.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <filesystem>

#include "base/process/command_line.h"
#include "base/process/spawn.h"
#include "support/test_support.h"

namespace {

using base::process::quote_windows_argument;
using base::process::split_windows_command_line;
using Args = std::vector<std::string>;

TEST(WindowsCommandLine, SplitsByTheRunTimeRules) {
  // Backslashes are literal unless a quote follows. 2n backslashes before a quote give n
  // backslashes and the quote toggles quoting; 2n+1 give n and a literal quote. Inside quotes, ""
  // yields one literal quote and quoting continues. An unclosed quote runs to the end, and a
  // newline does not separate arguments.
  const std::pair<const char*, Args> cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {R"("abc" d e)", {"abc", "d", "e"}},
      {R"(a\\\b d"e f"g h)", {R"(a\\\b)", "de fg", "h"}},
      {R"(a\\\"b c d)", {R"(a\"b)", "c", "d"}},
      {R"(a\\\\"b c" d e)", {R"(a\\b c)", "d", "e"}},
      {R"(a"b"" c d)", {R"(ab" c d)"}},
      {R"("" "")", {"", ""}},
      {R"(x "")", {"x", ""}},
      {R"("unterminated arg)", {"unterminated arg"}},
      {R"(trailing\)", {R"(trailing\)"}},
      {R"("a\\")", {R"(a\)"}},
      {"/P /R /UPDATE", {"/P", "/R", "/UPDATE"}},
      {"new\nline", {"new\nline"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(split_windows_command_line(text), expected) << text;
}

TEST(WindowsCommandLine, QuotingIsUndoneBySplitting) {
  const Args arguments = {
      "plain",
      "",
      "with space",
      "tab\there",
      R"(quote"inside)",
      R"(ends\)",
      R"(ends with space\ )",
      R"(back\\"slash\")",
      R"(\\server\share\)",
      "vandrelithcloud://chat/1?a=b&c=\"d\"",
      R"(")",
      R"(\)",
      "\\\\\"",
  };
  for (bool quote : {false, true}) {
    std::string text;
    for (const auto& argument : arguments) {
      // Quoting is needed when forced, for an empty argument, or for one with a space or tab. The
      // unforced pass therefore checks escaping without quotes.
      bool needs = quote || argument.empty() || argument.find_first_of(" \t") != std::string::npos;
      text += quote_windows_argument(argument, needs) + " ";
    }
    EXPECT_EQ(split_windows_command_line(text), arguments) << text;
  }
  EXPECT_EQ(quote_windows_argument(R"(a\b)", true), R"("a\b")");
  // A trailing backslash is doubled inside quotes so it does not escape the closing quote.
  EXPECT_EQ(quote_windows_argument(R"(a\)", true), R"("a\\")");
  // Without quotes, backslashes before a quote are doubled and the quote is escaped: a\"b becomes
  // a\\\"b.
  EXPECT_EQ(quote_windows_argument(R"(a\"b)", false), R"(a\\\"b)");
  EXPECT_EQ(quote_windows_argument("", true), R"("")");
}

class Spawn : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test_support::make_temp_dir("spawn"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // A script that writes one argument a line, then the descriptors it has open.
  std::string make_recorder() {
    std::string script = dir_ + "/record.sh";
    // Arguments go to files in the directory rather than stdout so the test can read them back
    // after the child exits.
    test_support::write_file(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + dir_ +
                                         "/args\"\nls /proc/$$/fd > \"" + dir_ + "/fds\"\n");
    // Mode 0700 makes the script executable, which the launch needs.
    chmod(script.c_str(), 0700);
    return script;
  }
  static int wait_for(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    // Returns the exit code, or -1 when the child did not exit normally, for example when a signal
    // killed it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string dir_;
};

TEST_F(Spawn, PassesTheArgumentListWithoutAShell) {
  std::string script = make_recorder();
  // Nothing here means anything to a shell: the script sees the texts as they are.
  auto pid = base::process::spawn_program(script, {"$(touch " + dir_ + "/pwned)", "a b", "`id`", "*", ";"});
  ASSERT_TRUE(pid.ok()) << pid.error().message;
  EXPECT_EQ(wait_for(*pid), 0);
  EXPECT_EQ(test_support::read_file(dir_ + "/args"), "$(touch " + dir_ + "/pwned)\na b\n`id`\n*\n;\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/pwned"));
}

TEST_F(Spawn, OpenWithParametersSplitsLikeWindows) {
  std::string script = make_recorder();
  // The parameter string is split by the Windows rules: the quoted part with a space stays one
  // argument, and \" becomes a literal quote.
  auto pid = base::process::open_with_parameters(script, R"(/P /R /UPDATE /ARGS "vandrelith cloud://x" "q\"uote")");
  ASSERT_TRUE(pid.ok());
  EXPECT_EQ(wait_for(*pid), 0);
  EXPECT_EQ(test_support::read_file(dir_ + "/args"), "/P\n/R\n/UPDATE\n/ARGS\nvandrelith cloud://x\nq\"uote\n");
}

TEST_F(Spawn, ChildGetsNoInheritedDescriptors) {
  std::string script = make_recorder();
  int leaked = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(leaked, 3);
  auto pid = base::process::spawn_program(script, {});
  // The descriptor is closed only after the spawn, so it is open in the parent while the child
  // starts.
  close(leaked);
  ASSERT_TRUE(pid.ok());
  EXPECT_EQ(wait_for(*pid), 0);
  // Only 0, 1, 2 and what the shell opens for itself.
  std::string fds = test_support::read_file(dir_ + "/fds");
  // Wrapping the number in newlines matches a whole line of the listing; the descriptor is at
  // least 3, so it is never the first line.
  EXPECT_EQ(fds.find("\n" + std::to_string(leaked) + "\n"), std::string::npos) << fds;
}

TEST_F(Spawn, ReportsProgramsThatCannotStart) {
  EXPECT_FALSE(base::process::spawn_program(dir_ + "/missing.exe", {}).ok());
  // A bare program name that this system cannot run must also be reported as an error.
  EXPECT_FALSE(base::process::spawn_program("msiexec.exe", {"/i", "x.msi"}).ok());
  std::string not_executable = dir_ + "/setup.exe";
  test_support::write_file(not_executable, "MZ\x90");
  // Mode 0600 leaves the file without execute permission. With 0700 below it is executable but its
  // contents cannot run, and spawn_program must return an error in both cases.
  chmod(not_executable.c_str(), 0600);
  EXPECT_FALSE(base::process::spawn_program(not_executable, {}).ok());
  chmod(not_executable.c_str(), 0700);  // executable, but no format this system runs
  EXPECT_FALSE(base::process::spawn_program(not_executable, {}).ok());
}

}  // namespace
