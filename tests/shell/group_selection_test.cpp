#include "app/shell/group_selection.hpp"

#include <gtest/gtest.h>

#include "rights_fixtures.hpp"

namespace {

using namespace rights_test;

TEST(ShellLayout, WidthThresholds) {
  using shell::ShellLayout;
  EXPECT_EQ(shell::shellLayoutFor(1200), (ShellLayout{.desktop = true, .usesDrawer = false, .compactTopBar = false}));
  EXPECT_EQ(shell::shellLayoutFor(1199), (ShellLayout{.desktop = false, .usesDrawer = true, .compactTopBar = false}));
  EXPECT_EQ(shell::shellLayoutFor(480), (ShellLayout{.desktop = false, .usesDrawer = true, .compactTopBar = false}));
  EXPECT_EQ(shell::shellLayoutFor(479), (ShellLayout{.desktop = false, .usesDrawer = true, .compactTopBar = true}));
}

class GroupSelectionTest : public ::testing::Test {
 protected:
  User boss = businessSuperuser();
  Tenant tenant = staffBusiness();
  std::vector<shell::NavGroup> groups = shell::filterGroups(&boss, std::nullopt, &tenant, false, {});
  shell::GroupSelection selection;

  int indexOf(std::string_view id) const { return shell::GroupSelection::indexForGroupId(groups, std::string(id)); }
};

TEST_F(GroupSelectionTest, FollowsTheRouteAndKeepsACollapsedSidebarCollapsed) {
  selection.settle(groups, "/warehouse/transfers");
  EXPECT_EQ(selection.desktopIndex, indexOf("inventory"));
  EXPECT_EQ(selection.mobileIndex, indexOf("inventory"));

  // The user collapses the sidebar's group: routes of no item keep it collapsed.
  selection.toggleDesktop(groups, selection.desktopIndex);
  selection.settle(groups, "/shared/profile");
  EXPECT_EQ(selection.desktopIndex, -1);
  // A route of a group expands that group again.
  selection.settle(groups, "/staff/list");
  EXPECT_EQ(selection.desktopIndex, indexOf("people"));

  // Another header expands its group without touching the strip.
  selection.toggleDesktop(groups, indexOf("sales"));
  EXPECT_EQ(selection.desktopIndex, indexOf("sales"));
  EXPECT_EQ(selection.mobileIndex, indexOf("people"));
}

TEST_F(GroupSelectionTest, AQuickActionOfNoGroupCollapsesTheSidebarAndShowsTheFirstStrip) {
  selection.settle(groups, "/pos/terminal");
  selection.select(groups, -1);
  selection.settle(groups, "/somewhere/else");
  EXPECT_EQ(selection.desktopIndex, -1);
  EXPECT_EQ(selection.mobileIndex, -1);  // the mobile layout shows the first group for it

  // A stored id that names no visible group falls back to the route's group, then to the first.
  selection.desktopGroupId = "gone";
  selection.desktopIndex = 99;
  EXPECT_EQ(shell::GroupSelection::safeGroupIndex(groups, 99, "/purchases/orders", std::string("gone")),
            indexOf("purchases"));
  EXPECT_EQ(shell::GroupSelection::safeGroupIndex(groups, 99, "/nowhere", std::string("gone")), 0);
}

}  // namespace
