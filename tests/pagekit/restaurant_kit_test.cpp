/*
 * Checks the shared parts of the module pages: error texts, side padding, the page scaffold,
 * section cards, the error card and the skeleton list. The plain functions are called with values
 * on both sides of their limits, while widgets are pumped into a tester of a chosen size and then
 * searched by text, type, key or tooltip. Window width decides which scaffold parts appear, and a
 * workspace strip placed above the page can take the navigation pills away. Raw failures go
 * through the error card to show which wording finally reaches the reader.
 */
#include "screens/shared/module_page_kit.hpp"

#include <gtest/gtest.h>

#include "core/widgets/shell_page_strip.hpp"
#include "data/services/api_service.hpp"
#include "net/http_failure.hpp"
#include "state/container.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"

namespace find = ui::testing::find;

TEST(RestaurantKitTest, ErrorTextsAndSidePadding) {
  const std::string connection = "Connection is unavailable. Please check your network and refresh.";
  EXPECT_EQ(cleanErrorMessage(std::string_view("Failed host lookup: api")), connection);
  EXPECT_EQ(cleanErrorMessage(std::string_view("lost the connection")), connection);
  // This text also speaks of the connection, yet it is already fit to show and passes through
  // unchanged.
  EXPECT_EQ(cleanErrorMessage(std::string_view("Connection timeout. Please check your internet.")),
            "Connection timeout. Please check your internet.");
  // The limit of 180 characters is inclusive. One more and the text is cut to its first 180 with
  // three dots added, 183 in all.
  EXPECT_EQ(cleanErrorMessage(std::string(180, 'x')), std::string(180, 'x'));
  EXPECT_EQ(cleanErrorMessage(std::string(181, 'x')), std::string(180, 'x') + "...");
  // Given as plain text the prefix stays; the error card further down drops it when the same kind
  // of message arrives as an exception.
  EXPECT_EQ(cleanErrorMessage(std::string_view("Exception: nope")), "Exception: nope");
  // Each step includes its lower bound: 14 below 480, 20 from 480 up to but not including 1200,
  // and 24 from 1200.
  EXPECT_EQ(modulePageSidePadding(479.0), 14);
  EXPECT_EQ(modulePageSidePadding(480.0), 20);
  EXPECT_EQ(modulePageSidePadding(1199.0), 20);
  EXPECT_EQ(modulePageSidePadding(1200.0), 24);
  const auto options = moduleModalOptions(std::nullopt);
  EXPECT_EQ(options.desktopMaxWidth, 860);
  EXPECT_EQ(options.desktopMinWidth, 560);
  EXPECT_EQ(options.mobileHeightFactor, 0.92);
}

TEST(RestaurantKitTest, ScaffoldShowsPillsAndFloatingButtonByWidth) {
  // Only the first item asks for a permission, and it is also the one at the selected index, so
  // the cases below cover a selected item that the user may not see.
  const std::vector<ModuleNavItem> items{{.label = "Dashboard", .route = "/d", .icon = "dashboard", .permissions = {"view_reports"}},
                                             {.label = "Service", .route = "/s", .icon = "room_service"},
                                             {.label = "Floor", .route = "/f", .icon = "table_bar"}};
  // Builds a fresh page on each call, so every tester gets its own tree. The subtitle is only
  // spaces, which the heading must treat as absent.
  auto page = [&] {
    return ui::view<ui::ProviderScope>({.child = ModulePageScaffold{
                                            .selectedIndex = 0,
                                            .navItems = items,
                                            .title = "Dashboard",
                                            .subtitle = "   ",
                                            .body = ui::Text{.text = "body"},
                                            .actions = {ui::Text{.text = "wide action"}},
                                            .compactActions = {ui::Text{.text = "phone action"}},
                                            .floatingButton = ui::Text{.text = "fab"}}});
  };
  struct Case {
    double width;
    bool pills, fab, phoneActions;
  };
  // At 1300 neither pills nor floating button show, at 800 the pills come in, and at 400 the
  // floating button and the compact actions join them.
  for (const Case& c : {Case{1300, false, false, false}, Case{800, true, false, false}, Case{400, true, true, true}}) {
    ui::testing::Tester t({c.width, 800});
    t.pumpView(page());
    SCOPED_TRACE(c.width);
    // Without a signed-in user the item that needs a right is hidden; the selected one is among them.
    EXPECT_EQ(t.exists(find::text("Service")), c.pills);
    // The page title is also "Dashboard", so the search has to be confined to the navigation bar
    // to say anything about the pill.
    EXPECT_FALSE(t.exists(find::text("Dashboard").inside(find::type<ModuleNavigationBar>())));
    EXPECT_EQ(t.exists(find::text("fab")), c.fab);
    EXPECT_EQ(t.exists(find::text("phone action")), c.phoneActions);
    EXPECT_EQ(t.exists(find::text("wide action")), !c.phoneActions);
    EXPECT_TRUE(t.exists(find::tooltip("Refresh")));
    // One text in the heading means the title alone, with no empty line left for the blank
    // subtitle.
    EXPECT_EQ(t.count(find::type<ui::Text>().inside(find::type<ResponsiveHeading>()).first()), 1u);
  }
  // The result holds indexes into the full list, not positions among the visible items: Service
  // and Floor keep 1 and 2 although Dashboard is dropped.
  EXPECT_EQ(moduleVisibleNavItems(items, nullptr), (std::vector<int>{1, 2}));

  // Under the workspace shell's strip of the same pages the pills are left out; a strip of other pages
  // leaves them.
  for (const auto& [routes, pills] : std::vector<std::pair<std::vector<std::string>, bool>>{{{"/d", "/s", "/f"}, false},
                                                                                           {{"/x", "/y"}, true}}) {
    // At 420 the pills would normally show, so their absence in the first case comes from the
    // strip and not from the width.
    ui::testing::Tester t({420, 800});
    t.pumpView(ui::Inherited<ShellPageStrip>{.value = {.routes = routes}, .child = page()});
    EXPECT_EQ(t.exists(find::type<ModuleNavigationBar>()), pills) << routes.front();
    EXPECT_TRUE(t.exists(find::text("body")));
  }
}

