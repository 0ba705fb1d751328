// The goods receipt form on the headless tester, over the real session, local database, preferences and
// providers, against the loopback server: an order's open line in crates received and saved with one key
// over its presses, opening the receipt's page; the draft that survives leaving and coming back, asks
// before the back arrow leaves, and is gone for good once the receipt is created; a receipt saved offline
// opening at its temporary id; a direct receipt whose product comes from the add-product dialog; a
// correction that needs the server before it asks its reason; and a clear that wins over a draft write already under way.
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/storage_service.hpp"
#include "screens/purchases/goods_receipt_form_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

constexpr const char* kDraftPrefix = "purchases.goods_receipt.form_draft.v1.";

std::optional<std::int64_t> numberOf(const std::string& text) {
  try {
    return std::stoll(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<Route> receiptRoutes() {
  return {Route{.path = "/purchases/receipts/create",
                .builder = [](const router::RouteState& s) {
                  const auto order = s.queryParameters.count("po_id") ? numberOf(s.queryParameters.at("po_id")) : std::nullopt;
                  return ui::view<GoodsReceiptFormScreen>(GoodsReceiptFormProps{.purchaseOrderId = order});
                }},
          Route{.path = "/purchases/receipts/:id/edit",
                .builder = [](const router::RouteState& s) {
                  return ui::view<GoodsReceiptFormScreen>(GoodsReceiptFormProps{.receiptId = numberOf(s.pathParameters.at("id"))});
                }},
          Route{.path = "/purchases/receipts/:id", .builder = [](const router::RouteState& s) {
                  return ui::Text{.text = "receipt " + s.pathParameters.at("id")};
                }},
          Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }}};
}

json crateOrder() {
  return {{"id", 9}, {"po_number", "PO-2026-0009"}, {"supplier", 4}, {"supplier_name", "Acme"}, {"status", "ordered"}, {"warehouse", 1},
          {"order_date", "2026-12-01"}, {"expected_delivery_date", "2026-12-20"},
          {"items", json::array({{{"id", 91}, {"product", 12}, {"product_name", "Soda"}, {"quantity", 5}, {"quantity_received", 0},
                                  {"unit_cost", "120.00"}, {"unit_label", "Crate"}, {"units_per_item", 12}}})}};
}

class GoodsReceiptFormTest : public LoopbackScreenTest {
 protected:
  GoodsReceiptFormTest() : LoopbackScreenTest({"purchases.add_goodsreceipt", "purchases.view_purchaseorder"}) {
    PriceFormatter::configure();
    server.get(R"(/api/warehouse/warehouses/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 1}, {"next", nullptr},
                        {"results", json::array({{{"id", 1}, {"name", "Central Store"}, {"code", "CEN"}, {"is_active", true}, {"is_default", true}}})}});
    });
    server.get(R"(/api/warehouse/locations/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"results", json::array({{{"id", 5}, {"name", "Shelf A"}, {"code", "A"}, {"warehouse", 1}, {"is_active", true}}})}});
    });
    server.get(R"(/api/purchases/suppliers/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 1}, {"next", nullptr}, {"results", json::array({{{"id", 4}, {"name", "Acme"}, {"status", "active"}}})}});
    });
    server.get(R"(/api/purchases/suppliers/4/last-costs/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"12", {{"this_supplier", {{"cost", 10}, {"date", "2026-11-02"}, {"reference", "GRN-0001"}}}}}});
    });
    server.get(R"(/api/purchases/purchase-orders/)", [](const httplib::Request& req, httplib::Response& res) {
      const bool ordered = req.has_param("status") && req.get_param_value("status") == "ordered";
      answer(res, 200, {{"count", ordered ? 1 : 0}, {"next", nullptr}, {"results", ordered ? json::array({crateOrder()}) : json::array()}});
    });
    server.get(R"(/api/purchases/purchase-orders/9/)", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, crateOrder()); });
    server.get(R"(/api/products/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 1}, {"next", nullptr},
                        {"results", json::array({{{"id", 12}, {"name", "Soda"}, {"cost_price", "10.00"}, {"is_active", true}}})}});
    });
    server.get(R"(/api/purchases/goods-receipts/701/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"id", 701}, {"receipt_number", "GRN-0701"}, {"purchase_order", 9}, {"supplier", 4}, {"warehouse", 1},
                        {"status", "completed"}, {"delivery_note_number", "DN-1"},
                        {"items", json::array({{{"product", 12}, {"product_name", "Soda"}, {"quantity_received", 2}, {"quantity_accepted", 2},
                                                {"unit_cost", 120}}})}});
    });
    // One receipt per idempotency key.
    server.post(R"(/api/purchases/goods-receipts/)", [this](const httplib::Request& req, httplib::Response& res) {
      // Answered so, once, before anything is recorded.
      if (const int status = failNext.exchange(0); status != 0) {
        return answer(res, status, {{"detail", status < 500 ? "Check the quantities." : "The receipts service is busy."}});
      }
      {
        std::lock_guard lock(keysMutex);
        if (keys.insert(req.get_header_value("X-Idempotency-Key")).second) ++creates;
      }
      // The receipt is recorded, and its answer never comes back whole.
      if (answersLost > 0) {
        --answersLost;
        answer(res, 503, {{"detail", "Upstream timed out"}});
        return;
      }
      json receipt = json::parse(req.body);
      receipt["id"] = 701;
      receipt["receipt_number"] = "GRN-0701";
      receipt["purchase_order"] = 9;
      receipt["warehouse"] = 1;
      receipt["status"] = "completed";
      receipt["items"] = json::array({{{"product", 12}, {"quantity_received", 2}, {"quantity_accepted", 2}}});
      answer(res, 201, receipt);
    });
  }
  ~GoodsReceiptFormTest() override { endScreen(); }

  GoodsReceiptFormScreen& form() { return tester.view<GoodsReceiptFormScreen>(); }
  void open(const std::string& location) {
    appRouter->go(location);
    ASSERT_TRUE(pumpUntil([&] {
      return tester.exists(find::type<GoodsReceiptFormScreen>()) && !form().loading() && !form().lines().empty();
    })) << shownTexts();
    pumpFor(std::chrono::milliseconds(50));
  }
  std::string fieldText(const std::string& key) {
    return tester.one(find::type<ui::EditableText>().inside(find::key(key))).textContent();
  }
  std::vector<std::string> draftKeys() {
    std::vector<std::string> keys;
    for (const auto& [key, size] : StorageService::textSizesWithPrefix(kDraftPrefix)) keys.push_back(key);
    return keys;
  }
  std::vector<testsupport::RecordedRequest> posts() {
    std::vector<testsupport::RecordedRequest> sent;
    for (const auto& request : server.requestsTo("/api/purchases/goods-receipts/")) {
      if (request.method == "POST") sent.push_back(request);
    }
    return sent;
  }

  std::atomic<int> creates = 0;
  std::atomic<int> failNext = 0;  // the status the next create is answered with, once, recording nothing
  std::atomic<int> answersLost = 0;
  std::mutex keysMutex;
  std::set<std::string> keys;
};

