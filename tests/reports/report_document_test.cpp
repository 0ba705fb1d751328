// The report library's document pane and cards: page ranges, the texts of the order and purchase cards,
// the arrangement by width, the split of a drag on a resizable sheet; and on the headless tester the
// pane's four faces, paging through 26 rows, the resets of the page and the view mode, the purchase and
// order cards, the narrow row list, the summary tickets, the cell tooltips and the export button.

#include <gtest/gtest.h>

#include "core/utils/price_formatter.hpp"
#include "screens/reports/report_document.hpp"
#include "screens/reports/reports_screen.hpp"
#include "testing/tester.hpp"
#include "ui/overlay.hpp"
#include "ui/resizable_sheet.hpp"

namespace {

using namespace reports;
using ordered_json = nlohmann::ordered_json;
namespace find = ui::testing::find;

// Expected prices go through the same formatter as the library's texts, so the assertions hold
// whatever currency or number of decimals is set. Write new expectations this way, not with a
// literal price.
std::string money(double value) { return PriceFormatter::format(value); }

// Every part of the document is fixed but the id, the number of rows and the start of the period.
// The paging test passes another start to get what the pane takes for another run of the same
// report.
ReportDocument reportDocumentTestDocumentOf(std::string id, std::size_t rows, std::string start = "2024-06-01") {
  ReportDocument document;
  document.id = std::move(id);
  document.title = "Stock on hand";
  document.category = "inventory";
  document.generatedAt = "2024-06-10T09:30:00";
  document.period = {.startDate = std::move(start), .endDate = "2024-06-10"};
  // One text column to serve as a title, one money column whose heading gains a currency code in
  // the grid, and one text column that may be empty.
  document.columns = {{.key = "name", .label = "Product", .type = "text"},
                      {.key = "value", .label = "Stock value", .type = "money"},
                      {.key = "note", .label = "Note", .type = "text"}};
  for (std::size_t i = 0; i < rows; ++i) {
    // Row i is named and valued from i + 1, so i = 1 gives "Item 2" with 20. The first row alone
    // has an empty note, which the row-entry test relies on.
    document.rows.push_back({{"name", "Item " + std::to_string(i + 1)}, {"value", 10.0 * (i + 1)}, {"note", i == 0 ? "" : "ok"}});
  }
  return document;
}

TEST(ReportDocumentRulesTest, PageRangesAndButtons) {
  // Each case gives the row total, the page size and the stored page index, counted from 0, then
  // the text and which buttons work.
  struct Case {
    std::size_t total, size, index;
    const char* text;
    bool previous, next;
  } cases[] = {
      {26, 25, 0, "Showing 1-25 of 26", false, true},  {26, 25, 1, "Showing 26-26 of 26", true, false},
      {26, 25, 7, "Showing 26-26 of 26", true, false},  // a stored page past the end shows the last
      {100, 10, 2, "Showing 21-30 of 100", true, true}, {3, 25, 0, "Showing 1-3 of 3", false, false},
      {25, 25, 1, "Showing 1-25 of 25", false, false},  {0, 25, 0, "Showing 0-0 of 0", false, false},
  };
  for (const Case& c : cases) {
    // The index is held to the last page before anything else is worked out. With 26 rows of 25
    // there are two pages, so index 7 becomes 1 and shows row 26. With 25 rows the only page is
    // full, so index 1 becomes 0 and both buttons are off.
    const _ReportPageRange range = _reportPageRange(c.total, c.size, c.index);
    EXPECT_EQ(range.text(), c.text) << c.total << "/" << c.size << "/" << c.index;
    EXPECT_EQ(range.hasPrevious(), c.previous) << c.text;
    EXPECT_EQ(range.hasNext(), c.next) << c.text;
  }
}

TEST(ReportDocumentRulesTest, ArrangementByWidthAndCountTexts) {
  // Both limits are tested on either side: 1200 is already the desktop arrangement, and 480
  // already puts the toolbar on one line.
  EXPECT_FALSE(_isDesktopArrangement(1199));
  EXPECT_TRUE(_isDesktopArrangement(1200));
  EXPECT_TRUE(_stacksToolbar(479));
  EXPECT_FALSE(_stacksToolbar(480));
  EXPECT_EQ(_reportCountText(1), "1 report");
  EXPECT_EQ(_reportCountText(12), "12 reports");
  EXPECT_EQ(_bannerBusinessName(std::nullopt), "Selected business");
  // The 42 characters are exactly the first sentence, so the wording after it can change without
  // breaking this test.
  EXPECT_EQ(_emptyReportsText(std::nullopt).substr(0, 42), "Reports are unavailable for this business.");
  std::vector<ReportDefinition> tiles(2);
  tiles[0].id = "a";
  tiles[1].id = "b";
  // With no choice stored the first tile is marked, a stored id marks its own tile, and an empty
  // list marks none even when an id is stored.
  EXPECT_EQ(_markedReportId(tiles, std::nullopt), "a");
  EXPECT_EQ(_markedReportId(tiles, std::string("b")), "b");
  EXPECT_FALSE(_markedReportId({}, std::string("b")));
}

TEST(ReportDocumentRulesTest, HeaderChipsAndRowEntries) {
  // An empty start, end and generation time show what the header does with blanks. The period chip
  // stays as a bare " to ", the generation chip is left out, and one row is counted in the
  // singular.
  ReportDocument document = reportDocumentTestDocumentOf("inventory.stock", 1, "");
  document.period.endDate = "";
  document.generatedAt = "";
  EXPECT_EQ(_reportMetaTexts(document), (std::vector<std::string>{" to ", "1 row"}));
  // The narrow list's labels are the document's own; empty values are left out.
  const _ReportRowEntry entry = _reportRowEntry(document, document.rows[0]);
  // The first column's value becomes the title and the others become parts of label and value. The
  // empty note gives no part, so only the stock value remains.
  EXPECT_EQ(entry.title, "Item 1");
  EXPECT_EQ(entry.parts, (std::vector<std::string>{"Stock value " + money(10)}));
}

// A drag first changes the sheet's height within its limits, and only what the height can't take
// is passed on to the list.
TEST(ReportDocumentRulesTest, DragsResizeTheSheetBeforeTheList) {
  struct Case {
    double height, deltaY, expectedHeight, leftover;
  } cases[] = {
      {500, -100, 600, 0},   // up: grows
      {900, -100, 950, -50}, // up past the largest: the rest scrolls the list
      {600, 50, 550, 0},     // down: shrinks
      {520, 50, 500, 30},    // down past the smallest
      {950, -10, 950, -10},
  };
  for (const Case& c : cases) {
    // The sheet may be 500 to 950 high, and a negative delta makes it taller. From 900 a drag of
    // -100 asks for 1000: the sheet takes 50 and stops at 950, leaving -50. From 520 a drag of 50
    // takes 20 down to 500 and leaves 30.
    const ui::SheetDragSplit split = ui::splitSheetDrag(c.height, 500, 950, c.deltaY);
    EXPECT_DOUBLE_EQ(split.height, c.expectedHeight) << c.height << " " << c.deltaY;
    // The leftover keeps the sign of the drag, so the list scrolls the same way the finger was
    // going. At the limit already, as with 950 and -10, the whole drag is left over.
    EXPECT_DOUBLE_EQ(split.leftover, c.leftover) << c.height << " " << c.deltaY;
  }
}

TEST(ReportCardsTest, OrderCardTexts) {
  // The formatter's settings are shared by the whole program, so they are set here before either
  // side formats a price.
  PriceFormatter::configure();
  // The second line's name and the session are only blanks, while the customer ends in one. These
  // show where blank text is replaced, dropped or kept.
  const ordered_json three = {{"order_id", 41}, {"order_number", "ORD-41"}, {"item_count", 3}, {"item_quantity", 5},
                              {"item_lines", {{{"name", "Soap"}}, {{"name", " "}}, {{"name", "Salt"}}}},
                              {"customer", "Ann "}, {"cashier", "Bo"}, {"session", "  "}};
  EXPECT_EQ(_orderCardKey(three), "order-41");
  // Only the first two names are listed, so "Salt" is missing, and a blank name takes a place as
  // "Unnamed item".
  EXPECT_EQ(_orderCountsLine(three), "3 items · Qty 5 · Soap, Unnamed item");
  // A value of only blanks is left out, but other values are printed untrimmed. That is why two
  // blanks follow "Ann" before the dot.
  EXPECT_EQ(_orderPeopleLine(three), "Ann  · Cashier: Bo");
  EXPECT_TRUE(_orderPaymentFacts(three).empty());

  const ordered_json bare = {{"item_count", 0}, {"item_quantity", 0}, {"paid_amount", 12}};
  // With neither an order id nor a number the key falls back to a fixed word, so such orders all
  // share one key.
  EXPECT_EQ(_orderCardKey(bare), "order-Order");
  // Zero counts are still printed, and without item lines the names are left off along with their
  // separator.
  EXPECT_EQ(_orderCountsLine(bare), "0 items · Qty 0");
  EXPECT_FALSE(_orderPeopleLine(bare));
  EXPECT_TRUE(_orderPaymentFacts(bare).empty());  // "paid_amount" alone is no payment line

  // A tax of 0 is still a tax that was given, so it is enough to bring up the payment facts.
  // Discount and paid then appear too, with empty values, while the payment method is listed only
  // when the order has one.
  const ordered_json taxed = {{"order_tax", 0}};
  using Facts = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(_orderPaymentFacts(taxed), (Facts{{"Order discount", ""}, {"Order tax", money(0)}, {"Paid", ""}}));
  // The discount comes as text and is still formatted as an amount. The facts keep a fixed order:
  // payment, discount, tax, paid.
  const ordered_json paid = {{"payment_method", "cash"}, {"order_discount", "2.5"}, {"paid_amount", 10}};
  EXPECT_EQ(_orderPaymentFacts(paid), (Facts{{"Payment", "cash"}, {"Order discount", money(2.5)}, {"Order tax", ""}, {"Paid", money(10)}}));

  // An empty optional means the card has no such line at all, which differs from a line with empty
  // text.
  struct Line {
    ordered_json line;
    std::optional<std::string> detail, adjustments;
  } lines[] = {
      {{{"discount", 0}, {"tax", "0"}}, std::nullopt, std::nullopt},
      {{{"discount", 2.5}}, std::nullopt, "Discount " + money(2.5) + " · Tax "},
      {{{"tax", "abc"}, {"quantity", 2}, {"unit", "kg"}, {"sku", "S-1"}, {"line_type", "product"}}, "product · SKU S-1 · 2 kg", std::nullopt},
      {{{"quantity", 1.5}, {"unit", " "}}, "1.5", std::nullopt},
  };
  for (const Line& l : lines) {
    // The detail line joins type, SKU and quantity, skipping what is missing. A blank unit is
    // dropped, so 1.5 stands alone.
    EXPECT_EQ(_orderItemDetailLine(l.line), l.detail) << l.line.dump();
    // Adjustments appear only when the discount or the tax is a number other than zero. "0" and
    // "abc" don't count, while a discount of 2.5 brings up both labels, the tax with nothing after
    // it.
    EXPECT_EQ(_orderItemAdjustmentsLine(l.line), l.adjustments) << l.line.dump();
  }
}

TEST(ReportCardsTest, PurchaseCardTexts) {
  PriceFormatter::configure();
  ReportDocument receipts;
  receipts.id = "purchases.goods_receipts";
  // The one row uses the field names of a goods receipt: product, accepted and damaged, where an
  // order has item, quantity and discount.
  receipts.rows = {{{"receipt", "GRN-1"}, {"supplier", "Agro"}, {"product", " Maize "}, {"accepted", 4}, {"unit", "bag"},
                    {"unit_cost", 10}, {"with_tax", 46}, {"damaged", 1}}};
  const auto groups = _purchaseReportGroups(receipts, receipts.rows);
  ASSERT_EQ(groups.size(), 1u);
  // The flag picks the receipt's fields over the order's. The card's total is the sum of with_tax
  // over its lines, here the single 46.
  EXPECT_EQ(_purchaseCardLine(groups[0], true), "Agro · 1 line · " + money(46));
  // The title is trimmed, unlike the customer on an order card.
  EXPECT_EQ(_purchaseLineTitle(receipts.rows[0], true), "Maize");
  EXPECT_EQ(_purchaseLineSubtitle(receipts.rows[0], true),
            "4 bag · " + money(10) + " per unit · " + money(46) + " with tax · Damaged 1");
  // An order line with no item name and no unit: the title falls back, the quantity stands without
  // a unit, and the last part names the discount in place of the damaged count.
  const ordered_json order = {{"quantity", 3}, {"unit_cost", 2}, {"with_tax", 6}, {"discount", 1}};
  EXPECT_EQ(_purchaseLineTitle(order, false), "Unnamed item");
  EXPECT_EQ(_purchaseLineSubtitle(order, false),
            "3 · " + money(2) + " per unit · " + money(6) + " with tax · Discount " + money(1));
}

// ---- The pane on the headless tester

class ReportPaneTest : public ::testing::Test {
 protected:
  ReportPaneTest() { PriceFormatter::configure(); }

