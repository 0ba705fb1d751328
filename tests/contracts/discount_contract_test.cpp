// The promotion calls on the wire: the lists, one rule, the till's offline catalogue and a code applied
// to a cart.

#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/discount_repository.hpp"

namespace {

using json = nlohmann::json;
using contract::Wire;

// Runs four promotion calls against prepared answers and compares the method, path, query keys and
// body keys of each request with a table. The answers are set first, then the cart item is filled,
// and the lambdas in the table call the one shared repository.
class DiscountContractTest : public contract::ContractTest {
 protected:
  // The reset is a static call, so the freshness it clears belongs to no single repository object.
  // It runs on both sides of a test so that one test's catalogue refresh is not carried into the
  // next.
  DiscountContractTest() { DiscountRepository::resetCatalogFreshness(); }
  ~DiscountContractTest() override { DiscountRepository::resetCatalogFreshness(); }
  DiscountRepository repository;
};

TEST_F(DiscountContractTest, PromotionCalls) {
  const json page{{"results", json::array()}, {"next", nullptr}, {"count", 0}};
  answer("GET", "/api/discounts/promotions/", 200, page);
  answer("GET", "/api/discounts/promotions/offline-catalog/", 200, page);
  answer("GET", "/api/discounts/promotions/5/", 200, {{"id", 5}, {"name", "Five off"}, {"status", "active"}});
  answer("POST", "/api/discounts/apply-promotion/", 200, {{"applied", true}, {"discount_amount", 5}, {"message", "Saved"}});

  // Two teas at 15 come to 30, the order total handed to applyPromotionCode below; a change to the
  // quantity or price needs the same change there to keep the cart consistent.
  CartItem tea;
  tea.product.id = 1;
  tea.product.name = "Tea";
  tea.quantity = 2;
  tea.unitPrice = 15;
  const std::optional<std::int64_t> customer = 8;
  expectCases({
      {"list", [&]() -> async::Task<void> { co_await repository.getPromotions(" tea ", std::string("active")); },
       {{"GET", "/api/discounts/promotions/", {"page", "page_size", "search", "status"}}}},
      {"one rule", [&]() -> async::Task<void> { co_await repository.getPromotion(5); },
       {{"GET", "/api/discounts/promotions/5/"}}},
      {"offline catalogue", [&]() -> async::Task<void> { co_await repository.refreshOfflinePromotionCatalog(); },
       {{"GET", "/api/discounts/promotions/offline-catalog/", {"page", "page_size"}}}},
      {"apply a code",
       [&]() -> async::Task<void> {
         std::vector<CartItem> items{tea};
         co_await repository.applyPromotionCode("save5", customer, std::move(items), 30);
       },
       {{"POST", "/api/discounts/apply-promotion/", {}, {"customer_id", "items", "order_total", "promotion_code"}}}},
  });
}

}  // namespace