// Two crates of twelve against the order's line: the line opens with what is still expected, the cost
// is compared per crate, and the receipt is sent once with the line's order line only; its page opens.
TEST_F(GoodsReceiptFormTest, AnOrdersLineIsReceivedAndTheReceiptsPageOpens) {
  startRouter(receiptRoutes(), "/home");
  open("/purchases/receipts/create?po_id=9");
  ASSERT_EQ(form().lines().size(), 1u);
  EXPECT_DOUBLE_EQ(form().lines()[0].quantityReceived, 5);
  EXPECT_EQ(form().warehouseId(), 1);
  EXPECT_TRUE(tester.exists(find::text("Ordered 5")));
  EXPECT_TRUE(tester.exists(find::text("From PO-2026-0009 - goods go where they were ordered for")));
  // 10 a bottle last time is 120 a crate: the same price.
  ASSERT_TRUE(waitFor(find::text("Same price"))) << shownTexts();

  tester.enterText(find::key("gr-line-received-1"), "2");
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(tester.exists(find::text("Short: 3 units")));
  tester.tap(find::key("gr-save"));
  ASSERT_TRUE(waitFor(find::text("receipt 701"))) << shownTexts();
  const auto sent = posts();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(json::parse(sent[0].body), json::parse(R"({"purchase_order_id": 9, "warehouse_id": 1, "delivery_note_number": "",
      "bill_of_lading": "", "carrier_name": "", "tracking_number": "", "notes": "",
      "items": [{"quantity_received": 2.0, "quantity_damaged": 0.0, "quantity_rejected": 0.0, "po_item_id": 91}]})"));
  EXPECT_EQ(sent[0].header("X-Idempotency-Key").rfind("purchase_goods_receipt_", 0), 0u) << sent[0].header("X-Idempotency-Key");
  pumpFor(std::chrono::milliseconds(900));
  EXPECT_TRUE(draftKeys().empty());
}

