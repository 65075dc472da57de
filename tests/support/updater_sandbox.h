#pragma once
// A fixture for tests that let the updater install: a folder of the test's
// own as TMPDIR, an environment that records the shell's exit steps, and an
// installer script that writes down the arguments it was started with.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "shell/plugins/updater/environment.h"
#include "test_support.h"

namespace test_support {

class UpdaterSandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = make_temp_dir("updater");
    tmp_ = root_ + "/tmp";
    std::filesystem::create_directory(tmp_);
    tmpdir_ = std::make_unique<ScopedEnv>("TMPDIR", tmp_.c_str());
    systemroot_ = std::make_unique<ScopedEnv>("SYSTEMROOT", nullptr);
    environment_.current_version = base::SemVer::parse("0.1.0").value();
    environment_.package_kind = "unknown";
    environment_.cleanup_before_exit = [this] { events_.push_back("cleanup"); };
    environment_.exit_process = [this](int code) { events_.push_back("exit " + std::to_string(code)); };
    environment_.restart = [this] { events_.push_back("restart"); };
  }
  void TearDown() override {
    tmpdir_.reset();
    systemroot_.reset();
    std::filesystem::remove_all(root_);
  }

  // A shell script standing in for an installer: one argument a line, into root_/args.
  std::string recorder_script() const {
    return "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + root_ + "/args.tmp\"\nmv \"" + root_ +
           "/args.tmp\" \"" + root_ + "/args\"\n";
  }
  std::string recorded_args() const {
    EXPECT_TRUE(wait_until([&] { return std::filesystem::exists(root_ + "/args"); })) << "the installer never ran";
    return read_file(root_ + "/args");
  }
  // The update ended without installing: no exit step, no installer, no temporary files.
  void expect_nothing_installed() const {
    EXPECT_EQ(events_, std::vector<std::string>{});
    EXPECT_TRUE(std::filesystem::is_empty(tmp_)) << "temporary files were left behind";
    EXPECT_FALSE(std::filesystem::exists(root_ + "/args")) << "an installer ran";
  }

  std::string root_, tmp_;
  std::unique_ptr<ScopedEnv> tmpdir_, systemroot_;
  shell::updater::UpdaterEnvironment environment_;
  std::vector<std::string> events_;
};

}  // namespace test_support
