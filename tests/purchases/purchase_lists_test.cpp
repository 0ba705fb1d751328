// The goods receipts, supplier bills and supplier payments lists' own rules: what a search and a range of
// days keep, the sort a header tap gives and where its arrow stands, each bill's row actions, paid share
// and overdue mark, the method chip, and the bulk payment's selection and body.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data/services/local_time.hpp"
#include "screens/purchases/bulk_supplier_payment.hpp"
#include "screens/purchases/goods_receipt_screen.hpp"
#include "screens/purchases/purchase_payments_screen.hpp"
#include "screens/purchases/supplier_invoices_screen.hpp"

namespace {

using json = nlohmann::json;

ui::Date purchaseListsTestDay(int y, unsigned m, unsigned d) { return ui::Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)}; }

GoodsReceipt purchaseListsTestReceipt(const char* number, const char* po, const char* supplier, const char* warehouse, const char* at, const char* status = "draft",
                     int lines = 0) {
  json items = json::array();
  for (int n = 0; n < lines; ++n) items.push_back({{"id", n + 1}, {"product_name", "Tea"}});
  return GoodsReceipt::fromJson(json{{"id", 1}, {"receipt_number", number}, {"purchase_order_number", po}, {"supplier_name", supplier},
                                     {"warehouse_name", warehouse}, {"receipt_date", at}, {"status", status}, {"items", items}});
}

std::vector<std::string> numbers(const std::vector<GoodsReceipt>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.receiptNumber);
  return out;
}

// 1 May to 3 May keeps the whole of both days, in local time: a receipt at midnight of the first day
// (a receipt dated by day only) and one at 23:59 of the last; not one at midnight after it.
TEST(PurchaseLists, ARangeOfDaysKeepsTheWholeOfItsFirstAndLastDay) {
  const std::vector<GoodsReceipt> held{purchaseListsTestReceipt("GRN-1", "PO-1", "Acme", "Main", "2026-04-30T23:59:59"),
                                       purchaseListsTestReceipt("GRN-2", "PO-1", "Acme", "Main", "2026-05-01"),
                                       purchaseListsTestReceipt("GRN-3", "PO-1", "Acme", "Main", "2026-05-03T23:59:00"),
                                       purchaseListsTestReceipt("GRN-4", "PO-1", "Acme", "Main", "2026-05-04T00:00:00")};
  const ui::DateRange may{purchaseListsTestDay(2026, 5, 1), purchaseListsTestDay(2026, 5, 3)};
  const GoodsReceiptSortState byNumber{GoodsReceiptSortColumn::receiptNumber, true};
  EXPECT_EQ(numbers(filterAndSortReceipts(held, "", may, byNumber)), (std::vector<std::string>{"GRN-2", "GRN-3"}));
  EXPECT_EQ(purchasingRangeLabel(may), "1 May - 3 May");

  const SupplierInvoice billed = SupplierInvoice::fromJson(json{{"id", 4}, {"invoice_number", "B-4"}, {"invoice_date", "2026-05-03"}});
  EXPECT_EQ(filterAndSortInvoices({billed}, "", may, {}).size(), 1u);
  EXPECT_TRUE(filterAndSortInvoices({billed}, "", ui::DateRange{purchaseListsTestDay(2026, 5, 4), purchaseListsTestDay(2026, 5, 9)}, {}).empty());
  const PurchasePayment paid = PurchasePayment::fromJson(json{{"id", 5}, {"payment_date", "2026-05-01T00:00:00"}, {"supplier", 3}});
  EXPECT_EQ(filterAndSortPayments({paid}, "", may, std::nullopt, {}).size(), 1u);
  EXPECT_TRUE(filterAndSortPayments({paid}, "", may, std::int64_t{4}, {}).empty());
}

// A search ignores case and looks only at the receipt's and order's numbers and the supplier's name.
TEST(PurchaseLists, ASearchLooksAtNumbersAndTheSupplierInAnyCase) {
  const std::vector<GoodsReceipt> held{purchaseListsTestReceipt("GRN-ABC", "PO-9", "Zeta", "Tea House", "2026-05-02"),
                                       purchaseListsTestReceipt("GRN-2", "PO-ABC", "Zeta", "Main", "2026-05-02"),
                                       purchaseListsTestReceipt("GRN-3", "PO-3", "Abc Foods", "Main", "2026-05-02"),
                                       purchaseListsTestReceipt("GRN-4", "PO-4", "Zeta", "Abc Store", "2026-05-02")};
  const GoodsReceiptSortState byNumber{GoodsReceiptSortColumn::receiptNumber, true};
  EXPECT_EQ(numbers(filterAndSortReceipts(held, "abc", std::nullopt, byNumber)), (std::vector<std::string>{"GRN-2", "GRN-3", "GRN-ABC"}));
  EXPECT_TRUE(filterAndSortReceipts(held, "tea", std::nullopt, byNumber).empty());
  const SupplierInvoice bill = SupplierInvoice::fromJson(json{{"invoice_number", "inv-7"}, {"reference", "ABC"}, {"supplier_name", "Zeta"}});
  EXPECT_EQ(filterAndSortInvoices({bill}, "INV", std::nullopt, {}).size(), 1u);
  EXPECT_TRUE(filterAndSortInvoices({bill}, "ABC", std::nullopt, {}).empty());
}