// The receipt's key follows what it holds: refused, the corrected receipt takes a new key; after a 5xx
// whose result is unknown a changed receipt is not sent, and the same one again goes under the same key.
TEST_F(GoodsReceiptFormTest, TheReceiptsKeyFollowsItsContentAndTheOutcomeOfItsLastAttempt) {
  startRouter(receiptRoutes(), "/home");
  open("/purchases/receipts/create?po_id=9");
  failNext = 400;
  tester.tap(find::key("gr-save"));
  ASSERT_TRUE(waitFor(find::textContaining("Check the quantities."))) << shownTexts();
  tester.enterText(find::key("gr-line-received-1"), "4");
  failNext = 503;
  tester.tap(find::key("gr-save"));
  ASSERT_TRUE(waitFor(find::textContaining("It may have been recorded - check the list before trying again"))) << shownTexts();
  tester.enterText(find::key("gr-line-received-1"), "3");
  tester.tap(find::key("gr-save"));
  ASSERT_TRUE(waitFor(find::textContaining("It is not known yet whether the earlier receipt was saved"))) << shownTexts();
  EXPECT_EQ(posts().size(), 2u);
  tester.enterText(find::key("gr-line-received-1"), "4");
  tester.tap(find::key("gr-save"));
  ASSERT_TRUE(waitFor(find::text("receipt 701"))) << shownTexts();
  const auto sent = posts();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_NE(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key"));
  EXPECT_EQ(sent[2].header("X-Idempotency-Key"), sent[1].header("X-Idempotency-Key"));
  EXPECT_EQ(json::parse(sent[2].body)["items"][0]["quantity_received"], 4.0);
}

// The draft is written 700 ms after the last change, comes back when the form is opened again for the
// same order, makes the back arrow ask, and is removed for good by the save.
TEST_F(GoodsReceiptFormTest, ADraftSurvivesLeavingButNotTheSave) {
  startRouter(receiptRoutes(), "/home");
  open("/purchases/receipts/create?po_id=9");
  tester.enterText(find::key("gr-line-received-1"), "3");
  tester.enterText(find::key("gr-delivery-note"), "DN-77");
  ASSERT_TRUE(waitFor(find::text("Draft protected"))) << shownTexts();
  pumpFor(std::chrono::milliseconds(800));
  const std::vector<std::string> stored = draftKeys();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], "purchases.goods_receipt.form_draft.v1.acme.po_9");
  const json draft = json::parse(*StorageService::getString(stored[0]));
  EXPECT_EQ(draft["delivery_note_number"], "DN-77");
  EXPECT_EQ(draft["items"][0]["quantity_received"], 3.0);

  appRouter->go("/home");
  ASSERT_TRUE(waitFor(find::text("home")));
  open("/purchases/receipts/create?po_id=9");
  ASSERT_TRUE(waitFor(find::text("Receipt draft restored"))) << shownTexts();
  EXPECT_DOUBLE_EQ(form().lines()[0].quantityReceived, 3);
  EXPECT_EQ(form().header().deliveryNoteNumber, "DN-77");

  tester.tap(find::key("gr-back"));
  ASSERT_TRUE(waitFor(find::text("Save this receipt draft?"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("You have 1 product line that has not been created")));
  tester.tap(find::text("Stay here"));
  pumpFor(std::chrono::milliseconds(50));
  ASSERT_TRUE(tester.exists(find::type<GoodsReceiptFormScreen>()));

  tester.tap(find::key("gr-save"));
  ASSERT_TRUE(waitFor(find::text("receipt 701"))) << shownTexts();
  pumpFor(std::chrono::milliseconds(900));
  EXPECT_TRUE(draftKeys().empty());
  EXPECT_EQ(creates.load(), 1);
}

