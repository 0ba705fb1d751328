// The catalogue and stock mirrors of the local data service on real SQLite files: rows written from the
// server's records and read back, placeholder stock lines replaced by the server's, and the list readers.
#include <fmt/format.h>

#include "services/services_fixture.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/stock/local_stock.hpp"

namespace {

using json = nlohmann::json;

// Gives each test the local data service opened for the tenant "shop". Most tests write through
// the areas' own methods and then use raw SQL, either to look at single columns or to bring a
// column and the stored full form out of step.
class LocalMirrorsTest : public ServicesTest {
 protected:
  LocalMirrorsTest() { loop.await(local().configureForTenant("shop")); }
  LocalDbService& local() { return LocalDbService::instance(); }

  void exec(const std::string& statement) { loop.await(local().database().customStatement(statement)); }
  // Gives the first column of the first row, so the query has to find at least one row.
  sql::SqlValue value(const std::string& query) {
    return loop.await(local().database().customSelect(query))[0].values()[0];
  }
  // Sorted by id, so negative placeholder ids come before the server's and the expected lists do
  // not depend on the order of writing.
  std::vector<std::int64_t> ids(const std::string& table) {
    std::vector<std::int64_t> found;
    for (const auto& row : loop.await(local().database().customSelect("SELECT id FROM " + table + " ORDER BY id"))) {
      found.push_back(row["id"].asInteger());
    }
    return found;
  }
  // Keeps the order in which the reader returned the maps. Unlike ids(), it therefore also checks
  // the reader's sorting.
  static std::vector<std::int64_t> idsOf(const std::vector<json>& maps) {
    std::vector<std::int64_t> found;
    for (const auto& map : maps) found.push_back(map["id"]);
    return found;
  }
};

using Ids = std::vector<std::int64_t>;

// Writes product 1 twice and expects one row with the later price, then changes a column by hand
// to show which source wins on reading.
TEST_F(LocalMirrorsTest, ProductsAreWrittenOncePerIdAndReadBackWithTheColumnsOverTheFullForm) {
  const json tea = {{"id", 1}, {"name", "Tea"}, {"sku", "T1"}, {"selling_price", 5.0}, {"cost_price", 2.0},
                    {"category", {{"id", 7}, {"name", "Drinks"}}}, {"tags", {"hot"}},
                    {"variants", {{{"id", 11}, {"name", "Large"}}}}, {"has_variants", true}, {"slug", "tea"}};
  // The second map has no id and is passed over without an error; the table later holds just -3
  // and 1.
  loop.await(local().area<LocalCatalogue>().insertProductModels({tea, json{{"name", "No id"}}}));
  json dearer = tea;
  dearer["selling_price"] = 6.5;
  const std::int64_t firstSync = value("SELECT last_synced_at FROM products WHERE id = 1").asInteger();
  // Moves the loop's clock between the two writes. The column counts seconds, so the rewritten row
  // must read firstSync + 90, which shows that a rewrite renews the sync time.
  loop.advance(std::chrono::seconds(90));
  loop.await(local().area<LocalCatalogue>().insertProductModels({dearer, json{{"id", -3}, {"name", "Offline"}, {"sku", "O"}, {"is_active", false}}}));

  EXPECT_EQ(ids("products"), (Ids{-3, 1}));
  EXPECT_EQ(value("SELECT selling_price FROM products WHERE id = 1").asReal(), 6.5);
  EXPECT_EQ(value("SELECT last_synced_at FROM products WHERE id = 1").asInteger(), firstSync + 90);
  EXPECT_EQ(value("SELECT tags_json FROM products WHERE id = 1").asText(), R"(["hot"])");
  // The nested list is stored as compact JSON text. nlohmann::json sorts object keys, so "id"
  // comes before "name" whatever the order of the input.
  EXPECT_EQ(value("SELECT variants_json FROM products WHERE id = 1").asText(), R"([{"id":11,"name":"Large"}])");
  EXPECT_EQ(value("SELECT category_name FROM products WHERE id = 1").asText(), "Drinks");

  // A column wins over the same key of the full form.
  exec("UPDATE products SET selling_price = 9.0 WHERE id = 1");
  const auto product = loop.await(local().area<LocalCatalogue>().getProduct(1));
  ASSERT_TRUE(product);
  EXPECT_EQ((*product)["selling_price"], 9.0);
  // The id was taken out of the nested category object when the product was written; the product
  // itself never carried a "category_id".
  EXPECT_EQ((*product)["category_id"], 7);
  EXPECT_EQ((*product)["slug"], "tea");
  EXPECT_TRUE((*product)["created_at"].is_string());
  EXPECT_FALSE(loop.await(local().area<LocalCatalogue>().getProduct(2)));

  const auto listed = loop.await(local().area<LocalCatalogue>().getProductModels());
  ASSERT_EQ(listed.size(), 1u);  // the inactive offline product is left out
  EXPECT_EQ(listed[0]["selling_price"], 9.0);
  // The list maps leave out the variants, although the stored product has one.
  EXPECT_FALSE(listed[0].contains("variants"));
  // The offline product names no category, so a category filter leaves it out in any case.
  // Category 8 has no products and gives an empty list, not an error.
  EXPECT_EQ(idsOf(loop.await(local().area<LocalCatalogue>().getProductModels(false, 7))), (Ids{1}));
  EXPECT_TRUE(loop.await(local().area<LocalCatalogue>().getProductModels(false, 8)).empty());
  // The product with the negative id is the pending one; product 1, with the server's id, is not
  // listed.
  EXPECT_EQ(idsOf(loop.await(local().area<LocalCatalogue>().getPendingProducts())), (Ids{-3}));

  loop.await(local().area<LocalCatalogue>().deleteProduct(1));
  EXPECT_EQ(ids("products"), (Ids{-3}));
}

// The rows are inserted by SQL to get full forms that the writer would not produce: an empty
// object and a text that is not JSON. Both must still read as complete products, with defaults for
// what no column holds.
TEST_F(LocalMirrorsTest, AProductWithoutAReadableFullFormIsBuiltFromItsColumns) {
  exec("INSERT INTO products (id, name, sku, category_id, selling_price, data_json) VALUES "
       "(1, 'Bare', 'B', 4, 3.5, '{}'), (2, 'Broken', 'X', NULL, 1.0, 'not json')");
  for (const auto& product : loop.await(local().area<LocalCatalogue>().getProductModels())) {
    SCOPED_TRACE(product["name"].get<std::string>());
    EXPECT_EQ(product["online_availability"], "stock");
    EXPECT_EQ(product["is_sellable"], true);
    EXPECT_TRUE(product["category"].is_null());
    // The list map drops the category id even for 'Bare', whose column holds 4. The one-product
    // read at the end keeps it, so the two readers are not interchangeable.
    EXPECT_FALSE(product.contains("category_id"));
    EXPECT_TRUE(product["created_at"].is_string());  // the current time without a sync time
  }
  // The map of one product keeps its columns, whatever its full form.
  EXPECT_EQ((*loop.await(local().area<LocalCatalogue>().getProduct(1)))["category_id"], 4);
}

TEST_F(LocalMirrorsTest, CategoriesAndUnitsAreCachedAndReadBack) {
  // Three outcomes in one call: category 1 is listed, category 2 is stored but left out of the
  // list as inactive, and the map without an id is not stored. Once 2 is removed, the table holds
  // 1 alone.
  loop.await(local().area<LocalCatalogue>().insertCategoryModels({json{{"id", 1}, {"name", "Drinks"}, {"description", "Cold"}},
                                           json{{"id", 2}, {"name", "Old"}, {"is_active", false}},
                                           json{{"name", "No id"}}}));
  const auto categories = loop.await(local().area<LocalCatalogue>().getCategoryModels());
  ASSERT_EQ(idsOf(categories), (Ids{1}));
  EXPECT_EQ(categories[0]["description"], "Cold");
  EXPECT_TRUE(categories[0]["updated_at"].is_string());
  loop.await(local().area<LocalCatalogue>().removeCategoryModel(2));
  EXPECT_EQ(ids("categories"), (Ids{1}));

  auto unit = [](std::int64_t id, std::string code, UnitCategory category, bool active) {
    UnitOfMeasurement made;
    made.id = id;
    // Copies the code before the next line moves from it; in the other order the name would be
    // taken from a moved-from string.
    made.name = code;
    made.code = std::move(code);
    made.category = category;
    made.isActive = active;
    return made;
  };
  const UnitOfMeasurement box = unit(3, "BOX", UnitCategory::packaging, false);
  // An id of 0 is not stored, while the negative id of a unit made on the device is. That leaves
  // -2 and 3.
  const UnitOfMeasurement zero = unit(0, "Z", UnitCategory::quantity, true);
  const UnitOfMeasurement local_ = unit(-2, "L", UnitCategory::quantity, true);
  loop.await(local().area<LocalCatalogue>().insertUnitModels({box, zero, local_}));
  EXPECT_EQ(ids("units"), (Ids{-2, 3}));
  // Puts a category into the column that the enum does not know. The reader must fall back on
  // custom rather than fail the whole list.
  exec("UPDATE units SET category = 'furlongs' WHERE id = -2");
  const auto units = loop.await(local().area<LocalCatalogue>().getUnits());
  ASSERT_EQ(units.size(), 2u);  // inactive units too
  for (const auto& unit : units) {
    EXPECT_EQ(unit.category, *unit.id == 3 ? UnitCategory::packaging : UnitCategory::custom);
  }
  loop.await(local().area<LocalCatalogue>().removeUnitModel(3));
  EXPECT_EQ(ids("units"), (Ids{-2}));
}

TEST_F(LocalMirrorsTest, CustomerNamesFallBackOnTheWordsOfTheFullName) {
  // The expected columns of one customer map. The name keys may be absent, empty or null, and the
  // three are not treated alike.
  struct Case {
    json map;
    std::string first, last;
  };
  // The first word of the full name becomes the first name and the remaining words the last name,
  // with runs of spaces reduced to one: "  Ana   Maria  Lopez " gives "Ana" and "Maria Lopez". In
  // row 3 the empty first_name counts as given and stays empty, while the null last_name falls
  // back on "Lopez". Row 4 shows that an id may be text and that both names may be missing.
  const std::vector<Case> cases{
      {{{"id", 1}, {"full_name", "  Ana   Maria  Lopez "}}, "Ana", "Maria Lopez"},
      {{{"id", 2}, {"full_name", "Cher"}}, "Cher", ""},
      {{{"id", 3}, {"full_name", "Ana Lopez"}, {"first_name", ""}, {"last_name", nullptr}}, "", "Lopez"},
      {{{"id", "4"}}, "", ""},
  };
  std::vector<json> maps;
  for (const auto& c : cases) maps.push_back(c.map);
  loop.await(local().area<LocalCatalogue>().insertCustomers(maps));
  for (const auto& c : cases) {
    // Converts the id as text or number, so that "4" finds the row stored under 4.
    const auto id = LocalDbService::toInt(c.map["id"]).value();
    SCOPED_TRACE(id);
    EXPECT_EQ(value(fmt::format("SELECT first_name FROM customers WHERE id = {}", id)).asText(), c.first);
    EXPECT_EQ(value(fmt::format("SELECT last_name FROM customers WHERE id = {}", id)).asText(), c.last);
  }
  EXPECT_EQ(value("SELECT customer_type FROM customers WHERE id = 1").asText(), "regular");

  // One map without a usable id: nothing of the call is written.
  const std::vector<json> bad{{{"id", 9}, {"first_name", "A"}}, {{"id", "x"}, {"first_name", "B"}}};
  try {
    // The first map is complete, but id 9 must not appear afterwards: the call is refused as a
    // whole. The stock lists tested further down behave differently and keep what came before the
    // bad map.
    loop.await(local().area<LocalCatalogue>().insertCustomers(bad));
    ADD_FAILURE() << "a customer without an id was accepted";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "Customer cache row is missing an id");
  }
  EXPECT_EQ(ids("customers"), (Ids{1, 2, 3, 4}));
}