// Header taps from each list's start, and the header that bears the arrow.
TEST(PurchaseLists, HeaderTapsSortAndPlaceTheArrow) {
  using R = GoodsReceiptSortColumn;
  GoodsReceiptSortState sort{R::date, false};
  sort = sort.tapped(R::receiptNumber);
  EXPECT_EQ(sort, (GoodsReceiptSortState{R::receiptNumber, true}));
  sort = sort.tapped(R::receiptNumber);
  EXPECT_EQ(sort, (GoodsReceiptSortState{R::receiptNumber, false}));
  const std::vector<std::pair<R, int>> arrows{{R::receiptNumber, 0}, {R::poNumber, 1}, {R::supplier, 2}, {R::warehouse, 3},
                                              {R::date, 4}, {R::items, 5}, {R::status, 6}};
  for (const auto& [column, index] : arrows) EXPECT_EQ(goodsReceiptSortColumnIndex(column), index);

  EXPECT_EQ((InvoiceSortState{InvoiceSortColumn::invoiceDate, false}.tapped(InvoiceSortColumn::dueDate)),
            (InvoiceSortState{InvoiceSortColumn::dueDate, true}));
  EXPECT_EQ(static_cast<int>(InvoiceSortColumn::dueDate), 4);
  EXPECT_EQ((PaymentSortState{PaymentSortColumn::paymentDate, false}.tapped(PaymentSortColumn::amount)),
            (PaymentSortState{PaymentSortColumn::amount, true}));
  EXPECT_EQ(static_cast<int>(PaymentSortColumn::amount), 4);

  // Texts by character codes, capitals first; the line count; a descending sort reverses.
  const std::vector<GoodsReceipt> held{purchaseListsTestReceipt("grn-1", "PO", "b", "W", "2026-05-02", "received", 3),
                                       purchaseListsTestReceipt("GRN-2", "PO", "B", "W", "2026-05-01", "completed", 1)};
  EXPECT_EQ(numbers(filterAndSortReceipts(held, "", std::nullopt, {R::supplier, true})), (std::vector<std::string>{"GRN-2", "grn-1"}));
  EXPECT_EQ(numbers(filterAndSortReceipts(held, "", std::nullopt, {R::items, false})), (std::vector<std::string>{"grn-1", "GRN-2"}));
  EXPECT_EQ(numbers(filterAndSortReceipts(held, "", std::nullopt, {R::status, true})), (std::vector<std::string>{"GRN-2", "grn-1"}));
}

// A disputed bill pauses payment recording: it offers its reopening only; a paid one only its details.
TEST(PurchaseLists, EachBillStatusOffersItsRowActions) {
  using K = InvoiceRowActionKind;
  const InvoiceRowAction view{K::view, "View Details"};
  const InvoiceRowAction pay{K::recordPayment, "Record Payment"};
  const InvoiceRowAction dispute{K::changeStatus, "Dispute Invoice", "disputed"};
  const std::vector<std::pair<SupplierInvoiceStatus, std::vector<InvoiceRowAction>>> table{
      {SupplierInvoiceStatus::paid, {view}},
      {SupplierInvoiceStatus::disputed, {view, {K::changeStatus, "Reopen Invoice", "pending"}}},
      {SupplierInvoiceStatus::pending, {view, pay, dispute}},
      {SupplierInvoiceStatus::matched, {view, pay, dispute}},
      {SupplierInvoiceStatus::partial, {view, pay, dispute}},
      {SupplierInvoiceStatus::overdue, {view, pay, dispute}}};
  for (const auto& [status, actions] : table) {
    EXPECT_EQ(supplierInvoiceRowActions(status), actions) << supplierInvoiceStatusTable.wire(status);
  }
  EXPECT_EQ(supplierInvoiceStatusPhrase("B-1", "disputed"), "mark invoice B-1 as disputed");
  EXPECT_EQ(supplierInvoiceStatusPhrase("B-1", "pending"), "reopen invoice B-1 for processing");
  EXPECT_EQ(supplierInvoiceStatusPhrase("B-1", "paid"), "change invoice B-1 status to PAID");
  EXPECT_EQ(paymentMethodChipLabel("credit_card"), "Method: CREDIT CARD");
  EXPECT_EQ(paymentMethodChipLabel("bank_transfer"), "Method: BANK TRANSFER");
}

