// The till's selling logic on the real services (a local database file, the sync queue) with a scripted
// server: scans and typed quantities, the stock limit, the payment panel's guard, the automatic promotion's
// scheduling and the sale written under its checkout key, online and offline.

#include <gtest/gtest.h>

#include "data/local/catalogue/local_catalogue.hpp"
#include "data/repositories/order_repository.hpp"
#include "data/services/barcode_service.hpp"
#include "data/services/eis_offline_service.hpp"
#include "data/services/offline_ids.hpp"
#include "data/services/sync_service.hpp"
#include "providers/cart_provider.hpp"
#include "providers/product_providers.hpp"
#include "providers/receipt_design_providers.hpp"
#include "screens/pos/terminal/terminal_selling.hpp"
#include "screens/pos/terminal/terminal_sheets.hpp"
#include "services/services_fixture.hpp"
#include "services/sync_teardown.hpp"
#include "selling_fixture.hpp"
#include "data/local/sync/local_sync_queue.hpp"

namespace {

using json = nlohmann::json;
using net::Method;
using namespace std::chrono_literals;

json productJson(std::int64_t id, double stock = 50, json extra = json::object()) {
  json value = {{"id", id},           {"name", "Water " + std::to_string(id)}, {"sku", "W" + std::to_string(id)},
                {"barcode", "600" + std::to_string(id)}, {"selling_price", 10},  {"stock_quantity", stock},
                {"track_inventory", true}, {"is_active", true}, {"is_sellable", true}};
  value.update(extra);
  return value;
}

ui::KeyEvent key(ui::LogicalKey logical, std::string character = {}) {
  return ui::KeyEvent{.kind = ui::KeyEventKind::down, .key = logical, .character = std::move(character)};
}
ui::KeyEvent digit(char c) { return key(ui::LogicalKey::character(static_cast<char32_t>(c)), std::string(1, c)); }

class TerminalSellingTest : public ServicesTest {
 protected:
  TerminalSellingTest() {
    signIn();
    startSellingServices(loop, till.container);
    till.session = openSession();
    TerminalSellingHost host = till.host();
    host.windowWidth = [] { return 1280.0; };
    selling = std::make_unique<TerminalSelling>(std::move(host));
  }
  ~TerminalSellingTest() override {
    selling.reset();
    endSyncing(loop, 6);
  }

  CartNotifier& cart() { return till.container.read(cartProvider.notifier()); }
  const CartState& cartState() { return till.container.read(cartProvider); }

  // A scan of product `id`, found by the server.
  void scan(std::int64_t id, double stock = 50) {
    http->on(Method::get, "/api/products/", {{"barcode", "600" + std::to_string(id)}})
        .reply(200, {{"results", json::array({productJson(id, stock)})}});
    loop.await(selling->onBarcodeDetected("600" + std::to_string(id)));
  }
  void type(const std::string& keys, async::Duration apart) {
    for (char c : keys) {
      selling->handleKeyEvent(digit(c));
      loop.advance(apart);
    }
  }
  int quantityOfFirstLine() { return cartState().items.at(0).quantity; }