// Customers 5, 3 and 8 share one address once case and outer spaces are ignored, so the search by
// email has to choose among them.
TEST_F(LocalMirrorsTest, CustomersAreReadFromTheirFullFormOrTheirColumnsAndFoundByEmail) {
  loop.await(local().area<LocalCatalogue>().insertCustomers({
      json{{"id", 5}, {"first_name", "Ana"}, {"email", "  Ana@Example.COM "}, {"loyalty_tier", "Gold"}},
      json{{"id", 3}, {"first_name", "Old"}, {"email", "ana@example.com"}, {"is_active", false}},
      json{{"id", 8}, {"first_name", "Two"}, {"email", "ANA@example.com"}},
  }));
  // Makes the full form of customer 8 unreadable, so the reader must build it from the columns.
  // The type is stored in capitals and has to come back as "vip".
  exec("UPDATE customers SET data_json = 'broken', customer_type = 'VIP' WHERE id = 8");

  const auto full = loop.await(local().area<LocalCatalogue>().getCustomerModel(5));
  ASSERT_TRUE(full);
  EXPECT_EQ((*full)["loyalty_tier"], "Gold");
  const auto bare = loop.await(local().area<LocalCatalogue>().getCustomerModel(8));
  ASSERT_TRUE(bare);
  // With the full form gone, the tier, currency and language come from the reader's defaults.
  EXPECT_EQ((*bare)["loyalty_tier"], "Bronze");
  EXPECT_EQ((*bare)["preferred_currency"], "MWK");
  EXPECT_EQ((*bare)["preferred_language"], "en");
  EXPECT_EQ((*bare)["customer_type"], "vip");
  EXPECT_FALSE(loop.await(local().area<LocalCatalogue>().getCustomerModel(99)));
  EXPECT_EQ(idsOf(loop.await(local().area<LocalCatalogue>().getCustomerModels())), (Ids{5, 8}));

  const auto found = loop.await(local().area<LocalCatalogue>().getActiveCustomerModelByEmail("ana@example.com"));
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)["id"], 5);  // the inactive row 3 is skipped; 5 is the lowest active id
  EXPECT_FALSE(loop.await(local().area<LocalCatalogue>().getActiveCustomerModelByEmail("bob@example.com")));
}

