// Screen requests hand records over shared: a copy of a request keeps its records after the original is
// gone, reads them back only as their own kind, and compares them by value.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "screens/shared/screen_request.hpp"

namespace {

TEST(ScreenRequestTest, RecordArgumentsOutliveTheirRequestAndCompareByValue) {
  auto original = std::make_unique<ScreenRequest>(ScreenRequest{
      .module = ScreenModule::orders,
      .screen = "OrderDetailScreen",
      .args = {{"orderId", ScreenValue(std::int64_t{12})}, {"order", ScreenValue(Order{.id = 12})}, {"session", {}}}});
  const ScreenRequest copy = *original;
  original.reset();

  const Order* order = copy.get<Order>("order");
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->id, 12);
  EXPECT_EQ(copy.describe(), "OrderDetailScreen(orderId=12, order=Order#12, session=none)");
  // Another kind, an absent value and a missing name all read as nothing.
  EXPECT_EQ(copy.get<POSSession>("order"), nullptr);
  EXPECT_EQ(copy.get<Order>("orderId"), nullptr);
  EXPECT_EQ(copy.id("order"), std::nullopt);
  EXPECT_EQ(copy.get<POSSession>("session"), nullptr);
  EXPECT_EQ(copy.get<SavedProcess>("process"), nullptr);

  // Equal records made apart are equal arguments; another record, or another kind, is not.
  EXPECT_EQ(copy.args[1], (ScreenArg{"order", ScreenValue(Order{.id = 12})}));
  EXPECT_NE(copy.args[1], (ScreenArg{"order", ScreenValue(Order{.id = 13})}));
  EXPECT_NE(copy.args[1], (ScreenArg{"order", ScreenValue(POSSession{.id = 12})}));
  EXPECT_NE(copy.args[2], (ScreenArg{"session", ScreenValue(POSSession{.id = 12})}));
}

}  // namespace
