// The POS dashboard and the POS reports on the headless tester over the real services, signed in from a
// stored session with the rights of each case and a scripted server.
#include <gtest/gtest.h>

#include "core/utils/price_formatter.hpp"
#include "data/services/local_time.hpp"
#include "providers/auth_provider.hpp"
#include "screens/pos/pos_dashboard.hpp"
#include "screens/pos_session/pos_reports_screen.hpp"
#include "services/screen_services_test.hpp"
#include "support/session_fixtures.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;
using net::Method;
namespace find = ui::testing::find;

class PosDashboardScreenTest : public ScreenServicesTest {
 protected:
  PosDashboardScreenTest() {
    PriceFormatter::configure();
    // The workspace's side reads answer, so the device stays online.
    http->on(Method::get, "/api/realtime/events/").reply(404, {{"detail", "Not found."}});
    http->on(Method::get, "/api/orders/dashboard-stats/").reply(200, json::object());
    http->on(Method::get, "/api/products/low-stock/").reply(200, json::array());
  }

  // Shows `page` for a user signed in with `rights`, once the stored session is restored.
  void show(ui::Node page, const std::vector<std::string>& rights, bool superuser = false) {
    for (const auto& [key, value] : testsupport::storedBusinessSession(rights, true, superuser)) keyring.entries[key] = value;
    tester.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::Box{.key = "host", .child = std::move(page)}}));
    auto& container = ui::containerOf(tester.one(find::key("host")));
    auto restore = container.read(authProvider.notifier()).loadStoredAuth();
    for (int i = 0; i < 400 && !restore.ready(); ++i) pumpAwhile(1);
    std::move(restore).take();
    pumpAwhile(60);
  }
  // Frames with real time between them for the workers; progress bars keep animating, so nothing settles.
  void pumpAwhile(int frames) {
    for (int i = 0; i < frames; ++i) {
      tester.loop().runUntil([] { return false; }, std::chrono::milliseconds(5));
      tester.pump(std::chrono::milliseconds(16));
    }
  }
  std::size_t sent(const std::string& path) const { return http->requestsTo(path).size(); }

  void answerRegisters() {
    http->on(Method::get, "/api/pos-sessions/registers/")
        .reply(200, {{"results", json::array({{{"id", 3}, {"name", "Front"}, {"is_active", true}}})}});
  }
};

TEST_F(PosDashboardScreenTest, TheServerScopeGivesTheCashierViewWithoutTheBusinessFigures) {
  http->on(Method::get, "/api/pos-sessions/dashboard/")
      .reply(200, {{"sales_scope", "cashier"}, {"today_sales", 1500}, {"today_orders", 1}, {"pending_approvals", 2}});
  answerRegisters();
  show(ui::view<PosDashboard>(), {"view_posdashboard", "approve_session"});
  EXPECT_TRUE(tester.exists(find::text("My sales today")));
  EXPECT_TRUE(tester.exists(find::text("MK 1.5K")));
  EXPECT_TRUE(tester.exists(find::text("1 order")));
  EXPECT_TRUE(tester.exists(find::text("Completed sales")));
  EXPECT_FALSE(tester.exists(find::text("Top products")));
  EXPECT_EQ(sent("/api/orders/sales-dashboard/"), 0u);
  EXPECT_EQ(sent("/api/orders/dashboard-stats/"), 0u);
  // The first-frame refresh loaded the registers and showed the free one.
  ASSERT_TRUE(tester.pumpUntil([&] { return tester.exists(find::text("Front has no open session")); },
                               std::chrono::milliseconds(16), 100000, std::chrono::seconds(10)));
  EXPECT_GE(sent("/api/pos-sessions/registers/"), 1u);
  EXPECT_TRUE(tester.exists(find::text("Selected")));
  EXPECT_TRUE(tester.exists(find::text("Open Session")));
  EXPECT_TRUE(tester.exists(find::text("No open session")));
}

