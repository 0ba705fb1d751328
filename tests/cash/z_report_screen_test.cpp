// The Z report screen on the headless tester over the real services: the figures of the server's report
// with the session's own where it has none, the channel rows, and an export failure shown in a snack bar.
#include <gtest/gtest.h>

#include "core/utils/price_formatter.hpp"
#include "screens/pos_session/z_report_screen.hpp"
#include "services/screen_services_test.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;
using net::Method;
namespace find = ui::testing::find;

class ZReportScreenTest : public ScreenServicesTest {};

TEST_F(ZReportScreenTest, ShowsTheReportOverTheSessionAndReportsAFailedExport) {
  PriceFormatter::configure();
  http->on(Method::get, "/api/pos-sessions/sessions/42/")
      .reply(200, {{"id", 42}, {"session_number", "S-42"}, {"register_name", "Front"}, {"opened_by_name", "Ann"},
                   {"status", "closed"}, {"opened_at", "2024-05-01T08:00:00Z"}, {"closed_at", "2024-05-01T10:05:00Z"},
                   {"total_cash_sales", 80}, {"expected_cash", 180}, {"opening_cash", 100}, {"net_sales", 77}});
  http->on(Method::get, "/api/pos-sessions/reports/z-report/42/")
      .reply(200, {{"summary", {{"total_sales", 1500}}}, {"sales_by_channel", {{"online_store", {{"total", 300}}}}}});
  tester.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::view<ZReportScreen>(ZReportScreenProps{.sessionId = 42})}));
  settle();
  EXPECT_TRUE(tester.exists(find::text("Session #S-42")));
  EXPECT_TRUE(tester.exists(find::text("2h 5m")));
  // Cash-up figures are exact amounts, under plain section titles.
  EXPECT_TRUE(tester.exists(find::text("MK 1,500.00")));  // the report's total, found nested
  EXPECT_TRUE(tester.exists(find::text("MK 77.00")));     // the session's net sales: the report has none
  EXPECT_TRUE(tester.exists(find::text("MK 300.00")));    // the channel's amount
  EXPECT_FALSE(tester.exists(find::text("MK 1.5K")));
  EXPECT_TRUE(tester.exists(find::text("Sales Summary")));
  EXPECT_FALSE(tester.exists(find::textContaining("- Sales Summary")));
  EXPECT_TRUE(tester.exists(find::text("Online Store")));
  EXPECT_TRUE(tester.exists(find::text("MK 180.00")));   // expected cash, in full
  EXPECT_TRUE(tester.exists(find::text("Open New Session")));

  // No save service on this desktop: the failure is told and the actions come back.
  tester.tap(find::text("Save PDF"));
  EXPECT_TRUE(waitFor(find::textContaining("Could not export the Z-report: ")));
  settle();
  EXPECT_TRUE(tester.exists(find::text("Save PDF")));
}

}  // namespace
