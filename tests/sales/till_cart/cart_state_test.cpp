// The till's cart state on real draft files and a real local database: line and discount operations, the
// draft carried across a restart, the checkout key, and coupons kept in step with the lines.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "data/models/discounts/promotion_lines.hpp"
#include "data/repositories/order_repository.hpp"
#include "data/services/cart_draft_store.hpp"
#include "data/services/local_time.hpp"
#include "providers/cart_provider.hpp"
#include "services/services_fixture.hpp"
#include "data/local/promotions/local_promotions.hpp"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Matches the business 12 and user 5 that openCart speaks of. The same text names the draft file,
// so the store is expected to write cart_12_5.json.
const std::string kDraftKey = "cart_12_5";

// Members of extra replace the defaults of the same name, because they are merged in last.
Product product(std::int64_t id, double price, json extra = json::object()) {
  json value = {{"id", id}, {"name", "Tea " + std::to_string(id)}, {"sku", "T" + std::to_string(id)},
                {"selling_price", price}};
  value.update(extra);
  return Product::fromJson(value);
}

// The id is built from the product id instead of being left to fromProduct, so tests can address
// lines as "line-1" or "line-1-pack". The product must have an id, since it is dereferenced here.
CartItem line(const Product& p, int quantity = 1, std::optional<ProductPackSize> pack = std::nullopt) {
  CartItem item = CartItem::fromProduct(p, std::nullopt, pack);
  item.id = "line-" + std::to_string(*p.id) + (pack ? "-pack" : "");
  return item.copyWith({.quantity = quantity});
}

class CartStateTest : public ServicesTest {
 protected:
  // The draft store and the catalogue freshness are static state that outlives a test, so both are
  // reset here. The store is pointed at this test's own folder.
  CartStateTest() {
    signIn();
    loop.await(local().configureForTenant("acme"));
    CartDraftStore::reset(folder.path());
    DiscountRepository::resetCatalogFreshness();
  }
  // Order matters: the carts are released first, then the loop runs what they left queued, and
  // only then are the store reset and the databases drained. In another order a late save could
  // reach a store or database that is already gone.
  ~CartStateTest() override {
    carts.clear();
    loop.runUntilIdle();
    CartDraftStore::reset(folder.path());
    drainDatabases(loop);
  }

  LocalDbService& local() { return LocalDbService::instance(); }

  // A cart as the provider makes it for business 12 and user 5, recovered.
  std::shared_ptr<CartNotifier> openCart(std::optional<std::string> key = kDraftKey, bool coupons = false) {
    // Both callbacks capture the fixture, which owns the vectors they fill. The cart is handed out
    // only after recovery and the save that may follow it, so a test can look at the file at once.
    CartNotifierOptions options;
    options.draftKey = std::move(key);
    options.onRecovered = [this](int lines) { recovered.push_back(lines); };
    options.onRecordedCheckout = [this](const std::string& number) { recordedNumbers.push_back(number); };
    // Without an evaluator the cart has nothing to recheck coupons with, so only the coupon test
    // asks for one.
    if (coupons) options.evaluateCoupon = discountRepositoryCoupons();
    auto cart = std::make_shared<CartNotifier>(std::move(options));
    loop.await(cart->ready());
    settle(*cart);
    carts.push_back(cart);
    return cart;
  }
  // Waits for saves and coupon checks together, because a finished check can change the lines and
  // so start another save. Waiting for one of them alone could return between the two.
  void settle(CartNotifier& cart) {
    loop.runUntil([&] { return !cart.savePending() && !cart.couponPending(); });
    loop.runUntilIdle();
  }
  fs::path draftFile() const { return folder / CartDraftStore::kFolder / (kDraftKey + ".json"); }
  std::optional<json> draftOnDisk() const {
    // No file gives nullopt, which tests read as "no draft". A file that is not valid JSON makes
    // parse throw and fails the test.
    if (!fs::exists(draftFile())) return std::nullopt;
    std::ifstream in(draftFile());
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(text.str());
  }
  // Takes raw text, not JSON, so that a test can also store a broken draft.
  void writeDraft(const std::string& text) { loop.await(CartDraftStore::instance().write(kDraftKey, text)); }
  // A saved cart of two lines, written `age` ago.
  json draft(std::chrono::hours age, json checkoutKey, json cart = nullptr) {
    // A null cart stands for the default one: 2 x 10 plus 1 x 4, for customer 7. Other values, an
    // empty array included, go into the draft as they are.
    if (cart.is_null()) {
      CartState state;
      state.items = {line(product(1, 10), 2), line(product(2, 4), 1)};
      state.customerId = "7";
      cart = json::parse(state.toSnapshot().dump());
    }
    // The receipt is put in even when checkoutKey is null. The odd values case needs that to show
    // that a receipt without a key is not restored.
    return {{"version", 1}, {"saved_at", formatLocalDateTime(wallClockNow() - age)}, {"checkout_key", checkoutKey},
            {"checkout_receipt", {{"signature", "abc"}}}, {"cart", cart}};
  }