TEST_F(PosDashboardScreenTest, AManagerSeesTheBusinessWideViewWithTopProductsAndTheWeek) {
  http->on(Method::get, "/api/pos-sessions/dashboard/").reply(200, {{"today_sales", 200}, {"today_orders", 0}});
  json week = json::array();
  for (const char* day : {"Mon", "Tue", "Wed"}) week.push_back({{"day_name", day}, {"revenue", 100}});
  http->on(Method::get, "/api/orders/sales-dashboard/")
      .reply(200, {{"weekly_revenue", week},
                   {"top_products", json::array({{{"product_name", "Sugar 1kg"}, {"total_sold", "12"}, {"total_revenue", 2400}}})}});
  answerRegisters();
  show(ui::view<PosDashboard>(), {"view_posdashboard", "manage_settings"});
  EXPECT_TRUE(tester.exists(find::text("Today's sales")));
  EXPECT_TRUE(tester.exists(find::text("No orders yet")));

  EXPECT_TRUE(tester.exists(find::text("Top products")));
  // The business-wide figures come in their own answer.
  ASSERT_TRUE(tester.pumpUntil([&] { return tester.exists(find::text("Sugar 1kg")) && tester.exists(find::text("MK 300")); },
                               std::chrono::milliseconds(16), 100000, std::chrono::seconds(10)));
  EXPECT_TRUE(tester.exists(find::text("12 sold")));
  EXPECT_TRUE(tester.exists(find::text("7 day sales (MK)")));
  EXPECT_TRUE(tester.exists(find::text("MK 300")));  // the week's total
  EXPECT_GE(sent("/api/orders/sales-dashboard/"), 1u);
}

// Today's figures that could not be read (the server answers 500) are said as such with "Try again", never as
// a day without sales: for a cashier, whose tiles come from the dashboard alone, and for a manager, whose
// figures come from three reads that all fail. Tried again once the server answers, the figures show.
TEST_F(PosDashboardScreenTest, TodaysFiguresThatCouldNotBeReadAreSaidAsSuchNotAsNoSales) {
  struct Case {
    const char* who;
    std::vector<std::string> rights;
    json answer;
    const char* label;
  };
  for (const Case& c : {Case{"a cashier", {"view_posdashboard"},
                             {{"sales_scope", "cashier"}, {"today_sales", 1500}, {"today_orders", 1}}, "My sales today"},
                        Case{"a manager", {"view_posdashboard", "manage_settings"},
                             {{"today_sales", 1500}, {"today_orders", 1}}, "Today's sales"}}) {
    SCOPED_TRACE(c.who);
    http->on(Method::get, "/api/pos-sessions/dashboard/").reply(500, {{"detail", "Server error."}});
    http->on(Method::get, "/api/orders/sales-dashboard/").reply(500, {{"detail", "Server error."}});
    http->on(Method::get, "/api/orders/dashboard-stats/").reply(500, {{"detail", "Server error."}});
    answerRegisters();
    show(ui::view<PosDashboard>(), c.rights);
    ASSERT_TRUE(tester.pumpUntil([&] { return tester.exists(find::key("kpi-sales-failed")); },
                                 std::chrono::milliseconds(16), 100000, std::chrono::seconds(10)));
    EXPECT_TRUE(tester.exists(find::text("Could not load today's sales")));
    EXPECT_FALSE(tester.exists(find::text("No orders yet")));
    EXPECT_FALSE(tester.exists(find::key("kpi-sales")));
    EXPECT_TRUE(tester.exists(find::key("kpi-low-stock")));

    http->on(Method::get, "/api/pos-sessions/dashboard/").reply(200, c.answer);
    const std::size_t reads = sent("/api/pos-sessions/dashboard/");
    tester.tap(find::text("Try again"));
    ASSERT_TRUE(tester.pumpUntil([&] { return tester.exists(find::text("MK 1.5K")); },
                                 std::chrono::milliseconds(16), 100000, std::chrono::seconds(10)));
    EXPECT_GT(sent("/api/pos-sessions/dashboard/"), reads);
    EXPECT_TRUE(tester.exists(find::text(c.label)));
    EXPECT_FALSE(tester.exists(find::key("kpi-sales-failed")));
  }
}

