// The shell's application: plugin order, events, the async run time, fatal errors in handlers, exit codes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "shell/services/async_runtime.h"
#include "shell/backend/simulated/simulated_platform.h"
#include "shell/app/builder.h"
#include "shell/app/event_bus.h"
#include "shell/services/exit_cleanup.h"
#include "shell/services/fatal.h"
#include "shell/services/path_resolver.h"

using ::testing::ElementsAre;

namespace {

// Tests the shell application built through Builder::default_builder, from plugin initialisation
// through run and its exit paths, plus the event bus, the async run time and the path resolver on
// their own. RecordingPlugin appends its name, and any settings the context gives it, to a shared
// log, so a test can read the order in which plugins were initialised. FailingPlugin always
// returns an error from initialize. Missing is a state type that no test registers, used to check
// the name a failed state lookup reports. context_with_plugin_settings gives each build an
// identifier and gives settings only to the plugin named second.
class RecordingPlugin : public shell::Plugin {
 public:
  RecordingPlugin(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  std::string name() const override { return name_; }
  base::Status initialize(shell::AppHandle&, const nlohmann::json& settings) override {
    // Null settings log the bare name; otherwise the settings' JSON dump follows a colon, for
    // example second:{"k":1}.
    log_->push_back(name_ + (settings.is_null() ? "" : ":" + settings.dump()));
    return {};
  }

 private:
  std::string name_;
  // The log is not owned and must outlive the plugin.
  std::vector<std::string>* log_;
};

class FailingPlugin : public shell::Plugin {
 public:
  std::string name() const override { return "broken"; }
  base::Status initialize(shell::AppHandle&, const nlohmann::json&) override { return base::make_error("no"); }
};

struct Missing {
  static constexpr const char* kStateName = "the missing state";
};

shell::GeneratedContext context_with_plugin_settings() {
  shell::GeneratedContext context;
  context.configuration.identifier = "com.example.test";
  // Only second gets settings, so first logs its bare name.
  context.configuration.plugins["second"] = nlohmann::json{{"k", 1}};
  return context;
}

}  // namespace

TEST(Application, InitialisesCorePluginsThenRegisteredOnesWithTheirSettings) {
  std::vector<std::string> log;
  auto builder = shell::Builder::default_builder();
  builder.plugin(std::make_unique<RecordingPlugin>("first", &log));
  builder.plugin(std::make_unique<RecordingPlugin>("second", &log));
  auto app = builder.arguments({"prog"}).build(context_with_plugin_settings());
  ASSERT_TRUE(app);
  EXPECT_THAT(log, ElementsAre("first", "second:{\"k\":1}"));
  // The core plugins come first in this fixed order, then the registered ones in the order they
  // were added.
  EXPECT_THAT(app->handle().initialized_plugins(), ElementsAre("path", "event", "window", "webview", "app", "resources",
                                                               "image", "menu", "tray", "first", "second"));
}

TEST(Application, APluginThatFailsStopsTheBuildAndNamesIt) {
  auto builder = shell::Builder::default_builder();
  builder.plugin(std::make_unique<FailingPlugin>());
  auto app = builder.arguments({"prog"}).build(context_with_plugin_settings());
  ASSERT_FALSE(app);
  // The error names the failing plugin and appends that plugin's own message after a colon.
  EXPECT_EQ(app.error().message, "plugin broken failed to initialise: no");
}

TEST(Application, APlatformThatCannotStartFailsTheBuild) {
  shell::sim::SimulatedSetup desktop;
  // This flag makes the simulated platform fail to start, and build must then report failure.
  desktop.fail_initialize = true;
  auto app = shell::Builder::default_builder()
                 .arguments({"prog"})
                 .platform(std::make_unique<shell::sim::SimulatedPlatform>(desktop))
                 .build(context_with_plugin_settings());
  ASSERT_FALSE(app);
}

TEST(Application, ExitCodeComesFromTheRequestAndCleanupRuns) {
  auto builder = shell::Builder::default_builder();
  // Setup starts a detached thread that holds a copy of the handle, and the exit(7) it posts must
  // become the value that run returns.
  builder.setup([](shell::AppHandle& app) {
    // Asked from another thread: the request is posted to the loop.
    std::thread([app] { app.exit(7); }).detach();
    return base::Status();
  });
  auto app = builder.arguments({"prog"}).build(context_with_plugin_settings());
  ASSERT_TRUE(app);
  bool cleaned = false;
  // The cleanup callback must have run by the time run returns.
  shell::ExitCleanup cleanup([&] { cleaned = true; });
  EXPECT_EQ(app->run(), 7);
  EXPECT_TRUE(cleaned);
}

TEST(Application, AFatalErrorInAHandlerStopsTheLoopAfterTheCurrentTaskAndLeavesRun) {
  std::atomic<bool> later_task_ran{false};
  auto builder = shell::Builder::default_builder();
  builder.setup([&](shell::AppHandle& app) {
    // Both tasks are queued in order; the first raises a fatal error that leaves run as
    // base::Panic, so the second must never run.
    app.post([] { shell::fatal("broken handler"); });
    app.post([&] { later_task_ran = true; });
    return base::Status();
  });
  auto app = builder.arguments({"prog"}).build(context_with_plugin_settings());
  ASSERT_TRUE(app);
  bool cleaned = false;
  shell::ExitCleanup cleanup([&] { cleaned = true; });
  try {
    (void)app->run();
    FAIL() << "run returned";
  } catch (const base::Panic& error) {
    EXPECT_STREQ(error.what(), "broken handler");
  }
  EXPECT_FALSE(later_task_ran);
  EXPECT_TRUE(cleaned) << "the files the process made for itself go also when a fatal error ends it";
}

TEST(Application, SetupErrorBecomesTheFatalSetupMessage) {
  auto builder = shell::Builder::default_builder();
  builder.setup([](shell::AppHandle&) { return base::Status(base::make_error("no tray")); });
  auto app = builder.arguments({"prog"}).build(context_with_plugin_settings());
  ASSERT_TRUE(app);
  EXPECT_THROW(
      {
        try {
          (void)app->run();
        } catch (const base::Panic& error) {
          // The setup's error message gets a fixed prefix, and rethrowing lets EXPECT_THROW also
          // check the panic's type.
          EXPECT_STREQ(error.what(), "Failed to setup app: no tray");
          throw;
        }
      },
      base::Panic);
}

TEST(Application, MissingStateIsAFatalErrorThatNamesIt) {
  auto app = shell::Builder::default_builder().arguments({"prog"}).build(context_with_plugin_settings());
  ASSERT_TRUE(app);
  try {
    (void)app->handle().state<Missing>();
    FAIL();
  } catch (const base::Panic& error) {
    // The message must contain the state's kStateName.
    EXPECT_THAT(error.what(), ::testing::HasSubstr("the missing state"));
  }
}

TEST(EventBus, NativeListenersRunInsideEmitInOrderAndMayEmitInTurn) {
  shell::EventBus bus;
  std::vector<std::string> log;
  bus.listen("a", [&](const shell::AppEvent& event) {
    log.push_back("a1:" + event.payload);
    // The nested emit runs b's listener at once, inside a1 and before a2, as the expected log
    // order shows.
    bus.emit({"b", "[2]"});
  });
  bus.listen("b", [&](const shell::AppEvent& event) { log.push_back("b:" + event.payload); });
  const auto id = bus.listen("a", [&](const shell::AppEvent&) { log.push_back("a2"); });
  bus.emit({"a", "[1]"});
  // After unlisten, the next emit runs only a1 and, through it, b.
  bus.unlisten(id);
  bus.emit({"a", "[3]"});
  EXPECT_THAT(log, ElementsAre("a1:[1]", "b:[2]", "a2", "a1:[3]", "b:[2]"));
}

TEST(AsyncRuntime, RunsTasksOnWorkerThreadsAndSurvivesAFailingOne) {
  shell::AsyncRuntime runtime(2);
  std::atomic<int> done{0};
  const auto caller = std::this_thread::get_id();
  std::atomic<bool> off_thread{true};
  // The throwing task is spawned first, and all twenty later tasks must still run.
  runtime.spawn([] { throw std::runtime_error("task failed"); });
  for (int i = 0; i < 20; ++i) {
    runtime.spawn([&] {
      if (std::this_thread::get_id() == caller) off_thread = false;
      ++done;
    });
  }
  // This blocks until every spawned task has finished, so done and off_thread are read after all
  // writes.
  runtime.wait_idle();
  EXPECT_EQ(done, 20);
  EXPECT_TRUE(off_thread);
}

TEST(AsyncRuntime, ATaskMayReleaseTheLastHoldOnTheRunTimeItRunsOn) {
  // An application whose last handle is held by its own update task ends on that task's worker thread.
  auto runtime = std::make_shared<shell::AsyncRuntime>(1);
  std::promise<void> go, released;
  auto may_release = go.get_future().share();
  auto done = released.get_future();
  std::weak_ptr<shell::AsyncRuntime> watch = runtime;
  // The task holds the only other reference, so once the test drops its own, the task's reset
  // destroys the run time on that run time's worker thread.
  runtime->spawn([hold = runtime, may_release, &released]() mutable {
    may_release.wait();
    hold.reset();
    released.set_value();
  });
  runtime.reset();
  // The signal is given only after the test's own reference is gone, so the reset inside the task
  // is the last one.
  go.set_value();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // Destruction may finish after set_value, so the weak pointer is polled for about half a second
  // at most.
  for (int i = 0; i < 500 && !watch.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(watch.expired());
}

TEST(PathResolver, FollowsTheXdgFolders) {
  ::setenv("XDG_DATA_HOME", "/data/home", 1);
  ::setenv("HOME", "/home/u", 1);
  ::setenv("TMPDIR", "/var/tmp", 1);
  ::setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
  // The same resolver gives different answers after each unsetenv below, so it reads the
  // environment on every call.
  const shell::PathResolver paths("com.example.id");
  EXPECT_EQ(*paths.app_data_dir(), "/data/home/com.example.id");
  EXPECT_EQ(*paths.download_dir(), "/home/u/Downloads");
  EXPECT_EQ(paths.temp_dir(), "/var/tmp");
  ::unsetenv("XDG_DATA_HOME");
  // Without XDG_DATA_HOME, the data folder falls back to HOME/.local/share.
  EXPECT_EQ(*paths.app_data_dir(), "/home/u/.local/share/com.example.id");
  ::unsetenv("HOME");
  // With HOME also unset, both folders built from HOME are absent.
  EXPECT_FALSE(paths.app_data_dir());
  EXPECT_FALSE(paths.download_dir());
  ::unsetenv("TMPDIR");
  // Without TMPDIR, the temporary folder is /tmp.
  EXPECT_EQ(paths.temp_dir(), "/tmp");
}
