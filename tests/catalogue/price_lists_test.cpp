// Price lists and their price entries: the page and merge helpers of the device's copy, the recomputed
// prices of an adjustment, and the repository's reads and writes against a scripted server with the copy
// in a real business database file.

#include <gtest/gtest.h>

#include <regex>

#include <nlohmann/json.hpp>

#include "data/repositories/price_list_cache.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/sync_service.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "services/services_fixture.hpp"
#include "services/sync_teardown.hpp"

namespace {

using json = nlohmann::json;
using net::Method;
using namespace price_lists;

// Ids run from 1 to n, so a row's id is its one-based position. The paging checks depend on that
// to tell which slice was cut.
std::vector<json> numberedRows(int n) {
  std::vector<json> rows;
  for (int i = 1; i <= n; ++i) rows.push_back(json{{"id", i}});
  return rows;
}

// Covers both ways a page comes about: cut from rows held on the device, and read from whatever
// shape the server answered with.
TEST(PriceListHelpers, PagesOfRowsAndOfServerBodies) {
  const auto rows = numberedRows(45);
  // Page 3 of 45 rows at 20 a page starts at index (3 - 1) * 20 = 40, which is the row with id 41,
  // and holds the 5 rows that are left.
  const json third = _pageDataFromRows(rows, 3, 20);
  EXPECT_EQ(third["count"], 45);
  ASSERT_EQ(third["results"].size(), 5u);
  EXPECT_EQ(third["results"][0]["id"], 41);
  EXPECT_TRUE(third["next"].is_null());
  // The neighbours are fixed markers without a page number: a caller can learn from them that
  // another page exists, but not which one. Null means there is none.
  EXPECT_EQ(third["previous"], "offline://previous");
  const json first = _pageDataFromRows(rows, 1, 20);
  EXPECT_EQ(first["next"], "offline://next");
  EXPECT_TRUE(first["previous"].is_null());
  // A page past the end is an empty page and not an error: page 9 would start at index 160 of 45
  // rows.
  EXPECT_EQ(_pageDataFromRows(rows, 9, 20)["results"].size(), 0u);

  // A bare list is the results and its size the count; non-objects are skipped.
  const auto bare = itemPageOf(_pageData(json::array({{{"id", 1}}, 7, {{"id", 2}}})), 2, 20);
  EXPECT_EQ(bare.results.size(), 2u);
  EXPECT_EQ(bare.count, 2);
  EXPECT_EQ(bare.page, 2);
  // No page is named here, and 250 rows come to 3 pages, in line with the 100 rows a page that the
  // list read asks the server for: 2.5 rounded up.
  EXPECT_EQ(listPageOf(json{{"count", 250}, {"results", json::array()}}).totalPages, 3);
  // No rows still make one page, so a screen never has to show "page 1 of 0".
  EXPECT_EQ(listPageOf(json{{"count", 0}, {"results", json::array()}}).totalPages, 1);
  // A fractional count is cut and not rounded: 12.9 gives 12, not 13.
  EXPECT_EQ(listPageOf(json{{"count", 12.9}, {"results", json::array()}}).count, 12);
}

TEST(PriceListHelpers, LooseFlagsQueriesAndTheOfflineFilter) {
  // Flags may arrive as booleans, numbers or text. Any number but 0 is true, and text is trimmed
  // and compared without regard to case. What can't be read gives nullopt instead of false, so
  // "unknown" stays apart from a plain no.
  const std::vector<std::pair<json, std::optional<bool>>> flags{
      {nullptr, std::nullopt}, {true, true},   {0, false},          {2.5, true},    {" Yes ", true},
      {"NO", false},           {"1", true},    {"maybe", std::nullopt}, {json::array(), std::nullopt}};
  for (const auto& [value, expected] : flags) EXPECT_EQ(_asBool(value), expected) << value.dump();

  // A search of blanks counts as no search. If the key were sent anyway, it would also make a
  // different query from the same read without a search.
  EXPECT_FALSE(_priceListItemQuery(true, 1, 20, std::nullopt, "   ", "").contains("search"));
  // The whole object is compared, so this also checks what is left out: an unset active flag puts
  // no is_active key in the query, and the search goes out trimmed.
  EXPECT_EQ(_priceListItemQuery(std::nullopt, 2, 50, 4, " tea ", "manual"),
            (json{{"page", 2}, {"page_size", 50}, {"search", "tea"}, {"price_list", 4}, {"source", "manual"}}));

  // The row holds its values as loosely as a server might send them: the list id is the text "4"
  // and the active flag is the text "no".
  const json row{{"price_list", "4"}, {"product_name", "Green Tea"}, {"supplier_code", "SUP-8812"},
                 {"source", "manual"}, {"is_active", "no"}};
  // The search is trimmed and ignores case: "p-88" is found inside "SUP-8812". The list number 4
  // matches the text "4", and nullopt for the active flag lets inactive rows through.
  EXPECT_TRUE(itemRowMatches(row, std::nullopt, 4, " p-88 ", "manual"));
  EXPECT_TRUE(itemRowMatches(row, std::nullopt, std::nullopt, "   ", ""));
  EXPECT_FALSE(itemRowMatches(row, true, std::nullopt, "", ""));  // the text "no" is inactive here …
  EXPECT_TRUE(ProductPriceListItem::fromJson(row).isActive);       // … while the record reads it as active
  EXPECT_FALSE(itemRowMatches(row, std::nullopt, 5, "", ""));
  EXPECT_FALSE(itemRowMatches(row, std::nullopt, std::nullopt, "", "goods_receipt"));
  EXPECT_FALSE(itemRowMatches(row, std::nullopt, std::nullopt, "coffee", ""));
}

TEST(PriceListHelpers, MergingLaysIncomingKeysOverStoredRowsAndSorts) {
  // The stored rows mix a number id and a text id. The incoming rows bring one known id, one row
  // without an id, which is dropped, and one new id, so two stored rows become three.
  const std::vector<json> stored{{{"id", 7}, {"product_name", "Zinc"}, {"selling_price", 10}},
                                 {{"id", "8"}, {"product_name", "apple"}}};
  const auto items = mergedRows(stored, {{{"id", 7}, {"selling_price", 12}}, {{"name", "no id"}}, {{"id", 9}}},
                                RowKind::item);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["id"], 9);  // no name sorts as empty
  // "apple" comes before "Zinc" because names are compared without case; in plain byte order the
  // capital Z would come first.
  EXPECT_EQ(items[1]["id"], "8");
  // Incoming keys are laid over the stored row one by one: the price turns from 10 to 12, while
  // the name, which the incoming row lacks, stays.
  EXPECT_EQ(items[2], (json{{"id", 7}, {"product_name", "Zinc"}, {"selling_price", 12}}));

