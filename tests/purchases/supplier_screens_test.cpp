// The supplier list and a supplier's orders tab: their rules (sorting, filters as a query, periods,
// totals, workbooks and file names), and both on the headless tester against the loopback server: the
// list from the server and then from the device, the controls each user's rights allow, a second press
// ignored, every matching supplier exported, a supplier made offline listed and then replaced by the
// server's; the tab's totals over every order of the supplier and its offline exports.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/native/native_bytes.hpp"
#include "data/services/sync_service.hpp"
#include "docs/xlsx_reader.hpp"
#include "embedding/channel_registry.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "screens/purchases/supplier_orders_tab.hpp"
#include "screens/purchases/suppliers_list_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;
using std::chrono::day;
using std::chrono::month;
using std::chrono::year;

// Wraps plain numbers in the chrono types, so a date in a test reads as year, month, day and the
// parts cannot change places on the way into Date.
Date ymd(int y, unsigned m, unsigned d) { return Date{year(y), month(m), day(d)}; }

// Fields not passed here keep the defaults of SupplierListItem. A test that needs a balance, a
// code or a rating sets it on the returned row.
SupplierListItem supplierRow(std::int64_t id, std::string name, std::string type = "local", std::string status = "active") {
  SupplierListItem row;
  row.id = id;
  row.name = std::move(name);
  row.supplierType = std::move(type);
  row.status = std::move(status);
  return row;
}

// Keeps the order of the rows, so one comparison of vectors checks a whole sort result.
std::vector<std::string> namesOf(const std::vector<SupplierListItem>& rows) {
  std::vector<std::string> names;
  for (const auto& row : rows) names.push_back(row.name);
  return names;
}

// Reads as many cells as the row holds, so a missing or extra column changes the length of the
// result and fails a header comparison. The row must exist, since it is indexed without a check.
std::vector<std::string> rowTexts(const docs::Sheet& sheet, std::size_t row) {
  std::vector<std::string> texts;
  for (std::size_t column = 0; column < sheet.rows()[row].size(); ++column) texts.emplace_back(sheet.cell(row, column).text());
  return texts;
}

// ---- rules ----

TEST(SupplierListRules, SortsByCharacterCodesAndTypeWireValues) {
  const std::vector<SupplierListItem> rows{supplierRow(1, "alpha", "wholesaler"), supplierRow(2, "Zeta", "distributor"),
                                           supplierRow(3, "beta", "manufacturer"), supplierRow(4, "Acme", "importer"),
                                           supplierRow(5, "Mills", "local")};
  // Comparison by character code puts capitals before small letters: 'Z' is 90 and 'a' is 97, so
  // Zeta comes before alpha. A sort that ignored case would give Acme, alpha, beta, Mills, Zeta
  // and fail here.
  EXPECT_EQ(namesOf(sortSuppliers(rows, SupplierSortColumn::name, true)), (std::vector<std::string>{"Acme", "Mills", "Zeta", "alpha", "beta"}));
  EXPECT_EQ(namesOf(sortSuppliers(rows, SupplierSortColumn::name, false)), (std::vector<std::string>{"beta", "alpha", "Zeta", "Mills", "Acme"}));
  std::vector<std::string> types;
  for (const auto& row : sortSuppliers(rows, SupplierSortColumn::type, true)) types.push_back(row.supplierType);
  EXPECT_EQ(types, (std::vector<std::string>{"distributor", "importer", "local", "manufacturer", "wholesaler"}));
  std::vector<SupplierListItem> owed = rows;
  owed[0].outstandingBalance = 900;
  owed[1].outstandingBalance = 80;
  EXPECT_EQ(sortSuppliers(owed, SupplierSortColumn::outstanding, false).front().name, "alpha") << "balances compare as numbers";
}

TEST(SupplierListRules, FiltersBecomeTheQueryTheStoreIsAsked) {
  // An empty optional stands for a filter that is left out of the query. The expected values are
  // therefore written as optionals, so that "no filter" and "filter with an empty text" stay
  // different results.
  struct Case {
    const char* name;
    SupplierListFilters filters;
    std::optional<std::string> search, status, type;
    std::optional<bool> preferred;
  };
  const std::vector<Case> cases{
      {"nothing chosen", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"search trimmed", {.search = "  acme  "}, "acme", std::nullopt, std::nullopt, std::nullopt},
      {"blank search is none", {.search = "   "}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"status and type", {.status = "inactive", .type = "importer"}, std::nullopt, "inactive", "importer", std::nullopt},
      {"preferred only", {.preferredOnly = true}, std::nullopt, std::nullopt, std::nullopt, true},
  };
  for (const auto& c : cases) {
    // The page and the page size come from the caller and must pass through unchanged, whatever
    // filters are set.
    const SuppliersQuery query = c.filters.query(2, 1000);
    EXPECT_EQ(query.page, 2) << c.name;
    EXPECT_EQ(query.pageSize, 1000) << c.name;
    EXPECT_EQ(query.search, c.search) << c.name;
    EXPECT_EQ(query.status, c.status) << c.name;
    EXPECT_EQ(query.supplierType, c.type) << c.name;
    EXPECT_EQ(query.isPreferred, c.preferred) << c.name << ": preferred off must send no filter, never false";
  }
}