  FakeTill till;
  std::unique_ptr<TerminalSelling> selling;
};

TEST_F(TerminalSellingTest, AScanAddsALineWhoseQuantityTypedDigitsSetButAScannerBurstDoesNot) {
  scan(1);
  ASSERT_EQ(cartState().items.size(), 1u);
  EXPECT_EQ(selling->activeCartLineId(), cartState().items[0].id);
  ASSERT_TRUE(selling->barcodeFlash());
  EXPECT_EQ(selling->barcodeFlash()->text, "Water 1 added");

  // The cashier types 3: applied once the quiet interval (110 ms) has passed.
  type("3", 1ms);
  EXPECT_EQ(quantityOfFirstLine(), 1);
  loop.advance(120ms);
  EXPECT_EQ(quantityOfFirstLine(), 3);

  // A scanner's digits 5 ms apart, ended by Enter, change no quantity and open no payment.
  type("40001234", 5ms);
  EXPECT_EQ(selling->handleKeyEvent(key(ui::keys::enter)), ui::KeyResult::ignored);
  loop.advance(300ms);
  EXPECT_EQ(quantityOfFirstLine(), 3);
  EXPECT_FALSE(till.paymentOpen);

  // The same burst without Enter is dropped by the quiet interval's test.
  type("40001234", 5ms);
  loop.advance(300ms);
  EXPECT_EQ(quantityOfFirstLine(), 3);

  // With handheld scanning off, the same digits are the cashier's.
  auto config = BarcodeService::instance().config();
  config.hidEnabled = false;
  loop.await(BarcodeService::instance().saveScannerConfig(config));
  selling->handleKeyEvent(key(ui::keys::escape));
  selling->selectCartLine(cartState().items[0].id);
  type("12", 5ms);
  loop.advance(300ms);
  EXPECT_EQ(quantityOfFirstLine(), 12);
}

TEST_F(TerminalSellingTest, TypedQuantityKeysOnTheActiveLine) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;  // digits typed as one entry, or a key value
    int quantity;
    std::string entry;
  };
  const std::vector<Case> cases = {
      {"digits build up", {"1", "2"}, 12, "12"},
      {"a leading zero is dropped", {"0", "7"}, 7, "7"},
      {"zero alone sets one", {"0"}, 1, ""},
      {"backspace shortens", {"125", "backspace"}, 12, "12"},
      {"plus", {"4", "+"}, 5, ""},
      {"minus", {"4", "-"}, 3, ""},
      {"clear", {"9", "clear"}, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cart().clearCart();
    scan(1, 1000);
    for (const auto& step : c.steps) {
      if (std::isdigit(static_cast<unsigned char>(step[0]))) {
        type(step, 1ms);
        loop.advance(200ms);  // typed apart: each entry is applied on its own
      } else {
        EXPECT_TRUE(selling->handleQuantityKey(step));
      }
    }
    EXPECT_EQ(quantityOfFirstLine(), c.quantity);
    EXPECT_EQ(selling->quantityEntry(), c.entry);
  }
  // Minus on a line of one removes it; digits without an active line do nothing.
  cart().clearCart();
  scan(1);
  EXPECT_TRUE(selling->handleQuantityKey("-"));
  EXPECT_TRUE(cartState().items.empty());
  EXPECT_FALSE(selling->activeCartLineId());
  EXPECT_EQ(selling->handleKeyEvent(digit('5')), ui::KeyResult::ignored);
}

TEST_F(TerminalSellingTest, TheStockLimitCapsTypedQuantitiesAndNoneLeftRefusesMore) {
  scan(1, 5);
  type("9", 1ms);
  loop.advance(200ms);
  EXPECT_EQ(quantityOfFirstLine(), 5);
  EXPECT_EQ(selling->barcodeFlash()->text, "Only 5 available for Water 1");
  EXPECT_TRUE(selling->barcodeFlash()->isError);

  // A pack of 12 against 30 in stock: two packs at the most; against 5: none left, the line stays.
  CartItem packLine = cartState().items[0];
  packLine.unitsPerItem = 12;
  packLine.product.stockQuantity = 30;
  EXPECT_EQ(cartLineStockLimit(packLine), 2);
  packLine.product.stockQuantity = 5;
  EXPECT_EQ(cartLineStockLimit(packLine), 0);
  packLine.product.allowBackorder = true;
  EXPECT_EQ(cartLineStockLimit(packLine), std::nullopt);
}

TEST_F(TerminalSellingTest, ScansAndCartEditsWaitWhileThePaymentPanelIsOpen) {
  scan(1);
  till.paymentOpen = true;
  scan(2);
  EXPECT_EQ(cartState().items.size(), 1u);
  EXPECT_EQ(selling->barcodeFlash()->text, TerminalSelling::kPaymentOpenNotice);
  EXPECT_FALSE(selling->removeActiveCartLine());
  EXPECT_EQ(cartState().items.size(), 1u);
  // Keys belong to the panel meanwhile.
  EXPECT_EQ(selling->handleKeyEvent(digit('4')), ui::KeyResult::ignored);

  // Without a session a scan only tells so.
  till.paymentOpen = false;
  till.session.reset();
  loop.await(selling->onBarcodeDetected("6002"));
  EXPECT_EQ(selling->barcodeFlash()->text, "No active session  open a session first");
  EXPECT_EQ(cartState().items.size(), 1u);
}