  // Pumps the pane into the same tester each time, so a second call acts as a refresh of the pane
  // already on screen. The export flag and the window width are read during the call, so a test
  // must set them first.
  void show(std::optional<state::AsyncValue<ReportDocument>> value, bool withReport = true) {
    // Without a report the optional stays empty, which stands for nothing chosen in the library.
    std::optional<ReportDefinition> report;
    if (withReport) {
      report.emplace();
      report->id = "inventory.stock";
    }
    tester.pumpView(ui::SnackBarHost{
        .child = ui::Scroll{.child = _ReportDocumentPane{.report = report, .document = std::move(value), .exporting = exporting,
                                                        .onExport = [this](std::shared_ptr<const ReportDocument> document,
                                                                           ReportExportFormat format) {
                                                          // The export is only noted down, so a test can check
                                                          // which document and format were asked for without
                                                          // building a file.
                                                          exported.emplace_back(document->id, format);
                                                        },
                                                        .desktop = tester.engine().metrics().size.width >= 1200, .inset = 16,
                                                        .onRetry = [this] { ++retries; }, .openState = openState}}});
    tester.pumpAndSettle();
  }
  void showDocument(ReportDocument document) { show(state::AsyncValue<ReportDocument>::data(std::move(document))); }
  // The page range is drawn only for a table or cards with rows. Call this when neither an empty
  // document nor the chart is showing.
  std::string range() const { return tester.one(find::key("report-page-range")).textContent(); }