TEST(SupplierListRules, ExportWorkbookKeepsFormulaLikeNamesAsText) {
  // The row carries values that test the encoder: a name starting with = and a code starting with
  // @ that must stay text, and a type and a status outside the known ones, each with its own
  // fallback label.
  SupplierListItem row = supplierRow(1, "=HYPERLINK(\"x\")", "other", "odd");
  row.supplierCode = "@SUP";
  row.isPreferred = true;
  row.outstandingBalance = 12.5;
  row.qualityRating = 4;
  // The bytes are read back with the xlsx reader, so the checks see what a program opening the
  // file would see. The result is tested before it is dereferenced, because encoding can give no
  // bytes.
  const auto bytes = encodeSuppliersWorkbook({row}, "MWK");
  ASSERT_TRUE(bytes);
  const docs::Workbook book = docs::readXlsx(*bytes);
  ASSERT_EQ(book.sheets.size(), 1u);
  const docs::Sheet& sheet = book.sheets[0];
  EXPECT_EQ(sheet.name(), "Suppliers");
  EXPECT_EQ(rowTexts(sheet, 0), (std::vector<std::string>{"Supplier Code", "Name", "Contact Person", "Email", "Phone", "Type", "Status",
                                                          "Preferred", "Outstanding Balance (MWK)", "Quality Rating"}));
  EXPECT_EQ(sheet.cell(1, 0).type(), docs::CellType::text);
  EXPECT_EQ(sheet.cell(1, 1).type(), docs::CellType::text) << "a formula-like name became a formula";
  EXPECT_EQ(sheet.cell(1, 1).text(), "=HYPERLINK(\"x\")");
  EXPECT_EQ(sheet.cell(1, 5).text(), "Local supplier") << "an unknown type takes the label of local";
  EXPECT_EQ(sheet.cell(1, 6).text(), "Odd") << "a status the client does not know is the server's word";
  EXPECT_EQ(sheet.cell(1, 7).text(), "Yes");
  // The balance is a number cell, so a spreadsheet can add it up. The currency stands in the
  // column header and not in the cell.
  EXPECT_EQ(sheet.cell(1, 8).number(), 12.5);
  std::tm at{};
  // A std::tm counts years from 1900 and months from 0, so these fields mean 5 January 2026,
  // 07:03:09. Every part after the year is one digit, which checks that each is padded to two in
  // the file name.
  at.tm_year = 2026 - 1900;
  at.tm_mon = 0;
  at.tm_mday = 5;
  at.tm_hour = 7;
  at.tm_min = 3;
  at.tm_sec = 9;
  EXPECT_EQ(suppliersExportFileName(at), "suppliers_20260105070309.xlsx");
}

TEST(SupplierOrdersRules, PresetsAndPeriodsIncludeWholeLocalDays) {
  const Date january = ymd(2027, 1, 15);
  // January is the edge case for the previous month: the year has to step back too, from 15
  // January 2027 to the whole of December 2026.
  EXPECT_EQ(supplierPeriodPreset("last_month", january), (ui::DateRange{ymd(2026, 12, 1), ymd(2026, 12, 31)}));
  // On the first day of a month the period starts and ends on the same day. The label then shows
  // that date once and not as a range from a day to itself.
  EXPECT_EQ(supplierPeriodPreset("month", ymd(2027, 3, 1)), (ui::DateRange{ymd(2027, 3, 1), ymd(2027, 3, 1)}));
  EXPECT_EQ(supplierPeriodLabel(supplierPeriodPreset("month", ymd(2027, 3, 1))), "1 Mar 2027");
  // Today counts as one of the 90 days: 14 days of October from the 18th, 30 of November, 31 of
  // December and 15 of January make 90. Subtracting 90 from today would start one day too early.
  EXPECT_EQ(supplierPeriodPreset("90", january), (ui::DateRange{ymd(2026, 10, 18), january})) << "90 calendar days with today";
  EXPECT_EQ(supplierPeriodPreset("year", january), (ui::DateRange{ymd(2027, 1, 1), january}));
  // No range means no limit: the label reads "All dates", and the check of a single timestamp
  // accepts any time, as the 1999 case below shows.
  EXPECT_EQ(supplierPeriodPreset("all", january), std::nullopt);
  EXPECT_EQ(supplierPeriodLabel(std::nullopt), "All dates");
  EXPECT_EQ(supplierPeriodLabel(ui::DateRange{ymd(2026, 12, 1), ymd(2026, 12, 31)}), "1 Dec 2026 - 31 Dec 2026");

  const ui::DateRange december{ymd(2026, 12, 1), ymd(2026, 12, 31)};
  // The parsed value is dereferenced without a check, so the texts used here must be valid
  // timestamps.
  const auto local = [](const char* text) { return *parseIsoTimestamp(text); };
  struct Case {
    const char* when;
    bool included;
  };
  // Both ends of the range are whole days. 23:30 on 31 December is still inside, though it is
  // later than the midnight that starts that day, and the midnight that starts 1 January is
  // already outside.
  const std::vector<Case> cases{{"2026-12-31T23:30:00", true}, {"2026-12-01T00:00:00", true}, {"2026-11-30T23:59:00", false},
                                {"2027-01-01T00:00:00", false}};
  for (const auto& c : cases) EXPECT_EQ(supplierPeriodIncludes(december, local(c.when)), c.included) << c.when;
  EXPECT_TRUE(supplierPeriodIncludes(std::nullopt, local("1999-01-01T00:00:00")));
}