TEST_F(TerminalSellingTest, UnknownAndUnsellableScansAreNamedInTheNotice) {
  http->on(Method::get, "/api/products/", {{"barcode", "999"}}).reply(200, {{"results", json::array()}});
  loop.await(selling->onBarcodeDetected("999"));
  EXPECT_EQ(selling->barcodeFlash()->text, "Barcode not found: 999");
  http->on(Method::get, "/api/products/", {{"barcode", "6008"}})
      .reply(200, {{"results", json::array({productJson(8, 50, {{"is_sellable", false}})})}});
  loop.await(selling->onBarcodeDetected("6008"));
  EXPECT_EQ(selling->barcodeFlash()->text, "Water 8 is not sold at the till");
  http->on(Method::get, "/api/products/", {{"barcode", "6009"}})
      .reply(200, {{"results", json::array({productJson(9, 0)})}});
  loop.await(selling->onBarcodeDetected("6009"));
  EXPECT_EQ(selling->barcodeFlash()->text, "Water 9  Out of stock");
  EXPECT_TRUE(cartState().items.empty());
  // The notice goes after 2 seconds.
  loop.advance(2100ms);
  EXPECT_FALSE(selling->barcodeFlash());
}

TEST_F(TerminalSellingTest, EnterInTheSearchAddsATypedBarcodeOrTheFirstCardAndEmptiesTheSearch) {
  // A hand-typed barcode is added as a scan would be.
  http->on(Method::get, "/api/products/", {{"barcode", "6001"}}).reply(200, {{"results", json::array({productJson(1)})}});
  loop.await(selling->submitSearch(" 6001 ", std::nullopt));
  ASSERT_EQ(cartState().items.size(), 1u);
  EXPECT_EQ(cartState().items[0].product.id, 1);
  EXPECT_EQ(till.searchClears, 1);

  // A name search adds the first card shown.
  loop.await(selling->submitSearch("Water", Product::fromJson(productJson(2))));
  ASSERT_EQ(cartState().items.size(), 2u);
  EXPECT_EQ(cartState().items[1].product.id, 2);
  EXPECT_EQ(till.searchClears, 2);

  // Nothing shown and no such code: the notice says so, the cart and the search stay.
  loop.await(selling->submitSearch("zzz", std::nullopt));
  EXPECT_EQ(cartState().items.size(), 2u);
  EXPECT_EQ(till.searchClears, 2);
  ASSERT_TRUE(selling->barcodeFlash());
  EXPECT_EQ(selling->barcodeFlash()->text, "Barcode not found: zzz");

  // A scan while old text is in the search replaces it.
  selling->start();
  selling->onSearch("Kampango");
  http->on(Method::get, "/api/products/", {{"barcode", "6003"}}).reply(200, {{"results", json::array({productJson(3)})}});
  BarcodeService::instance().publish("6003");
  loop.runUntil([&] { return cartState().items.size() == 3; });
  EXPECT_EQ(till.searchClears, 3);
  selling->stop();
}

TEST_F(TerminalSellingTest, AScanOrEnterWhileTheTillShowsItsFirstProductsLooksThroughTheWholeList) {
  std::vector<json> forms;
  for (std::int64_t id = 1; id <= 100; ++id) forms.push_back(productJson(id));
  loop.await(LocalDbService::instance().area<LocalCatalogue>().insertProductModels(forms));
  serverGone();
  // "Water 98" and "Water 99" come last by name, past the first products the till shows.
  auto openTill = [&]() -> ProductsNotifier& {
    ProductsNotifier& products = till.container.read(posProductsProvider.notifier());
    products.loadForTerminal(std::nullopt);
    loop.runUntilInPassing([&] { return !products.state().products.empty(); });
    EXPECT_FALSE(products.whole());
    return products;
  };

  // A SKU is only known to the list (the device's barcode lookup does not read SKUs).
  openTill();
  loop.await(selling->onBarcodeDetected("W99"));
  ASSERT_EQ(cartState().items.size(), 1u);
  EXPECT_EQ(cartState().items[0].product.id, 99);

  // Enter on a name that none of the first products matched adds the whole list's first card.
  till.container.invalidate(posProductsProvider);
  openTill();
  loop.await(selling->submitSearch("water 98", std::nullopt));
  ASSERT_EQ(cartState().items.size(), 2u);
  EXPECT_EQ(cartState().items[1].product.id, 98);
  EXPECT_EQ(till.searchClears, 1);
}

