// Pages of products from a scripted server and from the device's copy in a real local database file:
// the same filters, order and paging offline as online, the products created on the device first on page
// 1, and the stock and selling unit of one warehouse.

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/stock/local_stock.hpp"
#include "services/services_fixture.hpp"
#include "services/sync_teardown.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

// Builds one product in the server's JSON form. Cost is half the price unless extra says
// otherwise, so a price of 3 gives a cost of 1.5. The id also picks the sku and the day of
// created_at, and negative ids all take day 9.
json product(std::int64_t id, const char* name, double price, double stock, std::int64_t category, json extra = json::object()) {
  json form{{"id", id},       {"name", name},         {"sku", std::string("SKU") + std::to_string(id)},
            {"selling_price", price}, {"cost_price", price / 2}, {"stock_quantity", stock},
            {"category_id", category}, {"created_at", "2024-01-0" + std::to_string(id < 0 ? 9 : id) + "T10:00:00Z"}};
  // Merged last, so a key in extra replaces the value set above and a new key is added. The large
  // catalogue test relies on this when it passes an empty name and supplies the real one here.
  form.update(extra);
  return form;
}

// What the server holds, and the two products made on the device that it does not know yet.
json serverProducts() {
  // Each entry carries a trait that some test needs: 2 is out of stock, 3 is inactive, 5 has an
  // extra barcode, and 6 has no stock but does not track it. The barcode of 7 would match that of
  // 4 if % and _ acted as wildcards. A changed price, stock or name shifts the expected id lists
  // throughout the tests.
  return json::array({
      product(1, "Apple Juice", 3, 10, 1),
      product(2, "Mango juice", 5, 0, 1, {{"reorder_point", 5}}),
      product(3, "Orange Juice", 5, 50, 1, {{"is_active", false}}),
      product(4, "Bread", 2, 3, 2, {{"barcode", "100%_A"}}),
      product(5, "Butter", 4, 20, 2, {{"barcodes", {"JU-77"}}}),
      product(6, "Cheese", 9, 0, 2, {{"track_inventory", false}}),
      product(7, "Milk", 1, 8, 2, {{"barcode", "100xxA"}}),
  });
}
json deviceProducts() {
  // Negative ids mark products made on the device. There is one in each category, and only -1 has
  // "juice" in its name, so a filter on either decides which of the two leads the page.
  return json::array({product(-2, "Rolls", 1, 4, 2), product(-1, "Fresh juice", 1, 2, 1)});
}

// Picks server products in the order of the ids given, not in catalogue order, so a test can
// script an answer already sorted. An id the server does not hold adds nothing and raises no
// error.
json entriesWithIds(std::initializer_list<std::int64_t> ids) {
  json entries = json::array();
  for (const auto id : ids) {
    for (const auto& entry : serverProducts()) {
      if (entry["id"] == id) entries.push_back(entry);
    }
  }
  return entries;
}

// Reduces a page to its ids in page order, so one comparison checks filter, order and merging
// together. A product without an id shows up as 0.
std::vector<std::int64_t> idsOf(const ProductPage& page) {
  std::vector<std::int64_t> ids;
  for (const auto& product : page.results) ids.push_back(product.id.value_or(0));
  return ids;
}

// Each test starts signed in, with the database of one tenant open, no products stored by the
// fixture and the server reachable. Tests that need the device's copy call storeCatalogue
// themselves.
class ProductPagesTest : public ServicesTest {
 protected:
  ProductPagesTest() {
    signIn();
    loop.await(LocalDbService::instance().configureForTenant("acme"));
    connectivity().markReachable();
    // Lets the work queued by the steps above finish, so none of it runs in the middle of a test.
    loop.runUntilIdle();
  }
  // Runs before the repository and the base fixture are destroyed, so the loop it drains with is
  // still alive.
  ~ProductPagesTest() override { drainDatabases(loop); }

  // Stores all nine products in one insert, the seven of the server and the two of the device. It
  // may follow an earlier insert of the same ids: the rows are then replaced, which the test of
  // cached products depends on.
  void storeCatalogue() {
    std::vector<json> forms;
    for (const auto& form : serverProducts()) forms.push_back(form);
    for (const auto& form : deviceProducts()) forms.push_back(form);
    loop.await(LocalDbService::instance().area<LocalCatalogue>().insertProductModels(forms));
  }

  ProductRepository repository;
};