  ui::testing::Tester tester{{1280, 6000}};  // tall enough to show a page of 25 cards
  bool exporting = false;
  int retries = 0;
  std::vector<std::pair<std::string, ReportExportFormat>> exported;
  // Kept by the fixture and handed to each pane, so which cards are open doesn't depend on the
  // cards staying on screen.
  std::shared_ptr<_ReportCardOpenState> openState = std::make_shared<_ReportCardOpenState>();
};

TEST_F(ReportPaneTest, TheFourFaces) {
  show(std::nullopt);
  EXPECT_TRUE(tester.exists(find::text("Choose a report")));
  // A missing report wins over the value: even a loading document shows the invitation to choose.
  show(state::AsyncValue<ReportDocument>{}, false);
  EXPECT_TRUE(tester.exists(find::text("Choose a report")));
  // A default AsyncValue is still loading, so the skeleton is shown.
  show(state::AsyncValue<ReportDocument>{});
  EXPECT_TRUE(tester.exists(find::key("document-skeleton")));
  show(state::AsyncValue<ReportDocument>::error(std::make_exception_ptr(std::runtime_error("Server down"))));
  EXPECT_TRUE(tester.exists(find::text("Report failed to load")));
  // The exception's message is put after a fixed sentence and gets a closing full stop.
  EXPECT_TRUE(tester.exists(find::text("Could not load the report. Server down.")));
  tester.tap(find::key("report-retry"));
  EXPECT_EQ(retries, 1);
  // A document without rows still has its header and generation time, but no page range, and its
  // export button gives the reason in its tooltip.
  showDocument(reportDocumentTestDocumentOf("inventory.stock", 0));
  EXPECT_TRUE(tester.exists(find::text("No rows for this period")));
  EXPECT_FALSE(tester.exists(find::key("report-page-range")));
  EXPECT_TRUE(tester.exists(find::text("Generated " + _formatGeneratedAt("2024-06-10T09:30:00"))));
  EXPECT_TRUE(tester.exists(find::tooltip("No rows to export")));
  tester.tap(find::key("report-export"));
  tester.pumpAndSettle();
  // The tap on the disabled button must open no menu, so the first format isn't on screen.
  EXPECT_FALSE(tester.exists(find::text("Export as PDF (.pdf)")));
}

TEST_F(ReportPaneTest, PagesResetForAnotherRunAndAfterTheChart) {
  // 26 rows are one more than the default page of 25, which gives a second page with a single row.
  showDocument(reportDocumentTestDocumentOf("inventory.stock", 26));
  EXPECT_EQ(range(), "Showing 1-25 of 26");
  EXPECT_TRUE(tester.exists(find::text("Rows per page")));
  // Row keys count from 0, so the first page ends with key 24 and key 25 belongs to the next page.
  EXPECT_TRUE(tester.exists(find::key("report-grid-row-24")));
  EXPECT_FALSE(tester.exists(find::key("report-grid-row-25")));
  // The grid fills its card when its columns fit.
  EXPECT_NEAR(tester.rectOf(find::key("report-grid-heading")).width, tester.rectOf(find::key("report-grid")).width, 1);
  // The grid heading carries the currency code of money columns.
  EXPECT_TRUE(tester.exists(find::text(_reportColumnLabel({.key = "value", .label = "Stock value", .type = "money"}))));
  tester.tap(find::key("report-previous-page"));  // disabled on the first page
  tester.pumpAndSettle();
  EXPECT_EQ(range(), "Showing 1-25 of 26");
  tester.tap(find::key("report-next-page"));
  tester.pumpAndSettle();
  EXPECT_EQ(range(), "Showing 26-26 of 26");
  // The second page is the last one, so another tap on next must leave the range as it is.
  tester.tap(find::key("report-next-page"));
  tester.pumpAndSettle();
  EXPECT_EQ(range(), "Showing 26-26 of 26");

  // A refresh of the same run with as many rows keeps the page; another period goes back to page 1.
  showDocument(reportDocumentTestDocumentOf("inventory.stock", 26));
  EXPECT_EQ(range(), "Showing 26-26 of 26");
  // Only the start date differs here, and that alone makes it another run.
  showDocument(reportDocumentTestDocumentOf("inventory.stock", 26, "2024-05-01"));
  EXPECT_EQ(range(), "Showing 1-25 of 26");

  // Leaving for the chart and coming back starts the table afresh.
  tester.tap(find::key("report-next-page"));
  tester.pumpAndSettle();
  tester.tap(find::text("Chart"));
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.exists(find::key("report-page-range")));
  // The mode is read from the explorer itself, since the chart has no page range to tell it by.
  EXPECT_EQ(tester.view<_ReportDataExplorer>(find::key("report-explorer")).mode(), _ReportViewMode::chart);
  // A refresh of the same run keeps the chart; a run for another period shows the table again.
  showDocument(reportDocumentTestDocumentOf("inventory.stock", 26, "2024-05-01"));
  EXPECT_EQ(tester.view<_ReportDataExplorer>(find::key("report-explorer")).mode(), _ReportViewMode::chart);
  // A third start date, so this is another run again and the view mode goes back to the table
  // along with the page.
  showDocument(reportDocumentTestDocumentOf("inventory.stock", 26, "2024-04-01"));
  EXPECT_EQ(range(), "Showing 1-25 of 26");
  tester.tap(find::text("Chart"));
  tester.pumpAndSettle();
  tester.tap(find::text("Table"));
  tester.pumpAndSettle();
  EXPECT_EQ(range(), "Showing 1-25 of 26");
}

