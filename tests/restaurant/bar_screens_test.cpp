// The bar's tabs screen and dashboard on the headless tester against the loopback server: a named tab opened
// from the empty panel goes to its page, the tiles' titles, marks and badges, oldest first, the figures,
// the best sellers and the tabs open longest.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/typed_amounts.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/services/local_time.hpp"
#include "data/services/offline_docs.hpp"
#include "data/services/offline_writes.hpp"
#include "screens/verticals/bar/bar_dashboard_screen.hpp"
#include "screens/verticals/bar/bar_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;
using Route = router::Route<ui::Node>;
using namespace std::chrono_literals;

// Quantities show at most one decimal, and none when whole. 1.25 is exact in binary, so "1.3" pins
// down that a half is rounded up; printf's usual rounding to even would give 1.2.
TEST(BarFigures, SoldQuantities) {
  for (const auto& [quantity, text] : std::vector<std::pair<double, std::string>>{{12.0, "12 sold"}, {2.5, "2.5 sold"}, {0, "0 sold"}, {1.25, "1.3 sold"}}) {
    EXPECT_EQ(barSoldText(quantity), text) << quantity;
  }
  // Stays in force to the end of the test, so only the decimal mark may change and a whole
  // quantity reads as before.
  const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
  EXPECT_EQ(barSoldText(2.5), "2,5 sold");
  EXPECT_EQ(barSoldText(12), "12 sold");
}

// Builds a tab as the server lists it. Its age is counted back from the current time, so the tiles
// show the same minutes whenever the test runs, and its total is ten times its id.
json tabJson(int id, const std::string& label, int minutesOpen, json extra = json::object()) {
  json tab{{"id", id}, {"number", "T-" + std::to_string(id)}, {"check_type", "tab"}, {"label", label}, {"status", "open"},
           {"created_at", formatIsoTimestamp(wallClockNow() - std::chrono::minutes(minutesOpen))}, {"totals", {{"total", 10 * id}}}};
  // Applied last so that a test can override a default, such as the status. Top-level keys are
  // replaced whole, not merged: passing "totals" would discard the total above.
  tab.update(extra);
  return tab;
}

class BarScreensTest : public LoopbackScreenTest {
 protected:
  BarScreensTest() : LoopbackScreenTest({}) {
    // The formatter, the stored documents and the queued writes outlive a single test. They are
    // reset before a screen opens, so nothing left by an earlier test is shown or sent.
    PriceFormatter::configure();
    OfflineDocs::reset();
    OfflineWrites::reset();
    // One handler answers every request. It runs on the server's threads while the test runs on
    // its own, so the lock is held from the first check to the answer.
    const auto reply = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      if (req.path.rfind("/api/tenant-config/business-modules/", 0) == 0) return answer(res, 200, json::array());
      if (req.path == "/api/verticals/restaurant/checks/" && req.method == "GET") {
        // Kept so that a test can check which type of check the screen asked for.
        tabQueries.push_back(req.get_param_value("type"));
        return answer(res, 200, {{"results", tabs}});
      }
      if (req.path == "/api/verticals/restaurant/checks/" && req.method == "POST") {
        // Parsing without exceptions keeps a malformed body from throwing inside the server; it
        // would be recorded as a discarded value.
        opened.push_back(json::parse(req.body, nullptr, false));
        // The answer always has id 77 and repeats the label sent. Reaching the page "tab 77"
        // therefore shows that the screen went by the server's id.
        return answer(res, 201, tabJson(77, opened.back()["label"], 0));
      }
      if (req.path == "/api/verticals/restaurant/bar/summary/") {
        ++summaryReads;
        return answer(res, 200, summary);
      }
      // A request not foreseen here gets a plain 404 at once instead of leaving the screen
      // waiting.
      return answer(res, 404, {{"detail", "Not found."}});
    };
    server.get(".*", reply);
    server.post(".*", reply);
  }
  // The screen has to end here. The mutex and the records used by the handler belong to this class
  // and are gone before the base class's destructor runs.
  ~BarScreensTest() override { endScreen(); }

  // Set tabs and summary before calling this: the screen may ask for them as soon as it is built.
  void open(const std::string& location) {
    auto bar = [](int section) {
      // The section is captured by value because the routes keep this builder after open() has
      // returned.
      return [section](const router::RouteState&) -> ui::Node { return ui::view<BarScreen>(BarScreenProps{.section = section}); };
    };
    startRouter({Route{.path = "/verticals/bar/dashboard", .builder = bar(0)}, Route{.path = "/verticals/bar/tabs", .builder = bar(1)},
                 Route{.path = "/verticals/bar/tabs/:id", .builder = [](const router::RouteState& s) -> ui::Node {
                         // A single tab's page shows only its id, so finding "tab 77" or "tab 1"
                         // proves both the navigation and the id in the path.
                         return ui::Text{.text = "tab " + s.pathParameters.at("id")};
                       }}},
                location);
  }
  // Returns a copy made under the lock, so the caller can look through it while the server goes on
  // recording.
  std::vector<json> opens() {
    std::lock_guard lock(mutex);
    return opened;
  }
  // The key must belong to a Text node itself, not to a widget wrapped around it.
  std::string textOf(const std::string& key) { return tester.one(find::key(key)).node().as<ui::Text>().text; }

  std::mutex mutex;
  json tabs = json::array();
  json summary = json::object();
  std::vector<json> opened;
  std::vector<std::string> tabQueries;
  int summaryReads = 0;
};

