// The shell's private scheme serves the packaged starter page: "/" as "/index.html", every other path as it is.
#include <gtest/gtest.h>

#include <string>

#include "shell/bridge/local_content.h"
#include "support/app_under_test.h"

using test_support::AppUnderTest;
using test_support::PrivateEnvironment;

// serve_local returns content for a path, or nothing. "/" and "/index.html" give the same HTML
// bytes. Other files get a MIME type by their extension. Lookups are exact: a path without its
// leading slash, a change of case, a directory or a near name all get nothing.
TEST(PackagedContent, RootIsTheStarterPageAndOtherPathsAreTakenByteForByte) {
  PrivateEnvironment env;
  AppUnderTest app;
  auto& desktop = app.desktop();
  EXPECT_EQ(desktop.local_content_scheme(), std::string(shell::kLocalContentScheme));
  const auto root = desktop.serve_local("/");
  const auto index = desktop.serve_local("/index.html");
  ASSERT_TRUE(root && index);
  EXPECT_EQ(root->bytes, index->bytes);
  EXPECT_EQ(root->mime_type, "text/html");
  // The starter page's bytes must contain the program's own name.
  EXPECT_NE(std::string(index->bytes.begin(), index->bytes.end()).find("Vandrelith Cloud"), std::string::npos);
  const struct {
    const char* path;
    const char* mime;
  } served[] = {{"/main.js", "text/javascript"},
                {"/styles.css", "text/css"},
                {"/assets/javascript.svg", "image/svg+xml"},
                {"/assets/vandrelith.svg", "image/svg+xml"}};
  for (const auto& [path, mime] : served) {
    const auto content = desktop.serve_local(path);
    ASSERT_TRUE(content) << path;
    EXPECT_EQ(content->mime_type, mime) << path;
  }
  for (const char* path : {"index.html", "/INDEX.HTML", "/index.htm", "/assets/", "/nothing.js"}) {
    EXPECT_FALSE(desktop.serve_local(path)) << path;
  }
}
