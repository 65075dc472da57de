// The global page API flag decides whether the web views the shell prepares get the six page API scripts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "context/api_scripts.h"
#include "context/generated_context_builder.h"
#include "shell/backend/simulated/simulated_platform.h"
#include "shell/app/builder.h"
#include "shell/windows/window.h"

namespace {

// The start scripts of a window made by an application whose context has the flag set as given.
std::vector<std::string> start_scripts_with_flag(bool with_global_api) {
  context::EmbeddedAssetProvider provider;
  shell::GeneratedContext record;
  context::build_generated_context(record, provider);
  record.configuration.app.with_global_api = with_global_api;
  record.api_script_list = context::page_api_scripts_for(record.configuration);
  auto platform = std::make_unique<shell::sim::SimulatedPlatform>();
  shell::sim::SimulatedPlatform& desktop = *platform;
  auto app =
      shell::Builder::default_builder().arguments({"prog"}).platform(std::move(platform)).build(std::move(record));
  EXPECT_TRUE(app);
  if (!app) return {};
  auto handle = app->handle();
  auto window = shell::WebviewWindowBuilder(handle, "main", *base::Url::parse("https://app.example/")).build();
  EXPECT_TRUE(window);
  return desktop.window("main")->spec.start_scripts;
}

TEST(PageApiFlag, OnEveryWebViewGetsTheSixScriptsAfterTheBridgeScripts) {
  const auto scripts = start_scripts_with_flag(true);
  const auto list = context::api_script_list();
  ASSERT_GE(scripts.size(), list.size() + 1);
  EXPECT_NE(scripts[0].find("__VANDRELITH_INTERNALS__"), std::string::npos) << "the bridge's script comes first";
  // The six come after the plugins' scripts, each as a start script of its own, in list order; last comes the one
  // that tells the page its web view's label.
  ASSERT_GE(scripts.size(), list.size() + 2);
  const std::size_t first = scripts.size() - list.size() - 1;
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(scripts[first + i], list[i]) << "script " << i + 1;
  EXPECT_NE(scripts.back().find("__VANDRELITH_WEBVIEW_LABEL__"), std::string::npos);
}

TEST(PageApiFlag, OffNoWebViewGetsThem) {
  const auto scripts = start_scripts_with_flag(false);
  ASSERT_FALSE(scripts.empty());
  for (const auto& script : scripts) {
    EXPECT_EQ(script.find("__VANDRELITH__"), std::string::npos) << "no page API object";
    for (std::string_view api : context::api_script_list()) EXPECT_NE(script, api);
  }
}

}  // namespace
