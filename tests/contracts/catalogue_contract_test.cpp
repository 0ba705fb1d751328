// The catalogue writes on the wire: products, units and categories online, and a unit written offline
// replayed with the key of its write.

#include <functional>
#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/services/sync_service.hpp"

namespace {

using json = nlohmann::json;
using contract::Key;
using contract::Wire;

// Checks the catalogue's writes twice over: online, as a table of calls with the exact requests
// each sends, and offline, as one unit that is queued and sent later. The online test goes through
// expectWires, which compares names and the presence of a key but no values. The offline test
// follows the key's value from the caller to the outbox and on to the replayed request. Both rest
// on the fixture's connectivity state, which starts reachable, and on a sync service that is reset
// before the test and ended after it.
class CatalogueContractTest : public contract::ContractTest {
 protected:
  // Runs after the base constructor has signed in and marked the server reachable, and after the
  // repository member is built.
  CatalogueContractTest() { SyncService::reset(); }
  // A derived destructor runs before the members and the base are torn down, so syncing ends while
  // the repository, the server and the transport still exist.
  ~CatalogueContractTest() override { endSyncing(loop); }

  ProductRepository repository;
};

TEST_F(CatalogueContractTest, ProductUnitAndCategoryWrites) {
  // The id matters: product create expects a GET of /api/products/7/ after its POST, and 7 reaches
  // that call through this answer alone. The GET has no answer of its own and gets the default
  // one.
  const json product{{"id", 7}, {"name", "Tea"}, {"selling_price", 4}};
  answer("POST", "/api/products/", 201, product);
  answer("PATCH", "/api/products/7/", 200, product);
  answer("POST", "/api/products/units/", 201, {{"id", 4}, {"name", "Box"}, {"code", "bx"}});
  answer("PATCH", "/api/products/units/4/", 200, {{"id", 4}, {"name", "Box"}, {"code", "bx"}});
  // The handler writes no body for a 204, so the null is never sent.
  answer("DELETE", "/api/products/units/4/", 204, nullptr);
  answer("POST", "/api/products/categories/", 201, {{"id", 9}, {"name", "Drinks"}});
  answer("PATCH", "/api/products/categories/9/", 200, {{"id", 9}, {"name", "Drinks"}});
  answer("DELETE", "/api/products/categories/9/", 204, nullptr);

  // Has no storage keys, unlike the fixture's own row type, because these rows go straight to
  // expectWires.
  struct Case {
    const char* name;
    std::function<async::Task<void>()> call;
    std::vector<Wire> wires;
  };
  // Requests are compared in order, so a product's write must come first and its read second;
  // units and categories must send the write alone.
  const std::vector<Case> cases{
      {"product create",
       [&]() -> async::Task<void> {
         json payload{{"name", "Tea"}, {"selling_price", 4}};
         co_await repository.createProduct(std::move(payload));
       },
       {{"POST", "/api/products/", {}, {"name", "selling_price"}, Key::required}, {"GET", "/api/products/7/"}}},
      {"product update",
       [&]() -> async::Task<void> {
         json payload{{"selling_price", 5}};
         co_await repository.updateProduct(7, std::move(payload));
       },
       {{"PATCH", "/api/products/7/", {}, {"selling_price"}, Key::required}, {"GET", "/api/products/7/"}}},
      {"unit create", [&]() -> async::Task<void> {
         json data{{"name", "Box"}, {"code", "bx"}};
         co_await repository.createUnit(std::move(data), "unit-form-1");
       },
       {{"POST", "/api/products/units/", {}, {"code", "name"}, Key::required}}},
      {"unit update", [&]() -> async::Task<void> {
         json data{{"name", "Box"}};
         co_await repository.updateUnit(4, std::move(data), "unit-form-2");
       },
       {{"PATCH", "/api/products/units/4/", {}, {"name"}, Key::required}}},
      {"unit delete", [&]() -> async::Task<void> { co_await repository.deleteUnit(4, "unit-delete-4"); },
       {{"DELETE", "/api/products/units/4/", {}, {}, Key::required}}},
      {"category create", [&]() -> async::Task<void> {
         json data{{"name", "Drinks"}};
         co_await repository.createCategory(std::move(data), "category-form-1");
       },
       {{"POST", "/api/products/categories/", {}, {"name"}, Key::required}}},
      {"category update",
       [&]() -> async::Task<void> {
         json data{{"name", "Drinks"}};
         co_await repository.updateCategory(9, std::move(data), "category-form-2");
       },
       {{"PATCH", "/api/products/categories/9/", {}, {"name"}, Key::required}}},
      {"category switched off",
       [&]() -> async::Task<void> {
         // Passes no key, yet the row requires one, so the repository has to supply a key itself.
         json data{{"is_active", false}};
         co_await repository.updateCategory(9, std::move(data), std::nullopt);
       },
       {{"PATCH", "/api/products/categories/9/", {}, {"is_active"}, Key::required}}},
      {"category delete", [&]() -> async::Task<void> { co_await repository.deleteCategory(9); },
       {{"DELETE", "/api/products/categories/9/", {}, {}, Key::required}}},
  };
  for (const auto& c : cases) expectWires(c.name, c.call, c.wires);
}

TEST_F(CatalogueContractTest, AUnitWrittenOfflineIsReplayedWithTheKeyOfItsWrite) {
  // Registered before the connection is dropped; it is the replay further down that receives it.
  answer("POST", "/api/products/units/", 201, {{"id", 40}, {"name", "Crate"}, {"code", "crt"}});
  connectivity().markOffline();
  // Two checks in one: wiresOf reports a failure if the call throws, so an offline create must
  // succeed, and the empty list shows that nothing reached the server.
  EXPECT_TRUE(wiresOf([&] { return repository.createUnit(json{{"name", "Crate"}, {"code", "crt"}}, "unit-form-7"); }).empty());
  const auto queued = loop.await(OfflineStoreService::instance().getPendingOutbox());
  // Stops the test here if the queue is not exactly one entry, since queued[0] is read next.
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].idempotencyKey, "unit-form-7");

  connectivity().markReachable();
  const auto replayed = wiresOf([&] { return SyncService::instance().syncPendingActions(); });
  const Wire create{"POST", "/api/products/units/", {}, {"code", "name"}, Key::required};
  ASSERT_FALSE(replayed.empty());
  // Compares the last request alone, so a sync may send other requests ahead of the replay.
  EXPECT_EQ(contract::describe(replayed.back()), contract::describe(create));
  const auto sent = server.requests();
  // The table's check is just that a key exists; here its value must equal the queued one, so a
  // replay under a fresh key fails.
  EXPECT_EQ(sent.back().header("X-Idempotency-Key"), queued[0].idempotencyKey);
}

}  // namespace
