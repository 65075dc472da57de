// Resource ids belong to the web view that made or was handed the object.
#include <gtest/gtest.h>

#include "shell/plugins/core/resources/resource_table.h"

using shell::ResourceKind;
using shell::ResourceTable;

TEST(ResourceTable, AnIdServesOnlyItsWebViewAndItsKind) {
  ResourceTable table;
  auto image = std::make_shared<int>(1);
  const auto main_id = table.add("main", ResourceKind::kImage, image);
  EXPECT_EQ(table.add("main", ResourceKind::kImage, image), main_id);
  const auto other_id = table.add("other", ResourceKind::kImage, image);
  EXPECT_NE(other_id, main_id);

  EXPECT_TRUE(table.get<int>("main", main_id, {ResourceKind::kImage}));
  // Another web view's id reads like one that never existed.
  EXPECT_EQ(table.find("main", other_id, {ResourceKind::kImage}).error().message,
            "resource id " + std::to_string(other_id) + " is not one of this page's");
  EXPECT_EQ(table.find("main", 4242, {ResourceKind::kImage}).error().message,
            "resource id 4242 is not one of this page's");
  EXPECT_EQ(table.find("main", main_id, {ResourceKind::kMenu, ResourceKind::kSubmenu}).error().message,
            "resource id " + std::to_string(main_id) + " is an image, not a menu or a submenu");
  EXPECT_FALSE(table.close("other", main_id));

  EXPECT_TRUE(table.close("main", main_id));
  EXPECT_FALSE(table.find("main", main_id, {ResourceKind::kImage}));
  EXPECT_TRUE(table.find("other", other_id, {ResourceKind::kImage}));
  table.release("other");
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(*image, 1);
}
