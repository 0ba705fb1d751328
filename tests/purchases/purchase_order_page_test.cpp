// A purchase order's page on the headless tester against the loopback server: the actions each status
// offers to a user who may change orders and to one who may not, an order taken from draft through
// submitted, approved, ordered and confirmed with each step sent once, the approval refused offline, the
// reject dialog's check and a refusal shown inside it, the tabs; and the purchases export's file names and
// a saved export.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/local/purchases/local_purchases.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/connectivity_service.hpp"
#include "embedding/channel_registry.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "screens/purchases/purchase_order_detail_screen.hpp"
#include "screens/purchases/purchase_order_tabs.hpp"
#include "screens/purchases/purchase_orders_screen.hpp"
#include "screens/purchases/purchases_export.hpp"
#include "screens/purchases/purchasing_list.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/typed_amounts.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

// A page whose only control is the export menu, exporting purchase orders of March 2031.
class ExportHost final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext&) override {
    return ui::view<ExportMenuButton>(ExportMenuButtonProps{.onExport = [this](std::string format) {
      PurchasesExportRequest request{.kind = PurchasesExportKind::orders, .format = std::move(format),
                                     .startDate = parseIsoTimestamp("2031-03-01T12:00:00"), .endDate = parseIsoTimestamp("2031-03-31T12:00:00"),
                                     .status = std::string("pending")};
      async::spawn(exportPurchases(context(), lifetime(), read(purchasesRepositoryProvider), std::move(request)), "export");
    }});
  }
};

std::vector<Route> pageRoutes() {
  return {Route{.path = "/purchases/orders/:id",
                .builder = [](const router::RouteState& s) {
                  return ui::view<PurchaseOrderDetailScreen>(PurchaseOrderDetailProps{.orderId = std::stoll(s.pathParameters.at("id"))});
                }},
          Route{.path = "/purchases/receipts/create", .builder = [](const router::RouteState& s) {
                  return ui::Text{.text = "receive " + s.queryParameters.at("po_id")};
                }},
          Route{.path = "/purchases/receipts/:id", .builder = [](const router::RouteState& s) {
                  return ui::Text{.text = "receipt " + s.pathParameters.at("id")};
                }},
          Route{.path = "/purchases/orders", .builder = [](const router::RouteState&) { return ui::view<PurchaseOrdersScreen>(); }},
          Route{.path = "/export", .builder = [](const router::RouteState&) { return ui::view<ExportHost>(); }},
          Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }}};
}

const std::map<std::string, std::string> kNext{
    {"submit", "pending"}, {"approve", "approved"}, {"send_order", "ordered"}, {"confirm", "confirmed"}, {"reject", "rejected"}};

