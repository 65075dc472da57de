/*
 * Checks how private_runtime_directory picks the folder for the single-instance lock and socket,
 * and how channel_paths builds both paths from an identifier. The base fixture provides a runtime
 * directory that is accepted as it stands. The derived fixture points TMPDIR at a tmp folder
 * inside it, so a test can spoil the runtime directory and expect the per-user fallback folder
 * instead. When neither folder is private, start_single_instance must run ordinary and say why.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/plugins/single_instance/hand_over.h"
#include "shell/services/private_runtime_directory.h"
#include "support/single_instance_support.h"

namespace shell::single_instance {
namespace {

namespace fs = std::filesystem;

// Sets or clears one environment variable for the life of the object.
class ScopedEnv {
 public:
  // The old value is saved before anything changes, so the destructor can restore it; a nullopt
  // value unsets the variable instead of setting it empty.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (saved_)
      ::setenv(name_, saved_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object, as string literals do.
  const char* name_;
  std::optional<std::string> saved_;
};

class SingleInstanceDirectory : public testing::Test {
 protected:
  test_support::PrivateRuntimeDir runtime;
};

TEST_F(SingleInstanceDirectory, UsesAPrivateRuntimeDirectory) {
  const auto directory = private_runtime_directory();
  ASSERT_TRUE(directory.ok()) << directory.error().message;
  EXPECT_EQ(*directory, runtime.path());

  const auto paths = channel_paths(runtime.identifier());
  ASSERT_TRUE(paths.ok());
  EXPECT_EQ(paths->lock, runtime.lock_path());
  EXPECT_EQ(paths->socket, runtime.socket_path());
}

// The runtime directory is passed over for the own folder under TMPDIR, on which every launch agrees as well.
class UnsafeRuntimeDirectory : public SingleInstanceDirectory {
 protected:
  // The fallback is TMPDIR, the name prefix and the effective user id, so users with different ids
  // get different folders.
  std::string own_folder() const { return temporary + "/vandrelith-" + std::to_string(::geteuid()); }
  void expect_own_folder(const std::string& what) {
    const auto directory = private_runtime_directory();
    ASSERT_TRUE(directory.ok()) << what << ": " << directory.error().message;
    EXPECT_EQ(*directory, own_folder()) << what;
  }

  // Members are built in declaration order after the base fixture, so this path exists before
  // create_directory makes it and before TMPDIR points at it.
  std::string temporary = runtime.path() + "/tmp";
  bool made = fs::create_directory(temporary);
  ScopedEnv tmp{"TMPDIR", temporary};
};

TEST_F(UnsafeRuntimeDirectory, OneOthersCanReachIsPassedOver) {
  // Any group or other bit makes the directory reachable, even others' execute alone (0701) or the
  // sticky 01777.
  for (mode_t mode : {0755, 0750, 0701, 0702, 0777, 01777}) {
    ASSERT_EQ(::chmod(runtime.path().c_str(), mode), 0);
    expect_own_folder("mode " + std::to_string(mode));
  }
}

TEST_F(UnsafeRuntimeDirectory, OneThatIsNoDirectoryOrMissingIsPassedOver) {
  const std::string file = runtime.path() + "/file";
  {
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  for (const std::string& path : {file, runtime.path() + "/missing"}) {
    ScopedEnv env("XDG_RUNTIME_DIR", path);
    expect_own_folder(path);
  }
}

TEST_F(UnsafeRuntimeDirectory, OneOfAnotherUserOrALinkToItIsPassedOver) {
  // Giving a directory to another owner needs root; the link case checks that a symlink to such a
  // directory is refused as well.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a directory away";
  const std::string theirs = runtime.path() + "/theirs";
  ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  const std::string link = runtime.path() + "/link";
  ASSERT_EQ(::symlink(theirs.c_str(), link.c_str()), 0);
  for (const std::string& path : {theirs, link}) {
    ScopedEnv env("XDG_RUNTIME_DIR", path);
    expect_own_folder(path);
  }
}

TEST_F(UnsafeRuntimeDirectory, WithNoPrivateFolderAtAllTheLaunchRunsOrdinaryAndSaysWhy) {
  // chmod follows mkdir because the umask may strip bits from the 0777 that mkdir is given, and
  // both folders must really be open to everyone.
  ASSERT_EQ(::chmod(runtime.path().c_str(), 0777), 0);
  ASSERT_EQ(::mkdir(own_folder().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(own_folder().c_str(), 0777), 0);
  const auto directory = private_runtime_directory();
  ASSERT_FALSE(directory.ok());
  // Both refusals are named.
  EXPECT_NE(directory.error().message.find(own_folder() + " can be reached by other users"), std::string::npos)
      << directory.error().message;
  EXPECT_NE(directory.error().message.find("XDG_RUNTIME_DIR"), std::string::npos) << directory.error().message;

  test_support::FakeUiLoop loop;
  // With no usable folder, the launch must create neither lock nor socket, and its reason must be
  // the very message private_runtime_directory gave.
  const Startup startup = start_single_instance(runtime.identifier(), {"app"}, loop.poster(), [](LaunchMessage) {});
  EXPECT_EQ(startup.role, Role::kOrdinary);
  EXPECT_EQ(startup.guard, nullptr);
  EXPECT_EQ(startup.reason, directory.error().message);
  EXPECT_FALSE(fs::exists(runtime.lock_path()));
  EXPECT_FALSE(fs::exists(runtime.socket_path()));
}

TEST_F(SingleInstanceDirectory, FallsBackToAnOwnFolderUnderTheTemporaryDirectory) {
  const std::string own = runtime.path() + "/vandrelith-" + std::to_string(::geteuid());
  // Despite the trailing slash here, the expected path has one separator before the folder name.
  ScopedEnv tmp("TMPDIR", runtime.path() + "/");
  // Unset, empty and relative values all lead to the fallback; from the second pass on, the folder
  // left by the first must still be accepted.
  for (std::optional<std::string> unset :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("relative/dir")}) {
    ScopedEnv xdg("XDG_RUNTIME_DIR", unset);
    const auto directory = private_runtime_directory();
    ASSERT_TRUE(directory.ok()) << directory.error().message;
    EXPECT_EQ(*directory, own);
    struct stat info {};
    ASSERT_EQ(::lstat(own.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
  }
}

TEST_F(SingleInstanceDirectory, RefusesAFallbackFolderThatIsOpenOrALink) {
  const std::string own = runtime.path() + "/vandrelith-" + std::to_string(::geteuid());
  ScopedEnv tmp("TMPDIR", runtime.path());
  ScopedEnv xdg("XDG_RUNTIME_DIR", std::nullopt);

  ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
  // An open fallback folder is refused, not tightened; removing it frees the path for the link
  // case.
  ASSERT_EQ(::chmod(own.c_str(), 0777), 0);
  EXPECT_FALSE(private_runtime_directory().ok());
  ASSERT_EQ(::rmdir(own.c_str()), 0);

  // A link planted in the shared folder is refused even when it leads to a private directory.
  const std::string target = runtime.path() + "/target";
  ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(target.c_str(), own.c_str()), 0);
  EXPECT_FALSE(private_runtime_directory().ok());
}

TEST_F(SingleInstanceDirectory, IdentifierMustNameAFileAndFitASocketAddress) {
  // The 120-character name is rejected because it would not fit the socket address; the others
  // don't name a single file.
  for (const std::string& bad :
       std::vector<std::string>{"", ".", "..", "a/b", std::string("a\0b", 3), std::string(120, 'x')})
    EXPECT_FALSE(channel_paths(bad).ok()) << bad;
}

}  // namespace
}  // namespace shell::single_instance
