// Restarting the program: the process plugin's restart command starts the program again in this process's place.
#include <gtest/gtest.h>

#include <string>

#include "support/app_under_test.h"

using test_support::AppUnderTest;
using test_support::PrivateEnvironment;

TEST(RestartDeathTest, AProgramThatCannotBeStartedAgainIsReportedAndEndsWithAFailure) {
  PrivateEnvironment env;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // One argument past what the system passes to a program (128 KiB): starting it again fails.
        AppUnderTest app({"/usr/bin/vandrelith-cloud", std::string(200 * 1024, 'x')});
        app.ui([&] { app.app().restart(); });
      },
      ::testing::ExitedWithCode(101), "cannot start the program again: Argument list too long");
}