class PurchaseOrderPageTest : public LoopbackScreenTest {
 protected:
  explicit PurchaseOrderPageTest(const std::vector<std::string>& rights) : LoopbackScreenTest(rights) {
    PriceFormatter::configure();
    server.get(R"(/api/purchases/purchase-orders/(\d+)/)", [this](const httplib::Request& req, httplib::Response& res) {
      if (slowReads) std::this_thread::sleep_for(std::chrono::milliseconds(600));
      answer(res, 200, orderJson(std::stoi(req.matches[1])));
    });
    server.post(R"(/api/purchases/purchase-orders/(\d+)/(\w+)/)", [this](const httplib::Request& req, httplib::Response& res) {
      const int id = std::stoi(req.matches[1]);
      const std::string action = req.matches[2];
      if (action == "reject" && refuseReject) return answer(res, 400, {{"detail", "This order was already delivered."}});
      {
        std::lock_guard guard(lock);
        if (busyAnswers[action] > 0) {
          --busyAnswers[action];
          // A gateway's failure after the server took the action, or before.
          if (recordsWhenBusy && kNext.count(action)) status[id] = kNext.at(action);
          return answer(res, 503, {{"detail", "The server is busy."}});
        }
        if (conflictAnswers[action] > 0) {
          --conflictAnswers[action];
          // Taken on another device just before: this one is refused as a conflict.
          if (kNext.count(action)) status[id] = kNext.at(action);
          return answer(res, 409, {{"detail", "This order was changed by someone else."}});
        }
        if (!kNext.count(action)) return answer(res, 404, {{"detail", "Not found."}});
        status[id] = kNext.at(action);
      }
      json reply = orderJson(id);
      if (action == "send_order") reply["email_warning"] = "The order was sent, but its e-mail could not be delivered.";
      answer(res, 200, reply);
    });
    // `listed` orders, numbered 101 up; the even ones drafts, the odd ones approved.
    server.get(R"(/api/purchases/purchase-orders/)", [this](const httplib::Request&, httplib::Response& res) {
      if (failList) return answer(res, 500, {{"detail", "Ledger locked"}});
      json results = json::array();
      for (int n = 0; n < listed; ++n) {
        json order = orderJson(101 + n);
        order["po_number"] = "PO-" + std::to_string(101 + n);
        order["order_date"] = "2026-11-" + std::string(n % 28 + 1 < 10 ? "0" : "") + std::to_string(n % 28 + 1);
        order.erase("items");
        results.push_back(order);
      }
      answer(res, 200, {{"count", results.size()}, {"next", nullptr}, {"results", results}});
    });
    server.get(R"(/api/purchases/goods-receipts/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 1}, {"next", nullptr},
                        {"results", json::array({{{"id", 40}, {"receipt_number", "GRN-0040"}, {"purchase_order", 9}, {"warehouse", 1},
                                                  {"warehouse_name", "Central Store"}, {"status", "reversed"}, {"receipt_date", "2026-12-10"},
                                                  {"items", json::array()}}})}});
    });
    server.get(R"(/api/purchases/invoices/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    });
    server.get(R"(/api/workflows/instances/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    });
    server.get(R"(/api/purchases/purchase-orders/export/)", [](const httplib::Request&, httplib::Response& res) {
      res.status = 200;
      res.set_content(std::string("PK\x03\x04 workbook", 12), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    });
    engine::ChannelRegistry::instance().registerHandler(
        "tavrin/file_selector", [this](const std::string&, const json& arguments) -> async::Task<json> {
          saves.push_back(arguments);
          co_return json("/home/ann/purchase_orders.xlsx");
        });
  }
  ~PurchaseOrderPageTest() override {
    endScreen();
    engine::ChannelRegistry::instance().unregisterHandler("tavrin/file_selector");
  }

  json orderJson(int id) {
    std::lock_guard guard(lock);
    const std::string now = status.count(id) ? status[id] : (id > 100 && id % 2 == 0 ? "approved" : "draft");
    return {{"id", id}, {"po_number", "PO-000" + std::to_string(id)}, {"supplier", 2}, {"supplier_name", "Acme"}, {"status", now},
            {"order_date", "2026-12-01"}, {"expected_delivery_date", "2026-12-20"}, {"subtotal", "100.00"}, {"tax_amount", "14.40"},
            {"total_amount", "114.40"},
            {"items", json::array({{{"id", 70}, {"product", 7}, {"product_name", "Tea 500g"}, {"quantity", "2"}, {"unit_cost", "50"},
                                    {"discount_percent", discount}, {"tax_rate", taxRate}, {"line_total", "1.00"}}})}};
  }
  void openOrder(int id) {
    startRouter(pageRoutes(), "/home");
    appRouter->go("/purchases/orders/" + std::to_string(id));
    ASSERT_TRUE(waitFor(find::text("PO-000" + std::to_string(id)))) << shownTexts();
    // The page's other reads land before a case presses its actions (the order shows before them).
    ASSERT_TRUE(settle());
  }
  std::size_t posts(const std::string& path) {
    std::size_t count = 0;
    for (const auto& request : server.requestsTo(path)) count += request.method == "POST" ? 1 : 0;
    return count;
  }
  void press(const std::string& action) {
    ASSERT_TRUE(waitFor(find::key("po-action-" + action))) << action << "\n" << shownTexts();
    tester.tap(find::key("po-action-" + action));
  }
  // Order `id`, ordered, opened and confirmed once with the server busy: the dialog says so and is left,
  // and the page has read the order again.
  void confirmWhileTheServerIsBusy(int id) {
    {
      std::lock_guard guard(lock);
      status[id] = "ordered";
      busyAnswers["confirm"] = 1;
    }
    openOrder(id);
    press("confirm");
    ASSERT_TRUE(waitFor(find::key("po-confirm-submit"))) << shownTexts();
    tester.tap(find::key("po-confirm-submit"));
    ASSERT_TRUE(waitFor(find::key("po-dialog-error"))) << shownTexts();
    tester.tap(find::key("po-confirm-cancel"));
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("po-confirm-submit")); }));
    // The page reads the order again before it takes another press.
    ASSERT_TRUE(pumpUntil([&] { return !tester.view<PurchaseOrderDetailScreen>().acting(); }));
  }

  std::mutex lock;
  std::map<int, std::string> status;
  std::string discount = "10";
  std::string taxRate = "16";
  std::atomic<bool> refuseReject = false;
  // By action: how many are answered with a server failure (they may have been taken) before the others.
  std::map<std::string, int> busyAnswers;
  bool recordsWhenBusy = false;
  // By action: how many are refused as a conflict (another device took the action first) before the others.
  std::map<std::string, int> conflictAnswers;
  // An order's read answers late: a page that shows the device's copy at once shows it before the read lands.
  std::atomic<bool> slowReads = false;
  std::atomic<int> listed = 0;
  std::atomic<bool> failList = false;
  std::vector<json> saves;
};

