// Saving a discount rule on the wire: the rule, its three target lists and the till's copy of the rules,
// with the retries a failed call leaves.

#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/models/pos/cart_item.hpp"
#include "data/repositories/discount_repository.hpp"
#include "data/services/write_outcome.hpp"
#include "screens/promotions/promotion_rule_form.hpp"
#include "screens/promotions/promotion_rule_saver.hpp"
#include "support/losing_transport.hpp"

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

class PromotionSaveTest : public contract::ContractTest {
 protected:
  PromotionSaveTest() { DiscountRepository::resetCatalogFreshness(); }

  static PromotionRuleForm ruleForm(const char* applyTo) {
    PromotionRuleForm form = PromotionRuleForm::startingAt(*parseIsoTimestamp("2024-03-02T09:00:00Z"));
    form.name = "Soap week";
    form.promotionType = "auto";
    form.discountValue = "10";
    form.applyTo = applyTo;
    form.endDate = *parseIsoTimestamp("2099-12-30T09:00:00Z");
    form.products = {5};
    form.categories = {8};
    form.customers = {2};
    return form;
  }

  // "METHOD path body" of each request since `from`.
  std::vector<std::string> requestsSince(std::size_t from) {
    std::vector<std::string> sent;
    const auto all = server.requests();
    for (std::size_t i = from; i < all.size(); ++i) {
      const auto body = json::parse(all[i].body, nullptr, false);
      sent.push_back(all[i].method + " " + all[i].path + (body.is_discarded() || body.is_null() ? "" : " " + body.dump()));
    }
    return sent;
  }

