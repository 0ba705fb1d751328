// The goods receipt's page on the headless tester, over the real session, local database and providers,
// against the loopback server: what a receipt shows by its state (the reversal offer, the banners, the
// app bar's shortcuts), a line's quantities in its pack and in its own unit, the stars of its quality;
// a reversal sent once with its reason and what it marks out of date; a reversal whose answer was lost,
// read again and retried under the same key; and the reversal and the correction refused offline before
// anything is asked.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/typed_amounts.hpp"
#include "core/config/api_endpoints.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/local/purchases/local_purchases.hpp"
#include "data/services/api_service.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/sync_service.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "screens/purchases/goods_receipt_detail_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/losing_transport.hpp"
#include "ui/controls.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

json receiptWith(std::int64_t id, json fields) {
  json receipt{{"id", id},
               {"receipt_number", "GRN-00" + std::to_string(id)},
               {"purchase_order", 9},
               {"purchase_order_number", "PO-2026-0009"},
               {"supplier_name", "Acme Wholesale"},
               {"warehouse", 1},
               {"warehouse_name", "Central Store"},
               {"receipt_date", "2026-12-01T10:30:00"},
               {"status", "completed"},
               {"reversal_blocker", ""},
               {"items", json::array({{{"product", 12}, {"product_name", "Soda 330ml"}, {"quantity_received", 2}, {"quantity_accepted", 2},
                                       {"unit_cost", 120}}})}};
  for (auto& [key, value] : fields.items()) receipt[key] = value;
  return receipt;
}

GoodsReceiptItem itemOf(json fields) { return GoodsReceiptItem::fromJson(fields); }

class GoodsReceiptDetailTest : public LoopbackScreenTest {
 protected:
  GoodsReceiptDetailTest()
      : LoopbackScreenTest({"purchases.view_goodsreceipt", "purchases.add_purchasepayment", "purchases.add_supplierinvoice"}) {
    PriceFormatter::configure();
    server.get(R"(/api/purchases/goods-receipts/(\d+)/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      const auto found = receipts.find(std::stoll(req.matches[1]));
      if (found == receipts.end()) return answer(res, 404, {{"detail", "Not found."}});
      ++readsSinceReversal;
      answer(res, 200, found->second);
    });
    server.post(R"(/api/purchases/goods-receipts/(\d+)/reverse/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      json& receipt = receipts[std::stoll(req.matches[1])];
      readsSinceReversal = 0;
      if (refuseReversals > 0) {
        --refuseReversals;
        return answer(res, 400, {{"detail", "The period of this receipt is closed."}});
      }
      if (commitReversals) {
        receipt["status"] = "reversed";
        receipt["reversed_by_name"] = "Ann Banda";
        receipt["reversal_reason"] = json::parse(req.body)["reason"];
        receipt["reversal_blocker"] = nullptr;
      }
      answer(res, 200, receipt);
    });
    server.get(R"(/api/purchases/purchase-orders/9/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"id", 9}, {"po_number", "PO-2026-0009"}, {"status", "received"}, {"items", json::array()}});
    });
    server.get(R"(/api/products/12/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"id", 12}, {"name", "Soda 330ml"}, {"is_active", true}});
    });
    server.get(R"(/api/warehouse/stock-items/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    });
    losing = std::make_shared<testsupport::LosingTransport>(transport);
    ApiService::reset(losing);
    ApiEndpoints::setBaseUrl(server.url());
  }
  ~GoodsReceiptDetailTest() override { endScreen(); }

  void serve(std::int64_t id, json fields) {
    std::lock_guard lock(mutex);
    receipts[id] = receiptWith(id, std::move(fields));
  }
  void open(std::int64_t id) {
    if (!appRouter) {
      startRouter({Route{.path = "/purchases/receipts/:id",
                         .builder = [](const router::RouteState& s) {
                           return ui::view<GoodsReceiptDetailScreen>(GoodsReceiptDetailProps{.receiptId = std::stoll(s.pathParameters.at("id"))});
                         }},
                   Route{.path = "/purchases/receipts/:id/edit",
                         .builder = [](const router::RouteState& s) { return ui::Text{.text = "correcting " + s.pathParameters.at("id")}; }},
                   Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }}},
                  "/home");
      tester.setWindowSize({1280, 2400});
    }
    appRouter->go("/purchases/receipts/" + std::to_string(id));
    ASSERT_TRUE(waitFor(find::text("GRN-00" + std::to_string(id)))) << shownTexts();
    pumpFor(std::chrono::milliseconds(50));
  }
  void reverseWith(const std::string& reason) {
    tester.tap(find::key("grd-reverse"));
    ASSERT_TRUE(waitFor(find::hint("What was wrong?"))) << shownTexts();
    tester.enterText(find::hint("What was wrong?"), reason);
    pumpFor(std::chrono::milliseconds(20));
    tester.tap(find::text("Reverse receipt").last());
  }
  std::vector<testsupport::RecordedRequest> reversals(std::int64_t id) {
    std::vector<testsupport::RecordedRequest> sent;
    for (const auto& request : server.requestsTo("/api/purchases/goods-receipts/" + std::to_string(id) + "/reverse/")) {
      if (request.method == "POST") sent.push_back(request);
    }
    return sent;
  }
  bool shows(const std::string& text) { return tester.exists(find::text(text)); }
  // Loaded (or failed), so that a change seen later is a reload.
  template <typename P>
  bool settled(const P& provider) {
    return !providers().read(provider).isLoading();
  }

  std::mutex mutex;
  std::map<std::int64_t, json> receipts;
  std::atomic<bool> commitReversals = true;
  std::atomic<int> refuseReversals = 0;  // the next reversals answered 400
  std::atomic<int> readsSinceReversal = 0;  // receipts read since the last reversal reached the server
  std::shared_ptr<testsupport::LosingTransport> losing;
};

