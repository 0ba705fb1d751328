// The promotion rules' data access on a real local database with a scripted server: the page walk, the
// stored copies, coupon codes online and offline, and the best automatic promotion.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "data/repositories/discount_repository.hpp"
#include "services/services_fixture.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/promotions/local_promotions.hpp"

namespace {

using json = nlohmann::json;
using net::FailureKind;
using net::Method;

// Without an id the product is one the server cannot be asked about, which the coupon request test
// needs.
Product discountRepositoryTestProduct(std::optional<std::int64_t> id, double price) {
  json value = {{"name", "Tea"}, {"selling_price", price}};
  if (id) value["id"] = *id;
  return Product::fromJson(value);
}

// The caller names the line, so lines made in one test can be kept apart.
CartItem discountRepositoryTestLine(const Product& p, int quantity, std::string id) {
  CartItem item = CartItem::fromProduct(p);
  item.id = std::move(id);
  return item.copyWith({.quantity = quantity});
}

// Ids run on from the first one: rules(100, 100) gives 100 to 199. Pages must not overlap if the
// rules of a walk are to be counted.
json rules(int from, int count) {
  json rows = json::array();
  for (int i = 0; i < count; ++i) rows.push_back({{"id", from + i}, {"name", fmt::format("R{}", from + i)}});
  return rows;
}

class DiscountRepositoryTest : public ServicesTest {
 protected:
  // Freshness is shared by the repositories of the whole process, so an earlier test's download
  // could keep this one from asking. Connectivity is shared in the same way and starts as
  // reachable.
  DiscountRepositoryTest() {
    signIn();
    loop.await(local().configureForTenant("acme"));
    connectivity().markReachable();
    DiscountRepository::resetCatalogFreshness();
  }
  // Reset again on the way out, so that a download made here does not count as recent for the next
  // test.
  ~DiscountRepositoryTest() override {
    DiscountRepository::resetCatalogFreshness();
    drainDatabases(loop);
  }

  LocalDbService& local() { return LocalDbService::instance(); }
  void storeRules(std::vector<json> rows) { loop.await(local().area<LocalPromotions>().insertPromotionRules(std::move(rows))); }
  // Lists the page numbers in the order they were sent. A request without a page parameter adds
  // nothing, so the size counts paged requests only.
  std::vector<std::string> pagesAsked(const std::string& path) const {
    std::vector<std::string> pages;
    for (const auto& sent : http->requestsTo(path)) {
      for (const auto& [key, value] : sent.query) {
        if (key == "page") pages.push_back(value.value_or(""));
      }
    }
    return pages;
  }