TEST(TerminalCartSignature, FollowsLinesAndCustomerOnly) {
  CartState cart;
  cart.items.push_back(CartItem::fromProduct(Product::fromJson(productJson(1))));
  const std::string before = discountCartSignature(cart);
  CartState notes = cart;
  notes.notes = "no ice";
  notes.tableId = 4;
  notes.appliedDiscount = 2;
  notes.discountType = "coupon";
  EXPECT_EQ(discountCartSignature(notes), before);
  CartState customer = cart;
  customer.customerId = "5";
  EXPECT_NE(discountCartSignature(customer), before);
  CartState more = cart;
  more.items[0].quantity = 2;
  EXPECT_NE(discountCartSignature(more), before);
}

TEST_F(TerminalSellingTest, AnAutomaticDiscountGoesWithTheLastLineAndACouponIsNeverReplaced) {
  selling->start();
  scan(1);
  cart().applyDiscount(1.5, CartDiscountOrigin{.discountType = std::string(TerminalSelling::kAutomaticPromotion)});
  cart().removeItem(cartState().items[0].id);
  loop.runUntilIdle();
  EXPECT_FALSE(cartState().discountType);  // at once, without waiting for the refresh

  scan(1);
  // A discount carried over from a held order stays through line changes.
  cart().applyDiscount(2, CartDiscountOrigin{.discountType = std::string("fixed")});
  scan(2);
  loop.advance(500ms);
  loop.runUntilIdle();
  EXPECT_EQ(cartState().discountType, "fixed");
  EXPECT_EQ(cartState().appliedDiscount, 2);
  selling->stop();
}

// ---- the sale ----

PaymentSelection cash(double tendered) {
  PaymentSelection selection;
  selection.methodType = "cash";
  selection.methodName = "Cash";
  selection.amountTendered = tendered;
  return selection;
}

json serverOrder(std::int64_t id, double total, int lines) {
  json items = json::array();
  for (int i = 0; i < lines; ++i) items.push_back({{"id", i + 1}, {"product_name", "Water"}, {"quantity", 1}});
  return {{"id", id}, {"order_number", "ORD-" + std::to_string(id)}, {"status", "completed"}, {"total", total},
          {"items", items}, {"cashier_name", nullptr}, {"created_at", "2026-03-14T10:00:00Z"}};
}

std::size_t posts(const net::FakeTransport& http, const std::string& path) {
  std::size_t n = 0;
  for (const auto& sent : http.requests()) n += sent.request.method == Method::post && sent.request.url.find(path) != std::string::npos;
  return n;
}

TEST_F(TerminalSellingTest, ACashSaleIsRecordedOnceUnderItsCheckoutKeyAndTheCartIsCleared) {
  scan(1);
  scan(1);
  http->on(Method::post, OrderRepository::kOrdersPath).reply(201, serverOrder(900, 20, 1));
  loop.await(selling->completeOrder(cash(50)));
  // Local first: recorded on the device and queued at once; the cart is empty.
  EXPECT_TRUE(cartState().items.empty());
  ASSERT_FALSE(till.snacks.empty());
  EXPECT_FALSE(till.snacks.back().second) << till.snacks.back().first;
  EXPECT_NE(till.snacks.back().first.find(" completed"), std::string::npos) << till.snacks.back().first;
  const auto queued = loop.await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems());
  ASSERT_EQ(queued.size(), 1u);
  const std::string key = queued[0]["id"];
  EXPECT_EQ(key.rfind("sale-", 0), 0u);

  // The background refresh replays it once, with the same key.
  loop.advance(100ms);
  loop.runUntil([&] { return posts(*http, OrderRepository::kOrdersPath) >= 1; });
  loop.await(SyncService::instance().syncPendingActions());
  EXPECT_EQ(posts(*http, OrderRepository::kOrdersPath), 1u);
  const auto& sent = http->requests().back().request;
  EXPECT_EQ(sent.headers.get("X-Idempotency-Key"), key);
  const json body = json::parse(http->requests().back().body);
  EXPECT_EQ(body["client_key"], key);
  EXPECT_EQ(body["change_amount"], 30);
  EXPECT_EQ(body["fiscal_metadata"]["amount_tendered"], 50);
}

