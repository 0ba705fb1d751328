/*
 * Runs the product and customer DAOs against a real SQLite file, so the statements, triggers and
 * rollbacks tested are the engine's own. A test hands a DAO method and its arguments to call and
 * passes the resulting task to await, which gives the result or rethrows the job's exception; the
 * upserts can also be called directly with a connection inside a transaction. Steps within a test
 * build on the rows left by earlier steps, while each test starts with its own database. Raw SQL
 * through the fixture prepares rows and triggers and checks what was stored.
 */
#include <gtest/gtest.h>

#include "database/database_fixture.hpp"
#include "sql/errors.hpp"

namespace {

// The SKU follows from the id, so repeated ids repeat the SKU too. Barcode and the stock settings
// stay absent from the companion, which matters because an upsert leaves absent columns as they
// were.
ProductsTableCompanion product(std::int64_t id, std::string name, bool active = true,
                               std::optional<std::int64_t> category = std::nullopt) {
  return ProductsTableCompanion::insert(std::move(name), "SKU-" + std::to_string(id),
                                        {.id = id, .categoryId = category, .isActive = active});
}

std::vector<std::int64_t> ids(const auto& rows) {
  std::vector<std::int64_t> result;
  for (const auto& r : rows) result.push_back(r.id);
  // Sorting makes the comparisons independent of the order a query returns; tests that use this
  // helper therefore say nothing about list order.
  std::sort(result.begin(), result.end());
  return result;
}

class ProductDaoTest : public DatabaseFixture {
 protected:
  ProductDao& dao() { return db->productDao(); }
};

TEST_F(ProductDaoTest, UpsertsOverwriteByIdAndKeepAbsentColumns) {
  await(dao().call(&ProductDao::upsertProducts, std::vector{product(1, "First"), product(1, "Second")}));
  EXPECT_EQ(count("products"), 1);
  EXPECT_EQ(await(dao().call(&ProductDao::getById, 1))->name, "Second");

  await(dao().call(&ProductDao::upsertProducts, std::vector{ProductsTableCompanion::insert("Tea", "T", {.id = 2, .barcode = "999"})}));
  // The batch mixes an existing product with a new one, neither with a barcode: for the first the
  // stored 999 has to stay, for the second the column's default applies.
  await(dao().call(&ProductDao::upsertProducts, std::vector{ProductsTableCompanion::insert("Tea 2", "T", {.id = 2}), product(3, "New")}));
  EXPECT_EQ(await(dao().call(&ProductDao::getById, 2))->barcode, "999");  // kept
  EXPECT_EQ(await(dao().call(&ProductDao::getById, 3))->barcode, "");      // the default
  EXPECT_EQ(await(dao().call(&ProductDao::getById, 4)), std::nullopt);
  EXPECT_EQ(&db->productDao(), &dao());
}

TEST_F(ProductDaoTest, ABatchIsWrittenWholeOrNotAtAll) {
  await(dao().call(&ProductDao::upsertProducts, std::vector{product(1, "Kept")}));
  // A row that fails the integrity check stops the batch before anything is written.
  auto invalid = dao().call(&ProductDao::upsertProducts, std::vector{product(2, "Two"), ProductsTableCompanion{.id = 3, .name = "No sku"}});
  EXPECT_THROW(await(invalid), sql::InvalidDataError);
  // A statement that SQLite refuses halfway rolls back the rows before it.
  execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON products WHEN NEW.name = 'Boom' "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // Product 4 is inserted and product 1 overwritten before Boom is refused. RAISE(ABORT) undoes
  // only its own statement, so both earlier writes disappear only if the whole batch is one
  // transaction.
  auto refused = dao().call(&ProductDao::upsertProducts, std::vector{product(4, "Four"), product(1, "Overwritten"), product(5, "Boom")});
  EXPECT_THROW(await(refused), sql::SqliteError);
  EXPECT_EQ(ids(await(dao().call(&ProductDao::getProducts, false, std::nullopt))), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(await(dao().call(&ProductDao::getById, 1))->name, "Kept");
}

// A large batch works the stock lines' low-stock verdicts out once instead of by trigger per row: the
// verdicts come out as the triggers give them, for new and for changed products, the triggers are back
// afterwards, and a batch that fails part-way (a row without its name, a row the store refuses) leaves
// rows, verdicts and triggers as they were.
TEST_F(ProductDaoTest, ALargeBatchKeepsTheStockLinesLowStockVerdicts) {
  execute("INSERT INTO warehouses (id, name, code, is_active) VALUES (1, 'Main', 'M', 1)");
  // Lines stored before their products: of products 1 and 2 (in the batch) and 900 (not in it).
  execute("INSERT INTO stock_items (id, warehouse_id, product_id, quantity_on_hand, is_low_stock) VALUES "
          "(1, 1, 1, 4, 0), (2, 1, 2, 4, 0), (3, 1, 900, 0, 1)");
  auto batch = [](double firstThreshold, double secondThreshold, bool secondTracks) {
    std::vector<ProductsTableCompanion> rows;
    for (std::int64_t id = 1; id <= 600; ++id) {
      rows.push_back(ProductsTableCompanion::insert(
          "P", "SKU-" + std::to_string(id),
          {.id = id,
           .lowStockThreshold = id == 1 ? firstThreshold : id == 2 ? secondThreshold : 0.0,
           .reorderPoint = 0.0,
           .trackInventory = id != 2 || secondTracks}));
    }
    return rows;
  };
  // low_stock is the verdict under test, whereas is_low_stock, set by the inserts above, is the
  // line's own flag, which counts while its product is not in the catalogue.
  auto low = [this] {
    std::vector<std::int64_t> lines;
    for (const auto& r : rows("SELECT id FROM stock_items WHERE low_stock = 1 ORDER BY id")) lines.push_back(r["id"].asInteger());
    return lines;
  };
  // The names are sorted so that equal sets give equal text. sqlite_master does not list temporary
  // triggers, so the refusing trigger created further down does not disturb the comparison.
  auto triggers = [this] {
    return rows("SELECT group_concat(name, ' ') AS names FROM (SELECT name FROM sqlite_master WHERE type = 'trigger' "
                "AND tbl_name = 'products' ORDER BY name)")[0]["names"].asText();
  };
  const std::string allTriggers = triggers();
  ASSERT_EQ(allTriggers, "products_low_stock_after_delete products_low_stock_after_insert products_low_stock_after_update");
  EXPECT_EQ(low(), (std::vector<std::int64_t>{3}));  // no products yet: each line by its own flag

  // New: 4 on hand is at most 5; the second product tracks no stock; 900 is not in the catalogue.
  await(dao().call(&ProductDao::upsertProducts, batch(5, 0, false)));
  EXPECT_EQ(low(), (std::vector<std::int64_t>{1, 3}));
  // Changed: 4 is above 3, and at most 10 now that the second product tracks stock.
  await(dao().call(&ProductDao::upsertProducts, batch(3, 10, true)));
  EXPECT_EQ(low(), (std::vector<std::int64_t>{2, 3}));
  EXPECT_EQ(triggers(), allTriggers);
  // The triggers are at work again for a single write.
  await(dao().call(&ProductDao::upsertProducts, std::vector{ProductsTableCompanion::insert("P", "SKU-1", {.id = 1, .lowStockThreshold = 5.0})}));
  EXPECT_EQ(low(), (std::vector<std::int64_t>{1, 2, 3}));

  // The batch's last row fails its check (no name), after the rows before it are written.
  auto unnamed = batch(0, 0, false);
  unnamed.back().name = sql::Value<std::string>();
  auto invalid = dao().call(&ProductDao::upsertProducts, unnamed);
  EXPECT_THROW(await(invalid), sql::InvalidDataError);
  EXPECT_EQ(low(), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(triggers(), allTriggers);
  EXPECT_EQ(await(dao().call(&ProductDao::getById, 1))->lowStockThreshold, 5.0);

  // Product 600 is already stored, yet its write still begins as an insert, which fires this
  // trigger. It is the last row of the batch, so the refusal comes after the other 599.
  execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON products WHEN NEW.id = 600 BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto refused = dao().call(&ProductDao::upsertProducts, batch(0, 0, false));
  EXPECT_THROW(await(refused), sql::SqliteError);
  EXPECT_EQ(low(), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(triggers(), allTriggers);
}

TEST_F(ProductDaoTest, ListsFilterByActivityCategoryAndPendingIds) {
  await(dao().call(&ProductDao::upsertProducts, std::vector{product(1, "a", true, 7), product(2, "b", false, 7), product(3, "c", true, 8),
                              product(-4, "offline"), product(0, "zero")}));
  EXPECT_EQ(ids(await(dao().call(&ProductDao::getProducts, true, 7))), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(ids(await(dao().call(&ProductDao::getProducts, false, 7))), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(ids(await(dao().call(&ProductDao::getProducts, true, std::nullopt))), (std::vector<std::int64_t>{-4, 0, 1, 3}));
  EXPECT_EQ(ids(await(dao().call(&ProductDao::getProducts, false, std::nullopt))), (std::vector<std::int64_t>{-4, 0, 1, 2, 3}));
  // Only the negative id is pending: 0 is left out here although the lists above include it.
  EXPECT_EQ(ids(await(dao().call(&ProductDao::getPendingProducts))), (std::vector<std::int64_t>{-4}));
  EXPECT_EQ(await(dao().call(&ProductDao::deleteProduct, 3)), 1);
  EXPECT_EQ(await(dao().call(&ProductDao::deleteProduct, 3)), 0);
}

TEST_F(ProductDaoTest, CategoriesAndUnitsArePrunedToTheDownloadedSet) {
  // Parent 99 is not stored; the category must be accepted all the same, so a child may arrive
  // without its parent.
  await(dao().call(&ProductDao::upsertCategories, std::vector{CategoriesTableCompanion::insert("Drinks", {.id = 1, .parentId = std::int64_t{99}}),
                                CategoriesTableCompanion::insert("Old", {.id = 2, .isActive = false}),
                                CategoriesTableCompanion::insert("Food", {.id = 3})}));
  EXPECT_EQ(ids(await(dao().call(&ProductDao::getCategories))), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(await(dao().call(&ProductDao::deleteCategoriesNotIn, std::set<std::int64_t>{1, 2, 3})), 0);
  // Pruning takes the inactive category 2 as well as 1, though getCategories did not list it.
  EXPECT_EQ(await(dao().call(&ProductDao::deleteCategoriesNotIn, std::set<std::int64_t>{3})), 2);
  EXPECT_EQ(await(dao().call(&ProductDao::deleteCategoryById, 3)), 1);
  EXPECT_EQ(count("categories"), 0);

  await(dao().call(&ProductDao::upsertUnits, std::vector{UnitsTableCompanion::insert("Kilogram", "kg", {.id = 1}),
                           UnitsTableCompanion::insert("Gram", "g", {.id = 2, .isActive = false})}));
  EXPECT_EQ(ids(await(dao().call(&ProductDao::getUnits))), (std::vector<std::int64_t>{1, 2}));  // inactive ones too
  EXPECT_EQ(await(dao().call(&ProductDao::deleteUnitById, 5)), 0);
  EXPECT_EQ(await(dao().call(&ProductDao::deleteUnitsNotIn, std::set<std::int64_t>{})), 2);  // an empty set empties the table
  EXPECT_TRUE(await(dao().call(&ProductDao::getUnits)).empty());
}

TEST_F(ProductDaoTest, AWriteAnnouncesItsTableOnceAfterTheBatch) {
  std::vector<sql::Database::Updates> seen;
  auto subscription = db->listenForUpdates([&](const auto& updates) { seen.push_back(updates); });
  await(dao().call(&ProductDao::upsertProducts, std::vector{product(1, "a"), product(2, "b"), product(3, "c")}));
  // Pending notices are let through first, so that a second one for the same batch would be
  // counted.
  loop.runUntilIdle();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (sql::Database::Updates{{"products", sql::UpdateKind::insert}}));
  await(dao().call(&ProductDao::deleteProduct, 42));  // nothing deleted, nothing announced
  loop.runUntilIdle();
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(ProductDaoTest, DaoJobsComposeInsideTheCallersTransaction) {
  // The static methods work on the connection passed in and must not commit by themselves: the
  // exception comes after both writes, and both tables have to be empty again. It also has to
  // reach await with its own type.
  auto task = db->transaction([](sql::Connection& c) {
    ProductDao::upsertProducts(c, {product(1, "a")});
    ProductDao::upsertCategories(c, {CategoriesTableCompanion::insert("Drinks", {.id = 1})});
    throw std::runtime_error("changed my mind");
  });
  EXPECT_THROW(await(task), std::runtime_error);
  EXPECT_EQ(count("products"), 0);
  EXPECT_EQ(count("categories"), 0);
}

class CustomerDaoTest : public DatabaseFixture {
 protected:
  CustomersTableCompanion customer(std::int64_t id, std::string email, bool active = true) {
    return CustomersTableCompanion::insert("Ada", "Lovelace", {.id = id, .email = std::move(email), .isActive = active});
  }
};

TEST_F(CustomerDaoTest, UpsertReplacesEveryPresentColumn) {
  auto& dao = db->customerDao();
  await(dao.call(&CustomerDao::upsertCustomers, std::vector{CustomersTableCompanion::insert("Ada", "L", {.id = 1, .loyaltyPoints = std::int64_t{5},
                                                                          .lastSyncedAt = at(100)})}));
  // Loyalty points are absent from the second write, so 5 stays, while the sync time is present
  // and moves from 100 to 200.
  await(dao.call(&CustomerDao::upsertCustomers, std::vector{CustomersTableCompanion::insert("Ada", "King", {.id = 1, .lastSyncedAt = at(200)})}));
  const auto stored = await(dao.call(&CustomerDao::getById, 1));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->lastName, "King");
  EXPECT_EQ(stored->loyaltyPoints, 5);
  EXPECT_EQ(stored->lastSyncedAt, at(200));
  // Built without insert, the companion can lack a required column; the last name is missing here,
  // and awaiting the write gives the refusal.
  auto noLastName = dao.call(&CustomerDao::upsertCustomers, std::vector{CustomersTableCompanion{.id = 2, .firstName = "Bo"}});
  EXPECT_THROW(await(noLastName), sql::InvalidDataError);
}

TEST_F(CustomerDaoTest, ActiveOnlyListsAndEmailLookup) {
  auto& dao = db->customerDao();
  // The addresses differ in spaces, a tab, case, an accented letter and activity. Customer 1 has
  // the exact address and the lowest id but is inactive, so the lookup must pass over it to 3.
  await(dao.call(&CustomerDao::upsertCustomers, std::vector{customer(5, "  ADA@Example.com "), customer(3, "ada@example.com"),
                             customer(1, "ada@example.com", false), customer(7, "\tada@example.com"),
                             customer(8, "ÀDA@example.com")}));
  EXPECT_EQ(ids(await(dao.call(&CustomerDao::getCustomers, true))), (std::vector<std::int64_t>{3, 5, 7, 8}));
  EXPECT_EQ(ids(await(dao.call(&CustomerDao::getCustomers, false))), (std::vector<std::int64_t>{1, 3, 5, 7, 8}));
  EXPECT_TRUE(await(dao.call(&CustomerDao::getById, 1)).has_value());  // inactive, still found by id
  EXPECT_EQ(await(dao.call(&CustomerDao::getActiveByEmail, "ada@example.com"))->id, 3);  // the lowest active id
  await(dao.call(&CustomerDao::upsertCustomers, std::vector{customer(3, "other@example.com")}));
  EXPECT_EQ(await(dao.call(&CustomerDao::getActiveByEmail, "ada@example.com"))->id, 5);  // spaces and A-Z fold
  EXPECT_EQ(await(dao.call(&CustomerDao::getActiveByEmail, "àda@example.com")), std::nullopt);  // LOWER folds ASCII only
  EXPECT_EQ(await(dao.call(&CustomerDao::getActiveByEmail, "nobody@example.com")), std::nullopt);
}

}  // namespace