// What each kind of receipt offers and says: the reversal buttons only with an empty blocker, the blocker's
// line with its text, the red banner of a reversed receipt (with and without who, when and why) without
// buttons and without "Record payment", and the blue one of a correcting receipt.
TEST_F(GoodsReceiptDetailTest, EachReceiptStateShowsItsOfferAndBanner) {
  struct Case {
    const char* name;
    json fields;
    bool buttons;
    std::string line;    // the blocker's line, or ""
    std::string banner;  // the banner's text, or ""
    bool pay;
  };
  const std::vector<Case> cases{
      {"no blocker field", {{"reversal_blocker", nullptr}}, false, "", "", true},
      {"empty blocker", json::object(), true, "", "", true},
      {"blocker text", {{"reversal_blocker", "A supplier bill was recorded for it."}}, false,
       "Cannot be corrected: A supplier bill was recorded for it.", "", true},
      {"reversed in full",
       {{"status", "reversed"}, {"reversed_by_name", "Ann Banda"}, {"reversed_at", "2026-12-02T09:05:00"},
        {"reversal_reason", "Counted twice"}, {"replaced_by_number", "GRN-0099"}},
       false, "",
       "Reversed by Ann Banda on 2 Dec 2026, 09:05: Counted twice Replaced by GRN-0099. Its stock, order quantities and books were reversed.",
       false},
      {"reversed bare", {{"status", "reversed"}, {"reversal_blocker", nullptr}}, false, "",
       "Reversed. Its stock, order quantities and books were reversed.", false},
      {"a correction", {{"replaces_number", "GRN-0007"}}, true, "", "Corrects receipt GRN-0007, which was reversed.", true},
  };
  std::int64_t id = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve(++id, c.fields);
    open(id);
    EXPECT_EQ(tester.exists(find::key("grd-reverse")), c.buttons);
    EXPECT_EQ(tester.exists(find::key("grd-correct")), c.buttons);
    EXPECT_EQ(tester.exists(find::key("grd-blocker")), !c.line.empty());
    if (!c.line.empty()) {
      EXPECT_TRUE(shows(c.line));
    }
    EXPECT_EQ(tester.exists(find::key("grd-banner")), !c.banner.empty());
    if (!c.banner.empty()) {
      EXPECT_TRUE(shows(c.banner)) << shownTexts();
    }
    EXPECT_EQ(tester.exists(find::key("grd-pay")), c.pay);
    EXPECT_TRUE(tester.exists(find::key("grd-invoice")));
  }
}

