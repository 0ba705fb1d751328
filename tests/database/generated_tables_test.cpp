/*
 * Pins the behaviour of the table descriptors, row structs and companions that the rest of the
 * database layer relies on, together with the SQL built from them. The first group of tests needs
 * no database and checks exact texts: the create statement, error messages, JSON, string forms and
 * hashes. The second group runs on DatabaseFixture, where a companion is written through
 * sql::insert, update or upsert inside onWorker and the result is read back with a raw SELECT, so
 * the typed layer is checked against what SQLite really holds. A companion member is either absent
 * or present, and a present null differs from an absent member; much of the expected behaviour
 * follows from that.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include <sqlite3.h>

#include "database/database_fixture.hpp"
#include "sql/errors.hpp"

namespace {

using Expected = std::map<std::string, sql::SqlValue>;
// A default-constructed SqlValue stands for SQL NULL in the expected maps, so a column listed with
// it must really be stored as NULL, not as 0 or an empty text.
const sql::SqlValue kNull;

TEST(GeneratedTables, ProductsCreateStatementIsExact) {
  // The whole text is compared, so clause order counts: type, nullability, DEFAULT, then CHECK,
  // with the primary key last. In SQLite an INTEGER column that is the sole primary key is an
  // alias of the row number, which is why id can be NOT NULL without a default and still be left
  // out of an insert.
  EXPECT_EQ(sql::createTableStatement(ProductsTable::info()),
            "CREATE TABLE IF NOT EXISTS \"products\" (\"id\" INTEGER NOT NULL, \"name\" TEXT NOT NULL, "
            "\"sku\" TEXT NOT NULL, \"barcode\" TEXT NOT NULL DEFAULT '', \"category_id\" INTEGER NULL, "
            "\"category_name\" TEXT NULL, \"cost_price\" REAL NOT NULL DEFAULT 0.0, \"selling_price\" REAL NOT NULL "
            "DEFAULT 0.0, \"stock_quantity\" REAL NOT NULL DEFAULT 0.0, \"low_stock_threshold\" REAL NOT NULL DEFAULT "
            "10.0, \"reorder_point\" REAL NOT NULL DEFAULT 5.0, \"is_active\" INTEGER NOT NULL DEFAULT 1 CHECK "
            "(\"is_active\" IN (0, 1)), \"is_featured\" INTEGER NOT NULL DEFAULT 0 CHECK (\"is_featured\" IN (0, 1)), "
            "\"has_variants\" INTEGER NOT NULL DEFAULT 0 CHECK (\"has_variants\" IN (0, 1)), \"track_inventory\" "
            "INTEGER NOT NULL DEFAULT 1 CHECK (\"track_inventory\" IN (0, 1)), \"allow_backorder\" INTEGER NOT NULL "
            "DEFAULT 0 CHECK (\"allow_backorder\" IN (0, 1)), \"image\" TEXT NULL, \"tags_json\" TEXT NOT NULL DEFAULT "
            "'[]', \"variants_json\" TEXT NOT NULL DEFAULT '[]', \"data_json\" TEXT NOT NULL DEFAULT '{}', "
            "\"last_synced_at\" INTEGER NULL, PRIMARY KEY (\"id\"));");
}

TEST(GeneratedTables, TheTablesInOrderWithTheirColumnCounts) {
  // The order is part of the check, because entry i is compared with table i. Adding a column to a
  // table means raising its count here, and a new table needs its pair at the same position as in
  // allTables.
  const std::vector<std::pair<std::string, std::size_t>> expected{
      {"products", 21}, {"categories", 6}, {"customers", 12}, {"cart_items", 10}, {"offline_orders", 4},
      {"sync_queue", 9}, {"registers", 16}, {"pos_sessions", 16}, {"held_orders", 15}, {"cash_movements", 12},
      {"units", 10}, {"warehouses", 11}, {"stock_locations", 9}, {"stock_items", 18}, {"stock_movements", 8},
      {"adjustment_reasons", 7}, {"stock_adjustments", 10}, {"stock_adjustment_items", 10}, {"stock_takes", 20},
      {"stock_take_items", 20}, {"stock_transfers", 8}, {"stock_transfer_items", 9}, {"business_services", 21},
      {"service_records", 31}, {"price_list_cache", 3}, {"order_keys", 14}, {"orders", 23}, {"invoices", 24},
      {"invoice_keys", 7}, {"purchase_records_cache", 20}, {"discount_promotions", 17}, {"sync_item_errors", 4},
      {"goods_receipt_effects", 5}, {"pending_packaging_runs", 2}, {"offline_documents", 3}, {"local_meta", 2}};
  const auto tables = AppDatabase::allTables();
  // A fatal check, because the loop indexes expected by the size of tables; with more tables than
  // pairs it would read past the end of the vector.
  ASSERT_EQ(tables.size(), expected.size());
  for (std::size_t i = 0; i < tables.size(); ++i) {
    EXPECT_EQ(tables[i]->sqlName, expected[i].first);
    EXPECT_EQ(tables[i]->columns.size(), expected[i].second) << expected[i].first;
    // Every table must use a key column called id, whether it is an integer or a text key.
    EXPECT_EQ(tables[i]->key().sqlName, "id");
  }
}

TEST(GeneratedTables, IntegrityCheckNamesTheMissingMembersInColumnOrder) {
  // Built with a null database: checking a companion must need no open connection.
  const ProductsTable products(nullptr);
  try {
    products.validateIntegrity(ProductsTableCompanion{.name = "Tea"}, true);
    // FAIL returns from the test, so a validation that wrongly accepts the companion ends here and
    // the later checks don't run.
    FAIL();
  } catch (const sql::InvalidDataError& error) {
    const std::string message = error.what();
    // Searching backwards from position 0 can match only at the start, so rfind with 0 is a prefix
    // test. Absent members print as Value.absent() and present ones as Value(...).
    EXPECT_EQ(message.rfind("Sorry, ProductsTableCompanion(id: Value.absent(), name: Value(Tea), ", 0), 0u) << message;
    EXPECT_EQ(message.find("rowid"), std::string::npos);  // an integer key has no extra row number
    // The ending includes the words just before the first bullet, which proves that sku is the
    // only complaint: name is present, and columns with a default or a nullable type aren't
    // demanded.
    EXPECT_TRUE(message.ends_with(" cannot be used for that because: \n• sku: This value was required, but isn't present\n"))
        << message;
  }
  try {
    products.validateIntegrity(ProductsTableCompanion{}, true);
    FAIL();
  } catch (const sql::InvalidDataError& error) {
    // With nothing set, name must come directly after the heading, so neither the absent id nor a
    // defaulted column is reported ahead of it, and sku follows in column order.
    EXPECT_TRUE(std::string(error.what()).ends_with("because: \n• name: This value was required, but isn't present\n"
                                                    "• sku: This value was required, but isn't present\n"));
  }
  // An update requires nothing.
  EXPECT_NO_THROW(products.validateIntegrity(ProductsTableCompanion{.barcode = "1"}, false));
  // The integer key is never required; a text key is.
  const CashMovementsTable movements(nullptr);
  // Every other required member is given, even if only as 0 or an empty text, which leaves the
  // absent text id as the one reason to throw.
  EXPECT_THROW(movements.validateIntegrity(
                   CashMovementsTableCompanion{.sessionId = 1, .performedById = 0, .movementType = "cash_in",
                                               .amount = 5.0, .reason = "", .createdAt = at(0)},
                   true),
               sql::InvalidDataError);
}

TEST(GeneratedTables, RowRecordForms) {
  // Members left out keep the defaults of the struct, so this row has a null categoryId,
  // categoryName and image, while lastSyncedAt, also nullable, is set.
  const ProductsTableData row{.id = 12, .name = "Tea", .sku = "T-1", .lowStockThreshold = 10.0,
                              .isActive = true, .lastSyncedAt = at(1)};
  const auto json = row.toJson();
  // Holds only if the JSON object keeps column order; an alphabetically sorted one would put
  // categoryId before id.
  EXPECT_EQ(json.begin().key(), "id");
  // JSON carries milliseconds, so one second becomes 1000. The database column holds whole seconds
  // instead, as the date test below shows.
  EXPECT_EQ(json["lastSyncedAt"], 1000);
  EXPECT_EQ(json["categoryId"], nullptr);
  EXPECT_EQ(json["isActive"], true);
  const std::string text = row.toString();
  EXPECT_EQ(text.rfind("ProductsTableData(id: 12, name: Tea, sku: T-1, barcode: , categoryId: null, ", 0), 0u) << text;
  // A whole-numbered double keeps its decimal part in the text, 10.0 and not 10.
  EXPECT_NE(text.find("lowStockThreshold: 10.0, "), std::string::npos) << text;
  EXPECT_NE(text.find("isActive: true, "), std::string::npos);

  // Column map: a nullable column holding null is left out.
  const auto columns = row.toColumns();
  // Of the four nullable columns, last_synced_at has a value and stays in the list, so 21 - 3 = 18
  // columns remain.
  EXPECT_EQ(columns.size(), 21u - 3u);  // category_id, category_name, image
  EXPECT_EQ(columns.front().first, "id");

  ProductsTableData copy = row;
  EXPECT_EQ(copy, row);
  EXPECT_EQ(std::hash<ProductsTableData>{}(copy), std::hash<ProductsTableData>{}(row));
  // The two zeros compare equal but differ in the sign bit. A hash over the raw bytes would
  // separate equal rows, and an unordered_set could then hold both.
  copy.costPrice = -0.0;  // equal to 0.0, so the hash must agree
  EXPECT_EQ(copy, row);
  EXPECT_EQ(copy.hash(), row.hash());
  copy.sellingPrice = 1.5;
  EXPECT_NE(copy, row);
  // The copy now differs from row only in sellingPrice, and that must be enough to keep them as
  // two elements.
  std::unordered_set<ProductsTableData> set{row, copy};
  EXPECT_EQ(set.size(), 2u);

  const auto companion = SyncQueueTableCompanion::insert("q1", "POST", "/api/x/", "order", at(0));
  // A table with a text key carries an extra rowid member at the end, in contrast to products
  // above, whose integer key already serves as the row number.
  EXPECT_TRUE(companion.toString().ends_with("status: Value.absent(), rowid: Value.absent())")) << companion.toString();
  // Only present members become columns: the five arguments of insert are listed, while the absent
  // status, rowid and others are omitted so that SQLite can apply its defaults.
  EXPECT_EQ(companion.toColumns().size(), 5u);
}

// Adds nothing to the fixture but a name of its own, since GoogleTest doesn't let TEST and TEST_F
// share one suite name.
class GeneratedTablesOnFile : public DatabaseFixture {};

// Inserts of the required members only, through the typed layer, and what SQLite stores for the rest.
TEST_F(GeneratedTablesOnFile, RequiredOnlyInsertsGiveTheDeclaredDefaults) {
  // One insert and the columns to check after it. Only columns listed in stored are compared, so
  // one left out of the map goes unchecked.
  struct Case {
    std::string table;
    std::function<void(sql::Connection&)> insert;
    Expected stored;
  };
  // All cases run in order against the same database, and each table appears once. A second case
  // for the same table would leave two rows behind a query that expects to read one.
  const std::vector<Case> cases{
      {"products", [](auto& c) { sql::insert(c, ProductsTableCompanion::insert("Tea", "T-1")); },
       {{"barcode", ""}, {"category_id", kNull}, {"category_name", kNull}, {"cost_price", 0.0}, {"selling_price", 0.0},
        {"stock_quantity", 0.0}, {"low_stock_threshold", 10.0}, {"reorder_point", 5.0}, {"is_active", 1},
        {"is_featured", 0}, {"has_variants", 0}, {"track_inventory", 1}, {"allow_backorder", 0}, {"image", kNull},
        {"tags_json", "[]"}, {"variants_json", "[]"}, {"data_json", "{}"}, {"last_synced_at", kNull}}},
      {"units", [](auto& c) { sql::insert(c, UnitsTableCompanion::insert("Kilogram", "kg")); },
       {{"symbol", ""}, {"category", "quantity"}, {"decimal_places", 0}, {"conversion_factor", 1.0},
        {"is_base_unit", 0}, {"is_active", 1}}},
      {"customers", [](auto& c) { sql::insert(c, CustomersTableCompanion::insert("Ada", "Lovelace")); },
       {{"email", ""}, {"phone", ""}, {"customer_type", "regular"}, {"loyalty_points", 0}, {"total_spent", 0.0},
        {"total_orders", 0}, {"is_active", 1}, {"data_json", "{}"}, {"last_synced_at", kNull}}},
      {"sync_queue", [](auto& c) { sql::insert(c, SyncQueueTableCompanion::insert("q1", "POST", "/p/", "order", at(5))); },
       {{"data", "{}"}, {"entity_id", kNull}, {"retry_count", 0}, {"status", "pending"}, {"created_at", 5}}},
      {"offline_orders", [](auto& c) { sql::insert(c, OfflineOrdersTableCompanion::insert("sale-1", "{}", at(5))); },
       {{"synced", 0}}},
      {"registers", [](auto& c) { sql::insert(c, RegistersTableCompanion::insert("Till", "T1")); },
       {{"location", ""}, {"store_name", ""}, {"is_active", 1}, {"ip_address", kNull}, {"device_id", ""},
        {"receipt_prefix", ""}, {"opening_float", 0.0}, {"is_open", kNull}, {"current_session_status", kNull},
        {"current_session_id", kNull}, {"current_cashier", kNull}, {"data_json", "{}"}, {"last_synced_at", kNull}}},
      {"pos_sessions", [](auto& c) { sql::insert(c, PosSessionsTableCompanion::insert(1, 2, at(5))); },
       {{"status", "open"}, {"opening_cash", 0.0}, {"total_sales", 0.0}, {"order_count", 0}, {"session_number", ""},
        {"register_name", ""}, {"register_code", ""}, {"opened_by_name", ""}, {"closed_at", kNull},
        {"closing_cash", kNull}, {"last_synced_at", kNull}}},
      {"held_orders", [](auto& c) { sql::insert(c, HeldOrdersTableCompanion::insert(1, 0, at(1), at(1), at(1))); },
       {{"status", "held"}, {"cart_data", "{}"}, {"cart_total", 0.0}, {"session_number", ""}, {"held_by_name", ""},
        {"label", ""}}},
      {"cash_movements",
       [](auto& c) { sql::insert(c, CashMovementsTableCompanion::insert("cm_1", 1, 0, "cash_in", 5.0, "", at(1))); },
       {{"approval_status", "approved"}, {"synced", 0}, {"reference", ""}, {"notes", ""}, {"server_id", kNull}}},
      {"warehouses", [](auto& c) { sql::insert(c, WarehousesTableCompanion::insert("Main", "M")); },
       {{"warehouse_type", "main"}, {"is_active", 1}, {"is_default", 0}, {"allows_negative_stock", 0}, {"city", ""},
        {"country", ""}, {"data_json", "{}"}, {"last_synced_at", kNull}}},
      {"stock_locations", [](auto& c) { sql::insert(c, StockLocationsTableCompanion::insert(1, "Bin", "B1")); },
       {{"parent_id", kNull}, {"location_type", "bin"}, {"is_active", 1}}},
      {"stock_items", [](auto& c) { sql::insert(c, StockItemsTableCompanion::insert(1, 2)); },
       {{"quantity_on_hand", 0.0}, {"quantity_reserved", 0.0}, {"quantity_available", 0.0}, {"is_low_stock", 0},
        {"is_out_of_stock", 0}, {"variant_id", kNull}, {"location_id", kNull}}},
      {"stock_movements", [](auto& c) { sql::insert(c, StockMovementsTableCompanion::insert(1, 2, "transfer_in", at(1))); },
       {{"quantity", 0.0}}},
      {"adjustment_reasons", [](auto& c) { sql::insert(c, AdjustmentReasonsTableCompanion::insert("Damage")); },
       {{"code", ""}, {"direction", "both"}, {"is_active", 1}, {"data_json", "{}"}}},
      {"stock_adjustments", [](auto& c) { sql::insert(c, StockAdjustmentsTableCompanion::insert(1, 2, at(1))); },
       {{"adjustment_number", ""}, {"status", "pending"}, {"synced", 1}, {"sync_queue_id", kNull},
        {"last_synced_at", kNull}}},
      {"stock_adjustment_items", [](auto& c) { sql::insert(c, StockAdjustmentItemsTableCompanion::insert(1, 2, -3.0)); },
       {{"quantity_before", 0.0}, {"quantity_after", 0.0}, {"quantity_change", -3.0}}},
      {"stock_takes", [](auto& c) { sql::insert(c, StockTakesTableCompanion::insert(1, at(1))); },
       {{"take_number", ""}, {"warehouse_name", ""}, {"notes", ""}, {"take_type", "full"}, {"status", "draft"},
        {"filter_category_id", kNull}, {"filter_location_id", kNull}, {"total_items_counted", 0},
        {"total_discrepancies", 0}, {"total_adjustment_value", 0.0}, {"synced", 1}, {"sync_queue_id", kNull},
        {"started_at", kNull}, {"completed_at", kNull}, {"updated_at", kNull}, {"last_synced_at", kNull},
        {"data_json", "{}"}}},
      {"stock_take_items", [](auto& c) { sql::insert(c, StockTakeItemsTableCompanion::insert(1, 2)); },
       {{"system_quantity", 0.0}, {"counted_quantity", kNull}, {"variance", kNull}, {"is_counted", 0},
        {"product_name", ""}, {"product_sku", ""}, {"notes", ""}, {"counted_by_id", kNull}, {"variant_name", kNull}}},
      {"stock_transfers", [](auto& c) { sql::insert(c, StockTransfersTableCompanion::insert(1, 1, at(1))); },
       {{"transfer_number", ""}, {"status", "draft"}}},
      {"stock_transfer_items", [](auto& c) { sql::insert(c, StockTransferItemsTableCompanion::insert(1, 2)); },
       {{"quantity_requested", 0.0}, {"quantity_dispatched", kNull}, {"quantity_received", kNull}}},
      {"business_services", [](auto& c) { sql::insert(c, BusinessServicesTableCompanion::insert("Cut")); },
       {{"code", ""}, {"description", ""}, {"category", "General"}, {"price", 0.0}, {"cost", 0.0}, {"tax_rate", 0.0},
        {"duration_minutes", 0}, {"is_billable", 1}, {"is_active", 1}, {"is_tax_exempt", 0},
        {"requires_appointment", 0}, {"requires_staff", 0}, {"source_module", "services"}, {"synced", 1},
        {"data_json", "{}"}, {"sync_queue_id", kNull}, {"created_at", kNull}}},
      {"service_records", [](auto& c) { sql::insert(c, ServiceRecordsTableCompanion{}); },  // DEFAULT VALUES
       {{"status", "scheduled"}, {"payment_status", "unbilled"}, {"quantity", 1.0}, {"unit_price", 0.0},
        {"discount_amount", 0.0}, {"tax_amount", 0.0}, {"total_amount", 0.0}, {"is_billable", 1}, {"synced", 1},
        {"service_name", ""}, {"source_module", "services"}, {"data_json", "{}"}, {"service_id", kNull},
        {"scheduled_at", kNull}}},
  };
  for (const auto& test : cases) {
    onWorker(test.insert);
    const auto stored = row("SELECT * FROM " + test.table);
    // Integer keys must have been assigned a positive number. Text keys are given by the caller,
    // so they count as 1 here, which also avoids reading a text as an integer.
    EXPECT_GT(stored["id"].isText() ? 1 : stored["id"].asInteger(), 0) << test.table;
    for (const auto& [column, value] : test.stored) {
      EXPECT_EQ(stored[column], value) << test.table << "." << column << " is " << stored[column].toString();
    }
  }
}

TEST_F(GeneratedTablesOnFile, ATextKeyIsRequiredAndIdsAreGivenForIntegerKeys) {
  onWorker([](sql::Connection& c) {
    // insert returns the id given to the new row. The key is absent from both companions, so
    // SQLite numbers the rows 1 and 2 in an empty table.
    EXPECT_EQ(sql::insert(c, ProductsTableCompanion::insert("A", "a")), 1);
    EXPECT_EQ(sql::insert(c, ProductsTableCompanion::insert("B", "b")), 2);
    EXPECT_THROW(sql::insert(c, CashMovementsTableCompanion{.sessionId = 1, .performedById = 0, .movementType = "x",
                                                            .amount = 1.0, .reason = "", .createdAt = at(0)}),
                 sql::InvalidDataError);
  });
  // The refusal must come before anything is written, so the table is still empty.
  EXPECT_EQ(count("cash_movements"), 0);
}

TEST_F(GeneratedTablesOnFile, DateTimesLoseTheirFractionAndReadBackWholeSeconds) {
  // The second argument is milliseconds: 750 of them, the fraction that must not survive the trip
  // through the database.
  const auto written = at(1'700'000'000, 750);
  onWorker([&](sql::Connection& c) { sql::insert(c, SyncQueueTableCompanion::insert("q", "POST", "/", "order", written)); });
  EXPECT_EQ(row("SELECT created_at FROM sync_queue")["created_at"].asInteger(), 1'700'000'000);
  const auto items = await(db->syncDao().call(&SyncDao::getPendingItems));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].createdAt, at(1'700'000'000));
  // A caller that keeps the value it wrote and compares it with the row read back will see a
  // difference unless the value was already whole seconds.
  EXPECT_NE(items[0].createdAt, written);
  // 1,700,000,000 stored seconds times 1000; the 750 milliseconds are gone and not restored from
  // anywhere.
  EXPECT_EQ(items[0].toJson()["createdAt"], 1'700'000'000'000);
  EXPECT_TRUE(sql::formatDateTime(items[0].createdAt).ends_with(".000"));
}

TEST_F(GeneratedTablesOnFile, BooleanColumnsRefuseOtherNumbers) {
  // The rows and updates use raw SQL to bypass the typed layer, so it is the CHECK constraints in
  // the file that have to refuse the values.
  execute("INSERT INTO products (id, name, sku, is_active) VALUES (1, 'a', 'a', 1)");
  // NULL passes the constraint: NULL IN (0, 1) gives NULL, and SQLite rejects a row only when a
  // CHECK gives false. Nullable booleans therefore need no special clause.
  execute("INSERT INTO registers (id, name, code, is_open) VALUES (1, 'a', 'a', NULL)");
  execute("INSERT INTO stock_takes (id, warehouse_id, created_at, synced) VALUES (1, 1, 0, 0)");
  for (const std::string statement : {"UPDATE products SET is_active = 2", "UPDATE products SET track_inventory = -1",
                                      "UPDATE registers SET is_open = 2", "UPDATE stock_takes SET synced = 2"}) {
    try {
      execute(statement);
      // Not fatal, unlike FAIL, so the remaining statements are still tried.
      ADD_FAILURE() << statement;
    } catch (const sql::SqliteError& error) {
      // The extended result code, 19 + 1 * 256 = 275, tells a failed CHECK from other constraint
      // failures, which share the base code 19.
      EXPECT_EQ(error.code(), 275) << statement;  // SQLITE_CONSTRAINT_CHECK
    }
  }
  // The refused update to 2 must leave the earlier value in place.
  EXPECT_EQ(row("SELECT is_active FROM products")["is_active"].asInteger(), 1);
}

TEST_F(GeneratedTablesOnFile, UpdatesWriteOnlyThePresentColumns) {
  onWorker([](sql::Connection& c) {
    // Required members are positional arguments, and optional ones, an explicit key among them, go
    // in the braces at the end.
    sql::insert(c, ProductsTableCompanion::insert("Tea", "T-1", {.id = 5, .barcode = "123"}));
    const auto& products = sql::columnsOf<ProductsTable>();
    // update returns the number of rows it changed, one here because id 5 exists.
    EXPECT_EQ(sql::update(c, ProductsTableCompanion{.name = "Green tea"}, products.id.equals(5)), 1);
    // An UPDATE needs at least one assignment, so a companion with nothing present has no valid
    // statement and reports 0 rows even though the filter matches.
    EXPECT_EQ(sql::update(c, ProductsTableCompanion{}, products.id.equals(5)), 0);  // no SQL at all
    // The companion has a column to write, but no row has id 6; matching nothing is a count of 0,
    // not an error.
    EXPECT_EQ(sql::update(c, ProductsTableCompanion{.name = "x"}, products.id.equals(6)), 0);
  });
  const auto stored = row("SELECT name, sku, barcode FROM products WHERE id = 5");
  EXPECT_EQ(stored["name"].asText(), "Green tea");
  EXPECT_EQ(stored["sku"].asText(), "T-1");
  EXPECT_EQ(stored["barcode"].asText(), "123");
}

TEST_F(GeneratedTablesOnFile, RowReaderReadsByNameWithPrefixAndRefusesNullInRequiredColumns) {
  // is_active and data_json are left to their defaults, and last_synced_at to NULL, so the reader
  // below sees a mix of given, defaulted and null columns.
  execute("INSERT INTO categories (id, name, parent_id) VALUES (3, 'Drinks', 1)");
  const auto& categories = db->categoriesTable();
  const auto plain = categories.map(row("SELECT * FROM categories"));
  EXPECT_EQ(plain.name, "Drinks");
  EXPECT_EQ(plain.parentId, 1);
  EXPECT_EQ(plain.lastSyncedAt, std::nullopt);
  // With a prefix, the reader looks up c.id in place of id and so on. That lets one result row
  // carry several tables whose column names would otherwise collide, as in a join.
  const auto prefixed = categories.map(
      row("SELECT id AS \"c.id\", name AS \"c.name\", parent_id AS \"c.parent_id\", is_active AS \"c.is_active\", "
          "data_json AS \"c.data_json\", last_synced_at AS \"c.last_synced_at\" FROM categories"),
      "c");
  EXPECT_EQ(prefixed, plain);
  // A NULL in a required column must throw instead of turning into an empty name.
  EXPECT_THROW(categories.map(row("SELECT id, NULL AS name FROM categories")), sql::NullValueError);
  // An alias changes the name that columns are qualified with, but sqlName still gives the real
  // table, so the two must not be used interchangeably.
  EXPECT_EQ(categories.createAlias("excluded").nameUnderAlias(), "excluded");
  EXPECT_EQ(categories.createAlias("excluded").sqlName(), "categories");
  EXPECT_EQ(categories.createAlias("excluded").name.tableName(), "excluded");
  EXPECT_EQ(&db->categoriesTable(), &categories);  // the same descriptor on every call
}

TEST_F(GeneratedTablesOnFile, UpsertKeepsAbsentColumnsAndWritesPresentNulls) {
  // The first row fills the three optional columns with values unlike their defaults, so a second
  // upsert that reset an absent column to its default would be noticed.
  const auto first = ProductsTableCompanion::insert(
      "Tea", "T-1", {.id = 1, .barcode = "123", .categoryId = std::int64_t{4}, .categoryName = std::string("Drinks")});
  // Absent barcode and category_id keep their values; a present null category_name writes NULL.
  const auto second = ProductsTableCompanion::insert("Tea 2", "T-1", {.id = 1, .categoryName = std::nullopt});
  onWorker([&](sql::Connection& c) {
    sql::upsert(c, first);
    sql::upsert(c, second);
  });
  const auto stored = row("SELECT name, barcode, category_id, category_name FROM products WHERE id = 1");
  EXPECT_EQ(stored["name"].asText(), "Tea 2");
  EXPECT_EQ(stored["barcode"].asText(), "123");
  EXPECT_EQ(stored["category_id"].asInteger(), 4);
  EXPECT_TRUE(stored["category_name"].isNull());
  // Both companions carry id 1, so the second must update that row and not add another.
  EXPECT_EQ(count("products"), 1);
}

// A re-upsert of a row the file already holds writes nothing and announces nothing; any difference in a
// present column, a null included, is written.
TEST_F(GeneratedTablesOnFile, ReUpsertingAnUnchangedRowWritesNothing) {
  // tea and named differ only in category_name, a present null against a text, so each switch
  // between them is a one-column change.
  const auto tea = ProductsTableCompanion::insert("Tea", "T-1", {.id = 1, .categoryName = std::nullopt});
  const auto named = ProductsTableCompanion::insert("Tea", "T-1", {.id = 1, .categoryName = std::string("Drinks")});
  // Declared before the subscription that captures it by reference: locals are destroyed in
  // reverse order, so the counter outlives the listener.
  int notices = 0;
  auto subscription = db->listenForUpdates([&](const auto&) { ++notices; });
  const auto changesOf = [&](const std::vector<ProductsTableCompanion>& batch) {
    // Runs on the worker and hands its result back before the caller goes on, which is what makes
    // the captures by reference valid.
    return onWorker([&](sql::Connection& c) {
      // SQLite's counter covers all changes since the connection was opened, so only the
      // difference belongs to this batch. It has to be read on the same connection that does the
      // writing.
      const auto before = sqlite3_total_changes64(c.handle());
      // A batch of one goes through upsert and the others through upsertAll, so both paths must
      // skip unchanged rows.
      if (batch.size() == 1) {
        sql::upsert(c, batch.front());
      } else {
        sql::upsertAll(c, batch);
      }
      return sqlite3_total_changes64(c.handle()) - before;
    });
  };
  struct Case {
    // Changes are counted for this batch alone, while notices is the running total since the start
    // of the test.
    std::vector<ProductsTableCompanion> batch;
    std::int64_t changes;
    int notices;
  };
  // Each case starts from the row the previous one left, so their order matters. In the fifth,
  // {named, tea} finds Drinks already stored: named writes nothing, tea writes the null, giving 1
  // change and raising the total from 2 to 3 notices. The last case then repeats tea and changes
  // nothing.
  const std::vector<Case> cases{{{tea}, 1, 1},           {{tea}, 0, 1},          {{named}, 1, 2},
                                {{named, named}, 0, 2}, {{named, tea}, 1, 3},  {{tea}, 0, 3}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(changesOf(cases[i].batch), cases[i].changes) << i;
    // Drains the loop before the counter is read, so that a notice still waiting there is counted
    // with the case that caused it.
    loop.runUntilIdle();
    EXPECT_EQ(notices, cases[i].notices) << i;
  }
  // The last write that took effect was tea in the fifth case, so the null must have replaced
  // Drinks.
  EXPECT_TRUE(row("SELECT category_name FROM products WHERE id = 1")["category_name"].isNull());

  // A row of the key alone has nothing to update: its statement is valid and leaves the row.
  onWorker([](sql::Connection& c) {
    // The second argument is a bit mask of present columns, with bit i for column i; only the
    // key's bit is set here. The shift is done in unsigned int, so a column index must stay below
    // 32, and the widest table in the list above has 31 columns. Preparing compiles the statement
    // without running it.
    c.prepare(sql::detail::upsertText(ProductsTable::info(), 1u << ProductsTable::info().keyColumn));
  });
}

}  // namespace
