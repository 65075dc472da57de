// An update a page holds: one step at a time, and the verified package kept.
#include <gtest/gtest.h>

#include "shell/plugins/updater/page_update.h"

TEST(PageUpdate, OneStepAtATimeAndTheVerifiedPackageStays) {
  shell::updater::PageUpdate update({*base::SemVer::parse("2.0.0"), std::nullopt, std::nullopt, "https://h/p", "sig"});
  auto first = update.begin();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, nullptr);
  EXPECT_FALSE(update.begin()) << "a second step while the first runs";
  auto package = std::make_shared<base::http::ByteBuffer>();
  ASSERT_TRUE(package->append("bytes"));
  update.end(package);
  auto again = update.begin();
  ASSERT_TRUE(again);
  ASSERT_NE(*again, nullptr);
  EXPECT_EQ((*again)->view(), "bytes");
  update.end();
  EXPECT_NE(*update.begin(), nullptr) << "a failed step keeps the verified package";
}
