#pragma once
// Test builds only (VANDRELITH_TEST_LOCAL_WINDOW): a second window, "local-test", that shows the local content URL
// and calls the program's commands from there, as a packaged page would. It opens when the environment variable
// VANDRELITH_LOCAL_TEST_WINDOW is "1", so one test build serves the runs with and without it. With "hidden" it
// opens hidden instead and calls the commands the loopback web application hands it at /local-test-task.
#include "base/result.h"
#include "shell/app/app_handle.h"

namespace vandrelith {

base::Status open_local_test_window(const shell::AppHandle& app);

}  // namespace vandrelith
