// Resource ids belong to the web view that made or was handed the object.
#include <gtest/gtest.h>

#include "shell/plugins/core/resources/resource_table.h"

using shell::ResourceKind;
using shell::ResourceTable;

TEST(ResourceTable, AnIdServesOnlyItsWebViewAndItsKind) {
  ResourceTable table;
  auto image = std::make_shared<int>(1);
  const auto main_id = table.add("main", ResourceKind::kImage, image);
  // Adding the same object again for the same web view and kind returns the existing id; another
  // web view gets its own id for that object.
  EXPECT_EQ(table.add("main", ResourceKind::kImage, image), main_id);
  const auto other_id = table.add("other", ResourceKind::kImage, image);
  EXPECT_NE(other_id, main_id);

  EXPECT_TRUE(table.get<int>("main", main_id, {ResourceKind::kImage}));
  // Another web view's id reads like one that never existed.
  EXPECT_EQ(table.find("main", other_id, {ResourceKind::kImage}).error().message,
            "resource id " + std::to_string(other_id) + " is not one of this page's");
  EXPECT_EQ(table.find("main", 4242, {ResourceKind::kImage}).error().message,
            "resource id 4242 is not one of this page's");
  // A kind mismatch reports the entry's actual kind and the kinds the caller accepts.
  EXPECT_EQ(table.find("main", main_id, {ResourceKind::kMenu, ResourceKind::kSubmenu}).error().message,
            "resource id " + std::to_string(main_id) + " is an image, not a menu or a submenu");
  // Closing needs the owning web view, so "other" cannot close main's id.
  EXPECT_FALSE(table.close("other", main_id));

  EXPECT_TRUE(table.close("main", main_id));
  EXPECT_FALSE(table.find("main", main_id, {ResourceKind::kImage}));
  EXPECT_TRUE(table.find("other", other_id, {ResourceKind::kImage}));
  // release drops all of a web view's entries at once. main's entry is already closed, so the
  // table is empty, and the object itself is left untouched.
  table.release("other");
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(*image, 1);
}

TEST(ResourceTable, AWebViewsObjectsOfAKindStayWithinTheirCeilingTogether) {
  ResourceTable table;
  auto object = [] { return std::make_shared<int>(0); };
  // Weights are summed per web view and kind against the ceiling: 60 + 40 = 100 fits, but one more
  // would make 101 and is refused.
  ASSERT_TRUE(table.add_within("main", ResourceKind::kImage, object(), 60, 100));
  const auto second = table.add_within("main", ResourceKind::kImage, object(), 40, 100);
  ASSERT_TRUE(second) << "exactly the ceiling is allowed";
  EXPECT_FALSE(table.add_within("main", ResourceKind::kImage, object(), 1, 100));
  // Other web views and other kinds weigh apart; what is closed weighs nothing.
  EXPECT_TRUE(table.add_within("other", ResourceKind::kImage, object(), 100, 100));
  EXPECT_TRUE(table.add_within("main", ResourceKind::kMenu, object(), 100, 100));
  // Closing the 40-weight entry frees its weight, leaving 60, so another 40 fits again.
  ASSERT_TRUE(table.close("main", *second));
  EXPECT_TRUE(table.add_within("main", ResourceKind::kImage, object(), 40, 100));
  // The current 100 plus UINT64_MAX would wrap in 64 bits; the expected refusal shows the sum is
  // not allowed to wrap below the ceiling.
  EXPECT_FALSE(table.add_within("main", ResourceKind::kImage, object(), UINT64_MAX, UINT64_MAX - 1));
}