TEST_F(TerminalSellingTest, ASaleStartedWhileTheCouponIsWorkedOutAgainSellsWithItsNewAmount) {
  scan(1);
  cart().applyDiscount(1, CartDiscountOrigin{.discountType = std::string("coupon"), .promotionCode = std::string("SAVE")});
  // A second unit: the coupon is asked again, and the server takes two seconds to answer.
  http->on(Method::post, "/api/discounts/apply-promotion/").reply(200, {{"discount_amount", 4}, {"applied", true}}).after(2s);
  scan(1);
  ASSERT_TRUE(cart().couponPending());
  http->on(Method::post, OrderRepository::kOrdersPath).reply(201, serverOrder(901, 16, 1));
  auto sale = selling->completeOrder(cash(50));
  loop.runUntilIdle();
  EXPECT_FALSE(sale.ready()) << "the sale waits for the coupon";
  loop.advance(2s);
  loop.await(std::move(sale));

  const auto queued = loop.await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems());
  ASSERT_EQ(queued.size(), 1u);
  loop.advance(100ms);
  loop.runUntil([&] { return posts(*http, OrderRepository::kOrdersPath) >= 1; });
  loop.await(SyncService::instance().syncPendingActions());
  ASSERT_GE(posts(*http, OrderRepository::kOrdersPath), 1u);
  const auto orders = http->requestsTo("/api/orders/orders/");
  ASSERT_FALSE(orders.empty());
  const json body = json::parse(orders.back().body);
  EXPECT_EQ(body["discount"], 4);
  EXPECT_EQ(body["change_amount"], 34);
}

TEST_F(TerminalSellingTest, OfflineASaleIsQueuedAndReplayedOnceWhenTheServerIsBack) {
  scan(1);
  serverGone();
  loop.await(selling->completeOrder(cash(10)));
  EXPECT_TRUE(cartState().items.empty());
  loop.advance(100ms);
  loop.runUntilIdle();
  const auto offline = loop.await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems());
  ASSERT_EQ(offline.size(), 1u);
  const std::string key = offline[0]["id"];
  EXPECT_EQ(offline[0]["data"]["client_key"], key);
  EXPECT_EQ(posts(*http, OrderRepository::kOrdersPath), 0u);

  http->on(Method::post, OrderRepository::kOrdersPath).reply(201, serverOrder(901, 10, 1));
  serverBack();
  loop.await(SyncService::instance().syncPendingActions());
  loop.await(SyncService::instance().syncPendingActions());
  // Never a second sale: whatever the passes sent carries the one key.
  const auto queued = loop.await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems());
  EXPECT_LE(queued.size(), 1u);
  for (const auto& sent : http->requests()) {
    if (sent.request.method == Method::post) {
      EXPECT_EQ(sent.request.headers.get("X-Idempotency-Key"), key);
    }
  }
  EXPECT_LE(posts(*http, OrderRepository::kOrdersPath), 1u);
}