TEST_F(PosDashboardScreenTest, WithoutTheRightThePageIsEmptyAndLoadsNothing) {
  show(ui::view<PosDashboard>(), {"open_session"});
  EXPECT_FALSE(tester.exists(find::text("POS dashboard")));
  EXPECT_EQ(sent("/api/pos-sessions/dashboard/"), 0u);
  EXPECT_EQ(sent("/api/pos-sessions/registers/"), 0u);
}

TEST_F(PosDashboardScreenTest, ReportsOpenOnTheWeekAndKeepTheReportWhileANewPeriodLoads) {
  http->on(Method::get, "/api/pos-sessions/sessions/")
      .reply(200, {{"next", nullptr},
                   {"results", json::array({{{"id", 57}, {"status", "closed"}, {"opened_at", "2026-12-16T09:00:00"},
                                             {"register_name", "Front"}, {"opened_by_name", "Ann"}, {"net_sales", 80},
                                             {"order_count", 18}, {"variance", -12.5}, {"expected_cash", 100},
                                             {"closing_cash", 87.5}}})}});
  http->on(Method::post, "/api/pos-sessions/reports/sales/").reply(500, {{"detail", "down"}});
  show(ui::view<PosReportsScreen>(), {"view_posdashboard"});
  EXPECT_TRUE(tester.exists(find::text("POS reports")));
  EXPECT_TRUE(tester.exists(find::text("Session 57")));       // no number: the id
  EXPECT_TRUE(tester.exists(find::text("CLOSED • 18 orders")));
  EXPECT_TRUE(tester.exists(find::text("-MK 12.50")));        // the shortage, in full
  EXPECT_TRUE(tester.exists(find::text("1 session flagged")));
  EXPECT_TRUE(tester.exists(find::text("No payment activity yet.")));
  EXPECT_FALSE(tester.exists(find::text("Could not load POS reports")));  // the failed report is not told
  const Date today = localDateOf(wallClockNow());
  EXPECT_TRUE(tester.exists(find::text(reportPeriodText(PosReportPeriod::lastDays(today, 7)))));

  // The next period answers later: the old report stays while the period text changes at once.
  http->on(Method::get, "/api/pos-sessions/sessions/").reply(200, {{"next", nullptr}, {"results", json::array()}}).after(std::chrono::seconds(5));
  tester.tap(find::text("30 days"));
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text(reportPeriodText(PosReportPeriod::lastDays(today, 30)))));
  EXPECT_TRUE(tester.exists(find::text("Loading")));
  EXPECT_TRUE(tester.exists(find::text("Session 57")));
  tester.loop().advance(std::chrono::seconds(6));
  pumpAwhile(30);
  EXPECT_TRUE(tester.exists(find::text("No sessions in this period.")));
  EXPECT_TRUE(tester.exists(find::text("Refresh")));
}

TEST_F(PosDashboardScreenTest, AFailedSessionsReadShowsTheErrorCardWithRetry) {
  http->on(Method::get, "/api/pos-sessions/sessions/").reply(204, nullptr);
  show(ui::view<PosReportsScreen>(), {"view_posdashboard"});
  EXPECT_TRUE(tester.exists(find::text("Could not load POS reports")));
  EXPECT_TRUE(tester.exists(find::text("Failed to load sessions")));
  http->on(Method::get, "/api/pos-sessions/sessions/").reply(200, {{"results", json::array()}});
  tester.tap(find::text("Retry"));
  pumpAwhile(30);
  EXPECT_TRUE(tester.exists(find::text("No cashier activity in this period.")));
}

