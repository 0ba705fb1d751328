// The shell's pieces on the headless tester, given what the shell would hand them.
#include <gtest/gtest.h>

#include "app/shell/navigation_drawer.hpp"
#include "app/shell/navigation_groups.hpp"
#include "app/shell/no_workspace_access_page.hpp"
#include "app/shell/workspace_top_bar.hpp"
#include "providers/notification_providers.hpp"
#include "data/models/auth/user.hpp"
#include "data/models/tenant/tenant.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"

namespace {

namespace find = ui::testing::find;

User superuser() {
  User user;
  user.name = "Ana Banda";
  user.email = "ana@example.com";
  user.tenantPermissions = TenantPermissions{};
  user.tenantPermissions->isSuperuser = true;
  return user;
}

TEST(NoWorkspaceAccessPage, NamesTheBusinessAndTheAccountAndBlocksASecondRefresh) {
  Tenant unnamed;
  unnamed.name = "  ";
  EXPECT_EQ(NoWorkspaceAccessPage::businessNameOf(&unnamed), "this business");
  EXPECT_EQ(NoWorkspaceAccessPage::businessNameOf(nullptr), "this business");
  unnamed.name = " Acme ";
  EXPECT_EQ(NoWorkspaceAccessPage::businessNameOf(&unnamed), "Acme");

  int refreshes = 0;
  int switches = 0;
  ui::testing::Tester t;
  t.pumpView(NoWorkspaceAccessPage{.businessName = "Acme", .onRefresh = [&] { ++refreshes; },
                                   .onSwitchBusiness = [&] { ++switches; }});
  EXPECT_TRUE(t.exists(find::textContaining("Your account is linked to Acme, but")));
  EXPECT_FALSE(t.exists(find::text("ana@example.com")));
  t.tap(find::text("Refresh access"));
  EXPECT_EQ(refreshes, 1);

  t.pumpView(NoWorkspaceAccessPage{.businessName = "Acme", .email = "ana@example.com", .refreshing = true,
                                   .onRefresh = [&] { ++refreshes; }, .onSwitchBusiness = [&] { ++switches; }});
  EXPECT_TRUE(t.exists(find::text("ana@example.com")));
  EXPECT_TRUE(t.exists(find::text("Refreshing...")));
  t.tap(find::text("Refreshing..."));
  t.tap(find::text("Switch business"));
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(switches, 1);
}

TEST(WorkspaceTopBar, ModesFollowThePathAndTheBellCapsItsCount) {
  const std::pair<const char*, int> modes[]{{"/pos/cart", 0},
                                            {"/pos/terminal/3", 0},
                                            {"/pos/session/held-orders", 1},
                                            {"/pos/session/history/4/orders", 2},
                                            {"/pos/session/cash-movements", -1},
                                            {"/pos/terminalx", -1}};
  for (const auto& [path, mode] : modes) EXPECT_EQ(shell::selectedModeForPath(path), mode) << path;

  Tenant acme;
  acme.id = 3;
  acme.businessName = "Acme Ltd";
  std::string went;
  ui::testing::Tester t({1280, 720});
  t.pumpView(ui::providerScope(shell::WorkspaceTopBar{.path = "/products/list", .tenant = &acme, .onRefresh = [] {},
                                                       .onMode = [&](std::string_view to) { went = to; }},
                               {notificationUnreadCountProvider.overrideWithValue(10)}));
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Acme Ltd")));
  EXPECT_TRUE(t.exists(find::text("9+")));
  EXPECT_TRUE(t.exists(find::tooltip("Refresh business data")));
  EXPECT_FALSE(t.exists(find::tooltip("Open menu")));
  t.tap(find::text("History"));
  EXPECT_EQ(went, "/pos/session/history");

  // Below desktop width: a menu button, no name chip and no pills; without a business no refresh.
  t.pumpView(ui::Box{.key = "narrow",
                     .child = ui::providerScope(shell::WorkspaceTopBar{.compact = true, .onOpenMenu = [] {}},
                                                {notificationUnreadCountProvider.overrideWithValue(9)})});
  t.pump();
  EXPECT_TRUE(t.exists(find::tooltip("Open menu")));
  EXPECT_FALSE(t.exists(find::text("Retail")));
  EXPECT_FALSE(t.exists(find::tooltip("Refresh business data")));
  EXPECT_TRUE(t.exists(find::text("9")));
}

TEST(AppNavigationDrawer, OpensOnTheActiveGroupAndSearchesModules) {
  const User boss = superuser();
  Tenant tenant;
  tenant.id = 1;
  const auto groups = shell::filterGroups(&boss, std::nullopt, &tenant, false, {});
  EXPECT_EQ(shell::AppNavigationDrawer::initialExpandedIds(groups, "/warehouse/transfers/2"),
            std::set<std::string>{"inventory"});
  EXPECT_EQ(shell::AppNavigationDrawer::initialExpandedIds(groups, "/nowhere"), std::set<std::string>{"pos"});
  EXPECT_TRUE(shell::AppNavigationDrawer::initialExpandedIds({}, "/nowhere").empty());

  ui::testing::Tester t({800, 900});
  t.pumpView(ui::view<shell::AppNavigationDrawer>({.groups = groups,
                                                   .path = "/nowhere",
                                                   .user = &boss,
                                                   .businessName = std::nullopt,
                                                   .counts = {},
                                                   .quickActions = shell::resolveQuickActions(&boss, std::nullopt),
                                                   .offersSettings = false}));
  EXPECT_TRUE(t.exists(find::text("Business owner")));
  EXPECT_TRUE(t.exists(find::text("QUICK LINKS")));
  EXPECT_TRUE(t.exists(find::text("Shop Setup")));       // the first group is open
  EXPECT_FALSE(t.exists(find::text("Product Catalog")));  // the others are not
  EXPECT_FALSE(t.exists(find::text("Settings")));

  t.enterText(find::hint("Search modules..."), "catalog");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Product Catalog")));
  EXPECT_FALSE(t.exists(find::text("QUICK LINKS")));
  t.enterText(find::hint("Search modules..."), "zzz");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("No matching modules")));
}

}  // namespace