class OrderClerk : public PurchaseOrderPageTest {
 protected:
  OrderClerk()
      : PurchaseOrderPageTest({"purchases.view_purchaseorder", "purchases.change_purchaseorder", "purchases.add_goodsreceipt"}) {}
};
class OrderViewer : public PurchaseOrderPageTest {
 protected:
  OrderViewer() : PurchaseOrderPageTest({"purchases.view_purchaseorder"}) {}
};

TEST(PurchaseOrderPage, EachStatusOffersItsActions) {
  const std::vector<std::pair<PurchaseOrderStatus, std::vector<std::string>>> table{
      {PurchaseOrderStatus::draft, {"submit"}},
      {PurchaseOrderStatus::pending, {"approve"}},
      {PurchaseOrderStatus::approved, {"send"}},
      {PurchaseOrderStatus::ordered, {"confirm", "reject", "receive"}},
      {PurchaseOrderStatus::confirmed, {"receive"}},
      {PurchaseOrderStatus::partial, {"receive"}},
      {PurchaseOrderStatus::received, {}},
      {PurchaseOrderStatus::cancelled, {}},
      {PurchaseOrderStatus::rejected, {}},
  };
  for (const auto& [status, actions] : table) EXPECT_EQ(purchaseOrderActionsFor(status), actions) << toString(status);

  // 2 at 50 less 10 %, taxed at 16 %: whatever the stored line total.
  const PurchaseOrderItem line = PurchaseOrderItem::fromJson(json{{"quantity", 2}, {"unit_cost", 50}, {"discount_percent", 10}, {"tax_rate", 16},
                                                                  {"line_total", 1}, {"unit_label", "Carton"}, {"units_per_item", 24}});
  EXPECT_DOUBLE_EQ(purchaseLineMoney(line).net, 90);
  EXPECT_NEAR(purchaseLineMoney(line).tax, 14.4, 1e-9);
  EXPECT_EQ(purchaseLineQuantity(line, 5), "5 Carton");
  EXPECT_FALSE(purchaseLineComplete(PurchaseOrderItem::fromJson(json{{"quantity", 0}, {"quantity_received", 3}})));
  EXPECT_TRUE(purchaseLineComplete(PurchaseOrderItem::fromJson(json{{"quantity", 2}, {"quantity_received", 3}})));
}