// Runs each query twice, first against a scripted answer and then offline against the stored rows,
// and expects the same ids, count and number of pages. The answers never contain the device's own
// products, so a negative id online can only have been added by the repository.
TEST_F(ProductPagesTest, AnOfflinePageEqualsTheServersPageForTheSameQuery) {
  storeCatalogue();
  // The ids and count are what the caller should see after the device's products are merged in, so
  // on page 1 they can exceed what serverAnswer holds.
  struct Case {
    const char* name;
    ProductPageQuery query;
    json serverAnswer;  // what the server answers for the query over the same products
    std::vector<std::int64_t> ids;
    std::int64_t count;
  };
  // Matching device products go in front of page 1 on top of the page size and raise the count:
  // the first case has a page size of 2 but yields 3 ids, and the count goes from 2 to 3. Later
  // pages leave them out of both, so category 2 counts 5 on page 1 and 4 on page 2. The "out"
  // filter skips product 6, which tracks no stock, while "low" includes it. Equal stock is ordered
  // by name, so Cheese (6) precedes Mango juice (2).
  const std::vector<Case> cases{
      {"search, active, highest price first",
       {.pageSize = 2, .search = "JUICE", .isActive = true, .ordering = "-selling_price"},
       {{"count", 2}, {"next", nullptr}, {"results", entriesWithIds({2, 1})}},
       {-1, 2, 1},
       3},
      {"a category by price, page 2 without the device's products",
       {.page = 2, .pageSize = 2, .categoryId = 2, .ordering = "selling_price"},
       {{"count", 4}, {"results", entriesWithIds({5, 6})}},
       {5, 6},
       4},
      {"a category by price, page 1 with them",
       {.page = 1, .pageSize = 2, .categoryId = 2, .ordering = "selling_price"},
       {{"count", 4}, {"results", entriesWithIds({7, 4})}},
       {-2, 7, 4},
       5},
      {"out of stock, an unknown descending key orders by name",
       {.stockStatus = "out", .ordering = "-colour"},
       entriesWithIds({2}),
       {2},
       1},
      {"an extra barcode",
       {.search = "ju-7"},
       {{"count", 1}, {"results", entriesWithIds({5})}},
       {5},
       1},
      {"low stock, lowest first",
       {.stockStatus = "low", .ordering = "stock_quantity"},
       {{"count", 5}, {"results", entriesWithIds({6, 2, 4, 7, 1})}},
       {-2, -1, 6, 2, 4, 7, 1},
       7},
      {"a page past the end",
       {.page = 5, .pageSize = 20},
       {{"count", 7}, {"results", json::array()}},
       {},
       7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    http->on(Method::get, ProductRepository::kProductsPath).reply(200, c.serverAnswer);
    // The round before ended offline, so without this every case after the first would skip the
    // server and compare the device with itself.
    connectivity().markReachable();
    const ProductPage online = loop.await(repository.getProductsPage(c.query));
    EXPECT_EQ(idsOf(online), c.ids);
    EXPECT_EQ(online.count, c.count);

    connectivity().markOffline();
    // Counted after the online read, so any request sent by the offline read would make the two
    // sizes differ.
    const std::size_t asked = http->requestsTo(ProductRepository::kProductsPath).size();
    const ProductPage offline = loop.await(repository.getProductsPage(c.query));
    EXPECT_EQ(http->requestsTo(ProductRepository::kProductsPath).size(), asked);
    EXPECT_EQ(idsOf(offline), idsOf(online));
    EXPECT_EQ(offline.count, online.count);
    EXPECT_EQ(offline.totalPages, online.totalPages);
    // The page asked for is reported as it was given, even when it lies past the end, as with page
    // 5 of a single page.
    EXPECT_EQ(offline.page, c.query.page);
    EXPECT_FALSE(offline.next);
  }
}

// Checks three things about one online read: how a bare list is understood, which parameters are
// sent, and what reaches the local database when a warehouse filter is set.
TEST_F(ProductPagesTest, TheServerReadItsQueryAndWhatIsStored) {
  http->on(Method::get, ProductRepository::kProductsPath)
      .reply(200, json::array({product(1, "Apple Juice", 3, 10, 1, {{"total_stock_quantity", 40}}), "junk",
                               product(4, "Bread", 2, 3, 2)}));
  const ProductPage page = loop.await(repository.getProductsPage({.search = "a", .warehouseId = 7, .purchasePriority = true}));
  EXPECT_EQ(idsOf(page), (std::vector<std::int64_t>{1, 4}));  // a bare list: its objects are the results
  EXPECT_EQ(page.count, 2);
  EXPECT_EQ(page.results[0].stockQuantity, 10);  // the page keeps the answer's own figures
  const auto sent = http->requestsTo(ProductRepository::kProductsPath);
  ASSERT_EQ(sent.size(), 1u);
  // The whole query is compared, so an added or dropped parameter fails the test. An unset active
  // filter is still sent, with an empty value, while page 1 and size 20 are the defaults of the
  // query.
  const net::QueryParameters expected{{"is_active", ""}, {"page", "1"}, {"page_size", "20"}, {"purchase_priority", "true"},
                                      {"search", "a"},   {"warehouse", "7"}};
  EXPECT_EQ(sent[0].query, expected);
  // With a warehouse filter the device keeps the total stock, and only of the products that carry it.
  const auto stored = loop.await(LocalDbService::instance().area<LocalCatalogue>().getProductModels(false));
  // Of the two products in the answer only Apple Juice has total_stock_quantity, so Bread is shown
  // to the caller but not stored. Saving its figure of 3 would record one warehouse's stock as the
  // product's total.
  ASSERT_EQ(stored.size(), 1u);
  // The total of 40 is written, not the 10 that the page itself shows.
  EXPECT_EQ(stored[0]["stock_quantity"], 40.0);
}

TEST_F(ProductPagesTest, FailuresFallBackToTheDeviceOnlyWhenItHoldsProducts) {
  connectivity().markOffline();
  http->on(Method::get, ProductRepository::kProductsPath).fail(net::FailureKind::connectionError);
  // Offline with nothing stored: the server is asked anyway, and its failure reaches the caller.
  const std::string message = failureOf(repository.getProductsPage({}));
  EXPECT_NE(message, "(no failure)");
  // One request although the device was known to be offline: with no products stored there is
  // nothing to answer from, so the offline state does not stop the attempt.
  EXPECT_EQ(http->requestsTo(ProductRepository::kProductsPath).size(), 1u);

  storeCatalogue();
  connectivity().markReachable();
  const ProductPage fallback = loop.await(repository.getProductsPage({.categoryId = 1, .ordering = "name"}));
  // No active filter is set, so the inactive product 3 is included. The device's own product leads
  // and the others follow by name: Apple, Mango, Orange.
  EXPECT_EQ(idsOf(fallback), (std::vector<std::int64_t>{-1, 1, 2, 3}));
  EXPECT_TRUE(connectivity().knownOffline());  // the connection failure marked the device offline

  // A refusal other than a connection failure falls back as well; a category the device does not hold fails.
  http->on(Method::get, ProductRepository::kProductsPath).reply(500, {{"detail", "Server broke"}});
  // Stock runs 20, 8, 3, 0 for 5, 7, 4, 6. Product -2 has a stock of 4 but still comes first,
  // because the device's products are placed ahead of the sorted ones.
  EXPECT_EQ(idsOf(loop.await(repository.getProductsPage({.categoryId = 2, .isActive = true, .ordering = "-stock_quantity"}))),
            (std::vector<std::int64_t>{-2, 5, 7, 4, 6}));
  EXPECT_EQ(failureOf(repository.getProductsPage({.categoryId = 99})), "Failed to load products");

  // An answer that holds no list is no empty catalogue: the device's products stand in, as for a refusal.
  for (const json& body : {json{{"count", 3}}, json{{"results", nullptr}}, json("ok")}) {
    SCOPED_TRACE(body.dump());
    http->on(Method::get, ProductRepository::kProductsPath).reply(200, body);
    EXPECT_EQ(idsOf(loop.await(repository.getProductsPage({.categoryId = 2, .isActive = true, .ordering = "-stock_quantity"}))),
              (std::vector<std::int64_t>{-2, 5, 7, 4, 6}));
  }
}

// An inactive product alone does not count as a usable copy, so hasCachedProducts stays false
// until a catalogue with active products is stored.
TEST_F(ProductPagesTest, TheDeviceHoldsProductsOnlyWhenOneIsActive) {
  EXPECT_FALSE(loop.await(repository.hasCachedProducts()));
  const std::vector<json> inactive{product(3, "Orange Juice", 5, 50, 1, {{"is_active", false}})};
  loop.await(LocalDbService::instance().area<LocalCatalogue>().insertProductModels(inactive));
  EXPECT_FALSE(loop.await(repository.hasCachedProducts()));
  storeCatalogue();
  EXPECT_TRUE(loop.await(repository.hasCachedProducts()));
}

// Covers the cases of a stock line: a unit with no matching pack, a unit with its own pack price,
// a factor of 1, a line only in another warehouse, and no line at all.
TEST_F(ProductPagesTest, TheWarehouseViewTakesTheStockAndSellingUnitOfThatWarehouse) {
  storeCatalogue();
  // The crate would cost 24 * 1.5 = 36 at the base price. Its pack price of 30 differs on purpose,
  // so the check below can tell which one was used.
  loop.await(LocalDbService::instance().area<LocalCatalogue>().insertProductModels(
      {product(8, "Soda", 1.5, 0, 1, {{"pack_sizes", {{{"unit_id", 9}, {"unit_name", "Crate"}, {"quantity", 24},
                                                          {"selling_price", 30}, {"barcode", "CR-8"}}}}})}));
  // quantity_on_hand is in base units and factor says how many of them make one counting unit.
  // Product 5 has a line only in warehouse 8, and product 4 has none, so the two show how those
  // cases differ.
  loop.await(LocalDbService::instance().area<LocalStock>().insertStockItemModels({
      {{"id", 1}, {"warehouse", 7}, {"product", 1}, {"quantity_on_hand", 12},
       {"counting_unit", {{"id", 11}, {"name", "Box"}, {"symbol", "bx"}, {"factor", 6}}}},
      {{"id", 2}, {"warehouse", 8}, {"product", 5}, {"quantity_on_hand", 5}},
      {{"id", 3}, {"warehouse", 7}, {"product", 8}, {"quantity_on_hand", 48},
       {"counting_unit", {{"id", 9}, {"name", "Crate"}, {"factor", 24}}}},
      {{"id", 4}, {"warehouse", 7}, {"product", 2}, {"quantity_on_hand", 3},
       {"counting_unit", {{"id", 2}, {"name", "Piece"}, {"factor", 1}}}},
  }));
  // Offline, so the stock and units seen below must be worked out from the stored lines and not
  // from an answer.
  connectivity().markOffline();
  const ProductPage page = loop.await(repository.getProductsPage({.warehouseId = 7, .ordering = "name"}));
  // Looked up by id because these checks concern each product's figures, not its place on the
  // page.
  std::map<std::int64_t, Product> byId;
  for (const auto& product : page.results) byId.emplace(product.id.value_or(0), product);
  EXPECT_EQ(byId.at(1).stockQuantity, 12);
  ASSERT_TRUE(byId.at(1).warehouseUnit);
  // The base price of 3 times the box's factor of 6.
  EXPECT_EQ(byId.at(1).sellPrice(), 18);  // no pack for the box: six times the base price
  // 12 pieces on hand divided by 6 per box.
  EXPECT_EQ(byId.at(1).sellableCount(), 2);
  EXPECT_EQ(byId.at(8).sellPrice(), 30);  // the crate's own price
  EXPECT_EQ(byId.at(8).warehouseUnit->barcode, "CR-8");
  EXPECT_FALSE(byId.at(2).warehouseUnit);  // a factor of exactly 1 is the base unit
  // The product's own stock is 20, yet the view shows 0: once a product has a line in some
  // warehouse, a missing line here means none here.
  EXPECT_EQ(byId.at(5).stockQuantity, 0);  // stocked only elsewhere
  EXPECT_EQ(byId.at(4).stockQuantity, 3);  // no line anywhere: its own stock
  EXPECT_EQ(byId.at(4).isOutOfStock, false);
  EXPECT_EQ(byId.at(5).isOutOfStock, true);

  const ProductPage stocked = loop.await(repository.getProductsPage({.inWarehouseId = 7}));
  // inWarehouseId narrows the list to products with a line in that warehouse, unlike warehouseId
  // above, which keeps the others and only changes their figures. The device's two products stay
  // in front although they have no line.
  EXPECT_EQ(idsOf(stocked), (std::vector<std::int64_t>{-2, -1, 1, 2, 8}));

  // Product 5 arrives with the 0 it had in warehouse 7 and leaves with 5, so the figure comes from
  // the stored line of warehouse 8 and not from the product passed in. A product without an id
  // keeps its place in the list.
  const auto viewed = loop.await(repository.withCachedWarehouseStock({byId.at(5), Product{}}, 8));
  EXPECT_EQ(viewed[0].stockQuantity, 5);
  EXPECT_FALSE(viewed[1].id);
}

TEST_F(ProductPagesTest, LocalSearchMatchesWildcardsLiterally) {
  storeCatalogue();
  // Read as a pattern, this text would also find the barcode 100xxA of product 7.
  const auto found = loop.await(LocalDbService::instance().area<LocalCatalogue>().getProductModelsContaining("100%_"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["name"], "Bread");
  // As a wildcard a lone % would match all nine products. Taken literally it occurs only in the
  // barcode of Bread.
  EXPECT_EQ(loop.await(LocalDbService::instance().area<LocalCatalogue>().getProductModelsContaining("%")).size(), 1u);
}

// A large read is decoded by several threads: the catalogue keeps the order of a read one product at a
// time and leaves out only the rows that cannot be read.
TEST_F(ProductPagesTest, ALargeCatalogueIsReadWholeInOrderWithoutItsUnreadableRows) {
  std::vector<json> forms;
  for (std::int64_t id = 1; id <= 9000; ++id) {
    // Names repeat after 977 ids, so about nine products share each name and the order among them
    // depends on the id. That exposes a merge that mixes up the parts read by different threads.
    json form = product(id, "", 1, 1, 1 + id % 3, {{"name", "Item " + std::to_string(id % 977)}});
    // Spoils exactly three rows, 3000, 6000 and 9000, which leaves 8997 of the 9000.
    if (id % 3000 == 0) form["barcodes"] = "not a list";
    forms.push_back(std::move(form));
  }
  loop.await(LocalDbService::instance().area<LocalCatalogue>().insertProductModels(forms));

  // The reference result is built here by decoding one row at a time and skipping those that
  // throw, then sorting by lower-case name and id, which is the order the repository must keep.
  std::vector<std::pair<std::string, std::int64_t>> expected;
  for (const auto& map : loop.await(LocalDbService::instance().area<LocalCatalogue>().getProductModels(false))) {
    try {
      const Product one = Product::fromJson(map);
      expected.emplace_back(lowerText(one.name), one.id.value_or(0));
    } catch (const JsonReadError&) {
    }
  }
  ASSERT_EQ(expected.size(), 8997u);
  // Pairs compare by name as text first, so "Item 10" comes before "Item 2", and the id settles
  // equal names.
  std::sort(expected.begin(), expected.end());
  std::vector<std::int64_t> expectedIds;
  for (const auto& [name, id] : expected) expectedIds.push_back(id);

  ProductPageQuery everything;
  const auto catalogue = loop.await(repository.getCachedCatalogue(everything));
  ASSERT_TRUE(catalogue);
  std::vector<std::int64_t> ids;
  for (const auto& one : *catalogue) ids.push_back(one.id.value_or(0));
  EXPECT_EQ(ids, expectedIds);

  // What every thread decoded is kept by the time the read ends: the next read shares each product.
  const auto shared = loop.await(repository.getSharedCachedCatalogue(everything));
  const auto again = loop.await(repository.getSharedCachedCatalogue(everything));
  ASSERT_TRUE(shared && again);
  ASSERT_EQ(shared->size(), 8997u);
  ASSERT_EQ(again->size(), 8997u);
  std::size_t decodedAgain = 0;
  // Compares the shared pointers, not the products, so a product that was decoded again counts
  // even if its contents are equal.
  for (std::size_t at = 0; at < shared->size(); ++at) decodedAgain += (*shared)[at] != (*again)[at];
  EXPECT_EQ(decodedAgain, 0u);
}

// A read of the device's catalogue reuses the products it decoded at the last read for the rows that are
// the same; any change to a row, in a column or in its stored form, is read again.
TEST_F(ProductPagesTest, AReadAgainShowsEveryChangedRowAndKeepsTheSameOnes) {
  storeCatalogue();
  auto& local = LocalDbService::instance();
  ProductPageQuery everything;
  // Indexes a catalogue by id, because the rows removed below would shift the positions of the
  // others.
  const auto byId = [](const std::vector<Product>& products) {
    std::map<std::int64_t, Product> found;
    for (const auto& one : products) found.emplace(one.id.value_or(0), one);
    return found;
  };
  const auto first = loop.await(repository.getCachedCatalogue(everything));
  ASSERT_TRUE(first);
  const auto again = loop.await(repository.getCachedCatalogue(everything));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);

  // A column alone, the stored form alone, a row removed, and an unreadable row.
  loop.await(local.database().customStatement("UPDATE products SET stock_quantity = 7.5 WHERE id = 1"));
  // The opposite case: name, price and stock are unchanged and only the description differs.
  json bread = product(4, "Bread", 2, 3, 2, {{"description", "Rye, sliced"}});
  loop.await(local.area<LocalCatalogue>().insertProductModels({bread}));
  loop.await(local.database().customStatement("DELETE FROM products WHERE id = 5"));
  json broken = product(7, "Milk", 1, 8, 2, {{"barcodes", "not a list"}});
  loop.await(local.area<LocalCatalogue>().insertProductModels({broken}));

  const auto changed = loop.await(repository.getCachedCatalogue(everything));
  ASSERT_TRUE(changed);
  auto now = byId(*changed);
  auto before = byId(*first);
  EXPECT_DOUBLE_EQ(now.at(1).stockQuantity, 7.5);
  EXPECT_EQ(now.at(4).description, "Rye, sliced");
  EXPECT_FALSE(now.contains(5));
  // An unreadable row drops out of the result. The product decoded from it earlier must not stand
  // in for it.
  EXPECT_FALSE(now.contains(7));
  for (const std::int64_t same : {-2, -1, 2, 3, 6}) EXPECT_EQ(now.at(same), before.at(same)) << same;

  // The row mended and a search read in between still give the row's own product.
  loop.await(local.area<LocalCatalogue>().insertProductModels({product(7, "Milk", 1, 9, 2)}));
  ProductPageQuery milk;
  milk.search = "Milk";
  const auto searched = loop.await(repository.getCachedCatalogue(milk));
  ASSERT_TRUE(searched);
  ASSERT_EQ(searched->size(), 1u);
  EXPECT_DOUBLE_EQ(searched->front().stockQuantity, 9);
  // The search in between covered one product only. The whole read after it must still show the
  // mended row, and the column change made to product 1 earlier.
  now = byId(*loop.await(repository.getCachedCatalogue(everything)));
  EXPECT_DOUBLE_EQ(now.at(7).stockQuantity, 9);
  EXPECT_DOUBLE_EQ(now.at(1).stockQuantity, 7.5);
}

// The whole read decodes each row as the product that row reads back as alone (its stored form under its
// columns, its time stamps the row's), and a read again shares the very products of the last one.
TEST_F(ProductPagesTest, TheWholeReadGivesEachRowsOwnProductAndSharesItWithTheNextRead) {
  storeCatalogue();
  auto& local = LocalDbService::instance();
  // Only columns are set here, and data_json keeps the old name and stock, so the checks on
  // product 1 below prove that the columns win.
  loop.await(local.database().customStatement(
      "UPDATE products SET stock_quantity = 7.5, name = 'Apple Nectar', is_featured = 1, reorder_point = 2 WHERE id = 1"));
  // A stored form whose own values under the columns' keys could not be read: the columns stand for them.
  loop.await(local.database().customStatement(
      "UPDATE products SET data_json = json_set(data_json, '$.id', '2', '$.is_active', 1, '$.name', 5) WHERE id = 2"));
  ProductPageQuery everything;
  const auto first = loop.await(repository.getSharedCachedCatalogue(everything));
  ASSERT_TRUE(first);
  // Seven server products and two of the device: the row whose stored form was given a text id and
  // a number as its name is still readable.
  ASSERT_EQ(first->size(), 9u);
  std::map<std::int64_t, Timestamp> synced;
  for (const auto& row : loop.await(local.area<LocalCatalogue>().getProductRowsContaining(""))) {
    ASSERT_TRUE(row.lastSyncedAt);
    // Brought to the precision of Timestamp, since the product's own time stamps are compared with
    // it for equality.
    synced[row.id] = std::chrono::time_point_cast<Timestamp::duration>(*row.lastSyncedAt);
  }
  for (const auto& product : *first) {
    const auto alone = loop.await(local.area<LocalCatalogue>().getProduct(product->id.value_or(0)));
    ASSERT_TRUE(alone) << product->name;
    // The form was stored with a created_at in January 2024, yet the product carries the time its
    // row was last synced.
    EXPECT_EQ(product->createdAt, synced.at(product->id.value_or(0))) << product->name;
    EXPECT_EQ(product->updatedAt, product->createdAt) << product->name;
    const Product expected = Product::fromJson(*alone);
    // (A category made from the row's columns alone is stamped with the time it is read, so the records
    // are compared in their written form, with the category's name.)
    EXPECT_EQ(product->toJson(), expected.toJson()) << product->name;
    ASSERT_EQ(product->category.has_value(), expected.category.has_value()) << product->name;
    if (product->category) {
      EXPECT_EQ(product->category->name, expected.category->name) << product->name;
    }
  }
  const auto apple = std::find_if(first->begin(), first->end(), [](const auto& product) { return product->id == 1; });
  ASSERT_NE(apple, first->end());
  EXPECT_EQ((*apple)->name, "Apple Nectar");
  EXPECT_DOUBLE_EQ((*apple)->stockQuantity, 7.5);
  EXPECT_TRUE((*apple)->isFeatured);
  EXPECT_DOUBLE_EQ((*apple)->reorderPoint, 2);
  const auto mango = std::find_if(first->begin(), first->end(), [](const auto& product) { return product->id == 2; });
  ASSERT_NE(mango, first->end());
  // The stored form now holds the number 5 as the name, so this text can only come from the
  // column.
  EXPECT_EQ((*mango)->name, "Mango juice");

  loop.await(local.database().customStatement("UPDATE products SET stock_quantity = 2 WHERE id = 6"));
  const auto again = loop.await(repository.getSharedCachedCatalogue(everything));
  ASSERT_TRUE(again);
  ASSERT_EQ(again->size(), first->size());
  for (std::size_t at = 0; at < again->size(); ++at) {
    const bool changed = (*again)[at]->id == 6;
    // Compares addresses: the eight untouched rows must give the very same objects as before, and
    // product 6 a new one.
    EXPECT_EQ((*again)[at].get() == (*first)[at].get(), !changed) << (*again)[at]->name;
  }
}

// Walks through the sources of a single product in turn: the stored copy, a forced refresh, a
// failed connection, the offline state, an unknown id and an answer of the wrong shape.
TEST_F(ProductPagesTest, OneProductComesFromTheDeviceFirstThenTheServer) {
  storeCatalogue();
  const std::string path = "/api/products/1/";
  // Stored: no request, even online.
  EXPECT_EQ(loop.await(repository.getProduct(1)).name, "Apple Juice");
  EXPECT_TRUE(http->requestsTo(path).empty());

  // A forced refresh reads the server and stores its answer.
  http->on(Method::get, path).reply(200, product(1, "Apple Juice 1L", 3, 10, 1));
  EXPECT_EQ(loop.await(repository.getProduct(1, true)).name, "Apple Juice 1L");
  EXPECT_EQ((*loop.await(LocalDbService::instance().area<LocalCatalogue>().getProduct(1)))["name"], "Apple Juice 1L");

  // Out of reach: the stored copy; offline, a forced refresh fails without asking.
  http->on(Method::get, path).fail(net::FailureKind::connectionError);
  // The refresh was forced, but a failed connection still gives the stored copy. This differs from
  // the known offline state below, where the same call fails at once.
  EXPECT_EQ(loop.await(repository.getProduct(1, true)).name, "Apple Juice 1L");
  connectivity().markOffline();
  const std::size_t asked = http->requestsTo(path).size();
  // Fails although product 1 is stored: a forced refresh asks for fresh data, and offline there is
  // none to be had.
  EXPECT_EQ(failureOf(repository.getProduct(1, true)), "Product not available offline");
  EXPECT_EQ(failureOf(repository.getProduct(99)), "Product not available offline");
  EXPECT_EQ(http->requestsTo(path).size(), asked);

  connectivity().markReachable();
  http->on(Method::get, "/api/products/99/").reply(404, {{"detail", "Not found."}});
  // A 404 gets its own message, so the caller can tell a product that does not exist from one that
  // is out of reach.
  EXPECT_EQ(failureOf(repository.getProduct(99)), "Product not found");

  // An answer that is no product is never a product of fallbacks: the stored copy stands, and without one
  // the read fails.
  for (const json& body : {json::array(), json("ok"), json()}) {
    SCOPED_TRACE(body.dump());
    http->on(Method::get, path).reply(200, body);
    EXPECT_EQ(loop.await(repository.getProduct(1, true)).name, "Apple Juice 1L");
    // The stored row is checked too, since saving such an answer would overwrite a good copy with
    // an empty product.
    EXPECT_EQ((*loop.await(LocalDbService::instance().area<LocalCatalogue>().getProduct(1)))["name"], "Apple Juice 1L");
    http->on(Method::get, "/api/products/98/").reply(200, body);
    EXPECT_NE(failureOf(repository.getProduct(98)), "(no failure)");
  }
}

TEST_F(ProductPagesTest, BarcodeVariantsAndAnalytics) {
  http->on(Method::get, ProductRepository::kProductsPath, {{"barcode", "111"}})
      .reply(200, {{"results", entriesWithIds({4, 7})}});
  http->on(Method::get, ProductRepository::kProductsPath, {{"barcode", "000"}}).reply(200, {{"results", json::array()}});
  const auto found = loop.await(repository.getProductByBarcode("111"));
  ASSERT_TRUE(found);
  // The answer lists 4 and 7, and the first is taken as the server ordered them.
  EXPECT_EQ(found->id, 4);
  EXPECT_FALSE(loop.await(repository.getProductByBarcode("000")));
  // Out of reach or offline: the device's product with exactly that code; wildcards are plain characters.
  storeCatalogue();
  http->on(Method::get, ProductRepository::kProductsPath).fail(net::FailureKind::connectionError);
  // The device is still thought reachable here, so the request is tried, fails, and marks it
  // offline. The lookups after it run in that state.
  EXPECT_EQ(loop.await(repository.getProductByBarcode("100xxA"))->id, 7);
  EXPECT_TRUE(connectivity().knownOffline());
  EXPECT_EQ(loop.await(repository.getProductByBarcode("100%_A"))->id, 4);
  // A prefix of a stored barcode is no match: the lookup wants the whole code, unlike the
  // catalogue search.
  EXPECT_FALSE(loop.await(repository.getProductByBarcode("100%")));
  EXPECT_FALSE(loop.await(repository.getProductByBarcode("")));
  connectivity().markReachable();

  const std::string variants = "/api/products/variants/";
  http->on(Method::get, variants).reply(200, json::array({{{"id", 3}, {"name", "Large"}}}));
  // Variants come in two shapes, a bare list above and an object with results here, and both must
  // be read.
  http->on(Method::get, variants, {{"product_id", "5"}})
      .reply(200, {{"results", {{{"id", 1}, {"name", "Small"}}, {{"id", 2}, {"name", "Big"}}}}});
  EXPECT_EQ(loop.await(repository.getVariants()).at(0).name, "Large");
  EXPECT_EQ(loop.await(repository.getVariants(5)).size(), 2u);
  // Without a product the parameter is left out altogether, not sent empty.
  EXPECT_TRUE(http->requestsTo(variants).at(0).query.empty());
  http->on(Method::get, variants).reply(500, {{"detail", "broken"}});
  EXPECT_EQ(failureOf(repository.getVariants()), "Failed to load variants");

  const std::string analytics = "/api/products/5/analytics/";
  http->on(Method::get, analytics).reply(200, {{"units_sold", 12}});
  EXPECT_EQ(loop.await(repository.getProductDetailAnalytics(5))["units_sold"], 12);
  EXPECT_EQ(http->requestsTo(analytics).at(0).query, (net::QueryParameters{{"days", "30"}}));
  http->on(Method::get, analytics).reply(204, nullptr);
  // A success status without a body is still a failure for the caller, not an empty set of
  // figures.
  EXPECT_EQ(failureOf(repository.getProductDetailAnalytics(5)), "Failed to load product analytics");
}

// The three pages hold 500, 500 and 201 products. With the repeated 500 counted once, that makes
// the 1200 the server announces.
TEST_F(ProductPagesTest, ThePickerReadsEveryPageOncePerId) {
  const auto pageOf = [](int first, int last, std::int64_t count) {
    json results = json::array();
    for (int id = first; id <= last; ++id) results.push_back(product(id, ("P" + std::to_string(id)).c_str(), 1, 1, 1));
    return json{{"count", count}, {"results", results}};
  };
  http->on(Method::get, ProductRepository::kProductsPath, {{"page", "1"}}).reply(200, pageOf(1, 500, 1200));
  // The second page repeats product 500, which keeps its first place.
  http->on(Method::get, ProductRepository::kProductsPath, {{"page", "2"}}).reply(200, pageOf(500, 999, 1200));
  http->on(Method::get, ProductRepository::kProductsPath, {{"page", "3"}}).reply(200, pageOf(1000, 1200, 1200));
  const auto products = loop.await(repository.getInventoryPickerProducts(7, true));
  EXPECT_EQ(products.size(), 1200u);
  // Position 499 is where page 1 put product 500. Had the copy on page 2 been kept instead, the
  // order would still look plausible, so the total and the last id are checked as well.
  EXPECT_EQ(products.at(499).id, 500);
  EXPECT_EQ(products.back().id, 1200);
  const auto sent = http->requestsTo(ProductRepository::kProductsPath);
  // 1200 products at 500 a page need three requests. The answers carry no next link, so the count
  // has to be enough to go on.
  ASSERT_EQ(sent.size(), 3u);
  const auto has = [](const net::QueryParameters& query, const char* key, const char* value) {
    return std::find(query.begin(), query.end(), std::pair<std::string, std::optional<std::string>>{key, value}) != query.end();
  };
  EXPECT_TRUE(has(sent[0].query, "page_size", "500") && has(sent[0].query, "in_warehouse", "7") &&
              has(sent[0].query, "ordering", "name") && has(sent[0].query, "is_active", "true"));
}

TEST_F(ProductPagesTest, ThePickerOfflineReadsTheDevicesCopyOnce) {
  storeCatalogue();
  connectivity().markOffline();
  // The same query the picker is expected to make, so its result can be compared with an ordinary
  // offline page.
  const ProductPage page = loop.await(repository.getProductsPage({.page = 1, .pageSize = 500, .isActive = true, .ordering = "name"}));
  const auto products = loop.await(repository.getInventoryPickerProducts());
  std::vector<std::int64_t> ids;
  for (const auto& product : products) ids.push_back(product.id.value_or(0));
  EXPECT_EQ(ids, idsOf(page));
  // Guards the comparison above, which two empty lists would also pass.
  EXPECT_FALSE(ids.empty());
  EXPECT_TRUE(http->requestsTo(ProductRepository::kProductsPath).empty());
}

TEST_F(ProductPagesTest, MatchingCatalogueIsTheDevicesOrTheServersPages) {
  connectivity().markOffline();
  // Offline with an empty database gives an empty catalogue and not an error, and no request is
  // tried.
  EXPECT_TRUE(loop.await(repository.catalogForMatching()).empty());
  EXPECT_TRUE(http->requestsTo(ProductRepository::kProductsPath).empty());

  connectivity().markReachable();
  http->on(Method::get, ProductRepository::kProductsPath, {{"page", "1"}})
      .reply(200, {{"count", 3}, {"next", "/api/products/?page=2"}, {"results", entriesWithIds({1, 2})}});
  http->on(Method::get, ProductRepository::kProductsPath, {{"page", "2"}})
      .reply(200, {{"count", 3}, {"next", nullptr}, {"results", entriesWithIds({4})}});
  // Two products from page 1 and one from page 2. Reading them also stores them, which the second
  // half of the test builds on.
  EXPECT_EQ(loop.await(repository.catalogForMatching()).size(), 3u);

  // Now the device holds those products: they are the catalogue, without asking the server.
  http->clearRequests();
  EXPECT_EQ(loop.await(repository.catalogForMatching()).size(), 3u);
  EXPECT_TRUE(http->requestsTo(ProductRepository::kProductsPath).empty());
}

TEST_F(ProductPagesTest, SellingCategoriesOfflineHoldOnlySellableProducts) {
  storeCatalogue();
  // The only product of category 3 and not sellable, so that category must be missing from the
  // offline list.
  loop.await(LocalDbService::instance().area<LocalCatalogue>().insertProductModels({product(10, "Gift wrap", 1, 1, 3, {{"is_sellable", false}})}));
  // Bakery and Drinks share a display order, so the name decides between them.
  loop.await(LocalDbService::instance().area<LocalCatalogue>().insertCategoryModels({{{"id", 2}, {"name", "Bakery"}, {"display_order", 1}},
                                                              {{"id", 1}, {"name", "Drinks"}, {"display_order", 1}},
                                                              {{"id", 3}, {"name", "Supplies"}}}));
  const std::string path = "/api/products/selling-categories/";
  http->on(Method::get, path).fail(net::FailureKind::connectionError);
  const auto categories = loop.await(repository.getSellingCategories());
  ASSERT_EQ(categories.size(), 2u);
  EXPECT_EQ(categories[0].name, "Bakery");
  EXPECT_EQ(categories[1].name, "Drinks");

  connectivity().markReachable();
  http->on(Method::get, path).reply(200, json::array({{{"id", 3}, {"name", "Supplies"}}}));
  EXPECT_EQ(loop.await(repository.getSellingCategories()).at(0).id, 3);
  http->on(Method::get, path).reply(200, {{"results", json::array()}});
  // Only a bare list is accepted here, unlike the product pages and variants. The stored
  // categories do not stand in for a wrong answer.
  EXPECT_EQ(failureOf(repository.getSellingCategories()), "An unknown error occurred");
  http->on(Method::get, path).reply(403, {{"detail", "No access."}});
  // A refusal reaches the caller with the server's own text, although the device could have
  // answered. Only the failed connection above fell back to it.
  EXPECT_EQ(failureOf(repository.getSellingCategories()), "No access.");
}

TEST_F(ProductPagesTest, DashboardFiguresFromTheServerOrTheDevice) {
  const std::string path = "/api/products/dashboard-stats/";
  http->on(Method::get, path).reply(500, {{"detail", "Server broke"}});
  EXPECT_NE(failureOf(repository.getProductDashboardStats()), "(no failure)");  // nothing on the device

  // Product 1 is worth 3 * 2.5 = 7.5 at cost. Product 2 has no stock and adds nothing, so the
  // expected value stays 7.5.
  loop.await(LocalDbService::instance().area<LocalCatalogue>().insertProductModels(
      {product(1, "A", 5, 3, 1, {{"cost_price", 2.5}}),
       product(2, "B", 5, 0, 1, {{"cost_price", 9}, {"is_active", false}})}));
  const json stats = loop.await(repository.getProductDashboardStats());
  EXPECT_EQ(stats["total_products"], 2);
  EXPECT_EQ(stats["active_products"], 1);
  EXPECT_EQ(stats["inactive_products"], 1);
  EXPECT_EQ(stats["inventory_value"], 7.5);
  EXPECT_EQ(stats["total_inventory_value"], 7.5);
  EXPECT_EQ(stats["low_stock_products"], 1);  // only active products count as low
  EXPECT_EQ(stats["out_of_stock_products"], 0);  // the empty one is inactive
  EXPECT_EQ(stats["source"], "offline_cache");

  http->on(Method::get, path).reply(200, {{"total_products", 40}});
  // The server's figures are passed on unchanged, without the source key that marks figures worked
  // out on the device.
  EXPECT_EQ(loop.await(repository.getProductDashboardStats()), (json{{"total_products", 40}}));
}

TEST_F(ProductPagesTest, LowStockFallsBackSilentlyToTheDevicesList) {
  storeCatalogue();
  const std::string path = "/api/products/low-stock/";
  http->on(Method::get, path).reply(200, {{"results", entriesWithIds({2})}});
  EXPECT_EQ(loop.await(repository.getLowStockProducts()).size(), 1u);
  http->on(Method::get, path).reply(500, {{"detail", "Server broke"}});
  std::vector<std::int64_t> ids;
  for (const auto& p : loop.await(repository.getLowStockProducts())) ids.push_back(*p.id);
  // Active, tracked and at or below the larger of threshold and reorder point, lowest stock first.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{2, -1, 4, -2, 7, 1}));
}

// Tests the comparison function on its own, without server or database. Products 2 and 4 have
// names that differ only in case, so they count as equal and fall back to the id.
TEST(ProductOrderingTest, KeysDirectionAndTies) {
  const auto make = [](std::int64_t id, const char* name, double price) {
    Product p;
    p.id = id;
    p.name = name;
    p.sellingPrice = price;
    return p;
  };
  std::vector<Product> products{make(1, "b", 5), make(2, "A", 5), make(3, "c", 9), make(4, "a", 1)};
  const auto order = [&products](const char* ordering) {
    // Sorts a copy, so each call starts from the same order.
    auto sorted = products;
    std::stable_sort(sorted.begin(), sorted.end(), ProductRepository::productOrdering(ordering));
    std::vector<std::int64_t> ids;
    for (const auto& p : sorted) ids.push_back(*p.id);
    return ids;
  };
  EXPECT_EQ(order("-selling_price"), (std::vector<std::int64_t>{3, 2, 1, 4}));  // ties by name A to Z
  // Spaces around the key are ignored. The two products priced 5 again follow by name, A before b.
  EXPECT_EQ(order(" selling_price "), (std::vector<std::int64_t>{4, 2, 1, 3}));
  // An unknown key means order by name, and its minus sign is dropped too, otherwise c would come
  // first.
  EXPECT_EQ(order("-unknown"), (std::vector<std::int64_t>{2, 4, 1, 3}));  // equal names by id
  // The minus turns only the names around: 2 still precedes 4, because the tie on id stays
  // ascending.
  EXPECT_EQ(order("-name"), (std::vector<std::int64_t>{3, 1, 2, 4}));
  EXPECT_EQ(order(""), order("name"));
}

}  // namespace