  // A default given as the text "true" sorts among the defaults, though the record reads it as not default.
  const auto lists = mergedRows({}, {{{"id", 1}, {"name", "Alpha"}}, {{"id", 2}, {"name", "beta"}, {"is_default", "true"}}},
                                RowKind::list);
  EXPECT_EQ(lists[0]["id"], 2);
  EXPECT_FALSE(ProductPriceList::fromJson(lists[0]).isDefault);
}

TEST(PriceListHelpers, AdjustedPrices) {
  // The expected keys are a subset: an adjustment may set further keys without failing the case. A
  // key that must not appear has to be named in absent.
  struct Case {
    const char* name;
    json row;
    PriceAdjustment rule;
    json expected;  // the keys that must hold these values
    std::vector<const char*> absent = {};
  };
  // Keeping a margin: 80 to 100 is 20 %, so a cost of 88 sells at 88 / (1 - 0.20) = 110. A target
  // margin divides, 75 / 0.75 = 100, while a markup multiplies, 10 * 1.5 = 15, which is a margin
  // of 5 / 15 = 33.33 %. Amounts are rounded to two decimals: 9.99 less 10 % is 8.991, stored as
  // 8.99.
  const std::vector<Case> cases{
      {"cost up, margin kept", {{"cost_price", 80}, {"selling_price", 100}},
       {.costAdjustmentPercent = 10, .preserveMargin = true},
       {{"cost_price", 88}, {"selling_price", 110}, {"recommended_selling_price", 110}, {"gross_margin_amount", 22},
        {"gross_margin_percent", 20}}},
      {"target margin", {{"cost_price", 75}}, {.targetMarginPercent = 25},
       {{"selling_price", 100}, {"margin_percent", 25}}},
      {"markup", {{"cost_price", 10}}, {.markupPercent = 50},
       {{"selling_price", 15}, {"markup_percent", 50}, {"gross_margin_amount", 5}, {"gross_margin_percent", 33.33}}},
      {"selling down", {{"selling_price", 9.99}}, {.sellingAdjustmentPercent = -10}, {{"selling_price", 8.99}}},
      {"markup over the product's cost", {{"product_current_cost_price", 40}}, {.markupPercent = 25},
       {{"selling_price", 50}, {"gross_margin_amount", 10}, {"gross_margin_percent", 20}}, {"cost_price"}},
      {"target margin of 100 is not applied", {{"cost_price", 50}, {"selling_price", 80}, {"notes", " old "}},
       {.targetMarginPercent = 100, .reason = " price review "},
       {{"selling_price", 80}, {"gross_margin_amount", 30}, {"gross_margin_percent", 37.5},
        {"notes", "old\nprice review"}, {"updated_at", "now"}},
       {"margin_percent"}},
      {"margin kept only when below 100", {{"cost_price", 10}, {"selling_price", 0}},
       {.costAdjustmentPercent = 10, .preserveMargin = true}, {{"cost_price", 11}, {"selling_price", 0}},
       {"recommended_selling_price"}},
      // The screen's worked examples.
      {"target margin 25 on 750", {{"cost_price", 750}}, {.targetMarginPercent = 25},
       {{"selling_price", 1000}, {"gross_margin_amount", 250}, {"gross_margin_percent", 25}}},
      {"markup 20 on 1,000", {{"cost_price", 1000}}, {.markupPercent = 20}, {{"selling_price", 1200}}},
      {"keep margin +10", {{"cost_price", 800}, {"selling_price", 1000}}, {.costAdjustmentPercent = 10, .preserveMargin = true},
       {{"cost_price", 880}, {"selling_price", 1100}}},
      {"cost only +10", {{"cost_price", 800}, {"selling_price", 1000}}, {.costAdjustmentPercent = 10},
       {{"cost_price", 880}, {"selling_price", 1000}, {"gross_margin_amount", 120}, {"gross_margin_percent", 12}},
       {"recommended_selling_price"}},
      // A cost of 0 would price the product at nothing: the entry is left as it is.
      {"target margin on a free cost", {{"cost_price", 0}, {"selling_price", 300}, {"product_current_cost_price", 50}},
       {.targetMarginPercent = 25, .reason = "review"}, {{"selling_price", 300}},
       {"margin_percent", "recommended_selling_price", "notes", "updated_at"}},
      {"markup on a free product", {{"product_current_cost_price", 0}, {"product_current_selling_price", 300}},
       {.markupPercent = 20}, {}, {"selling_price", "markup_percent", "updated_at"}},
      {"selling rise without a selling price", {{"cost_price", 80}}, {.sellingAdjustmentPercent = 10}, {},
       {"selling_price", "updated_at"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The time is passed in as plain text, so updated_at can be compared exactly. Its absence
    // shows that the rule left the entry alone.
    const json adjusted = _adjustedPriceListItemJson(c.row, c.rule, "now");
    // A key the result lacks reads as null and so fails against its expected value. The json
    // library compares numbers across types, so 88 equals 88.0, but fractions must match exactly.
    for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(adjusted.value(key, json()), value) << key;
    for (const char* key : c.absent) EXPECT_FALSE(adjusted.contains(key)) << key;
  }
}

// Runs the repository against the scripted server with a signed-in user and an open business
// database. The helpers below reach the cached pages and the queue directly, so a test can seed or
// inspect them without going through the method it checks.
class PriceListsTest : public ServicesTest {
 protected:
  // Running the loop until idle lets work begun by signing in and by the connectivity change
  // finish before a test scripts its replies; otherwise it could mix with the test's own requests.
  PriceListsTest() {
    signIn();
    loop.await(LocalDbService::instance().configureForTenant("acme"));
    connectivity().markReachable();
    loop.runUntilIdle();
  }
  // This body runs before the repository member and the base fixture are destroyed, so the loop
  // and the objects that pending database work may use are still there while it drains.
  ~PriceListsTest() override { drainDatabases(loop); }

  // Gives nullopt when nothing is stored under the key. The query is part of the key, so the same
  // name with another query is a separate entry.
  std::optional<json> cached(const char* name, std::optional<json> query = std::nullopt) {
    return loop.await(readEntry(loop.await(cacheKey(name, std::move(query)))));
  }
  // Puts all rows on one page, as long as there are no more than 1000 of them, and writes it
  // straight to the cache. Nothing is queued, so the outbox counts in the tests are not disturbed.
  void store(const char* name, std::optional<json> query, std::vector<json> rows) {
    loop.await(writeEntry(loop.await(cacheKey(name, std::move(query))), _pageDataFromRows(rows, 1, 1000)));
  }
  // Tests pick mutations from this list by position, taking the last as the newest, so they rely
  // on it coming back in the order of the writes.
  std::vector<OfflineMutation> outbox() { return loop.await(OfflineStoreService::instance().getPendingOutbox()); }
  // Ids stay json values, so the number 8 and the text "8" differ. A page that was never cached
  // and a page without rows both give an empty list. Rows must have an id, since reading a missing
  // key from a const json object is undefined.
  static std::vector<json> idsOn(const std::optional<json>& page) {
    std::vector<json> ids;
    if (page) {
      for (const auto& row : _rowsFromPageData(*page)) ids.push_back(row["id"]);
    }
    return ids;
  }

  ProductRepository repository;
};

TEST_F(PriceListsTest, ReadsFromTheServerFillTheDatabaseCopyThatOfflineReadsServe) {
  // Nothing cached and offline: empty pages.
  connectivity().markOffline();
  // The answer repeats the page that was asked for, 3, even though it reports a single page in
  // all.
  const auto empty = loop.await(repository.getPriceListItemsPage(true, 3, 20, 4, "", ""));
  EXPECT_EQ(empty.count, 0);
  EXPECT_EQ(empty.totalPages, 1);
  EXPECT_EQ(empty.page, 3);
  EXPECT_FALSE(empty.next || empty.previous);

  connectivity().markReachable();
  // The scripted query pins the defaults of a read without arguments: page 1, 100 rows, active
  // lists. The reply holds an inactive list all the same, which the online read passes on and the
  // offline read further down filters out.
  http->on(Method::get, ProductRepository::kPriceListsPath, {{"page", "1"}, {"page_size", "100"}, {"is_active", "true"}})
      .reply(200, {{"count", 2},
                   {"results", {{{"id", 1}, {"name", "Retail"}}, {{"id", 2}, {"name", "Old"}, {"is_active", false}}}}});
  const auto online = loop.await(repository.getPriceListsPage());
  ASSERT_EQ(online.results.size(), 2u);
  // The server's row names no currency, so the value comes from the record's own default.
  EXPECT_EQ(online.results[0].currency, "MWK");

  http->on(Method::get, ProductRepository::kPriceListItemsPath, {{"page", "1"}, {"price_list", "1"}})
      .reply(200, json::array({{{"id", 10}, {"price_list", 1}, {"product_name", "Tea"}, {"supplier_code", "SUP-8812"}},
                               {{"id", 11}, {"price_list", 1}, {"product_name", "Coffee"}}}));
  const auto items = loop.await(repository.getPriceListItemsPage(std::nullopt, 1, 20, 1, "  ", ""));
  EXPECT_EQ(items.count, 2);
  // The query must match in full, so neither the blank search nor the empty source may reach the
  // server.
  EXPECT_EQ(http->requestsTo(ProductRepository::kPriceListItemsPath).back().query,
            (net::QueryParameters{{"page", "1"}, {"page_size", "20"}, {"price_list", "1"}}));

  // The copies live in the business database, not in the preferences.
  EXPECT_EQ(idsOn(cached(kListsAll)), (std::vector<json>{2, 1}));
  EXPECT_EQ(idsOn(cached(kItemsAll, json{{"price_list", 1}})), (std::vector<json>{11, 10}));
  // The read asked for list 1, yet its rows are also merged into the copy that spans all lists, so
  // a later offline read without a list filter finds them.
  EXPECT_EQ(idsOn(cached(kItemsAll)), (std::vector<json>{11, 10}));
  EXPECT_FALSE(loop.await(repository.getOfflineData(loop.await(cacheKey(kListsAll)))));

  // Out of reach: the all-rows pages with the filters, even when no row passes.
  http->on(Method::get, ProductRepository::kPriceListsPath).fail(net::FailureKind::connectionError);
  // A connection error turns the read into an offline one instead of failing it. The inactive
  // "Old" is in the copy but fails the default active filter, which leaves one list.
  const auto offlineLists = loop.await(repository.getPriceListsPage());
  ASSERT_EQ(offlineLists.results.size(), 1u);
  EXPECT_EQ(offlineLists.results[0].name, "Retail");
  // The failed request itself marked the device offline, so the item reads that follow are
  // answered from the copy.
  EXPECT_FALSE(connectivity().isConnected());
  const auto found = loop.await(repository.getPriceListItemsPage(std::nullopt, 1, 20, 1, "p-88", ""));
  ASSERT_EQ(found.results.size(), 1u);
  EXPECT_EQ(found.results[0].productName, "Tea");
  EXPECT_TRUE(loop.await(repository.getPriceListItemsPage(std::nullopt, 1, 20, 1, "juice", "")).results.empty());

  // A refusal fails with the server's message.
  connectivity().markReachable();
  // The server was reached and said no, so the read must not fall back to the copy, although one
  // is there.
  http->on(Method::get, ProductRepository::kPriceListsPath).reply(403, {{"detail", "Not allowed here."}});
  EXPECT_EQ(failureOf(repository.getPriceListsPage()), "Not allowed here.");
}

// A page answered with something that holds no list fails the read with a clear word, and the device keeps
// the page it had.
TEST_F(PriceListsTest, APageAnsweredWithNoListFailsAndKeepsTheCopyItHad) {
  http->on(Method::get, "/api/products/price-lists/").reply(200, {{"count", 1}, {"results", {{{"id", 1}, {"name", "Retail"}}}}});
  http->on(Method::get, "/api/products/price-list-items/")
      .reply(200, {{"count", 1}, {"results", {{{"id", 10}, {"price_list", 1}, {"product_name", "Tea"}}}}});
  // These good reads put one list and one entry in the copy. Without them, the offline reads at
  // the end would have nothing to lose.
  ASSERT_EQ(loop.await(repository.getPriceListsPage()).results.size(), 1u);
  ASSERT_EQ(loop.await(repository.getPriceListItemsPage(true, 1, 20, 1, "", "")).results.size(), 1u);
  // Each body comes with status 200, so the status can't give the failure away; the body has to be
  // judged. A count of 3 without rows must not pass for an empty page either.
  const std::vector<std::pair<const char*, json>> bodies = {
      {"a text", "<html>busy</html>"}, {"a count alone", {{"count", 3}}}, {"no results", {{"count", 3}, {"results", nullptr}}},
      {"a number", 5}};
  for (const auto& [name, body] : bodies) {
    SCOPED_TRACE(name);
    http->on(Method::get, "/api/products/price-lists/").reply(200, body);
    http->on(Method::get, "/api/products/price-list-items/").reply(200, body);
    // Checks that the read failed at all, and leaves the wording of the message open.
    EXPECT_NE(failureOf(repository.getPriceListsPage()), "(no failure)") << "an answer with no list read as no lists";
    EXPECT_NE(failureOf(repository.getPriceListItemsPage(true, 1, 20, 1, "", "")), "(no failure)")
        << "an answer with no list read as no prices";
  }
  // Offline, the reads can be served from the copy alone, which shows that none of the eight bad
  // answers overwrote it.
  connectivity().markOffline();
  const auto lists = loop.await(repository.getPriceListsPage());
  ASSERT_EQ(lists.results.size(), 1u);
  EXPECT_EQ(lists.results[0].name, "Retail");
  const auto items = loop.await(repository.getPriceListItemsPage(true, 1, 20, 1, "", ""));
  ASSERT_EQ(items.results.size(), 1u);
  EXPECT_EQ(items.results[0].productName, "Tea");
}

TEST_F(PriceListsTest, TheDownloadReplacesTheDatabaseCopy) {
  // A list the server no longer has. A download that merged into the copy instead of replacing it
  // would leave id 99 behind.
  store(kListsAll, std::nullopt, {json{{"id", 99}, {"name", "Gone"}}});
  loop.await(StorageService::saveUser(json{{"id", 1}, {"is_superuser", true}}));
  http->on(Method::get, RealtimeService::kPath).replyStream();
  http->on(Method::get, ProductRepository::kPriceListsPath).reply(200, json::array({{{"id", 1}, {"name", "Retail"}}}));
  http->on(Method::get, ProductRepository::kPriceListItemsPath)
      .reply(200, json::array({{{"id", 10}, {"price_list", 1}}, {{"id", 20}, {"price_list", 2}}}));
  SyncService::reset();
  loop.await(SyncService::instance().syncDataFromServer(true));
  endSyncing(loop);
  EXPECT_EQ(idsOn(cached(kListsAll)), (std::vector<json>{1}));
  EXPECT_EQ(idsOn(cached(kItemsAll)), (std::vector<json>{10, 20}));
  // The entries arrive in one answer for all lists and are also split by their price_list, so a
  // read of list 2 alone works offline straight after the download.
  EXPECT_EQ(idsOn(cached(kItemsAll, json{{"price_list", 2}})), (std::vector<json>{20}));
}

TEST_F(PriceListsTest, ListsWrittenOfflineAreQueuedAndShownAtOnce) {
  connectivity().markOffline();
  const json payload{{"name", "Promo"}, {"purpose", "selling"}, {"currency", "USD"}, {"is_active", false}};
  const ProductPriceList list = loop.await(repository.createPriceList(payload, "price-write-1"));
  // A list made offline gets a negative id, which keeps it apart from the positive ids the server
  // gives out in these tests.
  ASSERT_TRUE(list.id && *list.id < 0);
  EXPECT_TRUE(std::regex_match(list.code, std::regex("OFF-[0-9]{13}"))) << list.code;
  EXPECT_FALSE(list.isActive);
  auto queued = outbox();
  ASSERT_EQ(queued.size(), 1u);
  // The queued write carries the temporary id as text, which ties it to the row on the device.
  EXPECT_EQ(queued[0].entityId, std::to_string(*list.id));
  EXPECT_EQ(queued[0].entityType, "product_price_list");
  EXPECT_EQ(queued[0].operation, "create_product_price_list");
  // The queue holds the payload as it was given: the temporary id and the made-up code are not
  // added to what will be sent.
  EXPECT_EQ(queued[0].data, payload);
  // Inactive: on the 20-row page, not on the active-only one.
  EXPECT_EQ(idsOn(cached(kListsPage, _priceListQuery(20, std::nullopt))), std::vector<json>{*list.id});
  EXPECT_TRUE(idsOn(cached(kListsPage, _priceListQuery(100, true))).empty());

  // A full active-only page keeps 100 rows with the new list first, and counts 101.
  store(kListsPage, _priceListQuery(100, true), numberedRows(100));
  // This payload has no is_active and still lands on the active-only page: a list counts as active
  // unless it says otherwise.
  const ProductPriceList active = loop.await(repository.createPriceList({{"name", "New"}}, "price-write-2"));
  const auto page = cached(kListsPage, _priceListQuery(100, true));
  EXPECT_EQ((*page)["count"], 101);
  EXPECT_EQ(idsOn(page).size(), 100u);
  EXPECT_EQ(idsOn(page).front(), *active.id);

  // Default offline: the only default on each cached page; a list not on the page gives the placeholder.
  const ProductPriceList placeholder = loop.await(repository.setDefaultPriceList(555, "price-write-3"));
  EXPECT_EQ(placeholder.name, "Default price list");
  EXPECT_TRUE(placeholder.isDefault);
  const ProductPriceList chosen = loop.await(repository.setDefaultPriceList(3, "price-write-4"));
  EXPECT_EQ(chosen.id, 3);
  for (const auto& row : _rowsFromPageData(*cached(kListsPage, _priceListQuery(100, true)))) {
    // The flag must be present on each row, also on the seeded ones that came without it: turning
    // one list into the default writes false to the others.
    EXPECT_EQ(row["is_default"], row["id"] == 3) << row.dump();
  }
  // Two creates and two default changes, the one for the unknown list included.
  EXPECT_EQ(outbox().size(), 4u);
}

TEST_F(PriceListsTest, OnlineWritesCarryTheQueuedKeyAndCheckTheirStatus) {
  // A create answered with 200 fails and queues nothing; an entry update answered with 201 too.
  http->on(Method::post, ProductRepository::kPriceListsPath).reply(200, {{"id", 5}});
  EXPECT_EQ(failureOf(repository.createPriceList({{"name", "X"}}, "price-write-5")), "Failed to create price list");
  http->on(Method::patch, "/api/products/price-list-items/3/").reply(201, {{"id", 3}});
  EXPECT_EQ(failureOf(repository.updatePriceListItem(3, {{"selling_price", 4}}, "price-write-6")), "Failed to update product price");
  http->on(Method::post, ProductRepository::kPriceListItemsPath).reply(400, {{"detail", "Product is required."}});
  EXPECT_EQ(failureOf(repository.createPriceListItem({{"price_list", 1}}, "price-write-7")), "Product is required.");
  // The server answered all three writes, so none may be queued; sending them again later would
  // repeat a request it has already dealt with.
  EXPECT_TRUE(outbox().empty());

  // A time-out re-queues under the key the attempt carried, and the cached row takes the payload.
  store(kItemsAll, json{{"price_list", 1}}, {json{{"id", 3}, {"price_list", 1}, {"product_name", "Tea"}}});
  http->on(Method::patch, "/api/products/price-list-items/3/").fail(net::FailureKind::receiveTimeout);
  const auto item = loop.await(repository.updatePriceListItem(3, {{"price_list", 1}, {"selling_price", 4}}, "price-write-8"));
  EXPECT_EQ(item.productName, "Tea");
  EXPECT_EQ(item.sellingPrice, 4);
  const auto queued = outbox();
  ASSERT_EQ(queued.size(), 1u);
  const auto sent = http->requestsTo("/api/products/price-list-items/3/");
  // The timed-out attempt may have reached the server. With the same key on the queued repeat, the
  // server can recognise it as the same write.
  EXPECT_EQ(sent.back().request.headers.get("X-Idempotency-Key"), queued[0].idempotencyKey);
  EXPECT_EQ(queued[0].operation, "update_product_price_list_item");
  EXPECT_EQ(queued[0].entityId, "3");

  // A relative adjustment that timed out may have been applied: outcome unknown, nothing queued.
  http->on(Method::post, "/api/products/price-lists/1/adjust-prices/").fail(net::FailureKind::receiveTimeout);
  // The device has to count as reachable for the request to go out at all: an adjustment made
  // offline is queued at once and would never meet the time-out.
  connectivity().markReachable();
  bool unknown = false;
  try {
    loop.await(repository.adjustPriceListPrices(1, false, std::nullopt, {}, std::nullopt, false, std::nullopt, "all",
                                                10.0, std::nullopt, false, "price-write-9"));
  } catch (const PriceAdjustmentOutcomeUnknown&) {
    unknown = true;
  }
  EXPECT_TRUE(unknown);
  // The one mutation is still the entry update from before.
  EXPECT_EQ(outbox().size(), 1u);
  // The copy is left alone as well: had the 10 % been applied on the device, the price would be
  // 4.4.
  EXPECT_EQ((*cached(kItemsAll, json{{"price_list", 1}}))["results"][0]["selling_price"], 4);

  // A connection refused before sending is queued like any other write.
  http->on(Method::post, "/api/products/price-lists/1/adjust-prices/").fail(net::FailureKind::connectionError);
  connectivity().markReachable();
  const json answer = loop.await(repository.adjustPriceListPrices(1, false, std::nullopt, {3}, std::nullopt, false,
                                                                  " review ", "selected", 10.0, std::nullopt, false, "price-write-10"));
  EXPECT_EQ(answer["adjusted_count"], 1);
  const auto adjust = outbox().back();
  EXPECT_EQ(adjust.operation, "adjust_price_list_prices");
  // Percentages that were not given are left out of the body, while the flags and both id lists
  // are sent even when false or empty. The reason goes out trimmed.
  EXPECT_EQ(adjust.data, (json{{"scope", "selected"}, {"item_ids", {3}}, {"product_ids", json::array()},
                               {"taxable_only", false}, {"preserve_margin_when_cost_changes", false},
                               {"apply_immediately", false}, {"selling_adjustment_percent", 10.0}, {"reason", "review"}}));
  EXPECT_EQ(http->requestsTo("/api/products/price-lists/1/adjust-prices/").back().request.headers.get("X-Idempotency-Key"),
            adjust.idempotencyKey);
}

// A save answered with a success that is not the list or entry (no body, a text, a message without the
// server's id) may have been taken: it says so, queues nothing and keeps no nameless row on the device; a
// default set and answered so is still marked.
TEST_F(PriceListsTest, ASaveAnsweredWithoutItsRecordMayHaveBeenRecordedAndStoresNoNamelessRow) {
  // The save is a function and not a started task, because a task runs once and each case is tried
  // with several bodies.
  struct Case {
    const char* name;
    Method method;
    std::string path;
    int status;
    std::function<async::Task<void>()> save;
  };
  // Each status is the one its write accepts, so the body alone is at fault. The coroutine lambdas
  // keep their captures in the closure and not in the coroutine frame, so this vector must outlive
  // the awaits below.
  const std::vector<Case> cases = {
      {"list create", Method::post, "/api/products/price-lists/", 201,
       [&]() -> async::Task<void> {
         json list{{"name", "Promo"}};
         co_await repository.createPriceList(std::move(list), "price-write-11");
       }},
      {"list update", Method::patch, "/api/products/price-lists/4/", 200,
       [&]() -> async::Task<void> {
         json list{{"name", "Promo"}};
         co_await repository.updatePriceList(4, std::move(list), "price-write-12");
       }},
      {"entry create", Method::post, "/api/products/price-list-items/", 201,
       [&]() -> async::Task<void> {
         json entry{{"price_list", 4}, {"product", 7}, {"selling_price", 5}};
         co_await repository.createPriceListItem(std::move(entry), "price-write-13");
       }},
      {"entry update", Method::patch, "/api/products/price-list-items/3/", 200,
       [&]() -> async::Task<void> {
         json entry{{"price_list", 4}, {"selling_price", 5}};
         co_await repository.updatePriceListItem(3, std::move(entry), "price-write-14");
       }},
  };
  const std::vector<std::pair<const char*, json>> bodies = {
      {"a message", {{"detail", "Saved."}}}, {"a text", "OK"}, {"nothing", nullptr}};
  for (const auto& c : cases) {
    for (const auto& [bodyName, body] : bodies) {
      SCOPED_TRACE(std::string(c.name) + ", answered with " + bodyName);
      http->on(c.method, c.path).reply(c.status, body);
      // The exception is kept, not just noted, because both its outcome and its text are checked
      // after the handler.
      std::exception_ptr failure;
      try {
        loop.await(c.save());
      } catch (...) {
        failure = std::current_exception();
      }
      // Stops the test here when nothing was thrown, since the checks below need a real exception
      // to look at.
      ASSERT_TRUE(failure) << "an answer without the record was taken as the saved record";
      EXPECT_EQ(writeOutcomeOf(failure), WriteOutcome::unknown);
      EXPECT_EQ(failureText(failure, FailedWork::write), "It may have been recorded - check the list before trying again");
    }
  }
  // None of the twelve attempts may be queued: if the server did take the save, a queued repeat
  // could record it a second time.
  EXPECT_TRUE(outbox().empty());
  // The two pages a new or changed list would be written to. A page that was never cached reads as
  // an empty object and passes, since the rule is about rows without an id and not about the page
  // existing.
  for (const json& query : {json{{"page", 1}, {"page_size", 100}, {"is_active", true}}, json{{"page", 1}, {"page_size", 20}}}) {
    for (const auto& row : _rowsFromPageData(cached("products.price_lists", query).value_or(json::object()))) {
      EXPECT_TRUE(row.contains("id")) << row.dump();
    }
  }
  // The entry pages of list 4 in the three sizes, checked in the same way.
  for (const auto& size : {1000, 50, 20}) {
    const json query{{"page", 1}, {"page_size", size}, {"price_list", 4}, {"is_active", true}};
    for (const auto& row : _rowsFromPageData(cached("products.price_list_items", query).value_or(json::object()))) {
      EXPECT_TRUE(row.contains("id")) << row.dump();
    }
  }

  const json activeLists{{"page", 1}, {"page_size", 100}, {"is_active", true}};
  // List 5 starts as the default, so the change has a flag to clear as well as one to set.
  store("products.price_lists", activeLists, {json{{"id", 4}, {"name", "Promo"}}, json{{"id", 5}, {"name", "Retail"}, {"is_default", true}}});
  http->on(Method::post, "/api/products/price-lists/4/set-default/").reply(200, {{"detail", "Default set."}});
  // Unlike the saves above, this must not throw: the id is already known and the new state follows
  // from the request, so the answer need not hold the record.
  loop.await(repository.setDefaultPriceList(4, "price-write-15"));
  const auto rows = _rowsFromPageData(*cached("products.price_lists", activeLists));
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) EXPECT_EQ(row["is_default"], row["id"] == 4) << row.dump();
}

// A list and a price made offline, once their creates are accepted, are held on the device once, as the
// server's records: read offline, the list and the price show once each, under the server's ids.
TEST_F(PriceListsTest, ListsAndPricesMadeOfflineGiveWayToTheServersOnceAccepted) {
  connectivity().markOffline();
  const json promo{{"name", "Promo"}, {"purpose", "selling"}};
  // Both creates are made offline, so the device holds them under temporary negative ids until the
  // queue is sent.
  const ProductPriceList list = loop.await(repository.createPriceList(promo, "price-write-17"));
  const json tea{{"price_list", 1}, {"product", 7}, {"product_name", "Tea"}, {"selling_price", 5}};
  const ProductPriceListItem entry = loop.await(repository.createPriceListItem(tea, "price-write-18"));
  ASSERT_TRUE(list.id && *list.id < 0 && entry.id && *entry.id < 0);

  connectivity().markReachable();
  // The answers repeat what was sent and add the server's id. Device row and server record thus
  // differ by id, and a plain merge by id would keep both.
  http->on(Method::post, "/api/products/price-lists/").reply(201, {{"id", 7}, {"name", "Promo"}, {"purpose", "selling"}});
  http->on(Method::post, "/api/products/price-list-items/")
      .reply(201, {{"id", 13}, {"price_list", 1}, {"product", 7}, {"product_name", "Tea"}, {"selling_price", 5}});
  loop.await(SyncService::instance().syncPendingActions());
  endSyncing(loop);
  EXPECT_TRUE(outbox().empty());

  // Going offline again makes the reads below show what the device itself holds after the sync.
  connectivity().markOffline();
  const auto lists = loop.await(repository.getPriceListsPage());
  ASSERT_EQ(lists.results.size(), 1u) << "the list made offline shows twice";
  EXPECT_EQ(lists.results[0].id, 7);
  // The entry sits in the copy for list 1 and in the one across all lists. Both are read, since
  // replacing the temporary row in one of them would leave a double in the other.
  for (const std::optional<std::int64_t> listId : {std::optional<std::int64_t>(1), std::optional<std::int64_t>()}) {
    const auto items = loop.await(repository.getPriceListItemsPage(true, 1, 20, listId, "", ""));
    ASSERT_EQ(items.results.size(), 1u) << "the price made offline shows twice";
    EXPECT_EQ(items.results[0].id, 13);
  }
}

TEST_F(PriceListsTest, EntriesWrittenOfflineKeepEveryCopyInStep) {
  connectivity().markOffline();
  // With the product in the local catalogue, an entry made offline can take its name and current
  // prices from there; the payload itself gives just the product's id.
  loop.await(LocalDbService::instance().area<LocalCatalogue>().insertProductModels(
      {json{{"id", 7}, {"name", "Green Tea"}, {"sku", "GT-1"}, {"cost_price", 2.5}, {"selling_price", 4}}}));
  // The product id is the text "7" while the catalogue holds the number 7, and the product must
  // still be found.
  const auto made = loop.await(repository.createPriceListItem({{"price_list", 1}, {"product", "7"}, {"selling_price", 5}}, "price-write-11"));
  EXPECT_EQ(made.productName, "Green Tea");
  EXPECT_EQ(made.productCurrentCostPrice, 2.5);
  EXPECT_EQ(made.source, "offline_draft");
  EXPECT_EQ(made.sourceReference, "pending-sync");
  // No product has the id 0. The entry is made all the same, with an empty name and a price of 0,
  // instead of the write failing.
  const auto unknown = loop.await(repository.createPriceListItem({{"price_list", 1}, {"product", 0}}, "price-write-12"));
  EXPECT_EQ(unknown.productName, "");
  EXPECT_EQ(unknown.productCurrentSellingPrice, 0);

  // Seeding replaces the rows the two creates left, so the counts below concern entries 5 and 6
  // alone. Entry 6 has no cost, which the markup further down depends on.
  store(kItemsAll, json{{"price_list", 1}},
        {json{{"id", 5}, {"price_list", 1}, {"cost_price", 80}, {"selling_price", 100}, {"product_name", "A"}},
         json{{"id", 6}, {"price_list", 1}, {"selling_price", 10}, {"product_name", "B"}}});
  store(kItemsAll, std::nullopt, _rowsFromPageData(*cached(kItemsAll, json{{"price_list", 1}})));
  // A third copy, under one of the page queries of list 1, holds entry 5 alone. Each write below
  // has to reach it along with the two all-rows copies.
  store(kItemsPage, itemPageQueries(1)[1], {json{{"id", 5}, {"price_list", 1}, {"cost_price", 80}, {"selling_price", 100}}});

  // The updates come in the reverse order of the stored rows, so they must be matched by id and
  // not by position.
  const json bulk = loop.await(repository.bulkUpdatePriceListItems(
      1, json::array({{{"id", 6}, {"selling_price", "12"}}, {{"id", 5}, {"cost_price", "70"}}}), "price-write-13"));
  EXPECT_EQ(bulk["updated_count"], 2);
  EXPECT_EQ(bulk["message"], "Edited prices saved offline and queued for sync.");
  const auto page = _rowsFromPageData(*cached(kItemsPage, itemPageQueries(1)[1]));
  // The new cost stays the text it was given as, and the time of the change is stamped on the row.
  EXPECT_EQ(page[0]["cost_price"], "70");
  EXPECT_TRUE(page[0].contains("updated_at"));

  // An adjustment of entry 5, which sits on a page and in both all-rows copies, counts it once.
  const json adjusted = loop.await(repository.adjustPriceListPrices(1, true, 10.0, {5}, std::nullopt, true, std::nullopt,
                                                                    "selected", std::nullopt, std::nullopt, false, "price-write-14"));
  EXPECT_EQ(adjusted["adjusted_count"], 1);
  EXPECT_EQ(adjusted["message"], "Price adjustment saved offline for visible entries and queued for full sync.");
  // List 8 has no entries on the device, so nothing changes here, but the adjustment is still
  // queued because the server may hold some. The message differs to say so.
  const json none = loop.await(repository.adjustPriceListPrices(8, true, 10.0, {}, std::nullopt, false, std::nullopt,
                                                                "all", std::nullopt, std::nullopt, false, "price-write-15"));
  EXPECT_EQ(none["adjusted_count"], 0);
  EXPECT_EQ(none["message"], "Price adjustment queued and will be applied when the device is back online.");
  // A markup prices from cost: entry 6 has none, keeps its price and is counted as skipped. A taxable-only
  // change leaves the copy alone: the device does not know which products are taxed.
  const json markup = loop.await(repository.adjustPriceListPrices(1, false, std::nullopt, {}, 20.0, false, std::nullopt,
                                                                  "all", std::nullopt, std::nullopt, false, "price-write-16"));
  EXPECT_EQ(markup["adjusted_count"], 1);
  EXPECT_EQ(markup["skipped_count"], 1);
  // Taken after the markup, as the state that the taxable-only change must leave as it is.
  const json before = *cached(kItemsAll, json{{"price_list", 1}});
  for (const auto& row : before["results"]) {
    if (row["id"] == 6) {
      EXPECT_EQ(row["selling_price"], "12");
    }
  }
  const json taxed = loop.await(repository.adjustPriceListPrices(1, false, std::nullopt, {}, 20.0, false, std::nullopt,
                                                                 "all", std::nullopt, std::nullopt, true, "price-write-17"));
  EXPECT_EQ(taxed["adjusted_count"], 0);
  // The whole page is compared, so even a fresh updated_at on one row would show.
  EXPECT_EQ(*cached(kItemsAll, json{{"price_list", 1}}), before);

  // Deleting drops the row from every copy; one that is in no copy is still queued.
  loop.await(repository.deletePriceListItem(5, "price-write-18"));
  loop.await(repository.deletePriceListItem(404, "price-write-19"));
  EXPECT_EQ(idsOn(cached(kItemsAll, json{{"price_list", 1}})), std::vector<json>{6});
  EXPECT_EQ(idsOn(cached(kItemsAll)), std::vector<json>{6});
  EXPECT_TRUE(idsOn(cached(kItemsPage, itemPageQueries(1)[1])).empty());
  std::vector<std::string> operations;
  for (const auto& mutation : outbox()) operations.push_back(mutation.operation);
  // Nine writes in the order they were made: two creates, one bulk edit, four adjustments and two
  // deletes. The adjustments that changed nothing on the device are among them, as is the delete
  // of an entry it never had.
  EXPECT_EQ(operations, (std::vector<std::string>{"create_product_price_list_item", "create_product_price_list_item",
                                                  "bulk_update_price_list_items", "adjust_price_list_prices",
                                                  "adjust_price_list_prices", "adjust_price_list_prices",
                                                  "adjust_price_list_prices", "delete_product_price_list_item",
                                                  "delete_product_price_list_item"}));
}

}  // namespace