// Subtotal equals total, and tax, shipping and discount keep their defaults. The fixed order date
// is the one the workbook test reads back as "10 Dec 2026".
PurchaseOrder order(int id, PurchaseOrderStatus status, double total) {
  PurchaseOrder o;
  o.id = id;
  o.poNumber = "PO-" + std::to_string(id);
  o.status = status;
  o.totalAmount = total;
  o.subtotal = total;
  o.orderDate = *parseIsoTimestamp("2026-12-10T10:00:00");
  o.expectedDeliveryDate = *parseIsoTimestamp("2026-12-20T10:00:00");
  return o;
}

// Builds a receipt with one line whose received and accepted quantities are equal, so its value is
// accepted times cost. The line total and the received unit stay unset; the workbook test fills
// them in to see which value is preferred.
GoodsReceipt receipt(int id, GoodsReceiptStatus status, double accepted, double cost, std::string poNumber = "") {
  GoodsReceipt r;
  r.id = id;
  r.receiptNumber = "GRN-" + std::to_string(id);
  r.status = status;
  r.purchaseOrderNumber = std::move(poNumber);
  r.warehouseName = "Central";
  r.receiptDate = *parseIsoTimestamp("2026-12-12T09:00:00");
  GoodsReceiptItem line;
  line.productName = "Tea";
  line.productSku = "T-1";
  line.quantityReceived = accepted;
  line.quantityAccepted = accepted;
  line.unitCost = cost;
  line.productUnitName = "Piece";
  r.items.push_back(line);
  return r;
}

TEST(SupplierOrdersRules, TotalsLeaveOutCancelledRejectedAndReversed) {
  const std::vector<PurchaseOrder> orders{order(1, PurchaseOrderStatus::ordered, 100), order(2, PurchaseOrderStatus::cancelled, 40),
                                          order(3, PurchaseOrderStatus::rejected, 30), order(4, PurchaseOrderStatus::partial, 20),
                                          order(5, PurchaseOrderStatus::received, 10), order(6, PurchaseOrderStatus::draft, 5)};
  const std::vector<GoodsReceipt> receipts{receipt(1, GoodsReceiptStatus::completed, 2, 10), receipt(2, GoodsReceiptStatus::reversed, 5, 10)};
  const SupplierOrderTotals totals = supplierOrderTotals(orders, receipts);
  // The count of orders takes in all six, cancelled and rejected ones too; the statuses matter
  // only for the amounts and for what is still to arrive.
  EXPECT_EQ(totals.orders, 6);
  // 100 ordered, 20 partial, 10 received and 5 draft make 135. The cancelled 40 and the rejected
  // 30 are left out, while a draft does count.
  EXPECT_DOUBLE_EQ(totals.ordered, 135);
  // The completed receipt gives 2 times 10, which is 20. The reversed one would have added another
  // 50.
  EXPECT_DOUBLE_EQ(totals.received, 20);
  // The ordered and the partial order are still to arrive. The draft has not been placed and the
  // received one is complete, so neither counts.
  EXPECT_EQ(totals.stillToArrive, 2);
  EXPECT_EQ(ordersCountText(0), "0 orders");
  EXPECT_EQ(ordersCountText(1), "1 order");
  EXPECT_EQ(ordersCountText(2), "2 orders");
}