  // The failure of a save of `form` (none when it went through).
  std::exception_ptr thrownBy(PromotionRuleSaver& saver, const PromotionRuleForm& form) {
    try {
      loop.await(saver.save(promotionPayload(form), promotionTargetCalls(form)));
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }

  std::string failureOf(PromotionRuleSaver& saver, const PromotionRuleForm& form) {
    auto body = promotionPayload(form);
    auto calls = promotionTargetCalls(form);
    try {
      loop.await(saver.save(std::move(body), std::move(calls)));
    } catch (const std::exception& error) {
      return error.what();
    }
    return {};
  }
};

TEST_F(PromotionSaveTest, AFailedTargetCallNeverLeavesTwoRules) {
  answer("POST", "/api/discounts/promotions/", 500, {{"detail", "Server busy"}});
  const PromotionRuleForm form = ruleForm("products");
  PromotionRuleSaver saver;

  // The create fails: the retry carries the same key.
  std::size_t from = server.requests().size();
  EXPECT_FALSE(failureOf(saver, form).empty());
  const std::string firstKey = server.requests().back().header("X-Idempotency-Key");
  EXPECT_FALSE(firstKey.empty());

  answer("POST", "/api/discounts/promotions/", 201, {{"id", 31}, {"name", "Soap week"}});
  answer("POST", "/api/discounts/promotions/31/set_products/", 500, {{"detail", "Products could not be set"}});
  from = server.requests().size();
  EXPECT_EQ(failureOf(saver, form), "Products could not be set");
  EXPECT_EQ(server.requests()[from].header("X-Idempotency-Key"), firstKey);
  // Every target call is tried: the kind's own list first.
  const auto targets = requestsSince(from);
  ASSERT_EQ(targets.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(targets.begin() + 1, targets.end()),
            (std::vector<std::string>{"POST /api/discounts/promotions/31/set_products/ {\"product_ids\":[5]}",
                                      "POST /api/discounts/promotions/31/set_categories/ {\"category_ids\":[]}",
                                      "POST /api/discounts/promotions/31/set_customers/ {\"customer_ids\":[]}"}));
  EXPECT_EQ(saver.ruleId(), 31);

  // Saving again updates rule 31 and repeats only the failed call.
  answer("POST", "/api/discounts/promotions/31/set_products/", 200, json::object());
  from = server.requests().size();
  EXPECT_EQ(failureOf(saver, form), "");
  const auto again = requestsSince(from);
  ASSERT_GE(again.size(), 2u);
  EXPECT_EQ(again[0].substr(0, 36), "PATCH /api/discounts/promotions/31/ ");
  EXPECT_EQ(again[1], "POST /api/discounts/promotions/31/set_products/ {\"product_ids\":[5]}");
  int creates = 0;
  for (const auto& request : server.requests()) {
    if (request.method == "POST" && request.path == "/api/discounts/promotions/") ++creates;
  }
  EXPECT_EQ(creates, 2);  // the refused one and the accepted one, under one key
}

// An edit and its target lists are one write: a lost answer of a list leaves it unknown, the same rule
// saved again goes under the same keys and repeats only that list, other content meanwhile is held back,
// and after a refusal a corrected rule takes a key of its own.
TEST_F(PromotionSaveTest, AnEditWithItsListsIsOneWriteUnderOneKey) {
  auto losing = std::make_shared<testsupport::LosingTransport>();
  ApiService::reset(losing);
  ApiEndpoints::setBaseUrl(server.url());
  PromotionRuleForm form = ruleForm("products");
  PromotionRuleSaver saver(31);
  const auto keysSince = [&](std::size_t from) {
    std::vector<std::string> keys;
    const auto all = server.requests();
    for (std::size_t i = from; i < all.size(); ++i) keys.push_back(all[i].path + " " + all[i].header("X-Idempotency-Key"));
    return keys;
  };

  losing->losesWrite = 3;  // set_categories/ is recorded; its answer is lost
  std::size_t from = server.requests().size();
  std::exception_ptr failure = thrownBy(saver, form);
  ASSERT_TRUE(failure);
  EXPECT_EQ(writeOutcomeOf(failure), WriteOutcome::unknown);
  ASSERT_EQ(server.requests().size() - from, 4u) << "the list after the lost one was not tried";
  const std::string key = server.requests()[from].header("X-Idempotency-Key");
  ASSERT_FALSE(key.empty()) << "the edit went without a key";
  EXPECT_EQ(keysSince(from), (std::vector<std::string>{"/api/discounts/promotions/31/ " + key,
                                                        "/api/discounts/promotions/31/set_products/ " + key + "-set_products",
                                                        "/api/discounts/promotions/31/set_categories/ " + key + "-set_categories",
                                                        "/api/discounts/promotions/31/set_customers/ " + key + "-set_customers"}));

  // The same rule again: the same keys, and only the list whose answer was lost.
  from = server.requests().size();
  EXPECT_FALSE(thrownBy(saver, form));
  const auto again = keysSince(from);
  ASSERT_GE(again.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(again.begin(), again.begin() + 2),
            (std::vector<std::string>{"/api/discounts/promotions/31/ " + key,
                                      "/api/discounts/promotions/31/set_categories/ " + key + "-set_categories"}));

  // The next edit is a write of its own; after its answer is lost, other content waits: nothing is sent.
  PromotionRuleForm changed = form;
  changed.name = "Soap month";
  losing->losesNext = 1;
  from = server.requests().size();
  ASSERT_TRUE(thrownBy(saver, changed));
  const std::string lostKey = server.requests()[from].header("X-Idempotency-Key");
  EXPECT_NE(lostKey, key);
  changed.name = "Soap fortnight";
  from = server.requests().size();
  failure = thrownBy(saver, changed);
  ASSERT_TRUE(failure);
  EXPECT_THROW(std::rethrow_exception(failure), PromotionSaveHeldBack);
  EXPECT_EQ(server.requests().size(), from);

  // Once the rule was read again the user has seen what the server holds, and other content goes out.
  answer("GET", "/api/discounts/promotions/31/", 200, {{"id", 31}, {"name", "Soap month"}});
  DiscountRepository discounts;
  ASSERT_TRUE(loop.await(discounts.getPromotion(31)));

  // Refused: the corrected rule takes a key of its own.
  answer("PATCH", "/api/discounts/promotions/31/", 422, {{"name", json::array({"Too long."})}});
  from = server.requests().size();
  EXPECT_EQ(writeOutcomeOf(thrownBy(saver, changed)), WriteOutcome::notRecorded);
  const std::string refused = server.requests()[from].header("X-Idempotency-Key");
  answer("PATCH", "/api/discounts/promotions/31/", 200, {{"id", 31}});
  changed.name = "Soaps";
  from = server.requests().size();
  EXPECT_FALSE(thrownBy(saver, changed));
  EXPECT_NE(server.requests()[from].header("X-Idempotency-Key"), refused);
}

TEST_F(PromotionSaveTest, ACategoryRuleReachesTheServerAndTheTill) {
  const PromotionRuleForm form = ruleForm("category");
  const ojson body = promotionPayload(form);
  ojson stored = body;
  stored["id"] = 40;
  stored["categories"] = json::array({{{"id", 8}, {"name", "Soaps"}}});
  stored["products"] = json::array();
  stored["customers"] = json::array();
  answer("POST", "/api/discounts/promotions/", 201, json(stored));
  answer("GET", "/api/discounts/promotions/offline-catalog/", 200,
         {{"count", 1}, {"next", nullptr}, {"results", json::array({json(stored)})}});

  const std::size_t from = server.requests().size();
  PromotionRuleSaver saver;
  EXPECT_EQ(failureOf(saver, form), "");
  const auto sent = requestsSince(from);
  ASSERT_EQ(sent.size(), 5u);
  const auto created = json::parse(server.requests()[from].body);
  EXPECT_EQ(created["apply_to"], "category");
  EXPECT_EQ(created["discount_value"], 10.0);
  EXPECT_EQ(created["maximum_discount"], nullptr);
  EXPECT_EQ(created["customer_types"], json::array());
  EXPECT_FALSE(created.contains("category_ids"));
  EXPECT_EQ(std::vector<std::string>(sent.begin() + 1, sent.begin() + 4),
            (std::vector<std::string>{"POST /api/discounts/promotions/40/set_categories/ {\"category_ids\":[8]}",
                                      "POST /api/discounts/promotions/40/set_products/ {\"product_ids\":[]}",
                                      "POST /api/discounts/promotions/40/set_customers/ {\"customer_ids\":[]}"}));
  EXPECT_EQ(sent[4].substr(0, 47), "GET /api/discounts/promotions/offline-catalog/");

  // The till's copy holds the rule and applies it to a line of that category.
  Product soap = Product::fromJson({{"id", 5}, {"name", "Soap"}, {"selling_price", 1000}, {"category", 8}});
  std::vector<CartItem> items{CartItem::fromProduct(soap)};
  items[0].unitPrice = 1000;
  DiscountRepository till;
  const auto result = loop.await(till.bestAutomaticPromotion(std::nullopt, items, 1000));
  EXPECT_TRUE(result.isApplied) << result.message;
  EXPECT_DOUBLE_EQ(result.discountAmount, 100);
}

}  // namespace