  std::vector<std::shared_ptr<CartNotifier>> carts;
  // One entry for each recovery, holding the number of lines and not the summed quantities. It
  // stays empty when nothing is restored.
  std::vector<int> recovered;
  // Order numbers reported when a draft turns out to belong to a sale already recorded.
  std::vector<std::string> recordedNumbers;
};

TEST_F(CartStateTest, LinesMergeBySellUnitAndTheTwoKindsOfDiscountExcludeEachOther) {
  auto cart = openCart(std::nullopt);
  const ProductPackSize box = ProductPackSize::fromJson({{"unit_id", 9}, {"unit_name", "Box"}, {"quantity", 6}});
  cart->addItem(line(product(1, 10), 2));
  cart->addItem(line(product(1, 10), 3));
  cart->addItem(line(product(1, 10), 1, box));
  // The two single-unit adds share a line, 2 + 3 = 5, while the box of the same product gets its
  // own. itemCount adds up line quantities, 5 + 1 = 6, so a box of six counts once.
  ASSERT_EQ(cart->state().items.size(), 2u);
  EXPECT_EQ(cart->state().items[0].quantity, 5);
  EXPECT_EQ(cart->state().itemCount(), 6);

  // The entry for a line that is not in the cart is ignored, and the box line, which has no entry,
  // gets no discount.
  cart->applyPromotionLineDiscounts({{"line-1", 1.5}, {"missing", 2}}, {.discountType = "automatic_promotion"});
  EXPECT_EQ(cart->state().items[0].discount, 1.5);
  EXPECT_FALSE(cart->state().items[1].discount);
  // A discount on the whole cart clears those on the lines. The next call goes the other way: line
  // discounts clear the cart amount and its code, so the two never add up.
  cart->applyDiscount(4, {.discountType = "coupon", .promotionCode = "TEN"});
  EXPECT_FALSE(cart->state().items[0].discount);
  EXPECT_EQ(cart->state().appliedDiscount, 4);
  cart->applyPromotionLineDiscounts({{"line-1", 1}}, {.discountType = "automatic_promotion"});
  EXPECT_FALSE(cart->state().appliedDiscount);
  EXPECT_FALSE(cart->state().appliedPromotionCode);
  cart->removeDiscount();
  EXPECT_FALSE(cart->state().items[0].discount);
  EXPECT_FALSE(cart->state().discountType);

  // Empty text is stored as no notes at all, not as an empty string.
  cart->setNotes("");
  EXPECT_FALSE(cart->state().notes);
  cart->setCustomer("7", "Ana");
  cart->setCustomer(std::nullopt, std::nullopt);
  EXPECT_FALSE(cart->state().customerId);
  // Zero and negative quantities both remove the line.
  cart->updateQuantity("line-1", 0);
  cart->updateQuantity("line-1-pack", -1);
  EXPECT_TRUE(cart->state().items.empty());
}