  DiscountRepository repository;
};

TEST_F(DiscountRepositoryTest, PagesAreReadUntilTheCountTheLastShortPageOrPageOneThousand) {
  // A count of 250 with full pages: three pages.
  for (int page = 1; page <= 3; ++page) {
    // The pages hold ids 100 to 199, 200 to 299 and 300 to 349, so 250 different rules come back
    // and a page read twice would show in the request list.
    http->on(Method::get, DiscountRepository::kPromotionsPath, {{"page", std::to_string(page)}})
        .reply(200, {{"count", 250}, {"results", rules(page * 100, page == 3 ? 50 : 100)}});
  }
  // A blank search and the status "all" both mean no filter and must not be sent at all. The loop
  // below allows only the paging parameters.
  auto listed = loop.await(repository.getPromotions("  ", std::string("all")));
  EXPECT_EQ(listed.size(), 250u);
  EXPECT_EQ(pagesAsked(DiscountRepository::kPromotionsPath), (std::vector<std::string>{"1", "2", "3"}));
  for (const auto& sent : http->requestsTo(DiscountRepository::kPromotionsPath)) {
    for (const auto& [key, value] : sent.query) EXPECT_TRUE(key == "page" || key == "page_size") << key;
  }
  // Stored: offline the same rules come from the device.
  connectivity().markOffline();
  EXPECT_EQ(loop.await(repository.getPromotions("", std::nullopt)).size(), 250u);
  connectivity().markReachable();

  // Without next or count a page ends the walk; a bare list too.
  http->on(Method::get, DiscountRepository::kOfflineCatalogPath).reply(200, json{{"results", rules(1, 100)}});
  EXPECT_EQ(loop.await(repository.refreshOfflinePromotionCatalog()).size(), 100u);
  EXPECT_EQ(pagesAsked(DiscountRepository::kOfflineCatalogPath).size(), 1u);

  // A server that always has a next page (each with rules of its own) is read up to page 1000; the list keeps
  // the first 1000 rules.
  http->clearRequests();
  // Scripted for "tea" while the call passes " tea ", so it matches only if the search text is
  // trimmed.
  http->on(Method::get, DiscountRepository::kPromotionsPath, {{"search", "tea"}}).handle([](const net::Request& request) {
    int number = 1;
    for (const auto& [key, value] : request.query) {
      if (key == "page") number = std::stoi(value.value_or("1"));
    }
    net::FakeAnswer page;
    page.headers.set("Content-Type", "application/json");
    // Page n holds rules 2n - 1 and 2n: page 1 has 1 and 2, page 3 has 5 and 6. A thousand pages
    // offer 2000 different rules, so the limit of 1000 is seen to cut the list and not duplicates.
    page.body = json{{"next", "more"}, {"results", rules(number * 2 - 1, 2)}}.dump();
    return page;
  });
  auto walk = repository.getPromotions(" tea ", std::string("active"));
  // The loop is run by hand with a long limit because of the number of requests. Once the walk is
  // ready, get returns without waiting.
  loop.runUntil([&] { return walk.ready(); }, std::chrono::seconds(240));  // a thousand requests
  EXPECT_EQ(walk.get().size(), 1000u);
  EXPECT_EQ(pagesAsked(DiscountRepository::kPromotionsPath).size(), 1000u);
}

TEST_F(DiscountRepositoryTest, ListsFallBackToTheDeviceOnlyWhenTheServerIsOutOfReach) {
  storeRules({{{"id", 1}, {"name", "Kept"}, {"code", "K"}}});
  http->on(Method::get, DiscountRepository::kPromotionsPath).fail(FailureKind::connectionError);
  EXPECT_EQ(loop.await(repository.getPromotions("", std::nullopt)).at(0).name, "Kept");

  // The failed connection above marked the device offline. Without this the next call would not
  // reach the server and its refusal would not be seen.
  connectivity().markReachable();
  http->on(Method::get, "/api/discounts/promotions/1/").reply(403, json{{"detail", "Not allowed here."}});
  // Rule 1 is stored on the device, yet the server's refusal is passed on. Only an unreachable
  // server lets the stored copy answer here.
  EXPECT_EQ(failureOf(repository.getPromotion(1)), "Not allowed here.");
  // The offline catalogue falls back on a refusal too.
  http->on(Method::get, DiscountRepository::kOfflineCatalogPath).reply(500, json{{"detail", "Down"}});
  EXPECT_EQ(loop.await(repository.refreshOfflinePromotionCatalog()).at(0).name, "Kept");
}

TEST_F(DiscountRepositoryTest, ACodeGoesToTheServerWhichMayRefuseIt) {
  // The server's reply below names the promotion by id alone, and the name expected later is taken
  // from this stored copy.
  storeRules({{{"id", 8}, {"name", "Save five"}, {"code", "SAVE5"}, {"discount_value", 5}}});
  http->on(Method::post, DiscountRepository::kApplyPath)
      .reply(200, {{"applied", true}, {"discount_amount", "5.00"}, {"promotion", {{"id", 8}}}});
  // 2 x 10 + 1 x 4 = 24, the order total passed along. The second product has no id on purpose.
  const std::vector<CartItem> cart = {discountRepositoryTestLine(discountRepositoryTestProduct(1, 10), 2, "a"), discountRepositoryTestLine(discountRepositoryTestProduct(std::nullopt, 4), 1, "b")};
  const auto applied = loop.await(repository.applyPromotionCode(" save5 ", 3, cart, 24));
  EXPECT_TRUE(applied.isApplied);
  EXPECT_FALSE(applied.isOffline);
  // The reply gives the amount as the text "5.00", which has to be read as a number.
  EXPECT_DOUBLE_EQ(applied.discountAmount, 5);
  ASSERT_TRUE(applied.promotion);
  EXPECT_EQ(applied.promotion->name, "Save five");
  // The reply has no message, so this default is used.
  EXPECT_EQ(applied.message, "Promotion applied");
  const json body = json::parse(http->requestsTo(DiscountRepository::kApplyPath).at(0).body);
  // The code was typed as " save5 ": it is trimmed and put in upper case before it is sent.
  EXPECT_EQ(body["promotion_code"], "SAVE5");
  EXPECT_EQ(body["customer_id"], 3);
  EXPECT_EQ(body["order_total"], 24);
  ASSERT_EQ(body["items"].size(), 1u);  // the line without a product id stays on the device
  EXPECT_EQ(body["items"][0], (json{{"product_id", 1}, {"quantity", 2}, {"unit_price", 10.0}, {"category_id", nullptr}}));

  // Scripting the same route again replaces the earlier answer.
  http->on(Method::post, DiscountRepository::kApplyPath)
      .reply(200, {{"applied", false}, {"discount_amount", 0}, {"message", "Not today"}});
  const auto refused = loop.await(repository.applyPromotionCode("SAVE5", std::nullopt, cart, 24));
  // A refusal is an ordinary result with the server's message, not a failure. The stored SAVE5
  // rule is not tried in its place, which isOffline being false confirms.
  EXPECT_FALSE(refused.isApplied);
  EXPECT_FALSE(refused.isOffline);
  EXPECT_EQ(refused.message, "Not today");

  // A blank code and an empty cart are failures with a message for the cashier, unlike the refusal
  // above, which comes back as a result.
  EXPECT_EQ(failureOf(repository.applyPromotionCode("  ", std::nullopt, cart, 24)), "Enter a promotion code.");
  EXPECT_EQ(failureOf(repository.applyPromotionCode("X", std::nullopt, {}, 0)), "Add items before applying a promotion.");
}

TEST_F(DiscountRepositoryTest, OfflineACodeIsEvaluatedOnTheDevice) {
  // One rule for each check: a minimum amount, an end date in the past, and a customer group.
  storeRules({{{"id", 8}, {"name", "Ten off"}, {"code", "TEN"}, {"discount_value", 10}, {"minimum_order_amount", 30}},
              {{"id", 9}, {"name", "Old"}, {"code", "OLD"}, {"discount_value", 1}, {"end_date", "2001-01-01T00:00:00"}},
              {{"id", 10}, {"name", "Regulars"}, {"code", "VIP"}, {"discount_value", 3}, {"apply_to", "customers"},
               {"customer_types", {"vip"}}}});
  // Gives the VIP rule a customer to match. Customer 5, used at the end, is not stored.
  loop.await(local().area<LocalCatalogue>().insertCustomers({{{"id", 4}, {"first_name", "Ana"}, {"customer_type", "vip"}, {"is_active", true}}}));
  http->on(Method::post, DiscountRepository::kApplyPath).fail(FailureKind::connectTimeout);
  // 4 x 10 = 40, above the 30 that TEN asks for.
  const std::vector<CartItem> cart = {discountRepositoryTestLine(discountRepositoryTestProduct(1, 10), 4, "a")};

  const auto applied = loop.await(repository.applyPromotionCode("ten", std::nullopt, cart, 40));
  EXPECT_TRUE(applied.isApplied);
  EXPECT_TRUE(applied.isOffline);
  EXPECT_EQ(applied.message, "Ten off applied offline");
  EXPECT_EQ(applied.payload["code"], "TEN");
  // The failed request marked the device offline: nothing more is sent.
  EXPECT_EQ(http->requestsTo(DiscountRepository::kApplyPath).size(), 1u);

  // The lines still come to 40, but the order total passed in is 20, and it is that total the
  // minimum is held against.
  EXPECT_EQ(failureOf(repository.applyPromotionCode("TEN", std::nullopt, cart, 20)), "Minimum order amount has not been reached.");
  EXPECT_EQ(failureOf(repository.applyPromotionCode("OLD", std::nullopt, cart, 40)), "Promotion is not active now.");
  // A code with no stored rule gets its own message, since the device cannot tell an unknown code
  // from one it has not synced.
  EXPECT_EQ(failureOf(repository.applyPromotionCode("NOPE", std::nullopt, cart, 40)),
            "Promotion code not available offline. Reconnect once to sync approved promotions.");
  // The customer's type is looked up on the device by id: 4 is "vip" and passes, while 5 cannot be
  // shown to belong to the group and is refused.
  EXPECT_TRUE(loop.await(repository.applyPromotionCode("VIP", 4, cart, 40)).isApplied);
  EXPECT_EQ(failureOf(repository.applyPromotionCode("VIP", 5, cart, 40)),
            "The selected customer is not in the required customer group.");
}

TEST_F(DiscountRepositoryTest, TheBestAutomaticRuleIsChosenOnTheDevice) {
  // The types auto, volume and seasonal all compete as automatic. The last rule has a code and is
  // left out, although its 9 would beat the 5 of the others.
  storeRules({{{"id", 1}, {"name", "Low"}, {"promotion_type", "auto"}, {"discount_value", 5}, {"priority", 3}},
              {{"id", 2}, {"name", "First"}, {"promotion_type", "volume"}, {"discount_value", 5}, {"priority", 1}},
              {{"id", 3}, {"name", "Also first"}, {"promotion_type", "seasonal"}, {"discount_value", 5}, {"priority", 1}},
              {{"id", 4}, {"name", "Coupon"}, {"code", "BIG"}, {"discount_value", 9}}});
  const std::vector<CartItem> cart = {discountRepositoryTestLine(discountRepositoryTestProduct(1, 10), 2, "a")};
  const auto best = loop.await(repository.bestAutomaticPromotion(std::nullopt, cart, 20));
  ASSERT_TRUE(best.promotion);
  // Equal discounts: the lower priority number, then the higher id (listed first).
  EXPECT_EQ(best.promotion->name, "Also first");
  EXPECT_EQ(best.message, "Also first applied");
  EXPECT_TRUE(best.isOffline);
  // With rules already stored, the choice is made without asking for the catalogue.
  EXPECT_TRUE(http->requestsTo(DiscountRepository::kOfflineCatalogPath).empty());

  // A line priced 0 leaves nothing to discount. That is a normal result with a message, not a
  // failure.
  const auto none = loop.await(repository.bestAutomaticPromotion(std::nullopt, {discountRepositoryTestLine(discountRepositoryTestProduct(1, 0), 1, "z")}, 0));
  EXPECT_FALSE(none.isApplied);
  EXPECT_EQ(none.message, "No automatic promotion applies to this cart.");
}

TEST_F(DiscountRepositoryTest, WithNoStoredRulesTheCatalogueIsDownloadedAtMostOnceInTwoMinutes) {
  // The empty list leaves the device without rules, so the next call has the same reason to
  // download and only the time limit holds it back.
  http->on(Method::get, DiscountRepository::kOfflineCatalogPath).reply(200, json::array());
  const std::vector<CartItem> cart = {discountRepositoryTestLine(discountRepositoryTestProduct(1, 10), 1, "a")};
  loop.await(repository.bestAutomaticPromotion(std::nullopt, cart, 10));
  // A second repository asks within the two minutes and must not download either, so the time of
  // the last download cannot be kept in one object.
  loop.await(DiscountRepository().bestAutomaticPromotion(std::nullopt, cart, 10));
  EXPECT_EQ(http->requestsTo(DiscountRepository::kOfflineCatalogPath).size(), 1u);
  // One second past the two minutes, on the loop's clock, so nothing really waits.
  loop.advance(121s);
  connectivity().markReachable();
  loop.await(repository.bestAutomaticPromotion(std::nullopt, cart, 10));
  EXPECT_EQ(http->requestsTo(DiscountRepository::kOfflineCatalogPath).size(), 2u);
}

}  // namespace