// A sale queued while offline that the server refuses once the device is back is told at the till, with
// its number, amount and the server's reason, whichever sync pass sent it.
TEST_F(TerminalSellingTest, AQueuedSaleTheServerRefusesLaterIsToldWithItsReason) {
  selling->start();
  scan(1);
  serverGone();
  loop.await(selling->completeOrder(cash(10)));
  loop.advance(100ms);
  loop.runUntilIdle();
  ASSERT_EQ(loop.await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()).size(), 1u);
  const std::size_t before = till.snacks.size();

  http->on(Method::post, OrderRepository::kOrdersPath).reply(422, {{"detail", "Product Water 1 is discontinued."}});
  serverBack();
  loop.await(SyncService::instance().syncPendingActions());
  loop.runUntil([&] { return till.snacks.size() > before && till.snacks.back().second; });
  ASSERT_GT(till.snacks.size(), before);
  const auto& [notice, isError] = till.snacks.back();
  EXPECT_TRUE(isError);
  EXPECT_EQ(notice.rfind("Sale OFF-", 0), 0u) << notice;
  EXPECT_NE(notice.find("10.00) was refused by the server: Product Water 1 is discontinued."), std::string::npos) << notice;
  selling->stop();
}

TEST_F(TerminalSellingTest, AKeyAlreadyRecordedForAnotherCartIsNoSuccessAndKeepsTheCart) {
  scan(1);
  cart().setHeldOrderId(5);  // a resumed held cart goes to the server first
  http->on(Method::post, OrderRepository::kOrdersPath).reply(201, serverOrder(902, 99, 4));
  loop.await(selling->completeOrder(cash(10)));
  EXPECT_EQ(cartState().items.size(), 1u);
  ASSERT_FALSE(till.snacks.empty());
  EXPECT_TRUE(till.snacks.back().second);
  EXPECT_NE(till.snacks.back().first.find("already recorded as #ORD-902"), std::string::npos) << till.snacks.back().first;
  EXPECT_FALSE(selling->submitting());
}

TEST_F(TerminalSellingTest, ASaleWithoutAnOpenSessionOrACreditSaleWithoutACustomerIsRefused) {
  scan(1);
  PaymentSelection credit = cash(0);
  credit.methodType = "credit";
  loop.await(selling->completeOrder(credit));
  EXPECT_EQ(till.snacks.back().first, "Select a customer before creating a credit sale.");
  till.session->status = "closed";
  loop.await(selling->completeOrder(cash(10)));
  EXPECT_EQ(till.snacks.back().first, "No active session");
  EXPECT_EQ(cartState().items.size(), 1u);
  EXPECT_EQ(posts(*http, OrderRepository::kOrdersPath), 0u);
}

TEST(TerminalQuantitySheet, KeypadInput) {
  struct Case {
    std::string start;
    std::vector<std::string> keys;
    std::string expected;
  };
  const std::vector<Case> cases = {{"3", {"7"}, "37"},
                                   {"3", {"clear", "0"}, "0"},
                                   {"1", {"2", "3", "4", "5", "6"}, "12345"},
                                   {"7", {"backspace"}, "0"},
                                   {"0", {"5"}, "5"}};
  for (const auto& c : cases) {
    std::string input = c.start;
    for (const auto& k : c.keys) input = quantitySheetInput(input, k);
    EXPECT_EQ(input, c.expected) << c.start;
  }
  EXPECT_EQ(customerInitials("  ann   bell  "), "AB");
  EXPECT_EQ(customerInitials("ann"), "A");
  EXPECT_EQ(customerInitials(""), "?");
}

TEST(TerminalScannerSpeed, DefaultsTellAScannerFromTheCashier) {
  const async::TimePoint start{};
  // 13 digits within 60 ms, tested 110 ms later: a scanner.
  EXPECT_TRUE(looksLikeScannerQuantityInput("1234567890123", start, start + 170ms, true, 4, 80));
  // 4 digits 100 ms apart, tested 110 ms after the last: the cashier.
  EXPECT_FALSE(looksLikeScannerQuantityInput("1234", start, start + 410ms, true, 4, 80));
  // Too short, or scanning off.
  EXPECT_FALSE(looksLikeScannerQuantityInput("123", start, start + 1ms, true, 4, 80));
  EXPECT_FALSE(looksLikeScannerQuantityInput("1234567890123", start, start + 1ms, false, 4, 80));
  EXPECT_EQ(quantityDigitsQuietInterval(80), 110ms);
  EXPECT_EQ(quantityDigitsQuietInterval(20), 90ms);
  EXPECT_EQ(quantityDigitsQuietInterval(500), 180ms);
}

}  // namespace