TEST(SupplierOrdersRules, OfflineWorkbookHoldsThreeSheets) {
  // The first line holds 3 accepted at a cost of 4, which would make 12. Its line total is set to
  // 99 instead, so the test can tell a value taken from the server from one worked out on the
  // device.
  GoodsReceipt packed = receipt(7, GoodsReceiptStatus::reversed, 3, 4, "PO-1");
  packed.items[0].receivedUnit = "Box";
  packed.items[0].unitsPerItem = 12;
  packed.items[0].lineTotal = 99;
  // Borrows the line of a throwaway receipt; the id 0 and the draft status go no further. This
  // line has neither a line total nor a received unit, so the export has to fall back to 2 times 5
  // and to the product's own unit.
  packed.items.push_back(receipt(0, GoodsReceiptStatus::draft, 2, 5).items[0]);
  PurchaseOrder first = order(1, PurchaseOrderStatus::cancelled, 50);
  // A leading minus is another start that a spreadsheet could take for a formula, so the number
  // must be written as a text cell.
  first.poNumber = "-PO";
  const auto bytes = encodeSupplierOrdersWorkbook({first}, {packed}, "MWK");
  ASSERT_TRUE(bytes);
  const docs::Workbook book = docs::readXlsx(*bytes);
  ASSERT_EQ(book.sheets.size(), 3u);
  EXPECT_EQ(book.sheets[0].name(), "Purchase orders");
  EXPECT_EQ(book.sheets[1].name(), "Goods received");
  EXPECT_EQ(book.sheets[2].name(), "Goods received lines");
  EXPECT_EQ(rowTexts(book.sheets[0], 0), (std::vector<std::string>{"PO number", "Order date", "Expected delivery", "Status", "Warehouse",
                                                                   "Subtotal (MWK)", "Tax (MWK)", "Shipping (MWK)", "Discount (MWK)",
                                                                   "Total (MWK)"}));
  EXPECT_EQ(book.sheets[0].cell(1, 0).text(), "-PO");
  EXPECT_EQ(book.sheets[0].cell(1, 0).type(), docs::CellType::text);
  EXPECT_EQ(book.sheets[0].cell(1, 1).text(), "10 Dec 2026");
  EXPECT_EQ(book.sheets[0].cell(1, 3).text(), "Cancelled");
  EXPECT_EQ(book.sheets[0].cell(1, 9).number(), 50);
  EXPECT_EQ(rowTexts(book.sheets[1], 0),
            (std::vector<std::string>{"Receipt", "Date", "PO number", "Warehouse", "Status", "Lines", "Value (MWK)"}));
  EXPECT_EQ(book.sheets[1].cell(1, 4).text(), "Reversed") << "a reversed receipt is exported";
  EXPECT_EQ(book.sheets[1].cell(1, 5).number(), 2);
  // One header row and one row for each of the two lines of the receipt.
  ASSERT_EQ(book.sheets[2].rows().size(), 3u);
  EXPECT_EQ(book.sheets[2].cell(1, 8).text(), "Box");
  EXPECT_EQ(book.sheets[2].cell(1, 10).number(), 99) << "the server's line total";
  EXPECT_EQ(book.sheets[2].cell(2, 8).text(), "Piece");
  EXPECT_EQ(book.sheets[2].cell(2, 10).number(), 10) << "accepted times cost without a line total";

  // With no orders and no receipts the workbook still has its three sheets, each with a header
  // row, so a reader of the file finds the same layout either way.
  const auto empty = encodeSupplierOrdersWorkbook({}, {}, "MWK");
  ASSERT_TRUE(empty);
  const docs::Workbook headersOnly = docs::readXlsx(*empty);
  ASSERT_EQ(headersOnly.sheets.size(), 3u);
  for (const auto& sheet : headersOnly.sheets) EXPECT_EQ(sheet.rows().size(), 1u) << sheet.name();

  // A run of characters that do not fit a file name becomes one underscore, and none is left at
  // the end: " & " gives a single one and the last dot gives nothing. A name with no usable
  // character is replaced by "supplier".
  EXPECT_EQ(supplierOrdersFileName("Acme & Sons Ltd.", ymd(2026, 12, 5)), "Acme_Sons_Ltd_orders_20261205.xlsx");
  EXPECT_EQ(supplierOrdersFileName("&&!", ymd(2026, 12, 5)), "supplier_orders_20261205.xlsx");
}

// ---- the screens ----

json supplierJson(int id, const std::string& name, const std::string& status = "active") {
  // The balance is sent as text, so the client has to turn a string into a number when it reads a
  // supplier.
  return {{"id", id},          {"supplier_code", fmt::format("SUP-{:04}", id)}, {"name", name}, {"contact_person", "Ann"},
          {"email", "a@x.mw"}, {"phone", "0999"}, {"supplier_type", "local"}, {"status", status}, {"is_preferred", false},
          {"outstanding_balance", "0"}};
}

// Runs the screens against a small purchasing server that keeps its suppliers in memory. The
// request handlers share the list with the test body, so both take the lock to change it, and the
// counters are atomic because handlers raise them while a test reads them. Tests that need other
// suppliers must change the list before they open the screen.
class SupplierScreensTest : public LoopbackScreenTest {
 protected:
  explicit SupplierScreensTest(const std::vector<std::string>& rights) : LoopbackScreenTest(rights) {
    PriceFormatter::configure();
    server.get(R"(/api/purchases/suppliers/)", [this](const httplib::Request& req, httplib::Response& res) {
      const int page = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
      const int size = req.has_param("page_size") ? std::stoi(req.get_param_value("page_size")) : 200;
      std::lock_guard guard(lock);
      json results = json::array();
      // Cuts one page out of the list. Page 2 with a size of 200 covers the indexes 200 to 399;
      // the upper bound stops at the end of the list, and a page past it gives an empty result.
      for (int at = (page - 1) * size; at < std::min<int>(page * size, static_cast<int>(suppliers.size())); ++at) results.push_back(suppliers[at]);
      // More rows follow as long as the end of this page lies before the end of the list. With
      // 1200 suppliers and a size of 200, page 6 ends exactly at 1200 and sends null, which marks
      // the last page.
      const bool more = page * size < static_cast<int>(suppliers.size());
      answer(res, 200, {{"count", suppliers.size()}, {"next", more ? json("more") : json(nullptr)}, {"results", results}});
    });
    server.post(R"(/api/purchases/suppliers/(\d+)/(activate|deactivate)/)", [this](const httplib::Request& req, httplib::Response& res) {
      ++statusPosts;
      // Holds the answer back so that the first status change is still running when the test
      // presses again. Without the delay it could be finished by then, and the second press would
      // no longer be one made during a running change.
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      answer(res, 200, supplierJson(std::stoi(req.matches[1]), "Acme Mills", req.matches[2] == "activate" ? "active" : "inactive"));
    });
    server.post(R"(/api/purchases/suppliers/)", [this](const httplib::Request& req, httplib::Response& res) {
      ++creates;
      // Each create is given the id 900, so a test can look for that row by its key. Two creates
      // in one test would share the id.
      json made = supplierJson(900, json::parse(req.body).value("name", ""));
      {
        // The lock covers the change of the list and is released before the answer is sent. The
        // new supplier goes in front, so the next download of the list includes it.
        std::lock_guard guard(lock);
        suppliers.insert(suppliers.begin(), made);
      }
      answer(res, 201, made);
    });
    server.get(R"(/api/purchases/suppliers/(\d+)/)", [this](const httplib::Request& req, httplib::Response& res) {
      answer(res, 200, supplierJson(std::stoi(req.matches[1]), "Acme Mills"));
    });
    // Takes the place of the system's save dialog: it keeps the arguments of each call for the
    // test and answers with a path, as if the user had chosen one.
    engine::ChannelRegistry::instance().registerHandler("tavrin/file_selector",
                                                        [this](const std::string&, const json& arguments) -> async::Task<json> {
                                                          saves.push_back(arguments);
                                                          co_return json("/home/ann/export.xlsx");
                                                        });
  }
  // The screen ends first, while the list, the lock and the counters that the handlers use still
  // exist. The channel handler is then removed because it holds this fixture's address, and the
  // registry outlives the fixture.
  ~SupplierScreensTest() override {
    endScreen();
    engine::ChannelRegistry::instance().unregisterHandler("tavrin/file_selector");
  }