TEST(PurchaseOrderPage, TheListSortsByTheColumnAndOffersEachStatusItsStep) {
  const auto order = [](const char* number, const char* status, const char* urgency, double total) {
    return PurchaseOrder::fromJson(json{{"po_number", number}, {"status", status}, {"urgency", urgency}, {"total_amount", total}});
  };
  const std::vector<PurchaseOrder> orders{order("PO-2", "rejected", "urgent", 5), order("PO-1", "approved", "normal", 9),
                                          order("po-3", "draft", "critical", 1)};
  const auto numbers = [](const std::vector<PurchaseOrder>& list) {
    std::vector<std::string> out;
    for (const auto& o : list) out.push_back(o.poNumber);
    return out;
  };
  using C = PurchaseOrderSortColumn;
  EXPECT_EQ(numbers(sortPurchaseOrders(orders, C::status, true)), (std::vector<std::string>{"PO-1", "po-3", "PO-2"}));
  EXPECT_EQ(numbers(sortPurchaseOrders(orders, C::urgency, true)), (std::vector<std::string>{"po-3", "PO-1", "PO-2"}));
  EXPECT_EQ(numbers(sortPurchaseOrders(orders, C::total, false)), (std::vector<std::string>{"PO-1", "PO-2", "po-3"}));
  EXPECT_EQ(numbers(sortPurchaseOrders(orders, C::poNumber, true)), (std::vector<std::string>{"PO-1", "PO-2", "po-3"}));

  // A row's buttons: its details, and the status's one step.
  using A = PurchaseOrderRowAction;
  const A view{"View Details", "visibility", std::nullopt};
  const std::vector<std::pair<PurchaseOrderStatus, std::vector<A>>> rows{
      {PurchaseOrderStatus::draft, {view, {"Submit for Approval", "send", "pending"}}},
      {PurchaseOrderStatus::pending, {view, {"Approve", "check_circle", "approved"}}},
      {PurchaseOrderStatus::approved, {view, {"Mark as Ordered", "local_shipping", "ordered"}}},
      {PurchaseOrderStatus::ordered, {view}}, {PurchaseOrderStatus::confirmed, {view}}, {PurchaseOrderStatus::partial, {view}},
      {PurchaseOrderStatus::received, {view}}, {PurchaseOrderStatus::cancelled, {view}}, {PurchaseOrderStatus::rejected, {view}}};
  for (const auto& [status, actions] : rows) EXPECT_EQ(purchaseOrderRowActions(status), actions) << toString(status);

  // Header taps from the start (order date, newest first).
  PurchaseOrderSortState sort;
  EXPECT_EQ(sort, (PurchaseOrderSortState{C::orderDate, false}));
  sort = sort.tapped(C::poNumber);
  EXPECT_EQ(sort, (PurchaseOrderSortState{C::poNumber, true}));
  sort = sort.tapped(C::poNumber);
  EXPECT_EQ(sort, (PurchaseOrderSortState{C::poNumber, false}));
  EXPECT_EQ(sort.tapped(C::expectedDate), (PurchaseOrderSortState{C::expectedDate, true}));
  EXPECT_EQ(static_cast<int>(C::expectedDate), 3);  // the "Expected" column bears the arrow

  // 31 rows at 15 a page with page 5 stored: page 3 of 3 is shown, holding the last row; the stored page is the caller's.
  const PurchasingPage cut = purchasingPage(31, 5, 15);
  EXPECT_EQ(cut.page, 3);
  EXPECT_EQ(cut.pageCount, 3);
  EXPECT_EQ(cut.first, 30u);
  EXPECT_EQ(cut.end, 31u);
  EXPECT_EQ(purchasingPage(0, 2, 15).pageCount, 1);
  EXPECT_EQ(purchasingPageSizeOf(std::string("rows25")), 25);
  EXPECT_EQ(purchasingPageSizeOf(std::string("")), std::nullopt);
  EXPECT_EQ(purchaseOrderStepText("PO-1", "ordered"), "send order PO-1 to the supplier");
  EXPECT_EQ(purchaseOrderStepText("PO-1", "cancelled"), "change order PO-1 status to CANCELLED");
}

TEST(PurchaseOrderPage, ExportFilesAreNamedByKindAndPeriod) {
  const auto day = [](const char* text) { return parseIsoTimestamp(std::string(text) + "T12:00:00"); };
  struct Case {
    PurchasesExportRequest request;
    std::string name;
  };
  const std::vector<Case> cases{
      {{.kind = PurchasesExportKind::orders, .format = "xlsx", .startDate = day("2031-03-01"), .endDate = day("2031-03-31")},
       "purchase_orders_20310301_20310331.xlsx"},
      {{.kind = PurchasesExportKind::receipts, .format = "pdf"}, "goods_received_all.pdf"},
      {{.kind = PurchasesExportKind::orders, .format = "pdf", .startDate = day("2031-03-01")}, "purchase_orders_all.pdf"},
      {{.kind = PurchasesExportKind::supplier, .format = "xlsx", .supplierName = "Acme & Sons Ltd"}, "Acme_Sons_Ltd_purchases_all.xlsx"},
      {{.kind = PurchasesExportKind::supplier, .format = "xlsx", .supplierName = "Acme Ltd."}, "Acme_Ltd__purchases_all.xlsx"},
  };
  for (const auto& c : cases) EXPECT_EQ(purchasesExportFileName(c.request), c.name);
  EXPECT_EQ(toString(PurchasesExportKind::supplier), "PurchasesExportKind.supplier");
}

