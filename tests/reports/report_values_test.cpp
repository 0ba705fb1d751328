// The value rules every report view shares: values by kind, column kinds and headers, time stamps, the
// report shapes, purchase documents and their notes, and order item lines.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "support/typed_amounts.hpp"
#include "core/utils/price_formatter.hpp"
#include "screens/shared/report_values.hpp"

namespace {

using namespace reports;
using ordered_json = nlohmann::ordered_json;

class ReportValuesTest : public ::testing::Test {
 protected:
  ReportValuesTest() { PriceFormatter::configure(); }
  // Runs after a failed expectation too, so the dollar setting of one test cannot reach the tests
  // that follow in the same process.
  ~ReportValuesTest() override { PriceFormatter::configure(); }
};

TEST_F(ReportValuesTest, ValuesRenderByTheirExactKind) {
  struct Case {
    ordered_json value;
    const char* kind;
    std::string text;
  };
  // Numbers sent as text are formatted like numbers. Unreadable text stays as it is for money and
  // number but becomes 0.00% for percent. A number column keeps up to three decimals and drops
  // trailing zeros: 0.12345 gives 0.123 and 1234.5 gives 1,234.5. The minus sign stands before the
  // currency.
  const std::vector<Case> cases{
      {nullptr, "money", ""},
      {1234.5, "money", "MK 1,234.50"},
      {"-20", "money", "-MK 20.00"},
      // A money value that holds no number shows what was sent, not an amount of 0.
      {"abc", "money", "abc"},
      {"abc", "number", "abc"},
      {"12", "percent", "12.00%"},
      {-3, "percent", "-3.00%"},
      {"n/a", "percent", "0.00%"},
      {1234, "number", "1,234"},
      {1234.5, "number", "1,234.5"},
      {0.12345, "number", "0.123"},
      {-1234567.0, "number", "-1,234,567"},
      {"2500", "number", "2,500"},
      {"2025-03-05", "date", "2025-03-05"},
      {12, "MONEY", "12"},  // kinds compare exactly when rendering
      {true, "text", "true"},
      {7, "integer", "7"},
  };
  for (const auto& c : cases) EXPECT_EQ(_formatValue(c.value, c.kind), c.text) << c.value.dump() << " as " << c.kind;

  // A percentage is written as the business writes decimals.
  const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
  // The convention object lives to the end of the test, which is why it is created only after the
  // table above has been checked with a decimal point.
  EXPECT_EQ(_formatValue("12.5", "percent"), "12,50%");
  // So is a number column's figure.
  EXPECT_EQ(_formatValue(1234.5, "number"), "1\u00a0234,5");
  // The thousands are set apart by a no-break space. The escape takes exactly four hex digits, so
  // the 500 after it is ordinary text.
  EXPECT_EQ(_formatValue("2500", "number"), "2\u00a0500");
}

TEST_F(ReportValuesTest, ColumnKindsAndHeaders) {
  struct Case {
    ReportColumn column;
    bool money;
    bool numeric;
    std::string header;
  };
  // A blank label falls back to the key, and other labels are trimmed. The currency is appended
  // unless the label already ends in a code in capitals: "Total (USD)" stays, while "Total (usd)"
  // gains a second bracket. Unlike rendering, the column check accepts "Percent" with a capital.
  const std::vector<Case> cases{
      {{"total", "Total", "money"}, true, true, "Total (MK)"},
      {{"total", "Total (USD)", "money"}, true, true, "Total (USD)"},
      {{"total", "Total (usd)", "money"}, true, true, "Total (usd) (MK)"},
      // Money words match anywhere in the key or label, so a due date is a money column.
      {{"due_date", "Due date", "date"}, true, true, "Due date (MK)"},
      {{"x", "Amount", "MONEY"}, true, true, "Amount (MK)"},
      {{"net_sales", "  ", "text"}, true, true, "net_sales (MK)"},
      {{"rate", "Rate", "Percent"}, false, true, "Rate"},
      {{"name", " Name ", "text"}, false, false, "Name"},
      {{"code", "", "currency"}, true, true, "code (MK)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_isMoneyReportColumn(c.column), c.money) << c.column.key;
    // Money columns are numeric as well, but not the reverse: the rate is numeric and gets no
    // currency in its heading.
    EXPECT_EQ(_isNumericReportColumn(c.column), c.numeric) << c.column.key;
    EXPECT_EQ(_reportColumnLabel(c.column), c.header) << c.column.key;
  }
  // The heading names the business's currency as its amounts do, by its symbol.
  PriceFormatter::configure({.code = " usd ", .symbol = "$"});
  EXPECT_EQ(_reportColumnLabel({"total", "Total", "money"}), "Total ($)");
}

TEST_F(ReportValuesTest, TimeStampsShowInLocalTime) {
  const char* previous = std::getenv("TZ");
  // Copied before setenv, which may invalidate the pointer getenv returned. After that the pointer
  // serves only to tell whether the variable was set.
  const std::string saved = previous ? previous : "";
  // POSIX counts the offset from local time to UTC, so a zone east of Greenwich carries a minus
  // sign.
  setenv("TZ", "EET-2", 1);  // two hours east of UTC, no summer time
  // Makes the C library read the changed variable before any time is converted.
  tzset();
  EXPECT_EQ(_formatGeneratedAt("2025-03-05T12:07:00Z"), "5 Mar 2025, 14:07");
  EXPECT_EQ(_formatGeneratedAt("2025-03-05T09:30:00"), "5 Mar 2025, 09:30");  // no zone: local time
  EXPECT_EQ(_formatGeneratedAt("not a date"), "not a date");
  // 23:00 UTC is 01:00 on the next day here, so the day, the month and the year all roll over. The
  // blanks around the stamp are ignored.
  EXPECT_EQ(_formatOrderDate("  2025-12-31T23:00:00+00:00 "), "1 Jan 2026, 01:00");
  // Text that is no date is shown trimmed rather than dropped, while blanks alone and null give an
  // empty string.
  EXPECT_EQ(_formatOrderDate("  soon "), "soon");
  EXPECT_EQ(_formatOrderDate("   "), "");
  EXPECT_EQ(_formatOrderDate(nullptr), "");
  // An unset variable has to be unset again: an empty TZ would mean UTC, not the zone of the
  // system.
  if (previous) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST_F(ReportValuesTest, ReportShapesAreToldByTheirId) {
  // Joins the answers of three checks into one string, so a case also fails when a check that
  // should say no says yes. A goods receipt is both a purchase document and a receipt.
  const auto shape = [](const char* id) {
    ReportDocument document;
    document.id = id;
    return std::string(_isOrderDetailsReport(document) ? "orders" : "") + (_isPurchaseDocumentReport(document) ? "purchase" : "") +
           (_isReceiptReport(document) ? "+receipt" : "");
  };
  EXPECT_EQ(shape("sales.orders_detail"), "orders");
  EXPECT_EQ(shape("pos.session_orders"), "orders");
  EXPECT_EQ(shape("purchases.purchase_orders"), "purchase");
  EXPECT_EQ(shape("purchases.goods_receipts"), "purchase+receipt");
  // Ids are compared with their case, so a capital letter makes this an ordinary report.
  EXPECT_EQ(shape("Sales.orders_detail"), "");
}

TEST_F(ReportValuesTest, PurchaseRowsGroupByDocumentNumberInOrderOfFirstAppearance) {
  ReportDocument orders;
  orders.id = "purchases.purchase_orders";
  // The fourth row joins the group opened by the first, although other documents lie between them.
  // The blank number and the missing one do not share a group: each opens its own, numbered 1 and
  // 2.
  orders.rows = {
      {{"po_number", "PO-1"}, {"order_date", "2025-03-01"}, {"supplier", "Acme"}, {"status", "—"}, {"with_tax", 10}},
      {{"po_number", "  "}, {"with_tax", "2.5"}},
      {{"po_number", "PO-2"}, {"with_tax", "n/a"}},
      {{"po_number", "PO-1"}, {"with_tax", 5.5}},
      {{"with_tax", 1}},
  };
  const auto groups = _purchaseReportGroups(orders, orders.rows);
  std::vector<std::string> numbers;
  for (const auto& group : groups) numbers.push_back(group.number + " x" + std::to_string(group.rows.size()));
  EXPECT_EQ(numbers, (std::vector<std::string>{"PO-1 x2", "Unnumbered document 1 x1", "PO-2 x1", "Unnumbered document 2 x1"}));
  // 10 + 5.5 from the two rows of PO-1. In the group of PO-2 the text "n/a" adds nothing, so its
  // sum is 0.
  EXPECT_DOUBLE_EQ(groups[0].sum(), 15.5);
  EXPECT_DOUBLE_EQ(groups[2].sum(), 0.0);
  // The status holds only a dash and is left out of the details.
  EXPECT_EQ(groups[0].details(false),
            (std::vector<std::pair<std::string, std::string>>{{"Date", "2025-03-01"}, {"Supplier", "Acme"}}));
  // A leading part of the rows groups alone.
  EXPECT_EQ(_purchaseReportGroups(orders, std::span(orders.rows).first(1)).size(), 1u);

  ReportDocument receipts;
  receipts.id = "purchases.goods_receipts";
  receipts.rows = {{{"receipt", "GR-9"}, {"po_number", "PO-1"}, {"date", "2025-03-02"}, {"warehouse", "Main"}}};
  const auto received = _purchaseReportGroups(receipts, receipts.rows);
  ASSERT_EQ(received.size(), 1u);
  // For a receipt the number comes from "receipt"; the order's number moves to the details, so it
  // is still shown.
  EXPECT_EQ(received[0].number, "GR-9");
  EXPECT_EQ(received[0].details(true), (std::vector<std::pair<std::string, std::string>>{
                                           {"Date", "2025-03-02"}, {"Warehouse", "Main"}, {"Purchase order", "PO-1"}}));
}

TEST_F(ReportValuesTest, LineNotesOfReceiptsAndOrders) {
  // The flag selects the notes of a receipt. A quantity of zero, even sent as text, and a blank
  // reason give no note.
  EXPECT_EQ(_purchaseLineNotes({{"damaged", "0"}, {"rejected", 2}, {"batch", "B7"}, {"reason", " "}}, true),
            (std::vector<std::string>{"Rejected 2", "Batch B7"}));
  EXPECT_EQ(_purchaseLineNotes({{"damaged", 1.5}, {"reason", " Wet "}, {"expiry", "2026-01-01"}}, true),
            (std::vector<std::string>{"Damaged 1.5", "Wet", "Expires 2026-01-01"}));
  // As an order line the same batch is ignored and the discount is written as money; a discount of
  // zero gives no note.
  EXPECT_EQ(_purchaseLineNotes({{"discount", "12"}, {"batch", "B7"}}, false), (std::vector<std::string>{"Discount MK 12.00"}));
  EXPECT_TRUE(_purchaseLineNotes({{"discount", 0}}, false).empty());
}

TEST_F(ReportValuesTest, OrderRowsItemLinesAndStatus) {
  // Reads the name of each line, with "?" in place of a missing one, so a nameless line stays
  // visible in the result.
  const auto names = [](const ordered_json& row) {
    std::vector<std::string> found;
    for (const auto& line : _orderItemLines(row)) found.push_back(_orderRowText(line, "name", "?"));
    return found;
  };
  // An empty list of lines counts as none, so the text is split instead, at semicolons and at line
  // breaks, and the blank pieces are dropped.
  EXPECT_EQ(names({{"item_lines", ordered_json::array()}, {"items", "Bread x2; Milk\r\nEggs;;"}}),
            (std::vector<std::string>{"Bread x2", "Milk", "Eggs"}));
  EXPECT_TRUE(names({{"items", "No item lines"}}).empty());
  // Once there are lines the text is ignored. The 5 is no object and is skipped; the object
  // without a name is kept.
  EXPECT_EQ(names({{"item_lines", {{{"name", "Tea"}}, 5, {{"sku", "X"}}}}, {"items", "ignored"}}),
            (std::vector<std::string>{"Tea", "?"}));

  // Voided comes before refunded, and refunded before the status text. The next two cases show
  // that only a JSON true sets a flag, not the text "true" or the number 1.
  EXPECT_EQ(_orderStatusText({{"is_void", true}, {"is_refunded", true}, {"status", "paid"}}), "Voided");
  EXPECT_EQ(_orderStatusText({{"is_void", "true"}, {"is_refunded", true}}), "Refunded");
  EXPECT_EQ(_orderStatusText({{"is_void", 1}, {"status", " paid "}}), "paid");
  EXPECT_EQ(_orderStatusText(ordered_json::object()), "Unknown");
  EXPECT_EQ(_orderRowText({{"total", 12.5}}, "total"), "12.5");
}

TEST_F(ReportValuesTest, TheCashierFilterIsSetApart) {
  const ReportFilterLabels filters{{"POS session", "S-1"}, {"Cashier", "Ann"}, {"cashier", "Bo"}, {"Cashier", "Cy"}};
  EXPECT_EQ(_cashierFilterLabel(filters), "Ann");
  // Both "Cashier" entries are taken out although only the first is reported. The lower-case name
  // is another label and stays.
  EXPECT_EQ(_otherAppliedFilters(filters), (ReportFilterLabels{{"POS session", "S-1"}, {"cashier", "Bo"}}));
  EXPECT_EQ(_cashierFilterLabel({{"Register", "Front"}}), std::nullopt);
}

}  // namespace