  // The details route shows nothing but the id from its path, which is enough to prove that a row
  // opened the right supplier without loading the real details screen.
  void openList() {
    std::vector<Route> routes{
        Route{.path = "/purchases/suppliers", .builder = [](const router::RouteState&) { return ui::view<SuppliersListScreen>(); }},
        Route{.path = "/purchases/suppliers/:id", .builder = [](const router::RouteState& s) {
                return ui::Text{.text = "supplier " + s.pathParameters.at("id")};
              }}};
    startRouter(std::move(routes), "/purchases/suppliers");
  }
  // The same notifier the screen watches, so a test can wait for its state or call it directly and
  // see the result on the screen.
  SuppliersNotifier& holder() { return providers().read(suppliersProvider.notifier()); }

  std::mutex lock;
  // One supplier for each form of the row menu: active, inactive and blacklisted.
  std::vector<json> suppliers{supplierJson(5, "Acme Mills"), supplierJson(6, "Zomba Traders", "inactive"),
                              supplierJson(7, "Blantyre Bulk", "blacklisted")};
  std::atomic<int> statusPosts{0};
  std::atomic<int> creates{0};
  std::vector<json> saves;
};

// The two fixtures below the common one differ in their rights alone, which are handed to the base
// constructor and so are fixed before a screen opens. This one holds all four supplier rights, the
// other none.
class SupplierClerk : public SupplierScreensTest {
 protected:
  SupplierClerk()
      : SupplierScreensTest({"purchases.view_supplier", "purchases.add_supplier", "purchases.change_supplier",
                             "purchases.delete_supplier"}) {}
};

class SupplierViewer : public SupplierScreensTest {
 protected:
  SupplierViewer() : SupplierScreensTest({}) {}
};

// Looks for each known label in turn. The result follows the order of this list and not the order
// on the screen, and an entry with a label not listed here is not reported.
std::vector<std::string> menuTexts(ui::testing::Tester& tester) {
  std::vector<std::string> texts;
  for (const char* label : {"View details", "Edit supplier", "Deactivate", "Activate", "Delete permanently"}) {
    if (tester.exists(find::text(label))) texts.emplace_back(label);
  }
  return texts;
}

// Each row offers the status change its status allows; a second press while one runs sends nothing more.
TEST_F(SupplierClerk, RowMenusFollowStatusAndASecondPressIsIgnored) {
  openList();
  ASSERT_TRUE(waitFor(find::key("sup-row-5"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("sup-list-import")));
  EXPECT_TRUE(tester.exists(find::key("sup-list-export")));
  const std::vector<std::pair<int, std::vector<std::string>>> expected{
      {5, {"View details", "Edit supplier", "Deactivate", "Delete permanently"}},
      {6, {"View details", "Edit supplier", "Activate", "Delete permanently"}},
      {7, {"View details", "Edit supplier", "Delete permanently"}}};
  // Each menu is closed, and seen to be gone, before the next one opens. Otherwise the wait for
  // "View details" could be met by the old menu, and the entries of the wrong row would be
  // compared.
  for (const auto& [id, entries] : expected) {
    tester.tap(find::key("sup-row-menu-" + std::to_string(id)));
    ASSERT_TRUE(waitFor(find::text("View details"))) << id;
    EXPECT_EQ(menuTexts(tester), entries) << id;
    tester.sendKey(ui::keys::escape);
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("View details")); }));
  }

  tester.tap(find::key("sup-row-menu-5"));
  ASSERT_TRUE(waitFor(find::text("Deactivate")));
  tester.tap(find::text("Deactivate"));
  ASSERT_TRUE(waitFor(find::text("Deactivate supplier?"))) << shownTexts();
  // The same word on another control: the earlier tap chose the menu entry, and this one confirms
  // in the dialog, whose title was waited for in between.
  tester.tap(find::text("Deactivate"));
  // Pressed again while the first one waits for the server.
  tester.tap(find::key("sup-row-menu-5"));
  // The menu may or may not offer the entry while the change runs, and both are accepted. What
  // counts is checked afterwards: no second dialog is open and the server got one request.
  if (waitFor(find::text("Deactivate"))) tester.tap(find::text("Deactivate"));
  ASSERT_TRUE(waitFor(find::text("Acme Mills has been deactivated."))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Deactivate supplier?")));
  EXPECT_EQ(statusPosts.load(), 1);
}