TEST(RestaurantKitTest, SectionCardTrailingAndErrorCard) {
  auto section = [](double width) {
    return ui::Align{.alignment = ui::alignment::topLeft,
                     .child = ui::Box{.width = width, .child = TavrinSectionCard{.child = ui::Text{.text = "x"},
                                                                                 .title = "Takings",
                                                                                 .trailing = ui::Button{.key = "more", .label = "More"},
                                                                                 .look = CardLook::module}}};
  };
  ui::testing::Tester t({1280, 800});
  t.pumpView(section(500));
  // In a 500 wide card the trailing button drops below the title; at 700 it starts above the
  // title's bottom edge, beside it. The 1 is slack for a button that touches the title's edge.
  EXPECT_GT(t.rectOf(find::key("more")).y, t.rectOf(find::text("Takings")).bottom() - 1);
  t.pumpView(section(700));
  EXPECT_LT(t.rectOf(find::key("more")).y, t.rectOf(find::text("Takings")).bottom());
  int retried = 0;
  t.pumpView(ErrorRetry{.error = "SocketException: refused", .onRetry = [&] { ++retried; }});
  EXPECT_TRUE(t.exists(find::text("Connection is unavailable. Please check your network and refresh.")));
  t.tap(find::text("Try again"));
  EXPECT_EQ(retried, 1);
  // As a plain child of the column the skeleton list builds no scroller of its own; given a fixed
  // height of 300 it does.
  t.pumpView(ui::Column{.children = {ModuleSkeletonList{.count = 3}}});
  EXPECT_FALSE(t.exists(find::key("skeleton-scroll")));
  t.pumpView(ui::SizedBox{.height = 300, .child = ModuleSkeletonList{.count = 3}});
  EXPECT_TRUE(t.exists(find::key("skeleton-scroll")));
}

// A failed read names what could not be loaded and why, never the bare failure or a status number.
TEST(RestaurantKitTest, TheErrorCardSaysWhatCouldNotBeLoadedAndWhy) {
  net::Response missing;
  missing.status = 404;
  struct Case {
    std::exception_ptr failure;
    std::string reason;
  };
  // The first reason comes from the status inside the HTTP failure and not from the message
  // "Server returned 404". The second keeps its own message without the prefix, and the third
  // becomes the common connection text.
  const std::vector<Case> cases{
      {std::make_exception_ptr(ApiException("Server returned 404",
                                            net::HttpFailure(net::FailureKind::errorStatus, std::make_shared<net::Request>(), missing))),
       "The server does not have it."},
      {std::make_exception_ptr(std::runtime_error("Exception: Not found.")), "Not found."},
      {std::make_exception_ptr(std::runtime_error("SocketException: refused")),
       "Connection is unavailable. Please check your network and refresh."},
  };
  ui::testing::Tester t({1280, 800});
  for (const auto& c : cases) {
    t.pumpView(ErrorRetry{.what = "the kitchen tickets", .failure = c.failure});
    EXPECT_TRUE(t.exists(find::text("Could not load the kitchen tickets"))) << c.reason;
    EXPECT_TRUE(t.exists(find::text(c.reason))) << c.reason;
    // The raw wording must not appear anywhere on the card, not just be missing from the reason
    // line.
    EXPECT_FALSE(t.exists(find::textContaining("Exception")));
    EXPECT_FALSE(t.exists(find::textContaining("404")));
  }
}