// The opposite precedence to the product read above: here a key of the full form wins over its
// column.
TEST_F(LocalMirrorsTest, CustomerListRowsTakeTheFullFormOverTheColumns) {
  loop.await(local().area<LocalCatalogue>().insertCustomers({
      json{{"id", 1}, {"first_name", "Ana"}, {"last_name", "Lopez"}, {"primary_insurer", {{"id", 4}}}, {"user", 12},
           {"created_at", "2024-01-02T03:04:05Z"}},
      json{{"id", 2}, {"first_name", "Bo"}, {"primary_insurer_id", nullptr}, {"primary_insurer", {{"id", 4}}},
           {"has_user_account", false}, {"user", 3}},
      json{{"id", 3}, {"first_name", "Cy"}, {"has_insurance", true}},
  }));
  // Sets different addresses in the column and in the stored copy, so the result shows which one
  // was read. json_set changes one key and leaves the rest of the copy as written.
  exec("UPDATE customers SET email = 'column@example.com', data_json = json_set(data_json, '$.email', 'full@example.com') "
       "WHERE id = 1");
  // Customer 3 becomes inactive and is still among the three rows expected: this reader does not
  // filter by activity.
  exec("UPDATE customers SET is_active = 0 WHERE id = 3");
  std::map<std::int64_t, json> rows;
  // Keyed by id, so the checks do not depend on the order of the list.
  for (auto& row : loop.await(local().area<LocalCatalogue>().getCachedCustomerListRows())) rows[row["id"]] = row;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1]["email"], "full@example.com");
  EXPECT_EQ(rows[1]["full_name"], "Ana Lopez");
  EXPECT_EQ(rows[1]["created_at"], "2024-01-02T03:04:05Z");
  // No creation time was given, so it reads as null and is not filled in; the update time is text
  // all the same.
  EXPECT_TRUE(rows[2]["created_at"].is_null());
  EXPECT_TRUE(rows[2]["updated_at"].is_string());
  // Insurance: a given flag, else the insurer's id, else the insurer object.
  EXPECT_EQ(rows[1]["has_insurance"], true);
  // Customer 2 has the key primary_insurer_id with a null value. The key's presence decides, so
  // the insurer object with id 4 is not consulted.
  EXPECT_EQ(rows[2]["has_insurance"], false);
  EXPECT_EQ(rows[3]["has_insurance"], true);
  // Without a flag, a user reference counts as an account. Customer 2's explicit false wins over
  // its user 3, and customer 3 has neither, which reads as false.
  EXPECT_EQ(rows[1]["has_user_account"], true);
  EXPECT_EQ(rows[2]["has_user_account"], false);
  EXPECT_EQ(rows[3]["has_user_account"], false);
}