TEST_F(CartStateTest, ACartSurvivesARestartWithItsCheckoutKey) {
  auto first = openCart();
  first->addItem(line(product(1, 10), 2));
  first->addItem(line(product(2, 4), 1));
  first->setCustomer("7", "Ana");
  first->applyDiscount(3, {.discountType = "coupon", .promotionId = 4, .promotionName = "Three", .promotionCode = "THREE"});
  // The key has to be in the draft by the time this await ends. Otherwise a stop right after it
  // could leave an order whose key the next start does not know.
  const std::string key = loop.await(first->prepareCheckout());
  EXPECT_TRUE(std::regex_match(key, std::regex("sale-[0-9a-f]{32}")));
  // On disk before any order can be written.
  ASSERT_TRUE(draftOnDisk());
  EXPECT_EQ((*draftOnDisk())["checkout_key"], key);
  loop.await(first->saveCheckoutReceipt({{"signature", "s1"}}));
  // Asking again for the same cart gives the same key, also after a receipt was saved, so a
  // retried checkout stays the same sale.
  EXPECT_EQ(loop.await(first->prepareCheckout()), key);
  const CartState saved = first->state();
  carts.clear();

  // A separate notifier that shares only the draft key with the first, so all it knows has to come
  // through the draft store.
  auto second = openCart();
  // Two lines, although the quantities add up to three.
  EXPECT_EQ(recovered, (std::vector<int>{2}));
  EXPECT_EQ(second->checkoutKey(), key);
  EXPECT_EQ(second->checkoutReceipt(), (json{{"signature", "s1"}}));
  EXPECT_EQ(second->state().items.size(), 2u);
  EXPECT_EQ(second->state().items[0].id, saved.items[0].id);
  EXPECT_EQ(second->state().items[0].quantity, 2);
  EXPECT_EQ(second->state().customerId, "7");
  EXPECT_EQ(second->state().appliedDiscount, 3);
  EXPECT_EQ(second->state().appliedPromotionCode, "THREE");
  EXPECT_EQ(second->state().appliedPromotionId, 4);
  EXPECT_EQ(loop.await(second->prepareCheckout()), key);

  // An emptied cart drops its key and its draft; the next sale gets a new key.
  second->clearCart();
  // Clearing leaves draft work pending, so it has to finish before the file is looked for.
  settle(*second);
  EXPECT_FALSE(second->checkoutKey());
  EXPECT_FALSE(draftOnDisk());
  // An empty cart gets no key: the call fails instead of starting a sale without lines.
  EXPECT_EQ(failureOf(second->prepareCheckout()), CartNotifier::kCartUnavailable);
  second->addItem(line(product(1, 10)));
  EXPECT_NE(loop.await(second->prepareCheckout()), key);
}