// A save that was sent keeps its key in the draft: after the program ended before the answer came back
// whole, the restored draft repeats that save and the server still holds one receipt.
TEST_F(GoodsReceiptFormTest, ARestoredDraftOfASentSaveRepeatsItsKey) {
  startRouter(receiptRoutes(), "/home");
  open("/purchases/receipts/create?po_id=9");
  tester.enterText(find::key("gr-line-received-1"), "2");
  answersLost = 1;
  tester.tap(find::key("gr-save"));
  ASSERT_TRUE(pumpUntil([&] { return posts().size() == 1 && !form().saving(); })) << shownTexts();
  const std::vector<std::string> stored = draftKeys();
  ASSERT_EQ(stored.size(), 1u);
  const std::string key = posts()[0].header("X-Idempotency-Key");
  const std::string sentDraft = *StorageService::getString(stored[0]);
  EXPECT_EQ(json::parse(sentDraft)["idempotency_key"], key);

  appRouter->go("/home");
  ASSERT_TRUE(waitFor(find::text("home")));
  open("/purchases/receipts/create?po_id=9");
  ASSERT_TRUE(waitFor(find::text("Receipt draft restored"))) << shownTexts();
  tester.tap(find::key("gr-save"));
  ASSERT_TRUE(waitFor(find::text("receipt 701"))) << shownTexts();
  const auto sent = posts();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].header("X-Idempotency-Key"), key);
  EXPECT_EQ(creates.load(), 1);
  pumpFor(std::chrono::milliseconds(900));
  EXPECT_TRUE(draftKeys().empty());

  // The same draft left behind once more (the program ended before it was cleared): the device holds the
  // key's receipt now, so the draft is cleared instead of restored.
  appRouter->go("/home");
  ASSERT_TRUE(waitFor(find::text("home")));
  ASSERT_TRUE(pumpUntil([&] {
    return tester.loop().await(PurchasesRepository().goodsReceiptIdForKey(key)) == std::optional<std::int64_t>(701);
  }));
  tester.loop().await(StorageService::saveString(stored[0], sentDraft));
  open("/purchases/receipts/create?po_id=9");
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_FALSE(tester.exists(find::text("Receipt draft restored")));
  EXPECT_TRUE(draftKeys().empty());
  EXPECT_EQ(posts().size(), 2u);
}

// The first keystroke starts the draft: its banner takes the place kept for it, so the fields below stay
// where the user aims. Number fields keep only what can be a number.
TEST_F(GoodsReceiptFormTest, FieldsStayPutAndTakeNumbersOnly) {
  startRouter(receiptRoutes(), "/home");
  open("/purchases/receipts/create?po_id=9");
  ASSERT_TRUE(tester.exists(find::key("gr-draft-slot")));
  EXPECT_FALSE(tester.exists(find::text("Draft protected")));
  // Places below the section above the banner (typing may scroll the form, which moves them all alike).
  auto placeOf = [&](const char* key) {
    const ui::Rect rect = tester.rectOf(find::key(key));
    return std::pair{rect.y - tester.rectOf(find::key("gr-section-basic").first()).y, rect.height};
  };
  const auto slot = placeOf("gr-draft-slot");
  const auto received = placeOf("gr-line-received-1");
  const auto notes = placeOf("gr-notes");

  tester.enterText(find::key("gr-line-received-1"), "2");
  ASSERT_TRUE(waitFor(find::text("Draft protected"))) << shownTexts();
  pumpFor(std::chrono::milliseconds(800));  // and written
  EXPECT_EQ(placeOf("gr-draft-banner"), slot);
  EXPECT_EQ(placeOf("gr-line-received-1"), received);
  EXPECT_EQ(placeOf("gr-notes"), notes);

  // Typed or pasted, text that cannot become a number is refused; the field keeps what it had.
  const std::vector<std::pair<std::string, std::string>> typed{
      {"1CHB-2612", "0"}, {"2.5", "2.5"}, {"-1", "2.5"}, {"1,250", "1,250"}, {"3.2.1", "1,250"}, {"", ""}, {"12e3", ""}, {" 7 ", " 7 "}};
  for (const auto& [text, kept] : typed) {
    tester.enterText(find::key("gr-line-damaged-1"), text);
    EXPECT_EQ(fieldText("gr-line-damaged-1"), kept) << text;
  }
  tester.enterText(find::key("gr-line-received-1"), "1CHB-2612");
  EXPECT_EQ(fieldText("gr-line-received-1"), "2");
  EXPECT_DOUBLE_EQ(form().lines()[0].quantityReceived, 2);
}