// A receipt whose stock figures are still waiting for the server says so until they come back.
TEST_F(GoodsReceiptDetailTest, AReceiptWhoseStockIsWaitingForTheServerSaysSo) {
  serve(41, json::object());
  open(41);
  EXPECT_FALSE(tester.exists(find::key("grd-stock-waiting")));
  appRouter->go("/home");
  ASSERT_TRUE(waitFor(find::text("home")));
  // What the first opening started (a download that reads waiting stock back) lands before the receipt's
  // stock is marked waiting.
  ASSERT_TRUE(settle());
  auto& purchases = LocalDbService::instance().area<LocalPurchases>();
  tester.loop().await(purchases.setGoodsReceiptEffect("purchase_goods_receipt_41", "waiting", receiptWith(41, json::object())));
  open(41);
  ASSERT_TRUE(waitFor(find::key("grd-stock-waiting"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("have not come back from the server yet")));

  tester.loop().await(purchases.setGoodsReceiptEffect("purchase_goods_receipt_41", "server", receiptWith(41, json::object())));
  appRouter->go("/home");
  ASSERT_TRUE(waitFor(find::text("home")));
  open(41);
  EXPECT_FALSE(tester.exists(find::key("grd-stock-waiting")));
}

// A receipt without an order, with one line and only a tracking number: "PO: " with nothing after it,
// 1 item and 1 line, a single shipping row, its stars and figure; its total the same when read again from
// the device.
TEST_F(GoodsReceiptDetailTest, AReceiptWithoutAnOrderShowsItsInformationTotalsAndQuality) {
  serve(31, {{"purchase_order", nullptr}, {"purchase_order_number", ""}, {"tracking_number", "TRK-1"}, {"quality_rating", 3.5},
             {"items", json::array({{{"product", 12}, {"product_name", "Soda 330ml"}, {"quantity_received", 3}, {"quantity_damaged", 1},
                                     {"quantity_accepted", 2}, {"unit_cost", 10}, {"line_total", 25}, {"tax_amount", 4}}})}});
  open(31);
  EXPECT_TRUE(shows("PO: "));
  EXPECT_TRUE(shows("1 item"));
  EXPECT_TRUE(shows("1 Dec 2026 10:30"));
  EXPECT_TRUE(shows("3 units"));
  EXPECT_TRUE(shows("Tracking Number"));
  EXPECT_FALSE(shows("Carrier"));
  EXPECT_FALSE(shows("Delivery Note"));
  // The server's line total counts, in the line and in the totals without a subtotal.
  EXPECT_EQ(tester.one(find::key("grd-total")).textContent(), PriceFormatter::format(29));
  // So it does when the page opens again from the device's copy of the receipt.
  appRouter->go("/home");
  ASSERT_TRUE(waitFor(find::text("home")));
  open(31);
  EXPECT_EQ(tester.one(find::key("grd-total")).textContent(), PriceFormatter::format(29));
  EXPECT_TRUE(tester.exists(find::key("grd-star-2-star")));
  EXPECT_TRUE(tester.exists(find::key("grd-star-3-star_half")));
  EXPECT_TRUE(tester.exists(find::key("grd-star-4-star_border")));
  EXPECT_EQ(tester.one(find::key("grd-rating")).textContent(), " 3.5 / 5");
  appRouter->go("/home");
  ASSERT_TRUE(waitFor(find::text("home")));
  const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
  open(31);
  EXPECT_EQ(tester.one(find::key("grd-rating")).textContent(), " 3,5 / 5") << "as the business writes decimals";
}

// "Record payment" and "Supplier invoice" open for this receipt.
TEST_F(GoodsReceiptDetailTest, TheShortcutsOpenThePaymentAndTheInvoiceForThisReceipt) {
  serve(40, json::object());
  open(40);
  tester.tap(find::key("grd-pay"));
  ASSERT_TRUE(pumpUntil([&] { return appRouter->location() == "/purchases/payments/create?receipt_id=40"; })) << appRouter->location();
  open(40);
  tester.tap(find::key("grd-invoice"));
  ASSERT_TRUE(pumpUntil([&] { return appRouter->location() == "/purchases/invoices/create?goods_receipt_id=40"; })) << appRouter->location();
}

// A receipt made offline (its id negative) says it waits to sync and offers nothing that needs the server;
// when its replay lands (its id mapped to the server's and a goods receipt write announced) the same page
// shows the server's record, with its shortcuts leading to the server's id.
TEST_F(GoodsReceiptDetailTest, AnOfflineReceiptWaitsToSyncAndBecomesTheServersRecordInPlace) {
  serve(41, json::object());
  open(41);  // the session and its database are up
  auto& purchases = LocalDbService::instance().area<LocalPurchases>();
  json offline = receiptWith(-5, {{"receipt_number", "GRN-OFF-5"}});
  offline.erase("reversal_blocker");
  tester.loop().await(purchases.deletePurchaseCacheRecord("goods_receipt", 41));
  tester.loop().await(purchases.upsertPurchaseCacheRecord("goods_receipt", offline, "purchase_goods_receipt_5", false));
  appRouter->go("/purchases/receipts/-5");
  ASSERT_TRUE(waitFor(find::text("WAITING TO SYNC"))) << shownTexts();
  EXPECT_TRUE(shows("Not sent yet"));
  EXPECT_FALSE(shows("GRN-OFF-5"));
  EXPECT_FALSE(shows("COMPLETED"));
  EXPECT_TRUE(tester.exists(find::key("grd-waiting-to-sync")));
  EXPECT_TRUE(shows("Acme Wholesale"));
  EXPECT_TRUE(shows("PO: PO-2026-0009"));
  for (const char* key : {"grd-pay", "grd-invoice", "grd-pdf"}) EXPECT_FALSE(tester.exists(find::key(key))) << key;

  tester.loop().await(OfflineIds::remember(-5, 41));
  tester.loop().await(purchases.upsertPurchaseCacheRecord("goods_receipt", receiptWith(41, json::object())));
  tester.loop().await(purchases.deletePurchaseCacheRecord("goods_receipt", -5));
  SyncService::instance().notifyDataChanged("goods_receipt");
  ASSERT_TRUE(waitFor(find::text("GRN-0041"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("grd-waiting-to-sync")));
  EXPECT_FALSE(tester.exists(find::key("grd-error")));
  EXPECT_TRUE(server.requestsTo("/api/purchases/goods-receipts/-5/").empty()) << "the server was asked for the device's id";
  tester.tap(find::key("grd-pay"));
  ASSERT_TRUE(pumpUntil([&] { return appRouter->location() == "/purchases/payments/create?receipt_id=41"; })) << appRouter->location();
}

// The reversal's buttons stand side by side from 620 wide, stacked below.
TEST_F(GoodsReceiptDetailTest, TheActionButtonsStackBelow620Wide) {
  serve(32, json::object());
  open(32);
  // The page's padding is 16 on each side.
  tester.setWindowSize({651, 2400});
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(tester.exists(find::key("grd-actions-stacked")));
  tester.setWindowSize({652, 2400});
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(tester.exists(find::key("grd-actions-row")));
  EXPECT_FALSE(tester.exists(find::key("grd-actions-stacked")));
}

// A line's words: in a pack its quantities count boxes and "Added to stock" what reached the shelf in
// pieces; in a measured unit the quantities use the symbol and the price its name; without a line total
// it is worth accepted × cost.
TEST(GoodsReceiptLineTexts, PacksMeasuredUnitsAndValues) {
  PriceFormatter::configure();
  const auto box = goodsReceiptLineTexts(itemOf({{"product_name", "Soda"}, {"product_sku", "SD-1"}, {"received_unit", "Box"},
                                                 {"units_per_item", 12}, {"product_unit_name", "piece"}, {"product_unit_category", "quantity"},
                                                 {"quantity_received", 2}, {"quantity_accepted", 2}, {"unit_cost", 30},
                                                 {"stock_location_name", "A1"}}));
  EXPECT_EQ(box.received, "2 boxes");
  EXPECT_EQ(box.accepted, "2 boxes");
  EXPECT_EQ(box.addedToStock, "24 pieces");
  EXPECT_EQ(box.subtitle, "SKU SD-1 · 1 box = 12 pieces · shelf A1");
  EXPECT_EQ(box.unitCost, PriceFormatter::format(30) + " / box");
  EXPECT_DOUBLE_EQ(box.value, 60);

  const auto flour = goodsReceiptLineTexts(itemOf({{"product_name", "Flour"}, {"variant_name", "Fine"}, {"product_unit_name", "Kilogram"},
                                                   {"product_unit_symbol", "kg"}, {"product_unit_category", "weight"},
                                                   {"quantity_received", 2.5}, {"quantity_accepted", 2.5}, {"unit_cost", 4},
                                                   {"line_total", 9.5}, {"quantity_rejected", 1}, {"reject_reason", "expired"}}));
  EXPECT_EQ(flour.title, "Flour - Fine");
  EXPECT_EQ(flour.received, "2.5 kg");
  EXPECT_EQ(flour.rejected, "1 kilogram - expired");
  EXPECT_EQ(flour.unitCost, PriceFormatter::format(4) + " / kilogram");
  EXPECT_FALSE(flour.addedToStock);
  EXPECT_DOUBLE_EQ(flour.value, 9.5);

  using S = StarFill;
  EXPECT_EQ(qualityStars(3.5), (std::array<S, 5>{S::full, S::full, S::full, S::half, S::empty}));
  EXPECT_EQ(qualityStars(3), (std::array<S, 5>{S::full, S::full, S::full, S::empty, S::empty}));
}

// Reversed with a reason: one POST with that reason and a key (a second press meanwhile does nothing); the
// receipt's page turns red and loses its buttons; the order's page and the warehouse's stock lines are marked out of date.
TEST_F(GoodsReceiptDetailTest, AReversalIsSentOnceWithItsReasonAndMarksTheOrderAndStockStale) {
  serve(12, {{"warehouse_name", ""}});
  open(12);
  int orderChanges = 0, stockChanges = 0;
  auto order = providers().listen(purchaseOrderDetailProvider(9), [&](const auto&, const auto&) { ++orderChanges; });
  auto stock = providers().listen(warehouseStockItemsProvider(1), [&](const auto&, const auto&) { ++stockChanges; });
  ASSERT_TRUE(pumpUntil([&] { return settled(purchaseOrderDetailProvider(9)) && settled(warehouseStockItemsProvider(1)); }));
  orderChanges = stockChanges = 0;

  tester.tap(find::key("grd-reverse"));
  ASSERT_TRUE(waitFor(find::text("Reverse GRN-0012?"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("The stock it added leaves the store, the order goes back")));
  // A second press while this one runs does nothing.
  auto again = tester.view<GoodsReceiptDetailScreen>().reverse();
  ASSERT_TRUE(again.ready());
  std::move(again).take();
  EXPECT_EQ(tester.findAll(find::hint("What was wrong?")).size(), 1u);
  tester.enterText(find::hint("What was wrong?"), "  Counted twice ");
  pumpFor(std::chrono::milliseconds(20));
  tester.tap(find::text("Reverse receipt").last());
  ASSERT_TRUE(waitFor(find::text("Receipt reversed - stock and books corrected"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("grd-banner"))) << shownTexts();
  EXPECT_TRUE(shows("Reversed by Ann Banda: Counted twice Its stock, order quantities and books were reversed."));
  EXPECT_FALSE(tester.exists(find::key("grd-reverse")));
  EXPECT_FALSE(tester.exists(find::key("grd-pay")));

  const auto sent = reversals(12);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(json::parse(sent[0].body), json({{"reason", "Counted twice"}}));
  EXPECT_EQ(sent[0].header("X-Idempotency-Key").rfind("purchase_goods_receipt_", 0), 0u);
  EXPECT_GT(orderChanges, 0);
  EXPECT_GT(stockChanges, 0);
}

// A receipt made without an order marks no order out of date when it is reversed.
TEST_F(GoodsReceiptDetailTest, AReversalWithoutAnOrderLeavesTheOrdersAlone) {
  serve(14, {{"purchase_order", nullptr}, {"purchase_order_number", ""}});
  open(14);
  int orderChanges = 0;
  auto order = providers().listen(purchaseOrderDetailProvider(9), [&](const auto&, const auto&) { ++orderChanges; });
  ASSERT_TRUE(pumpUntil([&] { return settled(purchaseOrderDetailProvider(9)); }));
  orderChanges = 0;
  reverseWith("Wrong supplier");
  ASSERT_TRUE(waitFor(find::key("grd-banner"))) << shownTexts();
  EXPECT_EQ(reversals(14).size(), 1u);
  EXPECT_EQ(orderChanges, 0);
}

// A reversal refused, or whose answer was lost (recorded by the server or not), is said inside its reason
// dialog, which keeps the reason while the page reads the receipt again and shows it as the server holds it;
// pressed again, it goes with that reason, and after a lost answer under the first attempt's key.
TEST_F(GoodsReceiptDetailTest, AReversalRefusedOrLostKeepsItsReasonInItsDialogAndIsReadAgain) {
  struct Case {
    const char* name;
    std::int64_t id;
    bool lost;       // else refused
    bool recorded;   // by the first attempt
    std::string said;
    int reads;  // of the receipt after the first attempt: to learn the outcome and for the page
  };
  const std::vector<Case> cases{
      {"lost, recorded", 15, true, true, "It may have been recorded - check the list before trying again", 2},
      {"lost, not recorded", 16, true, false, "It may have been recorded - check the list before trying again", 2},
      {"refused", 18, false, false, "The period of this receipt is closed.", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve(c.id, json::object());
    open(c.id);
    commitReversals = c.recorded;
    if (c.lost) losing->losesNext = 1;
    if (!c.lost) refuseReversals = 1;
    reverseWith(" Counted twice ");
    ASSERT_TRUE(waitFor(find::text(c.said).inside(find::key("grd-reverse-failure")))) << shownTexts();
    // The page's read stores its copy in the background; a second attempt waits for it (a copy landing after
    // its answer would show the receipt as not reversed).
    ASSERT_TRUE(pumpUntil([&] { return readsSinceReversal >= c.reads; }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(tester.exists(find::key("grd-banner")), c.recorded) << shownTexts();
    EXPECT_EQ(tester.exists(find::key("grd-reverse")), !c.recorded) << shownTexts();
    ASSERT_TRUE(tester.exists(find::key("grd-reverse-reason"))) << "the dialog closed over a reversal that failed";
    EXPECT_EQ(static_cast<ui::EditableElement&>(tester.one(find::type<ui::EditableText>().inside(find::key("grd-reverse-reason"))))
                  .controller()
                  .text(),
              " Counted twice ");

    commitReversals = true;
    tester.tap(find::key("grd-reverse-confirm"));
    ASSERT_TRUE(waitFor(find::text("Receipt reversed - stock and books corrected"))) << shownTexts();
    ASSERT_TRUE(waitFor(find::key("grd-banner"))) << shownTexts();
    EXPECT_FALSE(tester.exists(find::key("grd-reverse-reason")));
    const auto sent = reversals(c.id);
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& request : sent) EXPECT_EQ(json::parse(request.body), json({{"reason", "Counted twice"}}));
    if (c.lost) {
      EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key"));
    }
  }
}

// Offline, neither the reversal nor the correction asks anything: both say they need the connection.
TEST_F(GoodsReceiptDetailTest, OfflineTheReversalAndTheCorrectionAreRefusedBeforeAsking) {
  serve(17, json::object());
  open(17);
  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(true));
  tester.tap(find::key("grd-reverse"));
  ASSERT_TRUE(waitFor(find::text("Reversing a receipt needs an internet connection. Connect and try again."))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::hint("What was wrong?")));
  tester.tap(find::key("grd-correct"));
  ASSERT_TRUE(waitFor(find::text("Correcting a receipt needs an internet connection. Connect and try again."))) << shownTexts();
  EXPECT_FALSE(shows("correcting 17"));
  EXPECT_TRUE(reversals(17).empty());

  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(false));
  pumpFor(std::chrono::milliseconds(50));
  tester.tap(find::key("grd-correct"));
  ASSERT_TRUE(waitFor(find::text("correcting 17"))) << shownTexts();
}

}  // namespace
