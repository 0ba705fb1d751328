// The sales orders list and one sale on the headless tester against the loopback server: the filters that
// reach the server only with "Apply Filters" (the origin chips and the search at once), a failed load shown
// with its retry and rows kept when a later page fails, completing an unpaid sale after its question, a
// receipt whose print was cancelled, the actions a sale offers by status, payment and right, and the
// receipt's store texts.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/services/local_time.hpp"
#include "data/services/printing/print_service.hpp"
#include "providers/modules/report_provider.hpp"
#include "screens/orders/order_detail_screen.hpp"
#include "screens/orders/order_receipt.hpp"
#include "screens/orders/sales_list.hpp"
#include "support/loopback_screen_test.hpp"
#include "ui/controls.hpp"
#include "ui/keys.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

json orderJson(int id, const std::string& status = "completed", const std::string& payment = "paid", double total = 100,
               double paid = 100) {
  return {{"id", id},
          {"order_number", "ORD-" + std::to_string(id)},
          {"order_type", "takeaway"},
          {"status", status},
          {"payment_status", payment},
          {"payment_method", "cash"},
          {"total", total},
          {"subtotal", total},
          {"paid_amount", paid},
          {"cashier_id", 7},
          {"cashier_name", "Ann Banda"},
          {"created_at", "2026-12-20T10:00:00Z"},
          {"items", json::array({{{"id", id * 10}, {"product_name", "Rice 5kg"}, {"quantity", 1}, {"unit_price", total},
                                  {"total_price", total}}})}};
}

// Rows have consecutive ids, so page(1, 20) holds ORD-1 to ORD-20. `count` is only this page's
// rows and `next` is null, also in the tests that go on to page 2 after a full page of 20.
json page(int first, int count) {
  json results = json::array();
  for (int i = 0; i < count; ++i) results.push_back(orderJson(first + i));
  return {{"count", count}, {"next", nullptr}, {"results", results}};
}

// One handler plays the server from the fields below, which a test changes to steer the next
// answers. The handler does not run on the test's thread, so tests set these fields freely before
// open() and under `mutex` after it.
class SalesOrdersTest : public LoopbackScreenTest {
 protected:
  SalesOrdersTest() : LoopbackScreenTest({"view_order", "orders.change_order"}) {
    // The lock is a unique_lock because the wait below must give it up: while a list read is held,
    // the sale's own reads and status changes are still answered.
    const auto reply = [this](const httplib::Request& req, httplib::Response& res) {
      std::unique_lock lock(mutex);
      if (req.path == "/api/orders/orders/") {
        // A read without a page number counts as page 1.
        const int pageNumber = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
        // Holds back only the list's own reads, told by their page size of 20. The wait ends after
        // 30 seconds even if a failing test never releases it, so the handler cannot hang for
        // good.
        if (pageNumber == 1 && req.get_param_value("page_size") == "20") {
          released.wait_for(lock, std::chrono::seconds(30), [this] { return !holdFirstPage; });
        }
        // The status is looked at after the wait, so a held read is answered by the fields as they
        // stand when it is released.
        if (pageNumber == 1 && firstPageStatus != 200) return answer(res, firstPageStatus, {{"detail", "Down for upkeep."}});
        if (pageNumber > 1 && laterPageStatus != 200) return answer(res, laterPageStatus, {{"detail", "Down for upkeep."}});
        // Later pages start at 100 times their number, so page 2 is ORD-200 to ORD-204 and cannot
        // be confused with rows of page 1.
        return answer(res, 200, pageNumber == 1 ? page(1, firstPageSize) : page(100 * pageNumber, 5));
      }
      // Only the sale now in `detail` exists: a read of another id falls through to the 404 at the
      // end. A test that moves to a new sale must replace `detail` before it navigates.
      if (req.path == "/api/orders/orders/" + std::to_string(detail["id"].get<int>()) + "/") return answer(res, 200, detail);
      // Matches a status change for whatever id is in the path, and applies it to `detail`.
      if (req.method == "POST" && req.path.ends_with("/update_status/")) {
        if (statusRefusal != 200) {
          // Completed on another device meanwhile (a 409), or a failure whose outcome is unknown.
          if (statusRefusal == 409) detail["status"] = "completed";
          return answer(res, statusRefusal, {{"detail", statusRefusal == 409 ? "This sale was completed on another device." : "Down for upkeep."}});
        }
        // Keeps the new status, so a later read of the sale agrees with the change just accepted.
        detail["status"] = json::parse(req.body).value("status", "");
        return answer(res, 200, {{"ok", true}});
      }
      // Of the receipt document kinds only pos_receipt has a PDF here. The others get the 404
      // below, which makes the print code go on to the next kind.
      if (req.path == "/api/tenant-config/documents/pos_receipt/" + std::to_string(detail["id"].get<int>()) + "/pdf/") {
        res.status = 200;
        res.set_content("%PDF-designed", "application/pdf");
        return;
      }
      return answer(res, 404, {{"detail", "Not found."}});
    };
    server.get(".*", reply);
    server.post(".*", reply);
  }
  // The screen ends before the service it prints through. The service is one instance shared by
  // the tests, and the reset keeps a printer set by one test, which refers to that test's local
  // list, from reaching the next.
  ~SalesOrdersTest() override {
    endScreen();
    PrintService::reset();
  }

