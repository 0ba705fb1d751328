// The price-list calls of the product repository on the wire: the pages of lists and entries with the
// cache entries they keep, every write with its key, and a list made offline replayed with that key.

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/price_list_cache.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/sync_service.hpp"
#include "data/services/write_outcome.hpp"

namespace {

using json = nlohmann::json;
using contract::Key;
using contract::Wire;

// Runs the product repository's price-list calls against the loopback server and checks three
// things: the requests sent, the cache entries left behind, and what becomes of a write's
// idempotency key. The key is followed from the caller to the request header, through refused and
// unclear answers, and through the outbox when the device is offline. The sync service is a shared
// instance, so the fixture resets it before a test and ends its work afterwards, while the base
// class's loop still exists.
class PriceListContractTest : public contract::ContractTest {
 protected:
  PriceListContractTest() { SyncService::reset(); }
  ~PriceListContractTest() override { endSyncing(loop); }

  ProductRepository repository;
};

TEST_F(PriceListContractTest, PagesAndTheCacheEntriesTheyKeep) {
  const json list{{"id", 2}, {"name", "Retail"}, {"code", "RT"}, {"is_active", true}};
  const json item{{"id", 9}, {"price_list", 2}, {"product", 5}, {"product_name", "Tea"}, {"selling_price", 4}};
  // One result, a count of 1 and no next page: the answer is the complete list, not a part of it.
  answer("GET", "/api/products/price-lists/", 200, {{"count", 1}, {"results", json::array({list})}, {"next", nullptr}});
  answer("GET", "/api/products/price-list-items/", 200, {{"count", 1}, {"results", json::array({item})}, {"next", nullptr}});
  const std::optional<std::int64_t> retail = 2;
  expectCases({
      {"lists", [&]() -> async::Task<void> { co_await repository.getPriceListsPage(); },
       {{"GET", "/api/products/price-lists/", {"is_active", "page", "page_size"}}}},
      {"entries",
       [&]() -> async::Task<void> { co_await repository.getPriceListItemsPage(true, 1, 50, retail, " tea ", "manual"); },
       {{"GET", "/api/products/price-list-items/", {"is_active", "page", "page_size", "price_list", "search", "source"}}}},
  });
  // Two page reads are expected to leave five entries: one for each exact query, one for all
  // lists, one for all entries of list 2 and one for all entries. The keys are compared as text,
  // so a renamed parameter, another order or another default misses its entry. The call for lists
  // gave no arguments, and its key shows the defaults: active, page 1, size 100. The search " tea
  // " is kept as "tea", without its spaces.
  for (const char* key : {R"(acme:products.price_lists:{"is_active":true,"page":1,"page_size":100})",
                          "acme:products.price_lists.all",
                          R"(acme:products.price_list_items:{"is_active":true,"page":1,"page_size":50,"price_list":2,"search":"tea","source":"manual"})",
                          R"(acme:products.price_list_items.all:{"price_list":2})", "acme:products.price_list_items.all"}) {
    // Only the presence of the entry is checked here, not what it holds.
    EXPECT_TRUE(loop.await(price_lists::readEntry(key)).has_value()) << key;
  }
}

TEST_F(PriceListContractTest, WritesCarryTheirKey) {
  const json list{{"id", 2}, {"name", "Retail"}, {"code", "RT"}, {"is_active", true}};
  const json item{{"id", 9}, {"price_list", 2}, {"product", 5}, {"product_name", "Tea"}, {"selling_price", 4}};
  answer("POST", "/api/products/price-lists/", 201, list);
  answer("PATCH", "/api/products/price-lists/2/", 200, list);
  answer("POST", "/api/products/price-lists/2/set-default/", 200, list);
  answer("POST", "/api/products/price-list-items/", 201, item);
  answer("PATCH", "/api/products/price-list-items/9/", 200, item);
  answer("DELETE", "/api/products/price-list-items/9/", 204, nullptr);

  // Entry 9 is the selection for both the apply and the adjust calls, and is expected to travel as
  // item_ids.
  const std::vector<std::int64_t> items{9};
  const json named{{"name", "Retail"}};
  const json entry{{"price_list", 2}, {"product", 5}, {"selling_price", 4}};
  const json price{{"selling_price", 5}};
  const json edits = json::array({{{"id", 9}, {"selling_price", 6}}});
  const std::optional<double> costRise = 5.0;
  const std::optional<double> markup = 20.0;
  const std::optional<std::string> reason = "Supplier rise";
  // The list or entry id goes into the path and the key stays out of the expected body keys. Flags
  // passed as false are still sent: applying one entry passes false, true, false, and all three
  // apply_ keys are expected.
  expectCases({
      {"list create", [&]() -> async::Task<void> { co_await repository.createPriceList(named, "price-write-1"); },
       {{"POST", "/api/products/price-lists/", {}, {"name"}, Key::required}}},
      {"list update", [&]() -> async::Task<void> { co_await repository.updatePriceList(2, named, "price-write-2"); },
       {{"PATCH", "/api/products/price-lists/2/", {}, {"name"}, Key::required}}},
      {"default list", [&]() -> async::Task<void> { co_await repository.setDefaultPriceList(2, "price-write-3"); },
       {{"POST", "/api/products/price-lists/2/set-default/", {}, {}, Key::required}}},
      {"entry create",
       [&]() -> async::Task<void> {
         co_await repository.createPriceListItem(entry, "price-write-4");
       },
       {{"POST", "/api/products/price-list-items/", {}, {"price_list", "product", "selling_price"}, Key::required}}},
      {"entry update", [&]() -> async::Task<void> { co_await repository.updatePriceListItem(9, price, "price-write-5"); },
       {{"PATCH", "/api/products/price-list-items/9/", {}, {"selling_price"}, Key::required}}},
      {"entry delete", [&]() -> async::Task<void> { co_await repository.deletePriceListItem(9, "price-write-6"); },
       {{"DELETE", "/api/products/price-list-items/9/", {}, {}, Key::required}}},
      {"bulk edit",
       [&]() -> async::Task<void> {
         // The caller passes the bare array of edits; the repository puts it under "updates".
         co_await repository.bulkUpdatePriceListItems(2, edits, "price-write-7");
       },
       {{"POST", "/api/products/price-lists/2/bulk-update-items/", {}, {"updates"}, Key::required}}},
      {"apply to products",
       [&]() -> async::Task<void> { co_await repository.applyPriceListToProducts(2, true, true, false, items, true, "price-write-8"); },
       {{"POST", "/api/products/price-lists/2/apply-to-products/", {},
         {"apply_cost", "apply_selling", "apply_wholesale", "item_ids", "only_current"}, Key::required}}},
      {"seed from the catalogue", [&]() -> async::Task<void> { co_await repository.seedPriceListFromCatalogue(2, true, "price-write-9"); },
       {{"POST", "/api/products/price-lists/2/seed-from-catalogue/", {}, {"overwrite_existing"}, Key::required}}},
      {"apply one entry",
       [&]() -> async::Task<void> { co_await repository.applyPriceListItemToProduct(9, false, true, false, "price-write-10"); },
       {{"POST", "/api/products/price-list-items/9/apply-to-product/", {},
         {"apply_cost", "apply_selling", "apply_wholesale"}, Key::required}}},
      {"adjust prices",
       [&]() -> async::Task<void> {
         // The only ids passed are those in items, yet product_ids is expected in the body beside
         // item_ids.
         co_await repository.adjustPriceListPrices(2, true, costRise, items, markup, true, reason, "selected", std::nullopt,
                                                   std::nullopt, false, "price-write-11");
       },
       {{"POST", "/api/products/price-lists/2/adjust-prices/", {},
         {"apply_immediately", "cost_adjustment_percent", "item_ids", "markup_percent",
          "preserve_margin_when_cost_changes", "product_ids", "reason", "scope", "taxable_only"},
         Key::required}}},
  });
  // Every write went under the key its caller gave it.
  for (const auto& request : server.requests()) {
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // header begins with "price-write-". A missing header or a key made elsewhere fails. GET
    // requests are passed over, as the rule is about writes.
    if (request.method != "GET") {
      EXPECT_EQ(request.header("X-Idempotency-Key").rfind("price-write-", 0), 0u) << request.path;
    }
  }
}

// A write the server refused recorded nothing: its key goes and the page says the server's words. One answered
// with a 5xx, or with a success that is not the write's own (a 200 for a create), may have been recorded: its
// key stays and the page says so.
TEST_F(PriceListContractTest, ARefusedWriteRecordedNothingAndABusyServerMayHaveRecordedIt) {
  // The method and path say which answer to script for the write, so they must name the same
  // request that its call sends.
  struct Write {
    const char* name;
    std::string method;
    std::string path;
    std::function<async::Task<void>()> call;
  };
  const json named{{"name", "Retail"}};
  const json price{{"selling_price", 5}};
  const json edits = json::array({{{"id", 9}, {"selling_price", 6}}});
  const std::optional<double> rise = 5.0;
  // Left empty to go with the scope "all"; the earlier adjustment names entry 9 with the scope
  // "selected".
  const std::vector<std::int64_t> everyItem;
  const std::vector<Write> writes{
      {"list create", "POST", "/api/products/price-lists/",
       [&]() -> async::Task<void> { co_await repository.createPriceList(named, "k-1"); }},
      {"entry update", "PATCH", "/api/products/price-list-items/9/",
       [&]() -> async::Task<void> { co_await repository.updatePriceListItem(9, price, "k-2"); }},
      {"bulk edit", "POST", "/api/products/price-lists/2/bulk-update-items/",
       [&]() -> async::Task<void> { co_await repository.bulkUpdatePriceListItems(2, edits, "k-3"); }},
      {"adjust prices", "POST", "/api/products/price-lists/2/adjust-prices/",
       [&]() -> async::Task<void> {
         co_await repository.adjustPriceListPrices(2, true, rise, everyItem, std::nullopt, true, std::nullopt, "all", std::nullopt,
                                                   std::nullopt, false, "k-4");
       }},
  };
  // Returns the failure itself, or a null pointer if the write succeeded, which the assertions
  // below then catch. The pointer keeps the exception alive after the catch block, so its outcome
  // and its text can both be read from it.
  const auto failureFrom = [this](const Write& write) {
    try {
      loop.await(write.call());
    } catch (...) {
      return std::current_exception();
    }
    return std::exception_ptr();
  };
  for (const auto& write : writes) {
    SCOPED_TRACE(write.name);
    // Each write runs twice under the same key, answered first with 400 and then with 503. The
    // first failure shows the server's own detail. The second does not show "Busy" but the warning
    // that the write may have been recorded.
    answer(write.method, write.path, 400, {{"detail", "That price list is closed."}});
    std::exception_ptr failure = failureFrom(write);
    ASSERT_TRUE(failure);
    EXPECT_EQ(writeOutcomeOf(failure), WriteOutcome::notRecorded);
    EXPECT_EQ(failureText(failure, FailedWork::write), "That price list is closed.");

    answer(write.method, write.path, 503, {{"detail", "Busy"}});
    failure = failureFrom(write);
    ASSERT_TRUE(failure);
    EXPECT_EQ(writeOutcomeOf(failure), WriteOutcome::unknown);
    EXPECT_EQ(failureText(failure, FailedWork::write), "It may have been recorded - check the list before trying again");
  }
  // The method and path are those of the first write in the table, the list create. Its body looks
  // like a proper list, so it is the status, 200 where 201 is due, that makes the outcome unknown.
  answer("POST", "/api/products/price-lists/", 200, {{"id", 3}, {"name", "Retail"}});
  const std::exception_ptr failure = failureFrom(writes.front());
  ASSERT_TRUE(failure);
  EXPECT_EQ(writeOutcomeOf(failure), WriteOutcome::unknown);
  // Nine answered calls, two for each of the four writes and this last one, leave the outbox
  // empty. A write of unknown outcome is reported, not queued for another try.
  EXPECT_TRUE(loop.await(OfflineStoreService::instance().getPendingOutbox()).empty()) << "a write the server answered was queued";
}

TEST_F(PriceListContractTest, AListMadeOfflineIsReplayedWithTheKeyOfItsWrite) {
  answer("POST", "/api/products/price-lists/", 201, {{"id", 3}, {"name", "Wholesale"}, {"code", "WS"}});
  connectivity().markOffline();
  const json named{{"name", "Wholesale"}};
  // Offline, the call sends nothing to the server and still ends without a failure, because the
  // write goes to the outbox instead.
  EXPECT_TRUE(wiresOf([&] { return repository.createPriceList(named, "price-write-12"); }).empty());
  const auto queued = loop.await(OfflineStoreService::instance().getPendingOutbox());
  // Asserted rather than expected, since the lines below read the first element.
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].idempotencyKey, "price-write-12");

  connectivity().markReachable();
  const auto replayed = wiresOf([&] { return SyncService::instance().syncPendingActions(); });
  const Wire create{"POST", "/api/products/price-lists/", {}, {"name"}, Key::required};
  ASSERT_FALSE(replayed.empty());
  // Only the last request of the push is compared, so others may come before the create but none
  // after it.
  EXPECT_EQ(contract::describe(replayed.back()), contract::describe(create));
  // The replay must reuse the queued key: with a new one, the server could not tell a repeated
  // create from a second list.
  EXPECT_EQ(server.requests().back().header("X-Idempotency-Key"), queued[0].idempotencyKey);
}

}  // namespace
