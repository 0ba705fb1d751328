// The discount rule list, the rule page, the loyalty tiers and the discounts dashboard on the headless
// tester, over the real session, local database and providers, against the loopback server: the list
// online and then offline from the device's copy under the offline banner, the menus each right allows,
// a rule the device never stored, the tiers' order and their edit, the dashboard's figures, and a refused
// read's reason on each page.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/typed_amounts.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/services/connectivity_service.hpp"
#include "screens/promotions/discounts_dashboard_screen.hpp"
#include "screens/promotions/loyalty_tiers_screen.hpp"
#include "screens/promotions/promotion_detail_screen.hpp"
#include "screens/promotions/promotions_list_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

// The real pages under their own paths, plus a plain home page that gives the router a start which
// reads nothing from the discounts endpoints.
std::vector<Route> discountRoutes() {
  return {Route{.path = "/discounts/promotions", .builder = [](const router::RouteState&) { return ui::view<PromotionsListScreen>(); }},
          Route{.path = "/discounts/promotions/:id",
                .builder = [](const router::RouteState& s) {
                  // The path segment is text and the page wants a number; std::stoll throws on a
                  // segment that does not start with one.
                  return ui::view<PromotionDetailScreen>(PromotionDetailProps{.id = std::stoll(s.pathParameters.at("id"))});
                }},
          Route{.path = "/discounts/loyalty-tiers", .builder = [](const router::RouteState&) { return ui::view<LoyaltyTiersScreen>(); }},
          Route{.path = "/discounts/dashboard", .builder = [](const router::RouteState&) { return ui::view<DiscountsDashboardScreen>(); }},
          Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }}};
}

// The fuller of the two rules: its value is text, its limit is set and its end is null. Both rules
// are active, which the "Inactive" tab check relies on.
const json kSummer{{"id", 1},          {"name", "Summer"},    {"code", "SUN5"},         {"promotion_type", "coupon"},
                   {"discount_type", "percentage"},           {"discount_value", "12.50"},   {"is_active", true},
                   {"used_count", 3},  {"usage_limit_total", 50}, {"start_date", "2024-01-01T00:00:00"},
                   {"end_date", nullptr}};
// The sparse rule: no code and no dates, a numeric value and a null limit, so pages must cope with
// absent keys as well as null ones.
const json kStaff{{"id", 2},          {"name", "Staff"}, {"promotion_type", "auto"}, {"discount_type", "fixed"},
                  {"discount_value", 5}, {"is_active", true}, {"used_count", 0}, {"usage_limit_total", nullptr}};

// Shared ground for the page tests: the derived fixtures choose the signed-in user's rights, and
// the rules list is already answered before a page opens.
class DiscountPagesTest : public LoopbackScreenTest {
 protected:
  explicit DiscountPagesTest(const std::vector<std::string>& rights) : LoopbackScreenTest(rights) {
    // Runs before each test, so separators set by an earlier one do not carry over into the texts
    // expected here.
    PriceFormatter::configure();
    // Gives both rules whatever the query asks, so tests of a filter or an ordering look at the
    // recorded request and not at the rows.
    server.get(R"(/api/discounts/promotions/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 2}, {"next", nullptr}, {"results", json::array({kSummer, kStaff})}});
    });
  }
  // Starts the router at the home page and then moves to the location. The short pump does not
  // promise that the data has arrived, so callers still wait for something on the page. A test may
  // call this again to have the page built afresh.
  void open(const std::string& location) {
    startRouter(discountRoutes(), "/home");
    appRouter->go(location);
    pumpFor(std::chrono::milliseconds(50));
  }
  // Awaits the switch on the tester's loop, so the app is already offline when the next step runs.
  void offline() { tester.loop().await(ConnectivityService::instance().setManualOfflineMode(true)); }
  // Opens a row's or a card's menu and gives the texts of its entries.
  bool menuHas(const std::string& menuKey, const std::string& entry) {
    tester.tap(find::key(menuKey));
    pumpFor(std::chrono::milliseconds(50));
    // The entry is looked up while the menu is open and the result kept, because the escape that
    // follows closes it. Closing it lets the next call tap another menu, or the same one again.
    const bool has = tester.exists(find::text(entry));
    tester.sendKey(ui::keys::escape);
    pumpFor(std::chrono::milliseconds(50));
    return has;
  }
};