  // Starts the app at `location` with the list and the detail page as its two routes. A location
  // opened directly hands no sale over, so the detail page has to read it from the server by the
  // id in the path.
  void open(const std::string& location) {
    startRouter({{.path = "/sales/orders", .builder = [](const router::RouteState&) -> ui::Node { return ui::view<SalesList>(SalesListProps{}); }},
                 {.path = "/sales/orders/:id",
                  .builder = [](const router::RouteState& s) -> ui::Node {
                    // Null when the navigation carried no sale. A handed sale is copied into the
                    // props, so the screen does not depend on the route state staying alive.
                    const Order* handed = s.extraAs<Order>();
                    return ui::view<OrderDetailScreen>(OrderDetailProps{
                        .orderId = std::stoll(s.param("id")), .order = handed ? std::optional<Order>(*handed) : std::nullopt});
                  }}},
                location);
  }
  // The list's reads, a page of 20: the background pull of the sales for the offline store reads the same
  // path, 200 at a time, whenever its pass comes.
  std::vector<testsupport::RecordedRequest> listReads() {
    auto reads = server.requestsTo("/api/orders/orders/");
    // A read with no page size at all differs from "20" too and is dropped.
    std::erase_if(reads, [](const testsupport::RecordedRequest& read) { return read.param("page_size") != "20"; });
    return reads;
  }

  std::mutex mutex;
  // Notified after holdFirstPage is cleared; the waiting handler checks the flag again, so a
  // notice without the change does not release it.
  std::condition_variable released;
  bool holdFirstPage = false;
  // Unlike the hold, this applies to page 1 for every reader of the path, whatever its page size.
  int firstPageStatus = 200;
  int laterPageStatus = 200;
  // Three rows are a short page. Tests that need a page 2 set 20, the list's page size.
  int firstPageSize = 3;
  int statusRefusal = 200;  // the answer of a status change, when not 200
  json detail = orderJson(41);
};

// The steps run on one open screen and build on each other: the status applied first must still be
// sent with the origin chip, and "Clear All" then has several filters to drop.
TEST_F(SalesOrdersTest, TheFiltersReachTheServerOnlyWithApplyFilters) {
  open("/sales/orders");
  // ORD-3 is the last of the three rows, so page 1 has landed. From here listReads() is not empty,
  // which `last` relies on.
  ASSERT_TRUE(waitFor(find::text("ORD-3"))) << shownTexts();
  auto last = [&] { return listReads().back(); };
  // Counts over every list read since the screen opened, so 0 means the filter was not sent even
  // once.
  auto withParam = [&](const char* key) {
    std::size_t count = 0;
    for (const auto& read : listReads()) count += read.param(key).has_value() ? 1 : 0;
    return count;
  };

  // A status chosen in the panel waits for "Apply Filters"; the dot says a filter is set.
  tester.tap(find::key("sales-orders-filters"));
  ASSERT_TRUE(waitFor(find::text("Apply Filters")));
  tester.tap(find::key("sales-orders-status-completed"));
  // That nothing was sent can only be checked after giving a request time to arrive.
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(withParam("status"), 0u);
  EXPECT_TRUE(tester.exists(find::key("sales-orders-filter-dot")));
  tester.tap(find::key("sales-orders-apply"));
  ASSERT_TRUE(pumpUntil([&] { return withParam("status") == 1; }));
  EXPECT_EQ(last().param("status"), "completed");
  EXPECT_FALSE(tester.exists(find::key("sales-orders-panel")));

  // An origin chip reloads at once, with the status applied before.
  tester.tap(find::key("sales-orders-source-online"));
  ASSERT_TRUE(pumpUntil([&] { return last().param("source") == "online"; }));
  EXPECT_EQ(last().param("status"), "completed");

  // The search goes to the server, trimmed, once typing pauses.
  tester.enterText(find::key("sales-orders-search"), "  ORD-2 ");
  ASSERT_TRUE(pumpUntil([&] { return last().param("search") == "ORD-2"; })) << listReads().size();

  // "Clear All" drops every filter and reloads.
  tester.tap(find::key("sales-orders-filters"));
  ASSERT_TRUE(waitFor(find::key("sales-orders-clear")));
  // A reload without filters looks just like the first read, so only a growing count shows that it
  // happened.
  const std::size_t before = listReads().size();
  tester.tap(find::key("sales-orders-clear"));
  ASSERT_TRUE(pumpUntil([&] { return listReads().size() > before; }));
  // The parameters must be absent, not sent empty. The cashier was not chosen in this test and is
  // checked along with the rest.
  for (const char* key : {"status", "source", "search", "cashier"}) EXPECT_EQ(last().param(key), std::nullopt) << key;
}

