// The sales report model: its tolerant readers, the report from the server's answer and from orders, the
// grouping of the trend, the product bands, filtering (void, cancelled and refunded orders count only in
// the status mix), and the CSV, workbook and PDF made of it.
#include <gtest/gtest.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "docs/xlsx_reader.hpp"
#include "screens/reports/sales_report_export.hpp"
#include "screens/reports/sales_report_model.hpp"

namespace {

using namespace sales_report;
using json = nlohmann::json;

// The parse result is dereferenced without a check, so the text passed in must be one that
// parseDate can read.
WallTime salesReportModelTestDay(const char* text) { return *parseDate(json(text)); }
// The period runs to the end of 7 March, not its midnight, so the whole last day belongs to it.
// Grouping is by day unless a test asks for another.
SalesReportRequest request(const char* groupBy = "day") {
  return {.start = salesReportModelTestDay("2024-03-01"), .end = endOfDay(salesReportModelTestDay("2024-03-07")), .groupBy = groupBy};
}

// Odd ids belong to Ann Banda and even ids to Bo Phiri, which the search tests rely on. The single
// item has quantity 2 and carries the whole order total.
json salesReportModelTestOrder(int id, double total, const char* status, const char* date, const char* method = "cash", json extra = json::object()) {
  json made{{"id", id},           {"order_number", "ORD-" + std::to_string(id)}, {"total", total},
            {"status", status},   {"created_at", date},                         {"payment_method", method},
            {"customer_name", id % 2 ? "Ann Banda" : "Bo Phiri"},               {"cashier_name", "Chisomo"},
            {"items", json::array({{{"product_name", "Soap"}, {"quantity", 2}, {"total_price", total}}})}};
  // Merging last lets extra replace a default such as customer_name as well as add keys. A nested
  // value is replaced whole, not merged.
  made.update(extra);
  return made;
}

TEST(SalesReportReaders, NumbersTextsAndTitles) {
  struct Case {
    json value;
    std::optional<double> read;
  } numbers[] = {{12.5, 12.5},          {"12,500.00", 12500},  {" 10 ", 10},        {"-3.5", -3.5},
                 {"MK 1,250.50", {}},   {"1.234,50", {}},      {"(500)", {}},      {"1,25", {}},
                 {"n/a", {}},           {"-", {}},             {".", {}},           {true, {}},
                 {nullptr, {}},         {json::array(), {}},   {"5.", 5}};
  // An empty expected value means the reader must refuse the input, not return zero. A comma is
  // accepted only as a thousands separator: "12,500.00" reads as 12500, while "1,25" and
  // "1.234,50" are refused.
  for (const auto& c : numbers) EXPECT_EQ(toDouble(c.value), c.read) << c.value.dump();
  EXPECT_EQ(titleize("partially_refunded"), "Partially Refunded");
  EXPECT_EQ(titleize("MOBILE-money"), "Mobile Money");
  EXPECT_EQ(titleize("  "), "Unknown");
  const json named{{"name", "Ann"}};
  const json nullText = "null";
  // The text "null" counts as no value, so the search moves on to the object and takes its name.
  EXPECT_EQ(firstString({&nullText, &named}), "Ann");
  // A fraction is rounded, not cut off: 2.5 gives 3. The temporary object lives until the end of
  // this statement, so the pointer into it is still valid when firstInt reads it.
  EXPECT_EQ(firstInt({&at(json{{"n", 2.5}}, "n")}), 3);
  EXPECT_EQ(dateKey(salesReportModelTestDay("2024-03-04T23:30:00Z")), "2024-03-04");
  // 23:30 at two hours behind UTC is 01:30 UTC on the next day, hence 5 March.
  EXPECT_EQ(dateKey(salesReportModelTestDay("2024-03-04T23:30:00-02:00")), "2024-03-05");  // UTC fields of a stamp with an offset
  EXPECT_EQ(formatDate(salesReportModelTestDay("2024-03-04")), "Mar 4, 2024");
  // Both ends count: 1 to 31 January is 31 days and stays daily, one day more turns to weeks, and
  // the 91 days to 31 March are drawn by month.
  EXPECT_EQ(bestGroupByForRange(salesReportModelTestDay("2024-01-01"), salesReportModelTestDay("2024-01-31")), "day");
  EXPECT_EQ(bestGroupByForRange(salesReportModelTestDay("2024-01-01"), salesReportModelTestDay("2024-02-01")), "week");
  EXPECT_EQ(bestGroupByForRange(salesReportModelTestDay("2024-01-01"), salesReportModelTestDay("2024-03-31")), "month");
}

TEST(SalesReport, FromTheServersAnswer) {
  // An empty answer: the request's period and nothing else.
  const SalesReport empty = SalesReport::fromRaw(json::object(), request());
  EXPECT_EQ(dateKey(empty.start), "2024-03-01");
  EXPECT_EQ(empty.summary.revenue, 0);
  EXPECT_TRUE(empty.trend.empty() && empty.paymentMix.empty() && empty.topProducts.empty() && empty.statusMix.empty());

  // The first key that reads wins; a text that is no number leads to the next key, a present period key
  // that does not parse to the request's.
  const json answer{{"summary", {{"total_revenue", "n/a"}, {"total_sales", 10}, {"gross_profit", 4}}},
                    {"period", {{"start_date", "n/a"}}},
                    {"payment_methods", {{"cash", 0}, {"card", 50}}},
                    {"orders", json::array({salesReportModelTestOrder(1, 600, "completed", "2024-03-02T10:00:00", "split",
                                                  {{"fiscal_metadata", {{"split_tenders", json::array({{{"payment_method", "cash"}, {"method_name", "Cash"}, {"amount", 300}},
                                                                                                        {{"payment_method", "card"}, {"method_name", "Card"}, {"amount", 200}}})}}}}),
                                            salesReportModelTestOrder(2, 40, "void", "2024-03-03T10:00:00")})}};
  const SalesReport report = SalesReport::fromRaw(answer, request());
  // The server's summary wins over the orders: total_revenue is unreadable, so total_sales gives
  // 10, although the completed order alone is worth 600.
  EXPECT_EQ(report.summary.revenue, 10);
  // The margin is derived when the server sends none: 4 of 10 is 40 percent.
  EXPECT_EQ(report.summary.grossMarginPercent, 40);
  // With no expenses in the answer, net profit equals the gross profit.
  EXPECT_EQ(report.summary.netProfit, 4);
  EXPECT_EQ(dateKey(report.start), "2024-03-01");
  // The cash entry of zero is dropped from the payment mix, unlike a zero entry in the trend.
  ASSERT_EQ(report.paymentMix.size(), 1u);
  EXPECT_EQ(report.paymentMix[0].label, "Card");
  EXPECT_EQ(report.paymentMix[0].amount, 50);
  ASSERT_EQ(report.orders.size(), 2u);
  EXPECT_EQ(report.orders[0]->id, "2");  // newest first
  const auto& tenders = report.orders[1]->payments;
  ASSERT_EQ(tenders.size(), 3u);
  // The tenders add up to 300 + 200 = 500 of a 600 order. The remaining 100 becomes an entry of
  // its own, so the payments still sum to the order total.
  EXPECT_EQ(tenders[2], (std::pair<std::string, double>{"Not recorded", 100}));
  // The void order is in the status mix, not in the trend drawn from the orders.
  EXPECT_EQ(report.statusMix.size(), 2u);
  ASSERT_EQ(report.trend.size(), 1u);
  EXPECT_EQ(report.trend[0].amount, 600);
}

TEST(SalesReport, TrendGroupingAndUndatedOrders) {
  const json sundayAndMonday{{"orders", json::array({salesReportModelTestOrder(1, 10, "completed", "2024-03-10T12:00:00"),
                                                     salesReportModelTestOrder(2, 20, "completed", "2024-03-11T09:00:00"),
                                                     salesReportModelTestOrder(3, 5, "completed", "not a date")})}};
  // Weeks start on Monday, so Sunday the 10th and Monday the 11th fall into different ones. Both
  // dates lie after the requested period, yet they count: fromRaw does not drop orders by date.
  const SalesReport weeks = SalesReport::fromRaw(sundayAndMonday, request("week"));
  ASSERT_EQ(weeks.trend.size(), 2u);  // the undated order counts in the totals only
  EXPECT_EQ(weeks.trend[0].label, "Mar 4 - Mar 10");
  EXPECT_EQ(weeks.trend[1].label, "Mar 11 - Mar 17");
  EXPECT_EQ(weeks.trend[1].shortLabel, "W11");
  // Without a server summary the totals come from the orders: 10 + 20 + 5, undated order included.
  EXPECT_EQ(weeks.summary.revenue, 35);
  const SalesReport months = SalesReport::fromRaw(json{{"orders", json::array({salesReportModelTestOrder(1, 10, "completed", "2024-03-05")})}}, request("month"));
  ASSERT_EQ(months.trend.size(), 1u);
  EXPECT_EQ(months.trend[0].label, "March 2024");
  EXPECT_EQ(months.trend[0].shortLabel, "Mar");
  // A server label that is no date; a zero map entry stays.
  const SalesReport labelled = SalesReport::fromRaw(json{{"hourly_sales", {{"afternoon_peak", 12}, {"night", 0}}}}, request());
  ASSERT_EQ(labelled.trend.size(), 2u);
  EXPECT_EQ(labelled.trend[0].label, "Afternoon Peak");
  // The short form of a label that is no date is its first eight characters.
  EXPECT_EQ(labelled.trend[0].shortLabel, "Afternoo");
}

TEST(SalesReport, ProductBandsSplitTheRanks) {
  struct Case {
    int products;
    // The outer bands are equal in size and the middle one takes the rest, so 5 products split as
    // 2, 1, 2. A band that would be empty is left out, so 2 products give two bands and none gives
    // an empty list.
    std::vector<std::size_t> bandSizes;
  } cases[] = {{0, {}}, {1, {1}}, {2, {1, 1}}, {3, {1, 1, 1}}, {4, {1, 2, 1}}, {5, {2, 1, 2}}, {6, {2, 2, 2}}};
  for (const auto& c : cases) {
    json top = json::array();
    for (int i = 0; i < c.products; ++i) top.push_back({{"product_name", "P" + std::to_string(i)}, {"quantity_sold", 10 - i}});
    std::vector<std::size_t> sizes;
    for (const auto& band : SalesReport::fromRaw(json{{"top_products", top}}, request()).productPerformanceBands()) {
      sizes.push_back(band.products.size());
    }
    EXPECT_EQ(sizes, c.bandSizes) << c.products << " products";
  }
}

TEST(SalesReport, FilteringRecountsFromTheOrdersWithoutVoids) {
  // The summary figures deliberately disagree with the orders, so a filtered report that kept the
  // server's numbers would fail the checks below.
  const json answer{{"summary", {{"total_revenue", 999}, {"gross_profit", 100}}},
                    {"orders", json::array({salesReportModelTestOrder(1, 100, "completed", "2024-03-02T10:00:00", "cash", {{"discount", 10}}),
                                            salesReportModelTestOrder(3, 50, "refunded", "2024-03-03T10:00:00"),
                                            salesReportModelTestOrder(4, 30, "completed", "2024-03-04T10:00:00", "card")})}};
  // The report is held by shared pointer because filtered may hand back the very same object,
  // which the next check compares by address.
  const auto report = std::make_shared<const SalesReport>(SalesReport::fromRaw(answer, request()));
  EXPECT_EQ(SalesReport::filtered(report, request(), "all", "  ", "ALL"), report);  // no filter: the same report

  // The search ignores case and matches the customer's name.
  const auto anns = SalesReport::filtered(report, request(), "all", "ann", "all");
  EXPECT_TRUE(anns->isFiltered);
  EXPECT_EQ(anns->orders.size(), 2u);           // orders 1 and 3 are Ann's
  EXPECT_EQ(anns->summary.revenue, 100);        // the refund is no sale
  EXPECT_EQ(anns->summary.orderCount, 1);
  // The discount of 10 is not taken off again: net sales stay 100, not 90.
  EXPECT_EQ(anns->summary.netSales, 100);       // totals are after discount
  // The server's gross profit of 100 is not carried over. The zero is a placeholder, and the
  // export prints n/a for a filtered report.
  EXPECT_EQ(anns->summary.grossProfit, 0);
  EXPECT_EQ(anns->statusMix.size(), 2u);        // but it shows in the status mix
  // Both orders have the same customer and are ranked as one entry.
  EXPECT_EQ(rankOrdersByCustomer(anns->orders).size(), 1u);

  const auto cash = SalesReport::filtered(report, request(), "CASH", "", "all");
  EXPECT_EQ(cash->orders.size(), 2u);
  EXPECT_EQ(report->paymentMethodOptions(), (std::vector<std::string>{"card", "cash"}));
  EXPECT_EQ(report->statusOptions(), (std::vector<std::string>{"completed", "refunded"}));
}

// The file's amounts are rounded as the screens round them: half away from zero, an exact tie upwards.
TEST(SalesReportExport, CsvAmountsAreRoundedHalfAwayFromZero) {
  // 50.125 is exact in binary, so this is a true tie. Rounding half to even would give 50.12 and,
  // for the sum of 100.125, 100.12.
  const json answer{{"orders", json::array({salesReportModelTestOrder(1, 50, "completed", "2024-03-02T10:00:00", "cash"),
                                            salesReportModelTestOrder(2, 50.125, "completed", "2024-03-03T10:00:00", "cash")})}};
  const std::string csv = toCsv(SalesReport::fromRaw(answer, request()));
  EXPECT_NE(csv.find("\nRevenue,100.13\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",completed,50.13"), std::string::npos) << csv;
}

TEST(SalesReportExport, CsvTablesWorkbookAndPdf) {
  const json answer{{"orders", json::array({salesReportModelTestOrder(1, 1250, "partially_refunded", "2024-03-02T10:00:00", "mobile_money",
                                                  {{"customer_name", "Banda, \"Ann\""}}),
                                            salesReportModelTestOrder(2, 20, "completed", "2024-03-03T10:00:00", "cash", {{"customer_name", "=SUM(A1)"}})})}};
  const auto report = std::make_shared<const SalesReport>(SalesReport::fromRaw(answer, request()));
  EXPECT_EQ(exportFileName(*report, sales_report::ReportExportFormat::csv), "sales_report_2024-03-01_2024-03-07.csv");
  EXPECT_EQ(exportFileName(*report, sales_report::ReportExportFormat::excel), "sales_report_2024-03-01_2024-03-07.xlsx");

  const std::string csv = toCsv(*report);
  // Everything before the Trend heading is compared whole, which pins the order of the metrics.
  // The partially refunded order counts at its full 1250, so the average is 1270 / 2 = 635.
  EXPECT_EQ(csv.substr(0, csv.find("\n\nTrend")), "Sales Report\nStart Date,2024-03-01\nEnd Date,2024-03-07\n\nMetric,Value\n"
                                                  "Revenue,1270.00\nOrders,2\nAverage Order Value,635.00\nItems Sold,4\nTax,0.00\n"
                                                  "Discounts,0.00\nNet Sales,1270.00\nCost Of Goods Sold,0.00\nGross Profit,0.00\n"
                                                  "Gross Margin %,0.00\nOperating Expenses,0.00\nNet Profit,0.00\nNet Margin %,0.00");
  // A field with a comma or quote is wrapped in quotes and its inner quotes are doubled. The
  // status stays raw here, while the status table shows it as a title.
  EXPECT_NE(csv.find("ORD-1,2024-03-02,\"Banda, \"\"Ann\"\"\",Mobile Money,partially_refunded,1250.00"), std::string::npos) << csv;
  // The leading apostrophe makes a spreadsheet take the customer's name as text, not as a formula.
  EXPECT_NE(csv.find(",'=SUM(A1),"), std::string::npos) << csv;
  EXPECT_NE(csv.find("Partially Refunded,1\n"), std::string::npos) << csv;
  EXPECT_NE(csv.back(), '\n');

  // Filtered: the profit figures are unknown.
  const auto filtered = SalesReport::filtered(report, request(), "all", "nobody", "all");
  const std::string none = toCsv(*filtered);
  EXPECT_NE(none.find("Gross Profit,n/a\n"), std::string::npos);
  EXPECT_TRUE(none.ends_with("Order,Date,Customer,Payment,Status,Total"));
  const auto tables = reportTables(*filtered);
  ASSERT_EQ(tables.size(), 8u);
  // Row 8 is Gross Profit. The cell must hold text here, since std::get throws if it holds a
  // number.
  EXPECT_EQ(std::get<std::string>(tables[0].rows[8][1]), "n/a");
  EXPECT_EQ(salesExportColumns(tables[1])[1].type, "text");  // no rows: text columns

  // Reading the built workbook back checks the sheets as a reader sees them, not just that bytes
  // were produced.
  const docs::Workbook book = docs::readXlsx(buildSalesReportExcel(*report));
  std::vector<std::string> names;
  for (const auto& sheet : book.sheets) names.push_back(sheet.name());
  EXPECT_EQ(names, (std::vector<std::string>{"Summary", "Trend", "Payments", "Products", "Cashiers", "Customers", "Statuses", "Orders"}));
  EXPECT_EQ(book.sheets[7].cell(2, 5).text(), "Partially Refunded");  // newest first: row 2
  // Characters that Excel forbids in sheet names become spaces, runs of spaces shrink to one and
  // the ends are trimmed. If nothing is left, the name falls back to Report.
  EXPECT_EQ(safeSheetName(" a/b:c*? "), "a b c");
  EXPECT_EQ(safeSheetName("[]"), "Report");

  // An empty report must still produce a document. Only the PDF signature is checked, not the
  // layout.
  const std::string pdf = buildSalesReportPdfNow(*filtered);
  EXPECT_TRUE(pdf.starts_with("%PDF"));
}

}  // namespace