TEST_F(ReportPaneTest, PurchaseAndOrderReportsPageThroughCards) {
  ReportDocument orders = reportDocumentTestDocumentOf("purchases.purchase_orders", 0);
  for (int i = 0; i < 40; ++i) {
    // The number i % 3 spreads 40 lines over three orders. PO-0 gets i = 0, 3, ... 39, which is 14
    // lines, and the other two get 13 each.
    orders.rows.push_back({{"po_number", "PO-" + std::to_string(i % 3)}, {"item", "Line " + std::to_string(i)}, {"quantity", 1}, {"with_tax", 5}});
  }
  showDocument(orders);
  // The pager counts documents and not lines, so 40 lines make one page of three cards.
  EXPECT_EQ(range(), "Showing 1-3 of 3");
  EXPECT_TRUE(tester.exists(find::text("Documents per page")));
  EXPECT_EQ(tester.count(find::key("purchase-number")), 3u);
  // PO-0's 14 lines at 5 each come to 70.
  EXPECT_TRUE(tester.exists(find::text("14 lines · " + money(70))));
  // Each card's toggle has the same key, so the search is narrowed to the card it belongs to.
  tester.tap(find::key("report-card-toggle").inside(find::key("purchase-PO-0")));
  tester.pumpAndSettle();
  // 39 is divisible by 3, so this is the last line of PO-0.
  EXPECT_TRUE(tester.exists(find::text("Line 39")));

  ReportDocument details = reportDocumentTestDocumentOf("sales.orders_detail", 0);
  for (int i = 0; i < 30; ++i) details.rows.push_back({{"order_id", i}, {"order_number", "ORD-" + std::to_string(i)}, {"status", "paid"}});
  // Only the first order gets item lines. The others stay without the field, for the empty message
  // checked at the end.
  details.rows[0]["item_lines"] = ordered_json::array({{{"name", "Soap"}}, {{"name", "Salt"}}, {{"name", "Oil"}}});
  showDocument(details);
  EXPECT_EQ(range(), "Showing 1-25 of 30");
  EXPECT_EQ(tester.count(find::key("order-title")), 25u);
  // An opened card is open again when its page comes back.
  tester.tap(find::key("report-card-toggle").inside(find::key("order-0")));
  tester.pumpAndSettle();
  EXPECT_EQ(tester.count(find::type<_OrderItemReportRow>()), 3u);
  tester.tap(find::key("report-next-page"));
  tester.pumpAndSettle();
  tester.tap(find::key("report-previous-page"));
  tester.pumpAndSettle();
  // Line keys count from 0, so this is the third item, shown without a second tap on the toggle.
  EXPECT_TRUE(tester.exists(find::key("order-line-2")));
  tester.tap(find::key("report-card-toggle").inside(find::key("order-1")));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::text("No item details available.")));
}