TEST_F(SalesOrdersTest, AFailedLoadShowsItsErrorAndALaterPageKeepsTheRows) {
  firstPageStatus = 500;
  open("/sales/orders");
  ASSERT_TRUE(waitFor(find::text("Could not load orders"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Down for upkeep."))) << shownTexts();  // the server's own reason
  // A failed load must not pass for an empty list.
  EXPECT_FALSE(tester.exists(find::text("No orders yet")));

  {
    std::lock_guard lock(mutex);
    // The retry gets a full page of 20, so the list goes on to page 2, which now fails.
    firstPageStatus = 200;
    firstPageSize = 20;
    laterPageStatus = 500;
  }
  tester.tap(find::key("sales-orders-retry"));
  ASSERT_TRUE(waitFor(find::text("ORD-20"))) << shownTexts();
  // The next page fails: the rows stay and the failure shows at the end with its retry.
  ASSERT_TRUE(pumpUntil([&] {
    tester.scroll(find::key("sales-orders-list").first(), {0, 3000});
    return tester.exists(find::key("sales-orders-page-retry"));
  })) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("ORD-1")));

  {
    std::lock_guard lock(mutex);
    laterPageStatus = 200;
  }
  tester.tap(find::key("sales-orders-page-retry"));
  // Four reads: page 1 refused, page 1 retried, page 2 refused, page 2 retried. The count is
  // needed beside the missing retry row, which alone would not show that a new request went out.
  ASSERT_TRUE(pumpUntil([&] { return listReads().size() >= 4 && !tester.exists(find::key("sales-orders-page-retry")); }))
      << shownTexts();
  // The retry asks for the page that failed, and does not start over or skip to page 3.
  EXPECT_EQ(listReads().back().param("page"), "2");
}

// Covers the end being reached during a reload: the wish for the next page must be remembered, not
// lost, until page 1 has answered.
TEST_F(SalesOrdersTest, TheEndReachedWhileTheListReloadsBringsTheNextPageOnceTheReloadLands) {
  firstPageSize = 20;
  open("/sales/orders");
  ASSERT_TRUE(waitFor(find::text("ORD-20"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return tester.tappable(find::key("sales-orders-refresh").first()); })) << shownTexts();
  {
    std::lock_guard lock(mutex);
    // Set only after the first load has landed, so that it is the reload that gets held.
    holdFirstPage = true;
  }
  const std::size_t before = listReads().size();
  tester.tap(find::key("sales-orders-refresh").first());
  // A request is recorded when it arrives, so the count grows although its answer is still held.
  ASSERT_TRUE(pumpUntil([&] { return listReads().size() > before; }));
  // The end comes into view while page 1 is read again.
  for (int step = 0; step < 5; ++step) tester.scroll(find::key("sales-orders-list").first(), {0, 3000});
  // Proves that the scrolling really reached the end while the old rows were still shown.
  ASSERT_TRUE(tester.exists(find::key("sales-orders-more"))) << shownTexts();
  {
    std::lock_guard lock(mutex);
    holdFirstPage = false;
  }
  released.notify_all();
  // Nothing scrolls during this wait, so the read of page 2 can only come from the end reached
  // earlier.
  ASSERT_TRUE(pumpUntil([&] { return !listReads().empty() && listReads().back().param("page") == "2"; })) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] {
    tester.scroll(find::key("sales-orders-list").first(), {0, 3000});
    // The first row of page 2, 100 times 2.
    return tester.exists(find::text("ORD-200"));
  })) << shownTexts();
}

