#include "shell/services/exit_cleanup.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ExitCleanup, RunsWhatIsStillRegisteredOnceNewestFirst) {
  std::string ran;
  shell::ExitCleanup first([&] { ran += "1"; });
  shell::ExitCleanup second([&] { ran += "2"; });
  {
    shell::ExitCleanup dropped([&] { ran += "x"; });
  }
  shell::ExitCleanup moved;
  moved = std::move(second);
  // Assigned over, a registered clean-up is dropped like a destroyed one.
  shell::ExitCleanup replaced([&] { ran += "y"; });
  replaced = std::move(moved);
  shell::run_exit_cleanups();
  EXPECT_EQ(ran, "21");
  shell::run_exit_cleanups();
  EXPECT_EQ(ran, "21");
}

}  // namespace
