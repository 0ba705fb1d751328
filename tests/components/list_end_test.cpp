// A list's next page is asked for on a scroll that leaves it near its end, at the distance each list
// gives, and no longer once the view holding the request has gone.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/widgets/list_end.hpp"
#include "testing/tester.hpp"
#include "ui/ui.hpp"

namespace {

namespace find = ui::testing::find;

TEST(NextPageOnScroll, AsksNearTheEndAtItsDistanceAndNotOnceGone) {
  ui::ScrollController controller;
  int nearDefault = 0;
  int nearFourHundred = 0;
  auto byDefault = std::make_unique<NextPageOnScroll>(controller, [&] { ++nearDefault; });
  NextPageOnScroll wider(controller, [&] { ++nearFourHundred; }, 400);
  ui::Nodes rows;
  for (int i = 0; i < 50; ++i) rows.push_back(ui::Box{.key = i, .height = 40, .child = ui::Text{.text = "row " + std::to_string(i)}});
  ui::testing::Tester t({300, 400});
  t.pumpView(ui::Scroll{.controller = &controller, .child = ui::Column{.children = rows}});
  ASSERT_EQ(controller.maxExtent(), 1600);

  t.scroll(find::type<ui::Scroll>(), {0, 1000});  // 600 from the end: neither
  EXPECT_EQ(nearDefault, 0);
  EXPECT_EQ(nearFourHundred, 0);

  t.scroll(find::type<ui::Scroll>(), {0, 250});  // 350 from the end: within 400, not within 200
  EXPECT_EQ(nearDefault, 0);
  EXPECT_EQ(nearFourHundred, 1);

  t.scroll(find::type<ui::Scroll>(), {0, 200});  // 150 from the end: both
  EXPECT_EQ(nearDefault, 1);
  EXPECT_EQ(nearFourHundred, 2);

  byDefault.reset();
  t.scroll(find::type<ui::Scroll>(), {0, -100});  // back to 250 from the end
  t.scroll(find::type<ui::Scroll>(), {0, 100});
  EXPECT_EQ(nearDefault, 1);
  EXPECT_EQ(nearFourHundred, 4);
}

}  // namespace