// Without rights the list still shows and opens, with neither import, export nor the status changes.
TEST_F(SupplierViewer, OffersOnlyWhatTheRightsAllow) {
  openList();
  ASSERT_TRUE(waitFor(find::key("sup-row-5"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("sup-list-new")));
  EXPECT_FALSE(tester.exists(find::key("sup-list-import")));
  EXPECT_FALSE(tester.exists(find::key("sup-list-export")));
  // Supplier 6 is inactive, so a user with the rights would also see "Activate" and "Delete
  // permanently" here.
  tester.tap(find::key("sup-row-menu-6"));
  ASSERT_TRUE(waitFor(find::text("View details")));
  EXPECT_EQ(menuTexts(tester), (std::vector<std::string>{"View details", "Edit supplier"}));
  tester.tap(find::text("View details"));
  ASSERT_TRUE(waitFor(find::text("supplier 6"))) << shownTexts();
}

// Typing in bursts loads once with the whole word, from the device: the server is not asked again.
TEST_F(SupplierClerk, SearchWaitsForThePauseAndReadsTheDevice) {
  openList();
  ASSERT_TRUE(waitFor(find::key("sup-row-5"))) << shownTexts();
  // The first load has to be over before the loads are counted, and the short wait after it lets a
  // load that follows it arrive. A late one would otherwise be taken for the work of the search.
  ASSERT_TRUE(pumpUntil([&] { return holder().loadCounter() > 0 && !holder().state().isLoading; }));
  pumpFor(std::chrono::milliseconds(300));
  const int loads = holder().loadCounter();
  // The texts follow each other after 100 milliseconds, less than the pause the search waits for,
  // so the shorter ones must never cause a load of their own.
  for (const char* text : {"a", "ac", "acm", "acme"}) {
    tester.enterText(find::key("sup-list-search"), text);
    pumpFor(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(pumpUntil([&] { return holder().loadCounter() > loads && !holder().state().isLoading; }));
  // Leaves time for a second, unwanted load to show up before the count is compared.
  pumpFor(std::chrono::milliseconds(400));
  EXPECT_EQ(holder().loadCounter(), loads + 1);
  EXPECT_EQ(holder().state().searchQuery, std::optional<std::string>("acme"));
  for (const auto& request : server.requestsTo("/api/purchases/suppliers/")) {
    EXPECT_EQ(request.param("search"), std::nullopt) << "a search over cached suppliers downloaded them again";
  }
  EXPECT_TRUE(tester.exists(find::key("sup-row-5")));
  EXPECT_FALSE(tester.exists(find::key("sup-row-6")));
  EXPECT_TRUE(tester.exists(find::text("Search: acme")));
}

// The export holds every matching supplier, beyond the first thousand, sorted as the list is.
TEST_F(SupplierClerk, ExportWritesEveryMatchingSupplier) {
  {
    // The list is replaced before the screen opens, so the first download already brings these
    // 1200 suppliers.
    std::lock_guard guard(lock);
    suppliers.clear();
    for (int id = 1; id <= 1200; ++id) suppliers.push_back(supplierJson(id, fmt::format("Supplier {:04}", id)));
    // Index 10 is the supplier with id 11. Its new name starts with '=', code 61, which sorts
    // before the 'S' of the others, code 83, so it moves from the eleventh place to the first.
    suppliers[10]["name"] = "=cmd()";
  }
  openList();
  ASSERT_TRUE(waitFor(find::key("sup-list-export"))) << shownTexts();
  // Five hundred suppliers are many pages from the server: their time is the real clock's (a busy machine
  // needs more frames than the usual wait gives), with the screen's own clock kept slow.
  ASSERT_TRUE(tester.pumpUntil([&] { return holder().state().suppliers.size() >= 500; }, std::chrono::milliseconds(1), 1000000,
                               std::chrono::seconds(30)))
      << shownTexts();
  tester.tap(find::key("sup-list-export"));
  ASSERT_TRUE(waitFor(find::textContaining("Suppliers exported."))) << shownTexts();
  ASSERT_EQ(saves.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves out the time in the name, which changes with each run.
  EXPECT_EQ(saves[0]["suggestedName"].get<std::string>().rfind("suppliers_", 0), 0u);
  const docs::Workbook book = docs::readXlsx(decodeNativeBytes(saves[0]["bytes"].get<std::string>()));
  ASSERT_EQ(book.sheets.size(), 1u);
  // 1200 suppliers and the header row.
  ASSERT_EQ(book.sheets[0].rows().size(), 1201u);
  EXPECT_EQ(book.sheets[0].cell(1, 1).text(), "=cmd()") << "sorted by name: the formula-like name first";
  EXPECT_EQ(book.sheets[0].cell(1, 1).type(), docs::CellType::text);
}

// A supplier made offline is listed under its temporary id; after the replay the list holds it once,
// under the server's id.
TEST_F(SupplierClerk, ASupplierMadeOfflineIsListedThenReplacedByTheServers) {
  openList();
  ASSERT_TRUE(waitFor(find::key("sup-row-5"))) << shownTexts();
  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(true));
  auto made = holder().createSupplier({{"name", "Aardvark Supplies"}, {"supplier_type", "local"}}, "purchase_supplier_1");
  ASSERT_TRUE(pumpUntil([&] { return made.ready(); }));
  const auto supplier = std::move(made).take();
  ASSERT_TRUE(supplier);
  // A negative id marks a supplier the server has not numbered yet. The wait at the end of the
  // test relies on this sign to see that no such row is left.
  ASSERT_LT(supplier->id, 0);
  ASSERT_TRUE(waitFor(find::key("sup-row-" + std::to_string(supplier->id)))) << shownTexts();
  EXPECT_EQ(creates.load(), 0);

  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(false));
  tester.loop().await(SyncService::instance().syncPendingActions());
  ASSERT_TRUE(pumpUntil([&] { return creates.load() == 1; }));
  // A separate wait, because the server counts the create before it sends its answer. The entry
  // leaves the queue only after that, and a refresh made too early could still find the temporary
  // supplier.
  ASSERT_TRUE(pumpUntil([&] {
    return tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()).empty();
  })) << "the create stayed queued";
  tester.tap(find::key("sup-list-refresh").first());
  // The refresh downloads every purchasing kind before it reloads the list.
  ASSERT_TRUE(pumpUntil([&] {
    const auto& rows = holder().state().suppliers;
    // The check for an empty list is needed: none_of is true for no rows at all, so a list that is
    // just being reloaded would end the wait.
    return !rows.empty() && std::none_of(rows.begin(), rows.end(), [](const SupplierListItem& row) { return row.id < 0; });
  })) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("sup-row-900"))) << shownTexts();
  int named = 0;
  // Counts by name, since the temporary and the final row have different ids. A leftover of the
  // first beside the second would give 2.
  for (const auto& row : holder().state().suppliers) named += row.name == "Aardvark Supplies" ? 1 : 0;
  EXPECT_EQ(named, 1);
  EXPECT_FALSE(tester.exists(find::key("sup-row-" + std::to_string(supplier->id))));
}