namespace {

// The catalogue is the whole of what the till may give: a complete download takes the stored rules it no
// longer lists (switched off, deleted) off the device; a refused one keeps them.
TEST_F(DiscountRepositoryTest, ACompleteCatalogueTakesTheRulesItNoLongerListsOffTheDevice) {
  // The rule that is to go is the better one, 9 against 5. If it stayed behind, the choice further
  // down would still pick it.
  storeRules({{{"id", 1}, {"name", "Gone"}, {"promotion_type", "auto"}, {"discount_value", 9}},
              {{"id", 2}, {"name", "Kept"}, {"promotion_type", "auto"}, {"discount_value", 5}}});
  const std::vector<CartItem> cart = {discountRepositoryTestLine(discountRepositoryTestProduct(1, 10), 2, "a")};
  // Reads the store itself and not the repository's answer, so it shows what is really left on the
  // device. Rules come with the higher id first, hence "Kept" before "Gone".
  const auto names = [&] {
    std::vector<std::string> listed;
    for (const auto& rule : loop.await(local().area<LocalPromotions>().getPromotionRules())) listed.push_back(rule.value("name", ""));
    return listed;
  };

  // The refresh does not fail on the 500, and above all it must not take the failed download for
  // an empty catalogue and clear the store.
  http->on(Method::get, "/api/discounts/promotions/offline-catalog/").reply(500, json{{"detail", "Down"}});
  loop.await(repository.refreshOfflinePromotionCatalog());
  EXPECT_EQ(names(), (std::vector<std::string>{"Kept", "Gone"}));

  // One rule, a count of 1 and no next page: the walk has seen the whole catalogue, and only then
  // may rules that are absent from it be removed.
  http->on(Method::get, "/api/discounts/promotions/offline-catalog/")
      .reply(200, json{{"count", 1}, {"next", nullptr}, {"results", {{{"id", 2}, {"name", "Kept"}, {"promotion_type", "auto"}, {"discount_value", 5}}}}});
  loop.await(repository.refreshOfflinePromotionCatalog());
  EXPECT_EQ(names(), (std::vector<std::string>{"Kept"}));
  const auto best = loop.await(repository.bestAutomaticPromotion(std::nullopt, cart, 20));
  ASSERT_TRUE(best.promotion);
  EXPECT_EQ(best.promotion->name, "Kept");

  // An empty catalogue that arrives complete is a valid answer too and clears the last rule,
  // unlike the refused download at the start.
  http->on(Method::get, "/api/discounts/promotions/offline-catalog/").reply(200, json{{"count", 0}, {"next", nullptr}, {"results", json::array()}});
  loop.await(repository.refreshOfflinePromotionCatalog());
  EXPECT_TRUE(names().empty());
  // With no rules stored this may ask for the catalogue again, but the scripted answer is still
  // the empty list, so the result is the same either way.
  EXPECT_FALSE(loop.await(repository.bestAutomaticPromotion(std::nullopt, cart, 20)).isApplied);
}

}  // namespace