TEST_F(CartStateTest, StaleUnreadableAndOddDraftsAtStart) {
  struct Case {
    // Shown in the failure trace and also compared below to pick the extra checks, so a renamed
    // case must be renamed there too.
    const char* name;
    std::string text;
    std::size_t lines;  // restored
  };
  const std::string key = "sale-0123456789abcdef0123456789abcdef";
  // A text where a number belongs, a missing order type and an item that is not an object. Each is
  // dropped or replaced by a default, and the two good lines still come back.
  json odd = json::parse(draft(std::chrono::hours(1), nullptr).dump());
  odd["cart"]["applied_discount"] = "abc";
  odd["cart"].erase("order_type");
  odd["cart"]["items"].push_back("not a line");
  // Age alone discards a draft only while it has no checkout key. The same eight days with a key
  // are restored, so a checkout that was begun is not lost.
  const Case cases[] = {
      {"eight days old without a key", draft(std::chrono::hours(24 * 8), nullptr).dump(), 0},
      {"eight days old with a key", draft(std::chrono::hours(24 * 8), key).dump(), 2},
      {"not JSON", "{not json", 0},
      {"a key that is not text", draft(std::chrono::hours(1), 5).dump(), 0},
      {"a cart that is not an object", draft(std::chrono::hours(1), nullptr, json::array()).dump(), 0},
      {"odd values", odd.dump(), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeDraft(c.text);
    auto cart = openCart();
    EXPECT_EQ(cart->state().items.size(), c.lines);
    // Restored drafts are rewritten, the others deleted.
    EXPECT_EQ(draftOnDisk().has_value(), c.lines > 0);
    if (c.lines > 0) {
      // The drafts are dated at least an hour back, so a rewrite is bound to give a different
      // saved_at, however coarse the time format is.
      EXPECT_NE((*draftOnDisk())["saved_at"], json::parse(c.text)["saved_at"]);
    }
    if (std::string(c.name) == "odd values") {
      // The erased order type falls back to this default, and the unreadable amount becomes no
      // discount.
      EXPECT_EQ(cart->state().orderType, "dine_in");
      EXPECT_FALSE(cart->state().appliedDiscount);
      EXPECT_EQ(cart->state().customerId, "7");
      EXPECT_FALSE(cart->checkoutReceipt());  // kept only with a checkout key
    }
    carts.clear();
    // Writing no text removes the draft, so the next case does not inherit this one's.
    loop.await(CartDraftStore::instance().write(kDraftKey, std::nullopt));
  }
}

TEST_F(CartStateTest, ACartWhoseCheckoutKeyWasRecordedIsDroppedAtStart) {
  // The order sells 2 of product 1, so the product is stored first, with enough stock.
  loop.await(local().database().customStatement("INSERT INTO products (id, name, sku, stock_quantity) VALUES (1, 'Tea 1', 'T1', 50)"));
  auto first = openCart();
  first->addItem(line(product(1, 10), 2));
  const std::string key = loop.await(first->prepareCheckout());
  OrderRepository orders;
  // The order carries the cart's checkout key as its clientKey. That shared value is the link by
  // which the next start can tell that this draft has already been sold.
  const Order order = loop.await(orders.createOrder(CheckoutRequest{.items = first->state().items,
                                                                    .clientKey = key,
                                                                    .orderType = "takeaway",
                                                                    .paymentMethod = "cash",
                                                                    .subtotal = 20,
                                                                    .total = 20,
                                                                    .paidAmount = 20,
                                                                    .offlineFirst = true}));
  carts.clear();  // the program stopped before the cart was cleared

  // The draft still held two teas when this cart opened. Because its key belongs to a stored
  // order, the lines are not restored, onRecovered stays silent and the order number is reported
  // instead.
  auto second = openCart();
  EXPECT_TRUE(second->state().items.empty());
  EXPECT_TRUE(recovered.empty());
  EXPECT_EQ(recordedNumbers, (std::vector<std::string>{order.orderNumber}));
  EXPECT_FALSE(draftOnDisk());
}

TEST_F(CartStateTest, TheCashiersFirstLinesWinOverADraftStillBeingRead) {
  writeDraft(draft(std::chrono::hours(1), nullptr).dump());
  // Built by hand because openCart waits for recovery, and this test has to add a line before that
  // ends.
  CartNotifierOptions options{.draftKey = kDraftKey};
  auto cart = std::make_shared<CartNotifier>(std::move(options));
  carts.push_back(cart);
  cart->addItem(line(product(3, 1), 4));  // scanned while the draft is read
  loop.await(cart->ready());
  settle(*cart);
  // The two lines of the draft are neither merged in nor put in place of the scanned one, and the
  // file afterwards holds the scanned line alone.
  ASSERT_EQ(cart->state().items.size(), 1u);
  EXPECT_EQ((*draftOnDisk())["cart"]["items"].size(), 1u);
  EXPECT_EQ((*draftOnDisk())["cart"]["items"][0]["quantity"], 4);
}

TEST_F(CartStateTest, AScanBurstWritesOneDraftAtATimeAndEndsWithTheLastChange) {
  auto cart = openCart();
  // i % 7 + 1 runs through products 1 to 7, so 40 scans merge into seven lines: six each of
  // products 2 to 6 and five each of 1 and 7.
  for (int i = 1; i <= 40; ++i) cart->addItem(line(product(i % 7 + 1, 2)));
  // The loop has not run since the scans, so the save must still be waiting here.
  EXPECT_TRUE(cart->savePending());
  settle(*cart);
  const json saved = (*draftOnDisk())["cart"];
  // The live snapshot goes through text as the saved one did, so both sides are compared as parsed
  // JSON.
  EXPECT_EQ(saved, json::parse(cart->state().toSnapshot().dump()));
  EXPECT_EQ(saved["items"].size(), 7u);
}

TEST_F(CartStateTest, WithoutABusinessOrUserNothingIsSavedAndCheckoutStillHasAKey) {
  auto cart = openCart(std::nullopt);
  EXPECT_EQ(failureOf(cart->prepareCheckout()), CartNotifier::kCartUnavailable);
  cart->addItem(line(product(1, 10)));
  const std::string key = loop.await(cart->prepareCheckout());
  // "sale-" is 5 characters and the hexadecimal part 32.
  EXPECT_EQ(key.size(), 37u);
  // Without a draft key not even the folder is created.
  EXPECT_FALSE(fs::exists(folder / CartDraftStore::kFolder));
}

TEST_F(CartStateTest, ACouponFollowsTheLinesOfflineAndFallsAwayBelowItsMinimum) {
  // 10.00 off the tea lines from an order of 30.00, and 5.00 off any order from 40.00.
  loop.await(local().area<LocalPromotions>().insertPromotionRules(
      {{{"id", 1}, {"name", "Tea ten"}, {"code", "TEA10"}, {"apply_to", "products"}, {"product_ids", {1}},
        {"discount_value", 10}, {"minimum_order_amount", 30}},
       {{"id", 2}, {"name", "Five"}, {"code", "FIVE"}, {"discount_value", 5}, {"minimum_order_amount", 40}}}));
  // Set before the cart opens, so that the code and the later rechecks are worked out from the
  // rules stored above.
  connectivity().markOffline();
  auto cart = openCart(kDraftKey, true);
  cart->addItem(line(product(1, 10), 4));
  cart->addItem(line(product(2, 5), 1));

  // As the cart panel applies it.
  DiscountRepository repository;
  // 4 x 10 + 1 x 5 = 45, above the minimum of 30. The code is typed in lower case and still finds
  // TEA10.
  const auto result = loop.await(repository.applyPromotionCode("tea10", std::nullopt, cart->state().items, 45));
  ASSERT_TRUE(result.isApplied && result.isOffline);
  // The amount is spread over the units of the matching line: 10.00 over 4 teas is 2.50 each. The
  // side is not among the rule's products and takes no share.
  cart->applyPromotionLineDiscounts(promotionLineUnitDiscounts(cart->state().items, *result.promotion, result.discountAmount),
                                    {.discountType = "coupon", .promotionId = 1, .promotionName = "Tea ten",
                                     .promotionCode = "TEA10"});
  EXPECT_DOUBLE_EQ(*cart->state().items[0].discount, 2.5);

  // Five teas: still 10.00 in all, not 12.50.
  cart->updateQuantity("line-1", 5);
  // The recheck runs on the loop after the quantity change, so the new unit discount, 10.00 / 5 =
  // 2.00, can be read only after settling.
  settle(*cart);
  EXPECT_DOUBLE_EQ(*cart->state().items[0].discount, 2);
  EXPECT_EQ(cart->state().discountType, "coupon");
  EXPECT_EQ((*draftOnDisk())["cart"]["items"][0]["unit_discount"], 2.0);

  // Two teas and the side: 25.00, below the minimum.
  cart->updateQuantity("line-1", 2);
  settle(*cart);
  EXPECT_FALSE(cart->state().items[0].discount);
  EXPECT_FALSE(cart->state().discountType);
  EXPECT_FALSE(cart->state().appliedPromotionCode);

  // A cart-level coupon falls away when a removed line takes the order under its minimum.
  cart->updateQuantity("line-1", 4);
  cart->applyDiscount(5, {.discountType = "coupon", .promotionId = 2, .promotionName = "Five", .promotionCode = "FIVE"});
  cart->addItem(line(product(3, 1), 2));
  settle(*cart);
  EXPECT_EQ(cart->state().appliedDiscount, 5);
  cart->removeItem("line-1");
  settle(*cart);
  EXPECT_FALSE(cart->state().appliedDiscount);

  // A discount that is not a coupon is left alone.
  cart->applyDiscount(1, {.discountType = "held_order"});
  // The type decides, not the amount: a recheck is made for coupons, so a held order's discount
  // outlives the change.
  cart->updateQuantity("line-3", 1);
  settle(*cart);
  EXPECT_EQ(cart->state().appliedDiscount, 1);
}

TEST(CartTaxRates, RatesMapByExternalIdAndCodeTrimmedAndUpperCasedLaterOnesWinning) {
  std::vector<TaxConfiguration> rates(3);
  rates[0].code = " vat ";
  rates[0].rate = 15;
  rates[0].externalRateId = "a";
  rates[1].code = "";
  rates[1].externalRateId = " ";
  rates[1].rate = 9;
  rates[2].code = "VAT";
  rates[2].rate = 16;
  // " vat " and "VAT" become one entry, where the later 16 replaces 15. "a" gives "A" at 15, and
  // the blank code and blank external id of the second rate add nothing, so its 9 appears nowhere.
  EXPECT_EQ(cartTaxRates(rates), (TaxRatesByCode{{"A", 15}, {"VAT", 16}}));
  EXPECT_TRUE(cartTaxRates(std::nullopt).empty());
}

}  // namespace
