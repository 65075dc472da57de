/*
 * Checks the page API scripts held in the program. api_script_list must give six non-empty texts,
 * each ending in a line break and byte-equal to the file of the same name in the build tree's
 * page_api folder, with the core library first. page_api_scripts_for returns that same constant
 * list while with_global_api is set, and nothing once it is cleared.
 */
#include "context/api_scripts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "context/app_configuration.h"

namespace {

TEST(ApiScripts, SixScriptsEachEndingWithALineBreak) {
  const auto scripts = context::api_script_list();
  ASSERT_EQ(scripts.size(), 6u);
  const char* names[] = {"core.js", "deep_link.js", "notification.js", "opener.js", "process.js", "updater.js"};
  // names gives the expected order, so a reordered list fails the file comparison.
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    ASSERT_FALSE(scripts[i].empty()) << names[i];
    EXPECT_EQ(scripts[i].back(), '\n') << names[i];
    // The texts in the program are the scripts the Node tests run.
    std::ifstream in(std::string(VANDRELITH_BINARY_DIR) + "/context/page_api/" + names[i], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), scripts[i]) << names[i];
  }
  EXPECT_NE(scripts[0].find("__VANDRELITH__"), std::string_view::npos) << "the core library comes first";
}

TEST(ApiScripts, ListFollowsTheGlobalPageApiFlag) {
  shell::AppConfiguration configuration = context::build_app_configuration();
  ASSERT_TRUE(configuration.app.with_global_api);
  const auto on = context::page_api_scripts_for(configuration);
  ASSERT_TRUE(on.has_value());
  EXPECT_EQ(on->data(), context::api_script_list().data()) << "a reference to the constant list, not a copy";
  configuration.app.with_global_api = false;
  EXPECT_FALSE(context::page_api_scripts_for(configuration).has_value());
}

}  // namespace