// Offline the receipt is kept on the device and queued once, and said so; its page opens at its temporary id.
TEST_F(GoodsReceiptFormTest, AnOfflineReceiptOpensAtItsTemporaryId) {
  startRouter(receiptRoutes(), "/home");
  // Read once online, so the device holds the order and its choices.
  open("/purchases/receipts/create?po_id=9");
  appRouter->go("/home");
  ASSERT_TRUE(waitFor(find::text("home")));
  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(true));
  open("/purchases/receipts/create?po_id=9");
  tester.tap(find::key("gr-save"));
  ASSERT_TRUE(waitFor(find::textContaining("receipt -"))) << shownTexts();
  EXPECT_TRUE(waitFor(find::text("Saved on this device. It will sync when you are back online."))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Goods received - stock updated"))) << shownTexts();
  EXPECT_EQ(creates.load(), 0);
  const auto rows = tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["path"], "/api/purchases/goods-receipts/");
  EXPECT_EQ(rows[0]["data"]["items"][0]["po_item_id"], 91);
  EXPECT_EQ(rows[0]["id"].get<std::string>().rfind("purchase_goods_receipt_", 0), 0u);
}

// Straight from a supplier: the product found in the add-product dialog, priced from its cost, sent with
// its product, cost and the supplier.
TEST_F(GoodsReceiptFormTest, ADirectReceiptTakesItsProductFromTheDialog) {
  startRouter(receiptRoutes(), "/home");
  appRouter->go("/purchases/receipts/create");
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::type<GoodsReceiptFormScreen>()) && !form().loading(); })) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Select a purchase order to load items")));
  tester.tap(find::text("Direct"));
  ASSERT_TRUE(waitFor(find::text("Add products received from the supplier"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Draft protected")));
  tester.tap(find::key("gr-supplier").first());
  ASSERT_TRUE(waitFor(find::hint("Search suppliers"))) << shownTexts();
  tester.tap(find::text("Acme"));
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(form().header().supplierId, 4);

  tester.tap(find::key("gr-add-product"));
  ASSERT_TRUE(waitFor(find::text("Add Product Receipt"))) << shownTexts();
  tester.tap(find::key("gr-add-line"));
  ASSERT_TRUE(waitFor(find::text("Select a product"))) << shownTexts();
  tester.enterText(find::key("gr-product"), "so");
  ASSERT_TRUE(waitFor(find::key("gr-product-option-12"))) << shownTexts();
  tester.tap(find::key("gr-product-option-12"));
  pumpFor(std::chrono::milliseconds(100));
  tester.enterText(find::key("gr-add-received"), "3");
  tester.tap(find::key("gr-add-line"));
  ASSERT_TRUE(pumpUntil([&] { return form().lines().size() == 1; })) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Add Product Receipt")));
  EXPECT_TRUE(tester.exists(find::text("Products Received")));

  tester.tap(find::key("gr-save"));
  ASSERT_TRUE(waitFor(find::text("receipt 701"))) << shownTexts();
  const auto sent = posts();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(json::parse(sent[0].body), json::parse(R"({"supplier_id": 4, "warehouse_id": 1, "delivery_note_number": "",
      "bill_of_lading": "", "carrier_name": "", "tracking_number": "", "notes": "",
      "items": [{"quantity_received": 3.0, "quantity_damaged": 0.0, "quantity_rejected": 0.0, "product_id": 12, "unit_cost": 10.0}]})"));
}

// A correction needs the server before its reason is asked; going back from the reason sends nothing.
TEST_F(GoodsReceiptFormTest, ACorrectionAsksItsReasonOnlyOnline) {
  startRouter(receiptRoutes(), "/home");
  open("/purchases/receipts/701/edit");
  EXPECT_TRUE(tester.exists(find::text("Correct Goods Receipt")));
  EXPECT_EQ(form().header().deliveryNoteNumber, "DN-1");
  EXPECT_DOUBLE_EQ(form().lines()[0].quantityReceived, 2);
  EXPECT_FALSE(tester.exists(find::text("Draft protected")));
  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(true));
  tester.tap(find::key("gr-save"));
  ASSERT_TRUE(waitFor(find::text("Correcting a receipt needs an internet connection. Connect and try again."))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Save the corrected receipt?")));
  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(false));
  pumpFor(std::chrono::milliseconds(100));
  tester.tap(find::key("gr-save"));
  ASSERT_TRUE(waitFor(find::text("Save the corrected receipt?"))) << shownTexts();
  tester.tap(find::text("Back"));
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(posts().empty());
  EXPECT_FALSE(form().saving());
  EXPECT_TRUE(draftKeys().empty());
}

// On a compact window and with the keyboard alone: Escape asks before the form leaves, and "Discard
// draft" removes the draft and leaves.
TEST_F(GoodsReceiptFormTest, EscapeOnACompactWindowAsksAndDiscardsTheDraft) {
  tester.setWindowSize({520, 860});
  startRouter(receiptRoutes(), "/home");
  async::spawn(appRouter->push("/purchases/receipts/create?po_id=9"), "open the receipt form");
  ASSERT_TRUE(pumpUntil([&] {
    return tester.exists(find::type<GoodsReceiptFormScreen>()) && !form().loading() && !form().lines().empty();
  })) << shownTexts();
  tester.enterText(find::key("gr-line-damaged-1"), "1");
  ASSERT_TRUE(waitFor(find::text("Draft protected"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Accepting: 4 units")));
  pumpFor(std::chrono::milliseconds(800));
  ASSERT_EQ(draftKeys().size(), 1u);
  for (int i = 0; i < 3 && !tester.exists(find::text("Save this receipt draft?")); ++i) {
    tester.sendKey(ui::keys::escape);
    pumpFor(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(waitFor(find::text("Save this receipt draft?"))) << shownTexts();
  tester.tap(find::text("Discard draft"));
  ASSERT_TRUE(waitFor(find::text("home"))) << shownTexts();
  pumpFor(std::chrono::milliseconds(900));
  EXPECT_TRUE(draftKeys().empty());
  EXPECT_TRUE(posts().empty());
}

// A clear wins over a draft write under way, whether the write is still reading which business is in use
// (held there by the keyring) or already storing (its answer comes only through the loop): the write
// reports that nothing was kept and nothing is stored; once suppressed, nothing is written until the form
// allows it again, and a write with no clear stores the draft.
TEST_F(GoodsReceiptFormTest, AClearWinsOverADraftWriteUnderWay) {
  const std::string key = "purchases.goods_receipt.form_draft.v1.acme.new";
  const ReceiptHeader header{.mode = ReceiptMode::direct, .supplierId = 4, .warehouseId = 1};
  auto store = std::make_shared<ReceiptDraftStore>(std::nullopt);
  for (const bool readingTheBusiness : {true, false}) {
    SCOPED_TRACE(readingTheBusiness ? "cleared while the business is read" : "cleared while the draft is stored");
    store->allowWrites();
    // Nothing has read the business yet in this run: the first write asks the keyring.
    if (readingTheBusiness) {
      ASSERT_EQ(keyring.count("read tenant_schema"), 0);
      keyring.holdReads();
    }
    auto writing = store->save(header, {}, currentTimestamp());
    if (readingTheBusiness) {
      ASSERT_TRUE(pumpUntil([&] { return keyring.count("read tenant_schema") == 1; }));
    }
    ASSERT_FALSE(writing.ready());
    auto clearing = store->clear(true);
    if (readingTheBusiness) keyring.releaseReads();
    ASSERT_TRUE(pumpUntil([&] { return writing.ready() && clearing.ready(); }));
    EXPECT_FALSE(std::move(writing).take());
    std::move(clearing).take();
    EXPECT_FALSE(StorageService::getString(key).has_value());

    auto later = store->save(header, {}, currentTimestamp());
    ASSERT_TRUE(pumpUntil([&] { return later.ready(); }));
    EXPECT_FALSE(std::move(later).take());
    EXPECT_FALSE(StorageService::getString(key).has_value());
  }
  store->allowWrites();
  auto written = store->save(header, {}, currentTimestamp());
  ASSERT_TRUE(pumpUntil([&] { return written.ready(); }));
  EXPECT_TRUE(std::move(written).take());
  EXPECT_TRUE(StorageService::getString(key).has_value());
  EXPECT_EQ(keyring.count("read tenant_schema"), 1);
}

}  // namespace