// A stock line with a negative id stands in until the server's line arrives. Warehouse, product,
// variant and location must all match for the server's line to remove it.
TEST_F(LocalMirrorsTest, AServerStockLineReplacesOnlyThePlaceholderItStandsFor) {
  // Placeholders of warehouse 1, product 5: bare, of variant 2, at location 7; one of product 6.
  loop.await(local().area<LocalStock>().insertStockItemModels({
      json{{"id", -3}, {"warehouse_id", 1}, {"product_id", 5}, {"quantity_on_hand", 4}},
      json{{"id", -4}, {"warehouse_id", 1}, {"product_id", 5}, {"variant_id", 2}},
      json{{"id", -5}, {"warehouse_id", 1}, {"product_id", 5}, {"location", {{"id", 7}, {"code", "A1"}}}},
      json{{"id", -6}, {"warehouse_id", 1}, {"product_id", 6}},
  }));
  // A placeholder written over the same key removes nothing.
  loop.await(local().area<LocalStock>().upsertStockItemMap(json{{"id", -8}, {"warehouse_id", 1}, {"product_id", 5}}));
  EXPECT_EQ(ids("stock_items"), (Ids{-8, -6, -5, -4, -3}));

  loop.await(local().area<LocalStock>().upsertStockItemMap(json{{"id", 12}, {"warehouse", {{"id", 1}, {"name", "Main"}}},
                                             {"product", 5}, {"quantity_on_hand", 20}, {"warehouse_id", 99}}));
  EXPECT_EQ(ids("stock_items"), (Ids{-6, -5, -4, 12}));
  EXPECT_EQ(value("SELECT warehouse_id FROM stock_items WHERE id = 12").asInteger(), 1);
  // No available quantity was sent, so the quantity on hand, 20, is taken for it.
  EXPECT_EQ(value("SELECT quantity_available FROM stock_items WHERE id = 12").asReal(), 20.0);

  loop.await(local().area<LocalStock>().insertStockItemModels({json{{"id", 13}, {"warehouse_id", 1}, {"product_id", 5}, {"variant", 2},
                                                 {"quantity_on_hand", 3}, {"quantity_available", 1}}}));
  EXPECT_EQ(ids("stock_items"), (Ids{-6, -5, 12, 13}));
  EXPECT_EQ(value("SELECT quantity_available FROM stock_items WHERE id = 13").asReal(), 1.0);

  const auto lines = loop.await(local().area<LocalStock>().getStockItemMaps(1, 5));
  // Product 5 in warehouse 1 now has -5, 12 and 13; placeholder -6 belongs to product 6.
  EXPECT_EQ(lines.size(), 3u);
  for (const auto& line : lines) EXPECT_EQ(line["is_low_stock"], false);
}