// The paid share under the amount paid shows only between 0 and 100 %; the overdue mark follows the due
// date, not the status, and never marks a paid or disputed bill.
TEST(PurchaseLists, BillsShowTheirPaidShareAndOverdueMark) {
  const auto bill = [](double total, double paid, const char* status, const char* due) {
    return SupplierInvoice::fromJson(json{{"total_amount", total}, {"amount_paid", paid}, {"status", status}, {"due_date", due}});
  };
  struct Case {
    SupplierInvoice invoice;
    std::optional<std::string> line;
    double percent;
    bool overdue;
  };
  const std::vector<Case> cases{{bill(0, 0, "pending", "2099-01-01"), std::nullopt, 0, false},
                                {bill(200, 80, "partial", "2099-01-01"), "40%", 40, false},
                                {bill(300, 100, "partial", "2099-01-01"), "33%", 100.0 / 3, false},
                                {bill(100, 100, "paid", "2020-01-01"), std::nullopt, 100, false},
                                {bill(100, 120, "pending", "2099-01-01"), std::nullopt, 120, false},
                                {bill(100, 0, "overdue", "2099-01-01"), std::nullopt, 0, false},
                                {bill(100, 0, "pending", "2020-01-01"), std::nullopt, 0, true},
                                {bill(100, 0, "disputed", "2020-01-01"), std::nullopt, 0, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(invoicePaidPercentLine(c.invoice), c.line) << c.invoice.totalAmount << " " << c.invoice.amountPaid;
    EXPECT_NEAR(invoicePaidPercent(c.invoice), c.percent, 1e-9);
    EXPECT_EQ(c.invoice.isOverdue(), c.overdue) << supplierInvoiceStatusTable.wire(c.invoice.status);
  }
  // A bill the server sent without a due date is never overdue, however long after it was read.
  for (const json& due : {json(nullptr), json("")}) {
    const SupplierInvoice undated = SupplierInvoice::fromJson(json{{"total_amount", 100}, {"status", "pending"}, {"due_date", due}});
    EXPECT_FALSE(undated.isOverdue(currentTimestamp() + std::chrono::days(3))) << due;
  }
  EXPECT_FALSE(SupplierInvoice::fromJson(json{{"status", "pending"}}).isOverdue(currentTimestamp() + std::chrono::days(3)));
}

json payable(int id, int supplier, json balance = "10.50") {
  return {{"id", id}, {"number", "D-" + std::to_string(id)}, {"balance", balance}, {"supplier", "S" + std::to_string(supplier)},
          {"supplier_id", supplier}};
}

// One supplier's documents only; bills at most 100, receipts without limit; the total reads each balance.
TEST(PurchaseLists, TheBulkSelectionKeepsOneSupplierAndItsLimits) {
  BulkPaymentSelection bills("invoice");
  EXPECT_TRUE(bills.set(payable(1, 7), true));
  EXPECT_FALSE(bills.allows(payable(2, 8)));
  EXPECT_FALSE(bills.set(payable(2, 8), true));
  for (int id = 3; id <= 101; ++id) EXPECT_TRUE(bills.set(payable(id, 7), true));
  ASSERT_EQ(bills.size(), 100u);
  EXPECT_FALSE(bills.set(payable(102, 7), true));
  EXPECT_EQ(bills.size(), 100u);
  // Past the limit a further bill is not offered for a tick, while a ticked one can still be unticked.
  EXPECT_FALSE(bills.allows(payable(102, 7)));
  EXPECT_TRUE(bills.allows(payable(50, 7)));
  EXPECT_TRUE(bills.set(payable(1, 7), false));
  EXPECT_FALSE(bills.holds(1));
  bills.clear();
  EXPECT_TRUE(bills.allows(payable(2, 8)));

  BulkPaymentSelection receipts("receipt");
  for (int id = 1; id <= 150; ++id) receipts.set(payable(id, 3, id == 150 ? json() : json("2")), true);
  EXPECT_EQ(receipts.size(), 150u);
  EXPECT_DOUBLE_EQ(receipts.total(), 298);  // the balance that is missing counts 0
  EXPECT_EQ(receipts.supplier(), 3);

  // The balance goes back as it came, the reference trimmed; drawer cash only with cash.
  BulkPaymentSelection two("invoice");
  two.set(payable(4, 9, "12.345"), true);
  two.set(payable(5, 9, nullptr), true);
  const PurchaseAdvanceOption drawer{.id = 31, .label = "Float"};
  const json cash = bulkPaymentBody(two, "cash", purchaseListsTestDay(2026, 5, 2), "  REF 1 ", drawer);
  EXPECT_EQ(cash, (json{{"kind", "invoice"},
                        {"items", json::array({{{"id", 4}, {"balance", "12.345"}}, {{"id", 5}, {"balance", nullptr}}})},
                        {"payment_method", "cash"},
                        {"payment_date", "2026-05-02"},
                        {"reference_number", "REF 1"},
                        {"purchase_advance_id", 31}}));
  const json bank = bulkPaymentBody(two, "bank_transfer", purchaseListsTestDay(2026, 5, 2), "", drawer);
  EXPECT_FALSE(bank.contains("purchase_advance_id"));
  EXPECT_EQ(bank["reference_number"], "");
}

}  // namespace
