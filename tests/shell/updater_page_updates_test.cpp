// The updates pages hold by resource id.
#include <gtest/gtest.h>

#include "shell/plugins/updater/page_updates.h"

TEST(PageUpdates, AnIdServesOnlyTheWebViewThatGotItAndOneStepAtATime) {
  shell::updater::PageUpdates updates;
  shell::updater::Update update{*base::SemVer::parse("2.0.0"), std::nullopt, std::nullopt, "https://h/p", "sig"};
  const auto rid = updates.add("main", update);
  EXPECT_FALSE(updates.begin("other", rid));
  EXPECT_FALSE(updates.begin("main", rid + 1));
  auto first = updates.begin("main", rid);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->package, nullptr);
  EXPECT_FALSE(updates.begin("main", rid)) << "a second step while the first runs";
  auto package = std::make_shared<base::http::ByteBuffer>();
  ASSERT_TRUE(package->append("bytes"));
  updates.end(rid, package);
  auto again = updates.begin("main", rid);
  ASSERT_TRUE(again);
  ASSERT_NE(again->package, nullptr);
  EXPECT_EQ(again->package->view(), "bytes");
  updates.end(rid);
  EXPECT_NE(updates.begin("main", rid)->package, nullptr) << "a failed step keeps the verified package";
}