TEST_F(LocalMirrorsTest, AMapWithoutItsRequiredValuesStopsTheListWhereItStands) {
  // One writer with the table it fills. The bad map goes between two good ones, so the table shows
  // how far the writer got.
  struct Case {
    std::function<async::Task<void>(std::vector<json>)> write;
    std::string table;
    json good;
    json bad;
    std::string message;
  };
  auto& db = local();
  // Each bad map lacks one required value. The stock location is the subtle one: its warehouse
  // object has no id, and the warehouse_id of 1 beside it is not used instead, so the map is
  // refused.
  const std::vector<Case> cases{
      {[&db](std::vector<json> m) { return db.area<LocalStock>().insertWarehouseMaps(std::move(m)); }, "warehouses",
       {{"id", 1}, {"name", "Main"}}, {{"name", "No id"}}, "Warehouse cache item requires id"},
      {[&db](std::vector<json> m) { return db.area<LocalStock>().insertStockLocationMaps(std::move(m)); }, "stock_locations",
       {{"id", 1}, {"warehouse", 1}}, {{"id", 2}, {"warehouse", {{"name", "no id"}}}, {"warehouse_id", 1}},
       "Stock location cache item requires id and warehouse"},
      {[&db](std::vector<json> m) { return db.area<LocalStock>().insertStockItemModels(std::move(m)); }, "stock_items",
       {{"id", 1}, {"warehouse", 1}, {"product", 2}}, {{"id", 2}, {"warehouse", 1}},
       "Stock item cache item requires id, warehouse, product"},
      {[&db](std::vector<json> m) { return db.area<LocalStock>().insertStockMovementModels(std::move(m)); }, "stock_movements",
       {{"id", 1}, {"warehouse", 1}, {"product", 2}, {"movement_type", "in"}}, {{"id", 2}, {"product", 2}},
       "Stock movement cache item requires id, warehouse, product"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    // A valid map behind the bad one. Had the writer skipped the bad map and gone on, id 3 would
    // be in the table.
    json after = c.good;
    after["id"] = 3;
    try {
      loop.await(c.write({c.good, c.bad, after}));
      ADD_FAILURE() << "the incomplete map was accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(error.what(), c.message);
    }
    // The map before the bad one stays written and the one after it is never reached, so a caller
    // that gets this exception has to expect a partly written list.
    EXPECT_EQ(ids(c.table), (Ids{1}));
  }
}

TEST_F(LocalMirrorsTest, WarehousesAreListedDefaultFirstAndFilteredBySearchTypeAndActivity) {
  // Warehouse 1 gives is_default as the text "true", which counts as a default like the real flag
  // of warehouse 3. Warehouse 4 is the inactive one.
  loop.await(local().area<LocalStock>().insertWarehouseMaps({
      json{{"id", 1}, {"name", "Zomba Store"}, {"code", "ZS"}, {"city", "Zomba"}, {"is_default", "true"}},
      json{{"id", 2}, {"name", "Lilongwe"}, {"code", "LL"}, {"city", "Mangochi"}, {"warehouse_type", "transit"}},
      json{{"id", 3}, {"name", "Annex"}, {"code", "MA-1"}, {"city", "Blantyre"}, {"is_default", true}},
      json{{"id", 4}, {"name", "Closed MAin"}, {"code", "CL"}, {"is_active", false}},
      json{{"id", 5}, {"name", "Other"}, {"code", "OT"}},
  }));
  // Defaults come first, then the rest, each group by name: Annex and Zomba Store, then Closed
  // MAin, Lilongwe and Other.
  EXPECT_EQ(idsOf(loop.await(local().area<LocalStock>().getWarehouseListItems(false))), (Ids{3, 1, 4, 2, 5}));
  // The search is trimmed and ignores case. " ma " finds 3 by its code MA-1 and 2 by its city
  // Mangochi; 4 matches by name but is inactive, so it first appears in the next check.
  EXPECT_EQ(idsOf(loop.await(local().area<LocalStock>().getWarehouseListItems(true, " ma "))), (Ids{3, 2}));
  EXPECT_EQ(idsOf(loop.await(local().area<LocalStock>().getWarehouseListItems(false, "ma"))), (Ids{3, 4, 2}));
  // A blank search text filters nothing, and the type is trimmed before it is compared.
  EXPECT_EQ(idsOf(loop.await(local().area<LocalStock>().getWarehouseListItems(false, " ", " transit "))), (Ids{2}));

  // The full form's "is_default" text gives way to the column; stored flags read back as truth values.
  exec("UPDATE warehouses SET is_default = 0 WHERE id = 1");
  const auto zomba = loop.await(local().area<LocalStock>().getWarehouseModel(1));
  ASSERT_TRUE(zomba);
  EXPECT_EQ((*zomba)["is_default"], false);
  // The map of warehouse 1 named no type, so it reads as "main".
  EXPECT_EQ((*zomba)["warehouse_type"], "main");
  EXPECT_EQ((*loop.await(local().area<LocalStock>().getWarehouseModel(4)))["is_active"], false);
  EXPECT_FALSE(loop.await(local().area<LocalStock>().getWarehouseModel(9)));
}

TEST_F(LocalMirrorsTest, MovementsAndLocationsAreReadBackAndOutliveTheirWarehouse) {
  loop.await(local().area<LocalStock>().insertWarehouseMaps({json{{"id", 1}, {"name", "Main"}}}));
  // Location 2 names 3 as its parent before 3 is written, and location 4 belongs to a warehouse
  // that is not stored. Both are accepted, so lists may arrive in any order.
  loop.await(local().area<LocalStock>().insertStockLocationMaps({json{{"id", 2}, {"warehouse_id", 1}, {"code", "B"}, {"parent", {{"id", 3}}}},
                                              json{{"id", 3}, {"warehouse_id", 1}, {"code", "A"}},
                                              json{{"id", 4}, {"warehouse_id", 2}, {"code", "0"}}}));
  const auto locations = loop.await(local().area<LocalStock>().getStockLocationMaps(1));
  // Sorted by code, not by id: A (3) comes before B (2). Location 4 belongs to warehouse 2 and is
  // left out.
  EXPECT_EQ(idsOf(locations), (Ids{3, 2}));
  EXPECT_EQ(locations[1]["parent_id"], 3);
  EXPECT_EQ(locations[1]["location_type"], "bin");

  loop.await(local().area<LocalStock>().insertStockMovementModels({
      json{{"id", 1}, {"warehouse", 1}, {"product", 5}, {"movement_type", "in"}, {"created_at", "2024-03-01T10:00:00"}},
      json{{"id", 2}, {"warehouse", 1}, {"product", 5}, {"movement_type", "out"}, {"created_at", "2024-03-02T08:15:30Z"}},
      json{{"id", 3}, {"warehouse", 2}, {"product", 5}, {"movement_type", "in"}, {"created_at", "2024-02-01T00:00:00"}},
  }));
  // An empty type and no warehouse mean no filter. The newest movement comes first: 2 March, 1
  // March, 1 February.
  const auto all = loop.await(local().area<LocalStock>().getStockMovementModels(std::string(), std::nullopt));
  EXPECT_EQ(idsOf(all), (Ids{2, 1, 3}));
  // The time is stored as a value and written out anew, so milliseconds appear that the input did
  // not have.
  EXPECT_EQ(all[1]["created_at"], "2024-03-01T10:00:00.000");
  EXPECT_TRUE(all[1]["last_synced_at"].is_string());
  // Movement 3 has the same type but another warehouse, and movement 2 the same warehouse but
  // another type; both filters must hold.
  EXPECT_EQ(idsOf(loop.await(local().area<LocalStock>().getStockMovementModels("in", 1))), (Ids{1}));

  loop.await(local().area<LocalStock>().insertStockItemModels({json{{"id", 7}, {"warehouse", 1}, {"product", 5}}}));
  // Removing warehouse 1 takes its locations and stock lines along. Location 4 of warehouse 2
  // stays, and so do all three movements, including the two of the removed warehouse.
  loop.await(local().area<LocalStock>().deleteWarehouseCache(1));
  EXPECT_TRUE(ids("warehouses").empty());
  EXPECT_EQ(ids("stock_locations"), (Ids{4}));
  EXPECT_TRUE(ids("stock_items").empty());
  EXPECT_EQ(ids("stock_movements"), (Ids{1, 2, 3}));
}

}  // namespace