// A list opened while the server is out of reach shows what the device holds, and the server's list once
// the server is reached again.
TEST_F(SupplierClerk, AListOpenedOfflineReadsTheServersOnceItIsReached) {
  // Goes offline before the list opens. In the other order the first load could bring the
  // suppliers onto the device, and the row expected to be absent would be there.
  ASSERT_TRUE(goOfflineOnceSettled());
  openList();
  EXPECT_TRUE(settle());
  EXPECT_FALSE(tester.exists(find::key("sup-row-5"))) << "nothing of the server's is on the device yet";
  goOnline();
  ASSERT_TRUE(waitFor(find::key("sup-row-5"))) << shownTexts();
}

// ---- the orders tab ----

class SupplierOrdersTabTest : public SupplierScreensTest {
 protected:
  // Adds the orders and receipts of one supplier to the common server. The orders are filled in
  // here and not changed later, so their handler reads them without the lock.
  SupplierOrdersTabTest() : SupplierScreensTest({"purchases.view_purchaseorder"}) {
    // 700 orders of supplier 7 in pages; every seventh cancelled, every eleventh rejected, every third
    // ordered, the others received.
    for (int n = 1; n <= 700; ++n) {
      // The first match wins, so the order of the checks decides for numbers that fit several: 21
      // is cancelled although it divides by 3, 77 is cancelled and not rejected, and 33 is
      // rejected and not ordered.
      std::string status = n % 7 == 0 ? "cancelled" : n % 11 == 0 ? "rejected" : n % 3 == 0 ? "ordered" : "received";
      // The day runs from 1 to 28 and the month from 1 to 12, so each date exists, February
      // included. Amounts are sent as text, such as "5.25" for order 5.
      orders.push_back({{"id", n}, {"po_number", fmt::format("PO-{:04}", n)}, {"supplier", 7}, {"status", status},
                        {"order_date", fmt::format("2026-{:02}-{:02}T10:00:00", 1 + n % 12, 1 + n % 28)},
                        {"expected_delivery_date", "2026-12-30"}, {"total_amount", fmt::format("{}.25", n)}, {"warehouse_name", "Central"}});
    }
    server.get(R"(/api/purchases/purchase-orders/)", [this](const httplib::Request& req, httplib::Response& res) {
      const int page = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
      const int size = req.has_param("page_size") ? std::stoi(req.get_param_value("page_size")) : 200;
      json results = json::array();
      for (int at = (page - 1) * size; at < std::min<int>(page * size, static_cast<int>(orders.size())); ++at) results.push_back(orders[at]);
      const bool more = page * size < static_cast<int>(orders.size());
      answer(res, 200, {{"count", orders.size()}, {"next", more ? json("more") : json(nullptr)}, {"results", results}});
    });
    server.get(R"(/api/purchases/goods-receipts/)", [](const httplib::Request&, httplib::Response& res) {
      const auto line = [](double qty) {
        return json{{"product", 1}, {"product_name", "Tea"}, {"quantity_received", qty}, {"quantity_accepted", qty}, {"unit_cost", "10"}};
      };
      // The completed receipt is worth 3 times 10, which is 30. The reversed one would add 500, so
      // a total that wrongly includes it cannot be mistaken for the right one.
      json results = json::array({{{"id", 40}, {"receipt_number", "GRN-40"}, {"supplier", 7}, {"warehouse", 1}, {"status", "completed"},
                                   {"receipt_date", "2026-12-10T09:00:00"}, {"items", json::array({line(3)})}},
                                  {{"id", 41}, {"receipt_number", "GRN-41"}, {"supplier", 7}, {"warehouse", 1}, {"status", "reversed"},
                                   {"receipt_date", "2026-12-11T09:00:00"}, {"items", json::array({line(50)})}}});
      answer(res, 200, {{"count", 2}, {"next", nullptr}, {"results", results}});
    });
  }
  void openTab() {
    std::vector<Route> routes{Route{.path = "/supplier-orders", .builder = [](const router::RouteState&) {
      return ui::view<SupplierOrdersTab>(SupplierOrdersTabProps{.supplierId = 7, .supplierName = "Acme & Sons Ltd."});
    }}};
    startRouter(std::move(routes), "/supplier-orders");
  }
  // Each text found replaces the one before, so the last one inside the stat is returned; the
  // value must therefore come after its label. The result is empty if nothing is found.
  std::string statValue(const std::string& key) {
    std::string texts;
    for (const ui::Element* element : tester.findAll(find::type<ui::Text>().inside(find::key(key)))) {
      texts = element->textContent();
    }
    return texts;
  }