TEST_F(BarScreensTest, ANamedTabOpensFromTheEmptyPanelOnItsOwnPage) {
  open("/verticals/bar/tabs");
  ASSERT_TRUE(waitFor(find::text("No open tabs"))) << shownTexts();
  // The same address serves other kinds of check, so the screen has to ask for tabs by type.
  EXPECT_EQ(tabQueries.front(), "tab");
  tester.tap(find::key("bar-no-tabs-open"));
  ASSERT_TRUE(waitFor(find::text("Open a tab").inside(find::key("guest-dialog")))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("How the bartender finds it, e.g. \u201cSam, red shirt\u201d")));
  EXPECT_FALSE(tester.one(find::key("guest-submit")).node().as<ui::Button>().enabled) << "a tab needs a name";
  // The blanks at both ends must be gone from the body checked below, while the comma and the
  // inner blanks stay.
  tester.enterText(find::key("guest-name"), " Sam, red shirt ");
  tester.tap(find::key("guest-submit"));
  ASSERT_TRUE(waitFor(find::text("tab 77"))) << shownTexts();
  ASSERT_EQ(opens().size(), 1u);
  // Whole objects are compared, so an extra field fails as surely as a missing one. One guest is
  // sent although the test never enters a number.
  EXPECT_EQ(opens()[0], json::parse(R"({"check_type":"tab","guests":1,"label":"Sam, red shirt"})"));
}

TEST_F(BarScreensTest, TilesShowTheirTitleMarksAndBadgesOldestFirst) {
  // The ages are 5, 50, 20 and 1 minutes, out of order on purpose: tiles left in the server's
  // order would fail the position checks below.
  tabs = json::array({tabJson(1, "Rose", 5, {{"counts", {{"items", 3}}}, {"server_name", "Mary Jane"}}),
                      tabJson(2, "", 50, {{"customer_id", 31}, {"counts", {{"items", 0}}}}),
                      tabJson(3, "Kim", 20, {{"status", "billed"}}),
                      tabJson(4, "Lee", 1, {{"counts", {{"items", 4}, {"pending", 1}, {"in_kitchen", 2}, {"ready", 1}}}})});
  open("/verticals/bar/tabs");
  ASSERT_TRUE(waitFor(find::key("bar-tab-1"))) << shownTexts();
  EXPECT_EQ(textOf("bar-tab-title-2"), "T-2") << "no label: the number";
  // The customer mark depends on customer_id, which only tab 2 has.
  EXPECT_TRUE(tester.exists(find::key("bar-tab-customer-2")));
  EXPECT_FALSE(tester.exists(find::key("bar-tab-customer-1")));
  // Number, age and the server's first name: "Mary Jane" is cut to "Mary".
  EXPECT_EQ(textOf("bar-tab-line-1"), "T-1 · 5m · Mary");
  // Three items with none pending, in the kitchen or ready count as served. As long as some are
  // outstanding, as on tab 4, the badge tells of those instead.
  EXPECT_TRUE(tester.exists(find::text("3 served").inside(find::key("bar-tab-1"))));
  EXPECT_TRUE(tester.exists(find::text("Empty").inside(find::key("bar-tab-2"))));
  EXPECT_TRUE(tester.exists(find::text("Bill printed").inside(find::key("bar-tab-3"))));
  EXPECT_TRUE(tester.exists(find::text("2 at the bar").inside(find::key("bar-tab-4"))));
  // Oldest first: 2 (50 min), 3, 1, 4.
  const double y2 = tester.rectOf(find::key("bar-tab-2")).top();
  const double x3 = tester.rectOf(find::key("bar-tab-3")).left();
  EXPECT_LT(tester.rectOf(find::key("bar-tab-2")).left(), x3);
  // Tabs 2 and 3 share a row, so equal tops together with the left edges compared above give their
  // order.
  EXPECT_EQ(tester.rectOf(find::key("bar-tab-3")).top(), y2);

  tester.tap(find::key("chip-Bill given"));
  // The list changes some frames after the tap, so the test waits for a tile to go before it looks
  // at the one that stays.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("bar-tab-1")); }));
  EXPECT_TRUE(tester.exists(find::key("bar-tab-3")));
  // The chip is put back first; with "Bill given" still chosen, the search could not bring up the
  // open tab 1.
  tester.tap(find::key("chip-all"));
  // Tab 1 is labelled Rose, so the match comes from its server's name, and in lower case.
  tester.enterText(find::type<ui::EditableText>(), "mary");
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("bar-tab-3")); }));
  EXPECT_TRUE(tester.exists(find::key("bar-tab-1")));
  tester.tap(find::key("bar-tab-1"));
  EXPECT_TRUE(waitFor(find::text("tab 1")));
}