TEST_F(ReportPaneTest, NarrowListTicketsTooltipsAndExport) {
  ReportDocument document = reportDocumentTestDocumentOf("inventory.stock", 2);
  // 120 letters without a blank are too wide for the note column, so the cell has to be cut.
  document.rows[1]["note"] = std::string(120, 'x');
  // Seven figures are more than there are accent colours, and their ticket keys run from 0 to 6.
  for (int i = 0; i < 7; ++i) document.summary.push_back({.label = "Figure " + std::to_string(i), .value = i, .type = "number"});
  showDocument(document);
  EXPECT_TRUE(tester.exists(find::key("ticket-6")));
  // The accents repeat after five, so tickets 5 and 6 take the colours of 0 and 1.
  EXPECT_EQ(_ticketAccent(5), _ticketAccent(0));
  EXPECT_EQ(_ticketAccent(6), _ticketAccent(1));
  EXPECT_EQ(_ticketAccent(0), ui::Color::rgb(0x2457D9));
  // A cell cut at 280 shows the whole text as its tooltip.
  EXPECT_TRUE(tester.exists(find::tooltip(std::string(120, 'x'))));
  EXPECT_TRUE(tester.exists(find::tooltip("Export report")));
  tester.tap(find::key("report-export"));
  tester.pumpAndSettle();
  tester.tap(find::text("Export as PDF (.pdf)"));
  tester.pumpAndSettle();
  // Stops the test here if nothing was exported, since the next line reads the first entry.
  ASSERT_EQ(exported.size(), 1u);
  EXPECT_EQ(exported[0].second, ReportExportFormat::pdf);

  // While exporting, the face says so and opens nothing; the tooltip still follows the rows.
  exporting = true;
  showDocument(document);
  EXPECT_TRUE(tester.exists(find::text("Exporting...")));
  EXPECT_TRUE(tester.exists(find::tooltip("Export report")));
  tester.tap(find::key("report-export"));
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.exists(find::text("Export as Excel (.xlsx)")));

  // A phone-wide window lists the rows, labelled without the currency suffix.
  exporting = false;
  // With no summary there are no tickets either, which the last line checks.
  document.summary.clear();
  // The width must change before the document is shown, because the desktop flag is worked out
  // from it at that moment.
  tester.setWindowSize({400, 800});
  showDocument(document);
  EXPECT_TRUE(tester.exists(find::key("report-row-list")));
  EXPECT_FALSE(tester.exists(find::key("report-grid")));
  EXPECT_TRUE(tester.exists(find::text("Stock value " + money(10))));
  EXPECT_FALSE(tester.exists(find::key("ticket-0")));
}

}  // namespace
