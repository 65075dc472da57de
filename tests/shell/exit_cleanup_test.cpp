#include "shell/exit_cleanup.h"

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
  shell::run_exit_cleanups();
  EXPECT_EQ(ran, "21");
  shell::run_exit_cleanups();
  EXPECT_EQ(ran, "21");
}

}  // namespace