TEST_F(BarScreensTest, TheDashboardShowsTheSummaryAndTheSixTabsOpenLongest) {
  summary = {{"open_tabs", 8}, {"open_tabs_value", "360.00"}, {"tabs_closed_today", 5}, {"today_revenue", "1200"}, {"drinks_waiting", 3},
             {"daily", json::array()}, {"top_drinks", json::array({{{"name", "Lager"}, {"quantity", 12.0}}, {{"name", "Cider"}, {"quantity", "2.5"}}})}};
  // Ages run from 10 to 80 minutes with the id, so the six open longest are 8 down to 3, while 1
  // and 2 drop out. Only tab 8 has its bill printed.
  for (int id = 1; id <= 8; ++id) tabs.push_back(tabJson(id, "Tab " + std::to_string(id), id * 10, id == 8 ? json{{"status", "billed"}} : json::object()));
  open("/verticals/bar/dashboard");
  ASSERT_TRUE(waitFor(find::text("Drinks waiting"))) << shownTexts();
  // The dash comes from the summary, which gives no time for the oldest tab. It is not filled in
  // from the tab list, although that list has the ages.
  EXPECT_TRUE(tester.exists(find::text("-").inside(find::key("bar-oldest-tab"))) ) << "no oldest tab time";
  EXPECT_TRUE(tester.exists(find::text("5 tabs closed")));
  EXPECT_TRUE(tester.exists(find::text(PriceFormatter::formatCompact(1200)).inside(find::key("bar-takings-today"))));
  EXPECT_TRUE(tester.exists(find::text("12 sold")));
  EXPECT_TRUE(tester.exists(find::text("2.5 sold")));
  // The tabs come from another request than the summary, so they need a wait of their own.
  ASSERT_TRUE(waitFor(find::key("bar-longest-8"))) << shownTexts();
  for (int id = 3; id <= 8; ++id) EXPECT_TRUE(tester.exists(find::key("bar-longest-" + std::to_string(id)))) << id;
  EXPECT_FALSE(tester.exists(find::key("bar-longest-2")));
  EXPECT_TRUE(tester.exists(find::key("bar-longest-billed-8")));
  EXPECT_FALSE(tester.exists(find::key("bar-longest-billed-7")));
  EXPECT_LT(tester.rectOf(find::key("bar-longest-8")).top(), tester.rectOf(find::key("bar-longest-3")).top()) << "oldest first";

  // Taken before the new tab is opened, so that only a later read can satisfy the wait at the end.
  const int reads = summaryReads;
  tester.tap(find::key("bar-dashboard-open-tab"));
  ASSERT_TRUE(waitFor(find::key("guest-name")));
  tester.enterText(find::key("guest-name"), "Ola");
  tester.tap(find::key("guest-submit"));
  ASSERT_TRUE(waitFor(find::text("tab 77"))) << shownTexts();
  // The reload is not tied to the moment the new page appears, so the count is polled, each time
  // under the handler's lock.
  EXPECT_TRUE(pumpUntil([&] {
    std::lock_guard lock(mutex);
    return summaryReads > reads;
  })) << "the summary reloads after a tab is opened";
}

}  // namespace
