// The Z report screen on the headless tester over the real services: the figures of the server's report
// with the session's own where it has none, the channel rows, and an export failure shown in a snack bar;
// the session's orders by product, hour and tax rate, on the screen and in the document.
#include <gtest/gtest.h>

#include "support/typed_amounts.hpp"
#include "core/utils/price_formatter.hpp"
#include "screens/pos_session/z_report_screen.hpp"
#include "services/screen_services_test.hpp"
#include "support/local_zone.hpp"
#include "data/services/local_time.hpp"
#include "support/pdf_text.hpp"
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

// Till orders (line totals hold their tax) and one priced before tax, in a zone two hours ahead of UTC; a
// refunded and a voided order count nowhere, as in the session's sales summary.
json sessionOrders() {
  const auto line = [](const char* name, double quantity, double total, json more) {
    json item{{"product_name", name}, {"quantity", quantity}, {"unit_price", total / quantity}, {"total_price", total}};
    for (const auto& [key, value] : more.items()) item[key] = value;
    return item;
  };
  const auto order = [](int id, const char* at, const char* status, double total, double tax, json items) {
    return json{{"id", id}, {"order_number", "ORD-" + std::to_string(id)}, {"status", status}, {"payment_status", "paid"},
                {"payment_method", "cash"}, {"total", total}, {"subtotal", total - tax}, {"tax", tax}, {"paid_amount", total},
                {"created_at", at}, {"items", std::move(items)}};
  };
  const json rate165{{"tax_rate", 16.5}};
  return json::array({
      {{"id", 1}, {"order_total", 116.5},
       {"order_details", order(1, "2024-05-01T07:15:00Z", "completed", 116.5, 16.5, {line("Soda", 2, 116.5, {{"tax", 16.5}, {"tax_rate", 16.5}})})}},
      {{"id", 2}, {"order_total", 88.25},
       {"order_details", order(2, "2024-05-01T07:40:00Z", "completed", 88.25, 8.25,
                               {line("Soda", 1, 58.25, {{"tax", 8.25}, {"tax_rate", 16.5}}), line("Bread", 3, 30, {{"is_taxable", false}})})}},
      {{"id", 3}, {"order_total", 55},
       {"order_details", order(3, "2024-05-01T12:05:00Z", "completed", 55, 5, {line("Water", 5, 50, {{"tax_rate", 10}})})}},
      {{"id", 4}, {"order_total", 1165}, {"is_refunded", true},
       {"order_details", order(4, "2024-05-01T08:00:00Z", "refunded", 1165, 165, {line("Soda", 10, 1165, rate165)})}},
      {{"id", 5}, {"order_total", 20}, {"is_void", true},
       {"order_details", order(5, "2024-05-01T08:30:00Z", "cancelled", 20, 0, {line("Bread", 2, 20, json::object())})}},
  });
}

TEST(ZReportOrderBreakdowns, ProductsHoursAndTaxRatesFromTheCountedOrders) {
  support::LocalZone zone("CAT-2");
  std::vector<SessionOrder> orders;
  for (const auto& row : sessionOrders()) orders.push_back(SessionOrder::fromJson(row));
  const zreport::OrderBreakdowns figures = zreport::orderBreakdowns(orders);

  struct Product {
    std::string name;
    double quantity, amount;
  };
  const std::vector<Product> products{{"Soda", 3, 174.75}, {"Water", 5, 50}, {"Bread", 3, 30}};
  ASSERT_EQ(figures.products.size(), products.size());
  for (std::size_t i = 0; i < products.size(); ++i) {
    SCOPED_TRACE(products[i].name);
    EXPECT_EQ(figures.products[i].name, products[i].name);
    EXPECT_DOUBLE_EQ(figures.products[i].quantity, products[i].quantity);
    EXPECT_DOUBLE_EQ(figures.products[i].amount, products[i].amount);
  }
  struct Hour {
    int hour, orders;
    double amount;
  };
  const std::vector<Hour> hours{{9, 2, 204.75}, {14, 1, 55}};
  ASSERT_EQ(figures.hours.size(), hours.size());
  for (std::size_t i = 0; i < hours.size(); ++i) {
    EXPECT_EQ(figures.hours[i].hour, hours[i].hour);
    EXPECT_EQ(figures.hours[i].orders, hours[i].orders);
    EXPECT_DOUBLE_EQ(figures.hours[i].amount, hours[i].amount);
  }
  // Till lines give their base as total less tax; the order priced before tax gives its line total as the
  // base and the tax from its rate; an untaxed line is exempt.
  struct Rate {
    std::string label;
    double base, tax;
  };
  const std::vector<Rate> rates{{"10%", 50, 5}, {"16.5%", 150, 24.75}, {"Exempt", 30, 0}};
  ASSERT_EQ(figures.taxRates.size(), rates.size());
  for (std::size_t i = 0; i < rates.size(); ++i) {
    SCOPED_TRACE(rates[i].label);
    EXPECT_EQ(figures.taxRates[i].label, rates[i].label);
    EXPECT_NEAR(figures.taxRates[i].base, rates[i].base, 1e-9);
    EXPECT_NEAR(figures.taxRates[i].tax, rates[i].tax, 1e-9);
  }
  EXPECT_TRUE(zreport::orderBreakdowns({}).empty());
  {
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    EXPECT_EQ(zreport::orderBreakdowns(orders).taxRates[1].label, "16,5%") << "as the business writes decimals";
  }
}

TEST_F(ZReportScreenTest, TheSessionsOrdersShowByProductHourAndTaxRateOnScreenAndInTheDocument) {
  support::LocalZone zone("CAT-2");
  PriceFormatter::configure();
  const json session{{"id", 42}, {"session_number", "S-42"}, {"register_name", "Front"}, {"opened_by_name", "Ann"},
                     {"status", "closed"}, {"opened_at", "2024-05-01T06:00:00Z"}, {"closed_at", "2024-05-01T13:00:00Z"}};
  http->on(Method::get, "/api/pos-sessions/sessions/42/").reply(200, session);
  http->on(Method::get, "/api/pos-sessions/reports/z-report/42/").reply(200, json::object());
  http->on(Method::get, "/api/pos-sessions/sessions/42/orders/").reply(200, {{"orders", sessionOrders()}});
  tester.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::view<ZReportScreen>(ZReportScreenProps{.sessionId = 42})}));
  ASSERT_TRUE(waitFor(find::text("Sales by Tax Rate")));
  for (const char* shown : {"Sales by Product", "Sales by Hour", "Sales by Tax Rate", "Product", "Quantity", "Soda", "MK 174.75",
                            "09:00 - 10:00", "MK 204.75", "14:00 - 15:00", "16.5%", "MK 150.00", "MK 24.75", "Exempt"}) {
    EXPECT_TRUE(tester.exists(find::text(shown))) << shown;
  }

  std::vector<SessionOrder> orders;
  for (const auto& row : sessionOrders()) orders.push_back(SessionOrder::fromJson(row));
  const std::string bytes = zreport::buildPdf({}, nlohmann::ordered_json::object(), POSSession::fromJson(session), wallClockNow(),
                                              zreport::orderBreakdowns(orders));
  std::string text;
  for (const auto& page : testsupport::pdfPageTexts(bytes)) text += page;
  for (const char* printed : {"Sales by Product", "Sales by Hour", "Sales by Tax Rate", "Soda", "MK 174.75", "09:00 - 10:00",
                              "16.5%", "MK 24.75", "Exempt"}) {
    EXPECT_NE(text.find(printed), std::string::npos) << printed;
  }
}

}  // namespace