// The report's columns follow the window: four metric columns and panels side by side from 1000 wide, two
// and stacked below; the header stacks its buttons under the title below 720.
TEST_F(PosDashboardScreenTest, ReportLayoutsFollowTheWindowWidth) {
  http->on(Method::get, "/api/pos-sessions/sessions/").reply(200, {{"results", json::array()}});
  show(ui::view<PosReportsScreen>(), {"view_posdashboard"});
  struct Case {
    double width;
    bool fourColumns, sideBySide, buttonsBeside;
  } cases[] = {{1000, true, true, true}, {999, false, false, true}, {700, false, false, false}};
  for (const Case& c : cases) {
    tester.setWindowSize({c.width, 900});
    pumpAwhile(3);
    const auto net = tester.rectOf(find::key("metric-net-sales"));
    const auto exceptions = tester.rectOf(find::key("metric-exceptions"));
    EXPECT_EQ(net.top() == exceptions.top(), c.fourColumns) << c.width;
    const auto cashiers = tester.rectOf(find::key("report-cashiers"));
    const auto registers = tester.rectOf(find::key("report-registers"));
    EXPECT_EQ(cashiers.top() == registers.top(), c.sideBySide) << c.width;
    const auto title = tester.rectOf(find::text("POS reports"));
    const auto today = tester.rectOf(find::text("Today"));
    EXPECT_EQ(today.top() < title.bottom(), c.buttonsBeside) << c.width;
    // Beside the title the buttons have the room they need: no scroll arrow lies over "Refresh".
    if (c.buttonsBeside) {
      EXPECT_FALSE(tester.exists(find::icon("chevron_right"))) << c.width;
    }
  }
}

// The dashboard's blocks follow the window: two columns from 1200 wide, one below; the top bar is one row
// from 720 wide, and below it the primary button takes the whole width under the heading.
TEST_F(PosDashboardScreenTest, DashboardLayoutsFollowTheWindowWidth) {
  http->on(Method::get, "/api/pos-sessions/dashboard/").reply(200, {{"today_sales", 10}});
  answerRegisters();
  show(ui::view<PosDashboard>(), {"view_posdashboard"});
  struct Case {
    double width;
    bool twoColumns, oneRowBar;
  } cases[] = {{1200, true, true}, {1199, false, true}, {720, false, true}, {719, false, false}};
  for (const Case& c : cases) {
    tester.setWindowSize({c.width, 900});
    pumpAwhile(3);
    const auto session = tester.rectOf(find::key("dashboard-session"));
    const auto payments = tester.rectOf(find::key("dashboard-payment-mix"));
    EXPECT_EQ(session.top() == payments.top(), c.twoColumns) << c.width;
    const auto title = tester.rectOf(find::text("POS dashboard"));
    const auto button = tester.rectOf(find::text("Open Session"));
    EXPECT_EQ(button.top() < title.bottom(), c.oneRowBar) << c.width;
  }
}

TEST_F(PosDashboardScreenTest, NoSetUpBannerForUsersOtherThanTheSuperuser) {
  http->on(Method::get, "/api/pos-sessions/dashboard/").reply(200, {{"today_sales", 0}, {"today_orders", 0}});
  answerRegisters();
  const json left{{"steps", json::array({{{"key", "taxes"}, {"done", true}}, {{"key", "products"}}})},
                  {"done", 1}, {"total", 2}};
  http->on(Method::get, "/api/tenant-config/retail-setup/").reply(200, left);
  show(ui::view<PosDashboard>(), {"view_posdashboard"});
  EXPECT_FALSE(tester.exists(find::text("Finish setting up your shop")));
  EXPECT_EQ(sent("/api/tenant-config/retail-setup/"), 0u);  // not even asked for
}

TEST_F(PosDashboardScreenTest, TheSetUpBannerLeadsTheSuperuserToTheChecklist) {
  http->on(Method::get, "/api/pos-sessions/dashboard/").reply(200, {{"today_sales", 0}, {"today_orders", 0}});
  answerRegisters();
  const json left{{"steps", json::array({{{"key", "taxes"}, {"done", true}}, {{"key", "products"}}})},
                  {"done", 1}, {"total", 2}};
  http->on(Method::get, "/api/tenant-config/retail-setup/").reply(200, left);
  show(ui::view<PosDashboard>(), {"view_posdashboard"}, true);
  EXPECT_TRUE(tester.exists(find::text("Finish setting up your shop")));
  EXPECT_TRUE(tester.exists(find::text("1/2")));
  EXPECT_TRUE(tester.exists(find::text("Products, a till and payment methods get you selling.")));
}

}  // namespace
