/*
 * Sends a page's command through a simulated window of AppUnderTest and turns the reply into a
 * PageAnswer. call_from_page expects the answer within the same UI task; call_from_page_and_wait
 * posts the call, then polls its answered flag from the test thread through repeated ui() round
 * trips.
 */
#pragma once
// A page's call through the command bridge of the program under test, from a given page URL in a given window.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/bridge/command_bridge.h"
#include "shell/detail/app_state.h"
#include "support/app_under_test.h"

namespace test_support {

struct PageAnswer {
  bool ok = false;
  nlohmann::json value;
};

inline PageAnswer call_from_page(AppUnderTest& app, const std::string& page, const std::string& cmd,
                                 const nlohmann::json& args, const std::string& window = "main") {
  // Only the page call and the reading of the reply run on the UI thread; the message is built on
  // the test thread.
  const std::string message =
      shell::page_message(app.app().raw()->invoke_key, nlohmann::json{{"cmd", cmd}, {"args", args}}.dump());
  return app.ui([&] {
    auto reply = app.desktop().window(window)->page_call(page, message);
    EXPECT_TRUE(reply->answered) << cmd;
    // An unanswered call adds a test failure and gives a null value next to whatever ok the reply
    // holds.
    return PageAnswer{reply->ok, reply->answered ? nlohmann::json::parse(reply->json) : nlohmann::json()};
  });
}

// For a command that answers later: waits, up to `timeout`, for the answer.
inline PageAnswer call_from_page_and_wait(AppUnderTest& app, const std::string& page, const std::string& cmd,
                                          const nlohmann::json& args,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const std::string message =
      shell::page_message(app.app().raw()->invoke_key, nlohmann::json{{"cmd", cmd}, {"args", args}}.dump());
  // The reply is read only inside ui() tasks, so its fields are touched only on the UI thread.
  auto reply = app.ui([&] { return app.main_window().page_call(page, message); });
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Each check costs one UI round trip, with 5 ms of sleep between checks; after the deadline the
  // last task reports a still unanswered call.
  while (!app.ui([&] { return reply->answered; }) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return app.ui([&] {
    EXPECT_TRUE(reply->answered) << cmd;
    return PageAnswer{reply->ok, reply->answered ? nlohmann::json::parse(reply->json) : nlohmann::json()};
  });
}

}  // namespace test_support