TEST_F(SalesOrdersTest, AnUnpaidSaleIsCompletedAfterItsQuestion) {
  // 40 of 100 is paid, so 60 is still due and completing the sale has to ask first.
  detail = orderJson(41, "pending", "partially_paid", 100, 40);
  open("/sales/orders/41");
  ASSERT_TRUE(waitFor(find::text("Mark complete"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Cancel sale")));

  tester.tap(find::text("Mark complete"));
  ASSERT_TRUE(waitFor(find::text("Complete ORD-41?"))) << shownTexts();
  tester.tap(find::text("Not now"));
  // Gives a wrongly sent change time to show up before its absence is checked.
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(server.requestsTo("/api/orders/orders/41/update_status/").empty());

  tester.tap(find::text("Mark complete"));
  ASSERT_TRUE(waitFor(find::key("order-ask-confirm")));
  tester.tap(find::key("order-ask-confirm"));
  ASSERT_TRUE(waitFor(find::text("Sale completed"))) << shownTexts();
  const auto sent = server.requestsTo("/api/orders/orders/41/update_status/");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(json::parse(sent[0].body), (json{{"status", "completed"}}));
  // The receipt is offered for a completed sale only, so its button shows that the page took over
  // the new status.
  EXPECT_TRUE(waitFor(find::text("Receipt"))) << shownTexts();

  // The cancel question of a partly paid sale names what was paid.
  {
    std::lock_guard lock(mutex);
    // The server knows one sale at a time, so it is swapped before the page for 42 asks for it.
    detail = orderJson(42, "pending", "partially_paid", 100, 40);
  }
  appRouter->go("/sales/orders/42");
  ASSERT_TRUE(waitFor(find::text("Cancel sale"))) << shownTexts();
  tester.tap(find::text("Cancel sale"));
  ASSERT_TRUE(waitFor(find::textContaining("has already been paid on this sale"))) << shownTexts();
  tester.tap(find::text("Keep the sale"));
}

// A status change refused as a conflict says the refusal, and one whose outcome is unknown says that it may
// have been recorded, at once, whatever the list is doing (its read is held here); either reads the sale again.
TEST_F(SalesOrdersTest, AFailedStatusChangeSaysItsOwnFailureAndReadsTheSaleAgain) {
  struct Case {
    int id;
    int status;
    std::string said;
  };
  open("/sales/orders");
  for (const Case& c : {Case{41, 409, "This sale was completed on another device."},
                        Case{42, 503, "It may have been recorded - check the list before trying again"}}) {
    SCOPED_TRACE(c.status);
    {
      std::lock_guard lock(mutex);
      detail = orderJson(c.id, "pending", "paid");
      statusRefusal = c.status;
      // A read of the list now hangs until the end of the round, so the message and the new read
      // of the sale cannot be waiting for the list.
      holdFirstPage = true;
    }
    appRouter->go("/sales/orders/" + std::to_string(c.id));
    ASSERT_TRUE(waitFor(find::text("Mark complete"))) << shownTexts();
    const std::string detailPath = "/api/orders/orders/" + std::to_string(c.id) + "/";
    // Counted once the sale is on the page, so its first load is not taken for the read that must
    // follow the failure.
    const std::size_t readsBefore = server.requestsTo(detailPath).size();
    tester.tap(find::text("Mark complete"));  // paid: no question first
    EXPECT_TRUE(waitFor(find::text(c.said))) << shownTexts();
    EXPECT_TRUE(pumpUntil([&] { return server.requestsTo(detailPath).size() > readsBefore; })) << "the sale was not read again";
    {
      std::lock_guard lock(mutex);
      holdFirstPage = false;
    }
    released.notify_all();
    // The failure's notice lies over the page's foot: the next case presses only once it has gone.
    EXPECT_TRUE(pumpUntil([&] { return !tester.exists(find::text(c.said)); })) << shownTexts();
  }
}

TEST_F(SalesOrdersTest, AReceiptPrintsTheDesignedPdfAndACancelledPrintSaysSo) {
  std::vector<std::string> printed;
  auto& service = PrintService::instance();
  // Without a preview presenter the receipt goes straight to the dialog printer set below.
  service.setPreviewPresenter({});
  service.setDialogPrinter([&](std::string pdf, std::string, docs::PageFormat) -> async::Task<bool> {
    printed.push_back(pdf);
    // False stands for a print the user cancelled.
    co_return false;
  });
  open("/sales/orders/41");
  ASSERT_TRUE(waitFor(find::text("Receipt"))) << shownTexts();
  tester.tap(find::text("Receipt"));
  ASSERT_TRUE(waitFor(find::text("Receipt not printed: Print cancelled."))) << shownTexts();
  // A cancelled print is not tried again.
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0], "%PDF-designed");  // after "receipt" and "sales_receipt" failed silently
  EXPECT_EQ(server.requestsTo("/api/tenant-config/documents/receipt/41/pdf/").size(), 1u);
  EXPECT_EQ(server.requestsTo("/api/tenant-config/documents/sales_receipt/41/pdf/").size(), 1u);
}

// The table fixes the rules. Completing is offered for pending and processing sales; cancelling
// also needs the right and a sale not fully paid. A completed sale offers its receipt, the link
// only with a share address, and the invoice only with a server id: -3 gets the receipt alone. The
// lists are compared in order, so the order of the buttons counts too.
TEST(OrderDetailActionsTest, TheActionsFollowStatusPaymentAndRight) {
  using order_detail::Action;
  struct Case {
    OrderStatus status;
    PaymentStatus payment;
    std::int64_t id;
    std::string shareUrl;
    bool mayCancel;
    std::vector<Action> actions;
  };
  const Case cases[] = {
      {OrderStatus::pending, PaymentStatus::paid, 5, "", true, {Action::markComplete}},
      {OrderStatus::pending, PaymentStatus::pending, 5, "", true, {Action::markComplete, Action::cancelSale}},
      {OrderStatus::processing, PaymentStatus::partiallyPaid, 5, "", true, {Action::markComplete, Action::cancelSale}},
      {OrderStatus::pending, PaymentStatus::pending, 5, "", false, {Action::markComplete}},
      {OrderStatus::completed, PaymentStatus::paid, 5, "", true, {Action::receipt, Action::invoice}},
      {OrderStatus::completed, PaymentStatus::paid, 5, "https://s/r/5", true, {Action::receipt, Action::sendReceiptLink, Action::invoice}},
      {OrderStatus::completed, PaymentStatus::paid, -3, "", true, {Action::receipt}},
      {OrderStatus::cancelled, PaymentStatus::pending, 5, "", true, {}},
      {OrderStatus::refunded, PaymentStatus::refunded, 5, "", true, {}},
  };
  for (const Case& c : cases) {
    Order order;
    order.id = c.id;
    order.status = c.status;
    order.paymentStatus = c.payment;
    order.shareUrl = c.shareUrl;
    EXPECT_EQ(order_detail::actionsFor(order, c.mayCancel), c.actions)
        << orderStatusTable.wire(c.status) << " " << paymentStatusTable.wire(c.payment) << " " << c.id;
  }
  // A cancelled sale has no action of its own, as in the table, so the one expected here comes
  // from the customer alone.
  Order withCustomer;
  withCustomer.status = OrderStatus::cancelled;
  withCustomer.customer = Customer{};
  withCustomer.customer->id = 9;
  EXPECT_EQ(order_detail::actionsFor(withCustomer, true), std::vector<Action>{Action::openCustomer});
}

TEST(OrderReceiptTest, TheHeadquartersStoreGivesTheTextsAndFiscalReprintsAreCopies) {
  ReceiptSources sources;
  Tenant business;
  business.name = "acme";
  business.businessName = "";
  business.vatNumber = "VAT-1";
  // Both tax numbers are set to show which one wins: the receipt carries VAT-1.
  business.taxId = "TIN-2";
  sources.business = business;
  TenantBranding branding;
  // Spaces only count as blank, so the branding's name must be passed over as if it were not set.
  branding.businessName = "   ";
  sources.branding = branding;
  // This store has texts of its own and comes first in the list, so taking the first store instead
  // of the headquarters would show as "Acme Area 3".
  StoreLocation first;
  first.id = 1;
  first.name = "Area 3";
  first.receiptName = "Acme Area 3";
  first.phone = "+265 1";
  StoreLocation hq;
  hq.id = 2;
  hq.name = "Head office";
  hq.isHeadquarters = true;
  hq.receiptName = "Acme HQ";
  hq.addressLine1 = "Plot 9";
  hq.city = "Blantyre";
  hq.country = "Malawi";
  hq.phone = "+265 2";
  hq.receiptFooter = "Come again";
  sources.stores = std::vector<StoreLocation>{first, hq};

  Order order = Order::fromJson(orderJson(41));
  Receipt receipt = order_receipt::buildReceipt(order, sources);
  EXPECT_EQ(receipt.businessName, "Acme HQ");
  EXPECT_EQ(receipt.businessAddress, "Plot 9, Blantyre, Malawi");
  EXPECT_EQ(receipt.businessPhone, "+265 2");
  EXPECT_EQ(receipt.footerNote, "Come again");
  // The branch is the store's plain name, while the heading above uses its receipt name.
  EXPECT_EQ(receipt.branchName, "Head office");
  EXPECT_EQ(receipt.taxId, "VAT-1");
  EXPECT_EQ(receipt.cashierName, "Ann Banda");
  EXPECT_EQ(receipt.watermark, std::nullopt);

  // Blank store texts fall through to the business's, and a blank footer to the design's.
  sources.stores = std::vector<StoreLocation>{first};
  // The name now falls through each blank in turn: the store's " ", the branding's "   " and the
  // empty business name, which leaves "acme". The store's plain name "Area 3" is not used as a
  // heading.
  sources.stores->front().receiptName = " ";
  sources.stores->front().receiptFooter = "  ";
  receipt = order_receipt::buildReceipt(order, sources);
  EXPECT_EQ(receipt.businessName, "acme");
  // No design has been given at this point, so this is the footer used by default.
  EXPECT_EQ(receipt.footerNote, "Thank you for shopping with us!");

  // The design's tax breakdown holds for a sale outside the fiscal system; the business's EIS switch forces it.
  sources.design = ReceiptDesign{nlohmann::ordered_json::parse(R"({"show_tax_breakdown": false})"), true};
  EXPECT_FALSE(order_receipt::buildReceipt(order, sources).showTaxBreakdown);
  sources.eisIntegrationEnabled = true;
  EXPECT_TRUE(order_receipt::buildReceipt(order, sources).showTaxBreakdown);

  // A fiscal sale printed again is marked as a copy.
  order.mraEisStatus = "submitted";
  order.mraEisInvoiceNumber = "EIS-77";
  receipt = order_receipt::buildReceipt(order, sources);
  EXPECT_TRUE(receipt.isMraEisReceipt());
  EXPECT_EQ(receipt.watermark, "COPY");
}

TEST(SalesListTextsTest, DatesPaymentMethodsAndCashiers) {
  using namespace std::chrono;
  // 28 December 2026, 15:00 local time. Building it from local midnight keeps the expected texts
  // the same in any time zone.
  const Timestamp now = localMidnight(Date{year{2026}, December, day{28}}) + hours(15);
  EXPECT_EQ(sales_list::dateText(localMidnight(Date{year{2026}, December, day{28}}) + minutes(30), now), "Today, 00:30");
  // This is 23:59 on the 27th, only 15 hours and 1 minute earlier: the calendar day decides, not
  // the hours passed.
  EXPECT_EQ(sales_list::dateText(localMidnight(Date{year{2026}, December, day{28}}) - minutes(1), now), "Yesterday");
  EXPECT_EQ(sales_list::dateText(localMidnight(Date{year{2026}, March, day{5}}), now), "5 Mar 2026");
  EXPECT_EQ(sales_list::paymentMethodText(std::nullopt), "N/A");
  // A known method is recognised in any case; one that is not known, as in the next line, is shown
  // as it was sent.
  EXPECT_EQ(sales_list::paymentMethodText("MOBILE_MONEY"), "Mobile Money");
  EXPECT_EQ(sales_list::paymentMethodText("bank_transfer"), "bank_transfer");

  Order taken;
  taken.cashierId = 4;
  Order named;
  named.cashierId = 7;
  named.cashierName = "Ann";
  // Choices come from the cashier list, then the sales, then the id passed last. "abc" is no
  // number and is dropped. Cashier 7 is in both the list and a sale but appears once, with the
  // list's label. Cashier 4 has no name on the sale and 12 is found nowhere else, so both get a
  // made-up label.
  const auto choices = sales_list::cashierChoices({{"7", "Ann · ann@x.test"}, {"abc", "Nobody"}}, {taken, named}, 12);
  const std::vector<std::pair<std::int64_t, std::string>> expected{{7, "Ann · ann@x.test"}, {4, "Cashier 4"}, {12, "Cashier 12"}};
  EXPECT_EQ(choices, expected);
}

}  // namespace