// Holds every right these tests need for writing. No change right for rules is among them, yet the
// tests here still find the rule's edit button and the "Deactivate" entry.
class DiscountPagesAllRights : public DiscountPagesTest {
 protected:
  DiscountPagesAllRights()
      : DiscountPagesTest({"discounts.add_promotion", "discounts.delete_promotion", "discounts.add_loyaltytier",
                           "discounts.change_loyaltytier", "discounts.delete_loyaltytier"}) {}
};

class DiscountPagesFewRights : public DiscountPagesTest {
 protected:
  // May delete rules but not change them; may change tiers but not delete them.
  DiscountPagesFewRights() : DiscountPagesTest({"discounts.delete_promotion", "discounts.change_loyaltytier"}) {}
};

// The online part must come first: it fills the device's copy that the offline part shows.
TEST_F(DiscountPagesAllRights, TheRulesListOnlineThenOfflineFromTheDevicesCopyUnderTheBanner) {
  open("/discounts/promotions");
  ASSERT_TRUE(waitFor(find::text("Summer"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Code: SUN5")));
  EXPECT_TRUE(tester.exists(find::text("3 uses")));
  EXPECT_TRUE(tester.exists(find::text("Limit: 50")));
  EXPECT_TRUE(tester.exists(find::text("0 uses")));
  EXPECT_TRUE(tester.exists(find::key("promotions-new")));
  EXPECT_FALSE(tester.exists(find::key("offline-data-banner")));
  // A snapshot of the requests so far. It is checked for content before back() is used, and its
  // size is the mark for the offline check further down.
  const auto online = server.requestsTo("/api/discounts/promotions/");
  ASSERT_FALSE(online.empty());
  // The page opens on the active rules and asks the server for just those.
  EXPECT_EQ(online.back().params.find("status")->second, "active");

  // The search narrows the loaded rows without a call.
  tester.enterText(find::key("promotions-search"), "sun");
  // "sun" matches the code SUN5 of the first rule; "Staff" has neither a matching name nor a code,
  // so it goes.
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(tester.exists(find::text("Staff")));
  // Clears the search, or "Staff" would stay hidden and the offline check for it would fail.
  tester.enterText(find::key("promotions-search"), "");
  pumpFor(std::chrono::milliseconds(50));

  offline();
  tester.tap(find::key("promotions-refresh").first());
  ASSERT_TRUE(waitFor(find::key("offline-data-banner"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Summer")));
  EXPECT_TRUE(tester.exists(find::text("Staff")));
  // The refresh made no call, so the rows under the banner can only have come from the device.
  EXPECT_EQ(server.requestsTo("/api/discounts/promotions/").size(), online.size());

  // The "Inactive" tab from the copy: neither rule is switched off.
  tester.tap(find::text("Inactive"));
  // The stubbed list would have returned both rules, so an empty tab shows that the filter was
  // applied to the stored rows.
  ASSERT_TRUE(waitFor(find::key("promotions-empty"))) << shownTexts();
}

// A business writing "12,5" sees its rules' percentages so, and their amounts in its money.
TEST_F(DiscountPagesAllRights, TheRulesListWritesPercentagesAsTheBusinessWritesDecimals) {
  // Set after the fixture's reset and before the page opens, so the page's texts are built with
  // these separators. The grouping character is a no-break space.
  PriceFormatter::configure(PriceFormatter::Settings{.thousandsSeparator = "\u00a0", .decimalSeparator = ","});
  open("/discounts/promotions");
  ASSERT_TRUE(waitFor(find::text("Summer"))) << shownTexts();
  // The server's text "12.50" is read with a dot and written with a comma; the fixed amount of 5
  // goes through the money format instead.
  EXPECT_TRUE(tester.exists(find::text("12,50% off"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("MK 5,00 off"))) << shownTexts();
}

TEST_F(DiscountPagesAllRights, ASwitchSendsTheNegatedFlagAndReloads) {
  // The handler runs on the server's thread while the test reads from its own, hence the atomic
  // counter and the mutex around the body.
  std::atomic<int> patches{0};
  std::string sent;
  std::mutex lock;
  server.patch(R"(/api/discounts/promotions/1/)", [&](const httplib::Request& req, httplib::Response& res) {
    ++patches;
    std::lock_guard guard(lock);
    sent = req.body;
    answer(res, 200, json::object());
  });
  open("/discounts/promotions");
  ASSERT_TRUE(waitFor(find::key("promotion-menu-1"))) << shownTexts();
  // Counted before the tap, so a higher count later can only mean that the list was read again.
  const std::size_t reads = server.requestsTo("/api/discounts/promotions/").size();
  tester.tap(find::key("promotion-menu-1"));
  pumpFor(std::chrono::milliseconds(50));
  tester.tap(find::text("Deactivate"));
  // The reload follows the answer to the patch, so once it is seen the body has been stored and
  // can be compared.
  ASSERT_TRUE(pumpUntil([&] { return server.requestsTo("/api/discounts/promotions/").size() > reads; }));
  EXPECT_EQ(patches.load(), 1);
  std::lock_guard guard(lock);
  // The rule was active, so the flag sent is false, and no other field goes with it.
  EXPECT_EQ(json::parse(sent), (json{{"is_active", false}}));
}

// A switch refused because the rule moved on elsewhere (a 409): the refusal's text, and the rules read again
// so the list shows the rule as the server holds it.
TEST_F(DiscountPagesAllRights, ASwitchRefusedAsAConflictReadsTheRulesAgain) {
  server.patch(R"(/api/discounts/promotions/1/)", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 409, {{"detail", "This rule was changed by someone else."}});
  });
  open("/discounts/promotions");
  ASSERT_TRUE(waitFor(find::key("promotion-menu-1"))) << shownTexts();
  // Lets the opening reads finish before they are counted; a late one would otherwise pass for the
  // re-read after the conflict.
  ASSERT_TRUE(settle());
  const std::size_t reads = server.requestsTo("/api/discounts/promotions/").size();
  ASSERT_TRUE(chooseFromMenu(find::key("promotion-menu-1"), "Deactivate")) << shownTexts();
  ASSERT_TRUE(waitFor(find::textContaining("This rule was changed by someone else."))) << shownTexts();
  // The refusal's text may show before the new read has gone out, so the count is taken only when
  // the page is quiet.
  ASSERT_TRUE(settle());
  EXPECT_GT(server.requestsTo("/api/discounts/promotions/").size(), reads)
      << "the rules were not read again after the conflict";
}

// A tier's edit or delete refused as a conflict reads the tiers again, as one whose answer was lost does.
TEST_F(DiscountPagesAllRights, ATierWriteRefusedAsAConflictReadsTheTiersAgain) {
  server.get("/api/discounts/loyalty-tiers/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, {{"results", json::array({{{"id", 2}, {"name", "Silver"}, {"minimum_points", 1000}, {"discount_percentage", 5}}})}});
  });
  // One refusal serves both the patch and the delete, so the two passes differ only in what the
  // user does.
  auto refused = [](const httplib::Request&, httplib::Response& res) {
    answer(res, 409, {{"detail", "This tier was changed by someone else."}});
  };
  server.patch(R"(/api/discounts/loyalty-tiers/2/)", refused);
  server.del(R"(/api/discounts/loyalty-tiers/2/)", refused);
  // A menu entry and the key of the button that carries it out: saving the form for an edit,
  // confirming the question for a delete.
  struct Case {
    const char* entry;
    const char* confirm;
  };
  for (const Case& c : {Case{"Edit", "tier-save"}, Case{"Delete", "confirm-delete"}}) {
    SCOPED_TRACE(c.entry);
    open("/discounts/loyalty-tiers");
    ASSERT_TRUE(waitFor(find::key("tier-menu-0"))) << shownTexts();
    ASSERT_TRUE(settle());
    // Taken anew in each pass, since the pass before has already added reads.
    const std::size_t reads = server.requestsTo("/api/discounts/loyalty-tiers/").size();
    ASSERT_TRUE(chooseFromMenu(find::key("tier-menu-0"), c.entry)) << shownTexts();
    ASSERT_TRUE(waitFor(find::key(c.confirm))) << shownTexts();
    tester.tap(find::key(c.confirm));
    ASSERT_TRUE(waitFor(find::textContaining("This tier was changed by someone else."))) << shownTexts();
    ASSERT_TRUE(settle());
    EXPECT_GT(server.requestsTo("/api/discounts/loyalty-tiers/").size(), reads)
        << "the tiers were not read again after the conflict";
    // A refused edit can leave its form open; escape closes it so that it does not cover the page
    // in the next pass.
    if (tester.exists(find::key("tier-save"))) tester.sendKey(ui::keys::escape);
    settle();
  }
}

TEST_F(DiscountPagesFewRights, MenusAndButtonsFollowTheRights) {
  open("/discounts/promotions");
  ASSERT_TRUE(waitFor(find::key("promotion-menu-1"))) << shownTexts();
  // Without the right to add rules the button for a new one is absent, not merely disabled.
  EXPECT_FALSE(tester.exists(find::key("promotions-new")));
  EXPECT_TRUE(menuHas("promotion-menu-1", "Delete"));
  EXPECT_FALSE(menuHas("promotion-menu-1", "Deactivate"));

  // The tiers come as a bare array here and inside "results" in other tests; the page takes both
  // shapes.
  server.get("/api/discounts/loyalty-tiers/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, json::array({{{"id", 7}, {"name", "Gold"}, {"minimum_points", 100}}}));
  });
  // The router is already running, so moving to the tiers needs no second start.
  appRouter->go("/discounts/loyalty-tiers");
  ASSERT_TRUE(waitFor(find::key("tier-menu-0"))) << shownTexts();
  EXPECT_TRUE(menuHas("tier-menu-0", "Edit"));
  EXPECT_FALSE(menuHas("tier-menu-0", "Delete"));
}

TEST_F(DiscountPagesAllRights, ARuleNeverStoredOnTheDeviceIsNotFoundOffline) {
  // Opening rule 2 while online gives the device its copy, which the last step of this test reads
  // back offline.
  server.get(R"(/api/discounts/promotions/2/)", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, kStaff); });
  open("/discounts/promotions/2");
  // "Unlimited" stands for the null usage limit, "Not set" for the missing dates, and a rule
  // without a code has no code line at all.
  ASSERT_TRUE(waitFor(find::text("Unlimited"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("promotion-edit")));
  EXPECT_TRUE(tester.exists(find::text("Not set")));
  EXPECT_FALSE(tester.exists(find::key("promotion-code")));

  offline();
  // Neither the device nor a reachable server has rule 99, so the page must say so rather than
  // wait or show the rule opened before.
  appRouter->go("/discounts/promotions/99");
  ASSERT_TRUE(waitFor(find::text("Discount rule not found."))) << shownTexts();
  // The stored one still shows.
  appRouter->go("/discounts/promotions/2");
  ASSERT_TRUE(waitFor(find::text("Unlimited"))) << shownTexts();
}

TEST_F(DiscountPagesAllRights, TiersShowInOrderAndAnEditSendsAllSevenKeys) {
  server.get("/api/discounts/loyalty-tiers/", [](const httplib::Request&, httplib::Response& res) {
    // Sent out of order on purpose of the check: 5000, 0, 1000. The tier with no points has no
    // name either and is shown as "Tier 1".
    answer(res, 200, {{"results", json::array({{{"id", 3}, {"name", "Gold"}, {"minimum_points", 5000}, {"customer_count", 2}},
                                               {{"id", 1}, {"minimum_points", 0}, {"points_multiplier", 1.5}},
                                               {{"id", 2}, {"name", "Silver"}, {"minimum_points", 1000}, {"discount_percentage", 5},
                                                {"minimum_spent", 200}, {"free_shipping", true}}})}});
  });
  std::string sent;
  std::mutex lock;
  server.patch(R"(/api/discounts/loyalty-tiers/2/)", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard guard(lock);
    sent = req.body;
    answer(res, 200, json::object());
  });
  open("/discounts/loyalty-tiers");
  // Keys count positions after sorting, so the third range being there means that all three tiers
  // are.
  ASSERT_TRUE(waitFor(find::key("tier-range-2"))) << shownTexts();
  EXPECT_EQ(tester.one(find::key("tier-range-0")).textContent(), "0 pts - 1,000 pts");
  EXPECT_EQ(tester.one(find::key("tier-range-1")).textContent(), "1,000 pts - 5,000 pts");
  EXPECT_EQ(tester.one(find::key("tier-range-2")).textContent(), "5,000 pts+");
  EXPECT_TRUE(tester.exists(find::text("Tier 1")));
  EXPECT_TRUE(tester.exists(find::text("1.5x")));
  {
    // The braces end the comma convention before the page is opened again, because the "7.5" typed
    // below has to be read with a dot.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    open("/discounts/loyalty-tiers");
    EXPECT_TRUE(waitFor(find::text("1,5x"))) << "as the business writes decimals: " << shownTexts();
  }
  open("/discounts/loyalty-tiers");
  ASSERT_TRUE(waitFor(find::key("tier-range-2"))) << shownTexts();

  // Position 1 after sorting is Silver with id 2, which is why the patch is expected on that id.
  tester.tap(find::key("tier-menu-1"));
  pumpFor(std::chrono::milliseconds(50));
  tester.tap(find::text("Edit"));
  ASSERT_TRUE(waitFor(find::key("tier-save"))) << shownTexts();
  tester.enterText(find::key("tier-discount"), "7.5");
  tester.tap(find::key("tier-save"));
  // Polls under the lock, as the handler fills the text on another thread. The guard inside the
  // predicate is released on each return, so the later one can take the mutex.
  ASSERT_TRUE(pumpUntil([&] {
    std::lock_guard guard(lock);
    return !sent.empty();
  }));
  std::lock_guard guard(lock);
  // Only the discount was typed. Spend and free shipping come back from the stored tier, while the
  // multiplier of 1 and the active flag are fallbacks for keys the server did not send.
  EXPECT_EQ(json::parse(sent), (json{{"name", "Silver"}, {"minimum_points", 1000}, {"minimum_spent", 200.0},
                                     {"discount_percentage", 7.5}, {"points_multiplier", 1.0}, {"free_shipping", true},
                                     {"is_active", true}}));
}

TEST_F(DiscountPagesAllRights, TheDashboardShowsTheServersFiguresAndTheNewestRules) {
  server.get("/api/discounts/dashboard/", [](const httplib::Request&, httplib::Response& res) {
    // Only one figure is answered, so the others must fall back: the money tile shows a formatted
    // zero instead of staying empty.
    answer(res, 200, {{"active_promotions", 3}});
  });
  open("/discounts/dashboard");
  ASSERT_TRUE(waitFor(find::key("recent-1"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("3")));
  EXPECT_TRUE(tester.exists(find::text(PriceFormatter::format(0))));
  EXPECT_TRUE(tester.exists(find::key("dashboard-new-rule")));
  const auto newest = server.requestsTo("/api/discounts/promotions/");
  ASSERT_FALSE(newest.empty());
  // The newest rules are the first page of six ordered by creation, latest first. The request is
  // checked because the stub returns its rows in a fixed order.
  EXPECT_EQ(newest.back().params.find("page_size")->second, "6");
  EXPECT_EQ(newest.back().params.find("ordering")->second, "-created_at");
  EXPECT_EQ(newest.back().params.find("page")->second, "1");
}

// A refused read shows the server's reason on each page, never with a leading "Exception: ".
TEST_F(DiscountPagesAllRights, ARefusedReadShowsItsReasonWithoutTheExceptionWord) {
  // A page and the endpoint whose refusal it must explain.
  struct Case {
    const char* location;
    const char* path;
  };
  const Case cases[] = {{"/discounts/loyalty-tiers", "/api/discounts/loyalty-tiers/"},
                        {"/discounts/dashboard", "/api/discounts/dashboard/"},
                        {"/discounts/promotions/5", "/api/discounts/promotions/5/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    server.get(c.path, [](const httplib::Request&, httplib::Response& res) {
      // The prefix is part of the server's own text, so the page has to strip it and keep the
      // rest.
      answer(res, 400, {{"detail", "Exception: Discounts are being recounted"}});
    });
    open(c.location);
    ASSERT_TRUE(waitFor(find::text("Discounts are being recounted"))) << shownTexts();
    EXPECT_FALSE(tester.exists(find::text("Exception: Discounts are being recounted")));
  }
}

}  // namespace