// An ordered order's actions, each by its own right: receiving goods needs the right to create a goods
// receipt, confirming and rejecting the right to change orders.
struct ActionRightsCase {
  const char* name;
  std::vector<std::string> rights;
  std::vector<std::string> shown;
  std::vector<std::string> absent;
};

class OrderActionRights : public PurchaseOrderPageTest, public ::testing::WithParamInterface<ActionRightsCase> {
 protected:
  OrderActionRights() : PurchaseOrderPageTest(GetParam().rights) {}
};

TEST_P(OrderActionRights, EachActionFollowsItsOwnRight) {
  {
    std::lock_guard guard(lock);
    status[7] = "ordered";
  }
  openOrder(7);
  for (const auto& action : GetParam().shown) EXPECT_TRUE(tester.exists(find::key("po-action-" + action))) << action;
  for (const auto& action : GetParam().absent) EXPECT_FALSE(tester.exists(find::key("po-action-" + action))) << action;
}

INSTANTIATE_TEST_SUITE_P(
    Rights, OrderActionRights,
    ::testing::Values(
        ActionRightsCase{"ReceiverOnly", {"purchases.view_purchaseorder", "purchases.add_goodsreceipt"}, {"receive"}, {"confirm", "reject"}},
        ActionRightsCase{"ChangerOnly", {"purchases.view_purchaseorder", "purchases.change_purchaseorder"}, {"confirm", "reject"}, {"receive"}}),
    [](const ::testing::TestParamInfo<ActionRightsCase>& info) { return std::string(info.param.name); });

// A user without the right to change orders sees the order and its tabs but no life-cycle action.
TEST_F(OrderViewer, NoActionWithoutTheRight) {
  {
    std::lock_guard guard(lock);
    status[7] = "ordered";
  }
  openOrder(7);
  EXPECT_TRUE(tester.exists(find::text("Purchase Order Details")));
  EXPECT_FALSE(tester.exists(find::key("po-action-bar")));
  EXPECT_FALSE(tester.exists(find::key("po-action-confirm")));
}

// A line's discount and tax rate read as the business writes decimals (the default business's are read
// in the case below).
TEST_F(OrderViewer, ALinesRatesAreWrittenAsTheBusinessWritesDecimals) {
  const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
  {
    std::lock_guard guard(lock);
    discount = "12.50";
    taxRate = "16.5";
  }
  openOrder(7);
  EXPECT_TRUE(tester.exists(find::text("12,5%"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Tax (16,5%)"))) << shownTexts();
}

// Draft to confirmed, each step sent once (a second press while one runs does nothing); the e-mail
// warning of the send is shown; confirming without a day or notes sends neither; then only "Receive Goods".
TEST_F(OrderClerk, AnOrderGoesFromDraftToConfirmed) {
  openOrder(7);
  EXPECT_TRUE(tester.exists(find::text("Order Items")));
  EXPECT_TRUE(tester.exists(find::text("Tax (16%)")));
  EXPECT_TRUE(tester.exists(find::text("10%")));
  press("submit");
  tester.tap(find::key("po-action-submit"));
  ASSERT_TRUE(waitFor(find::text("Order submitted for approval"))) << shownTexts();
  press("approve");
  ASSERT_TRUE(waitFor(find::text("Order approved"))) << shownTexts();
  press("send");
  ASSERT_TRUE(waitFor(find::text("The order was sent, but its e-mail could not be delivered."))) << shownTexts();
  press("confirm");
  ASSERT_TRUE(waitFor(find::text("Confirm purchase order"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::hint("e.g. confirmed by phone with the supplier, or paste their email reply")));
  EXPECT_TRUE(tester.exists(find::text("Record that the supplier has confirmed this order \u2014 e.g. after a phone call or email reply.")));
  tester.enterText(find::key("po-confirm-notes"), "   ");
  tester.tap(find::key("po-confirm-submit"));
  ASSERT_TRUE(waitFor(find::text("Purchase order confirmed"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::key("po-action-receive")) && !tester.exists(find::key("po-action-confirm")); }))
      << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.view<PurchaseOrderDetailScreen>().acting(); }));
  EXPECT_EQ(posts("/api/purchases/purchase-orders/7/submit/"), 1u);
  EXPECT_EQ(posts("/api/purchases/purchase-orders/7/approve/"), 1u);
  EXPECT_EQ(posts("/api/purchases/purchase-orders/7/send_order/"), 1u);
  const auto confirms = server.requestsTo("/api/purchases/purchase-orders/7/confirm/");
  ASSERT_EQ(confirms.size(), 1u);
  EXPECT_EQ(json::parse(confirms[0].body), json::object());
  tester.tap(find::key("po-action-receive"));
  ASSERT_TRUE(waitFor(find::text("receive 7"))) << shownTexts();
}