  // Ends the screen here as well as in the base class: the orders belong to this class and are
  // destroyed before the base destructor runs, while a request still under way could read them.
  ~SupplierOrdersTabTest() override { endScreen(); }

  std::vector<json> orders;
};

// The totals count every order of the supplier, not the first page of them.
TEST_F(SupplierOrdersTabTest, TotalsOverEveryOrderEqualAHandCount) {
  // Works the totals out from the raw orders, apart from the code under test. Each amount ends in
  // .25, which a double holds exactly, so the sum has no rounding error that could change the
  // formatted text.
  double ordered = 0;
  int arriving = 0;
  for (const auto& o : orders) {
    const std::string status = o["status"];
    if (status != "cancelled" && status != "rejected") ordered += std::stod(o["total_amount"].get<std::string>());
    if (status == "ordered") ++arriving;
  }
  openTab();
  ASSERT_TRUE(waitFor(find::text("Orders (700)"))) << shownTexts();
  EXPECT_EQ(statValue("supplier-stat-orders"), "700");
  EXPECT_EQ(statValue("supplier-stat-ordered"), PriceFormatter::format(ordered));
  EXPECT_EQ(statValue("supplier-stat-received"), PriceFormatter::format(30)) << "the reversed receipt counted";
  EXPECT_EQ(statValue("supplier-stat-arriving"), std::to_string(arriving) + " orders");
  EXPECT_TRUE(tester.exists(find::text("Received (2)")));
}

// Offline: a PDF is refused without writing anything; Excel saves the workbook under the supplier's name.
TEST_F(SupplierOrdersTabTest, OfflineExportsBuildTheWorkbookOnTheDevice) {
  openTab();
  ASSERT_TRUE(waitFor(find::text("Orders (700)"))) << shownTexts();
  // The device goes offline after all 700 orders have been loaded, so the export has the full data
  // to build from.
  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(true));
  auto& tab = tester.view<SupplierOrdersTab>();
  // The export runs on its own while the test pumps the screen and waits for the message. Waiting
  // for that message before the second export keeps the two from overlapping.
  async::spawn(tab.exportAll("pdf"), "export");
  ASSERT_TRUE(waitFor(find::text("A PDF needs an internet connection."))) << shownTexts();
  EXPECT_TRUE(saves.empty());
  async::spawn(tab.exportAll("xlsx"), "export");
  ASSERT_TRUE(waitFor(find::text("Orders exported"))) << shownTexts();
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0]["suggestedName"].get<std::string>().rfind("Acme_Sons_Ltd_orders_", 0), 0u) << saves[0].dump();
  const docs::Workbook book = docs::readXlsx(decodeNativeBytes(saves[0]["bytes"].get<std::string>()));
  ASSERT_EQ(book.sheets.size(), 3u);
  // 700 orders and a header row; the sheet of receipts has two rows and its header, with the
  // reversed receipt among them although the totals leave it out.
  EXPECT_EQ(book.sheets[0].rows().size(), 701u);
  EXPECT_EQ(book.sheets[1].rows().size(), 3u);
}

}  // namespace