// Offline the approval is refused before anything is asked or queued.
TEST_F(OrderClerk, ApprovalOfflineIsRefused) {
  {
    std::lock_guard guard(lock);
    status[8] = "pending";
  }
  openOrder(8);
  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(true));
  press("approve");
  ASSERT_TRUE(waitFor(find::textContaining("Approving needs an internet connection"))) << shownTexts();
  EXPECT_EQ(posts("/api/purchases/purchase-orders/8/approve/"), 0u);
  EXPECT_TRUE(tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()).empty());
  EXPECT_FALSE(tester.exists(find::text("Order approved")));
}

// The reason is checked before anything is sent; a refusal stays in the dialog with the reason kept; the
// receipts tab leads to the receipt.
TEST_F(OrderClerk, RejectingChecksTheReasonAndShowsARefusalInTheDialog) {
  {
    std::lock_guard guard(lock);
    status[9] = "ordered";
  }
  refuseReject = true;
  openOrder(9);
  press("reject");
  ASSERT_TRUE(waitFor(find::text("Reject purchase order"))) << shownTexts();
  tester.enterText(find::key("po-reject-reason"), "   ");
  tester.tap(find::key("po-reject-submit"));
  ASSERT_TRUE(waitFor(find::text("Reason is required"))) << shownTexts();
  EXPECT_TRUE(server.requestsTo("/api/purchases/purchase-orders/9/reject/").empty());
  tester.enterText(find::key("po-reject-reason"), "  Wrong prices  ");
  tester.tap(find::key("po-reject-submit"));
  ASSERT_TRUE(waitFor(find::text("This order was already delivered."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Reject purchase order")));
  const auto rejects = server.requestsTo("/api/purchases/purchase-orders/9/reject/");
  ASSERT_EQ(rejects.size(), 1u);
  EXPECT_EQ(json::parse(rejects[0].body)["reason"], "Wrong prices");
  tester.tap(find::key("po-reject-cancel"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Reject purchase order")); }));
  EXPECT_FALSE(tester.exists(find::text("Purchase order marked as rejected")));

  tester.tap(find::text("Receipts"));
  ASSERT_TRUE(waitFor(find::text("GRN-0040"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("REVERSED")));
  tester.tap(find::text("Invoices"));
  ASSERT_TRUE(waitFor(find::text("No invoices"))) << shownTexts();
  tester.tap(find::text("Receipts"));
  ASSERT_TRUE(waitFor(find::key("po-receipt-40")));
  tester.tap(find::key("po-receipt-40"));
  ASSERT_TRUE(waitFor(find::text("receipt 40"))) << shownTexts();
}

// A confirmation answered with a server failure may have been taken: the dialog closed and opened again,
// the same confirmation goes under the first one's key.
TEST_F(OrderClerk, AConfirmationWhoseOutcomeIsUnknownKeepsItsKeyAcrossItsDialogs) {
  confirmWhileTheServerIsBusy(9);
  press("confirm");
  ASSERT_TRUE(waitFor(find::key("po-confirm-submit"))) << shownTexts();
  tester.tap(find::key("po-confirm-submit"));
  ASSERT_TRUE(waitFor(find::text("Purchase order confirmed"))) << shownTexts();
  const auto confirms = server.requestsTo("/api/purchases/purchase-orders/9/confirm/");
  ASSERT_EQ(confirms.size(), 2u);
  EXPECT_FALSE(confirms[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(confirms[1].header("X-Idempotency-Key"), confirms[0].header("X-Idempotency-Key"));
}

// A confirmation answered with a server failure, the order read again from the server still waiting for the
// supplier's answer: a rejection may then go, under a key of its own.
TEST_F(OrderClerk, AnOrderReadBackStillOrderedAfterAnUnknownConfirmationTakesARejection) {
  confirmWhileTheServerIsBusy(9);
  press("reject");
  ASSERT_TRUE(waitFor(find::text("Reject purchase order"))) << shownTexts();
  tester.enterText(find::key("po-reject-reason"), "Wrong prices");
  tester.tap(find::key("po-reject-submit"));
  ASSERT_TRUE(waitFor(find::text("Purchase order marked as rejected"))) << shownTexts();
  const auto confirms = server.requestsTo("/api/purchases/purchase-orders/9/confirm/");
  const auto rejects = server.requestsTo("/api/purchases/purchase-orders/9/reject/");
  ASSERT_EQ(confirms.size(), 1u);
  ASSERT_EQ(rejects.size(), 1u);
  EXPECT_NE(rejects[0].header("X-Idempotency-Key"), confirms[0].header("X-Idempotency-Key"));
}

// An approval whose outcome is unknown, pressed again, goes under the first press's key; the next action,
// once that one is answered, under a key of its own.
TEST_F(OrderClerk, AnApprovalPressedAgainAfterAServerFailureKeepsItsKey) {
  {
    std::lock_guard guard(lock);
    status[6] = "pending";
    busyAnswers["approve"] = 1;
  }
  openOrder(6);
  press("approve");
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.view<PurchaseOrderDetailScreen>().acting(); }));
  press("approve");
  ASSERT_TRUE(waitFor(find::text("Order approved"))) << shownTexts();
  press("send");
  ASSERT_TRUE(waitFor(find::text("The order was sent, but its e-mail could not be delivered."))) << shownTexts();
  const auto approvals = server.requestsTo("/api/purchases/purchase-orders/6/approve/");
  ASSERT_EQ(approvals.size(), 2u);
  const std::string key = approvals[0].header("X-Idempotency-Key");
  EXPECT_EQ(key.rfind("purchase_purchase_order_", 0), 0u) << key;
  EXPECT_EQ(approvals[1].header("X-Idempotency-Key"), key);
  const auto sends = server.requestsTo("/api/purchases/purchase-orders/6/send_order/");
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_NE(sends[0].header("X-Idempotency-Key"), key);
}

// An approval answered with a server failure after the server took it: the page says it may have been
// recorded and shows the order the server holds (approved, so the next step is offered, not the approval).
TEST_F(OrderClerk, AnApprovalWhoseOutcomeIsUnknownShowsTheOrderTheServerHolds) {
  {
    std::lock_guard guard(lock);
    status[5] = "pending";
    busyAnswers["approve"] = 1;
    recordsWhenBusy = true;
  }
  openOrder(5);
  press("approve");
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::key("po-action-send")) && !tester.exists(find::key("po-action-approve")); }))
      << shownTexts();
  EXPECT_FALSE(tester.exists(find::textContaining("Approving needs an internet connection")));
  EXPECT_EQ(posts("/api/purchases/purchase-orders/5/approve/"), 1u);
}

// An approval another device gave first: the refusal's own text, and the order read again, so the next step
// is offered, not the approval.
TEST_F(OrderClerk, AnApprovalRefusedAsAConflictShowsTheOrderTheServerHolds) {
  {
    std::lock_guard guard(lock);
    status[5] = "pending";
    conflictAnswers["approve"] = 1;
  }
  openOrder(5);
  slowReads = true;
  press("approve");
  ASSERT_TRUE(waitFor(find::textContaining("This order was changed by someone else."))) << shownTexts();
  // Read from the server before the page says why: the device's copy holds the order as the server does.
  const auto copy = tester.loop().await(LocalDbService::instance().area<LocalPurchases>().getPurchaseCacheRecord("purchase_order", 5));
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->value("status", ""), "approved") << "the order was not read again from the server after the conflict";
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::key("po-action-send")) && !tester.exists(find::key("po-action-approve")); }))
      << "the order was not read again after the conflict\n" << shownTexts();
  EXPECT_EQ(posts("/api/purchases/purchase-orders/5/approve/"), 1u);
}

// The export asks the server for the period and status and saves the workbook under its name; offline it
// is refused before any dialog.
TEST_F(OrderClerk, AnExportIsSavedWithItsFileName) {
  startRouter(pageRoutes(), "/export");
  ASSERT_TRUE(waitFor(find::key("export-menu")));
  tester.tap(find::key("export-menu"));
  ASSERT_TRUE(waitFor(find::textContaining("Excel"))) << shownTexts();
  tester.tap(find::textContaining("Excel"));
  ASSERT_TRUE(waitFor(find::text("Exported"))) << shownTexts();
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0]["suggestedName"], "purchase_orders_20310301_20310331.xlsx");
  const auto asked = server.requestsTo("/api/purchases/purchase-orders/export/");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].params.find("as")->second, "xlsx");
  EXPECT_EQ(asked[0].params.find("status")->second, "pending");
  EXPECT_EQ(asked[0].params.find("start_date")->second, "2031-03-01");

  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(true));
  pumpFor(std::chrono::milliseconds(4500));
  tester.tap(find::key("export-menu"));
  ASSERT_TRUE(waitFor(find::textContaining("PDF"))) << shownTexts();
  tester.tap(find::textContaining("PDF"));
  ASSERT_TRUE(waitFor(find::text("Exporting needs an internet connection."))) << shownTexts();
  EXPECT_EQ(saves.size(), 1u);
}

// 45 orders: the holder brings 20 at a time; 15 rows a page, the next page past the held ones loads more
// and the count ends at 45 (the total shown, with "+" while more exist); a draft row's step is confirmed and sent once; without the right a row offers
// only its details.
TEST_F(OrderClerk, TheListPagesPastTheHeldOrdersAndRunsARowStep) {
  listed = 45;
  startRouter(pageRoutes(), "/home");
  appRouter->go("/purchases/orders");
  ASSERT_TRUE(waitFor(find::text("1-15 of 20+"))) << shownTexts();
  PurchaseOrdersScreen& list = tester.view<PurchaseOrdersScreen>();
  list.setPage(2);
  ASSERT_TRUE(waitFor(find::text("16-20 of 20+"))) << shownTexts();
  tester.tap(find::tooltip("Next page"));
  ASSERT_TRUE(waitFor(find::text("31-40 of 40+"))) << shownTexts();
  // The last 5 fill page 3: the page to go to would be past the end, and is clamped.
  tester.tap(find::tooltip("Next page"));
  ASSERT_TRUE(waitFor(find::text("31-45 of 45"))) << shownTexts();
  list.setPageSize(50);
  ASSERT_TRUE(waitFor(find::text("1-45 of 45"))) << shownTexts();

  // Newest first: 2026-11-28 is order 128; order 128 is approved, 127 a draft.
  ASSERT_TRUE(waitFor(find::key("po-row-step-127"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::tooltip("Submit for Approval").inside(find::key("po-row-step-127"))));
  EXPECT_TRUE(tester.exists(find::tooltip("Mark as Ordered").inside(find::key("po-row-step-128"))));
  tester.tap(find::key("po-row-step-127"));
  ASSERT_TRUE(waitFor(find::key("confirm-ok"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Do you want to submit order PO-127 for approval?")));
  tester.tap(find::key("confirm-ok"));
  ASSERT_TRUE(waitFor(find::text("Purchase order action completed"))) << shownTexts();
  EXPECT_EQ(posts("/api/purchases/purchase-orders/127/submit/"), 1u);

  // A reload the server refuses keeps the orders on screen, with no error view.
  ASSERT_TRUE(pumpUntil([&] { return !providers().read(purchaseOrdersProvider).isLoading; }));
  failList = true;
  const std::size_t asked = server.requestsTo("/api/purchases/purchase-orders/").size();
  tester.tap(find::key("po-list-refresh").first());
  ASSERT_TRUE(pumpUntil([&] { return server.requestsTo("/api/purchases/purchase-orders/").size() > asked && !providers().read(purchaseOrdersProvider).isLoading; }))
      << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("po-row-127")));
  EXPECT_FALSE(tester.exists(find::text("Failed to load purchase orders")));
}

TEST_F(OrderViewer, AListRowOffersOnlyItsDetailsWithoutTheRight) {
  listed = 3;
  startRouter(pageRoutes(), "/home");
  appRouter->go("/purchases/orders");
  ASSERT_TRUE(waitFor(find::key("po-row-view-101"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::tooltip("Submit for Approval")));
  EXPECT_FALSE(tester.exists(find::key("po-row-step-101")));
  tester.tap(find::key("po-row-view-101"));
  ASSERT_TRUE(waitFor(find::text("Purchase Order Details"))) << shownTexts();
}

}  // namespace
