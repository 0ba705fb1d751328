#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "database/database_fixture.hpp"
#include "database/earlier_files.hpp"
#include "sql/connection.hpp"
#include "sql/errors.hpp"

namespace {

using earlier::kSince;

struct Outcome {
  std::set<std::string> tables;
  bool approvalStatus;
  int version;
};

class MigrationTest : public DatabaseFixture {
 protected:
  Outcome open(const earlier::File& fixture) {
    db.reset();
    const auto file = folder / "tavrin_test.db";
    std::filesystem::remove(file);
    earlier::write(file, fixture);
    db = AppDatabase::open("tavrin_test.db", folder.path());
    Outcome outcome;
    for (const auto& r : rows("SELECT name FROM sqlite_master WHERE type = 'table'")) outcome.tables.insert(r["name"].asText());
    outcome.approvalStatus = false;
    for (const auto& r : rows("PRAGMA table_info(\"cash_movements\")")) {
      outcome.approvalStatus |= r["name"].asText() == "approval_status";
    }
    outcome.version = static_cast<int>(row("PRAGMA user_version")["user_version"].asInteger());
    return outcome;
  }

  // A file's tables and indexes as SQLite reports them: each column's name, type, default and place in the key,
  // and whether it may hold null (left out for a key column: an integer key is the row number either way, and a
  // text key is never written null); each index's statement.
  std::map<std::string, std::vector<std::string>> schema() {
    std::map<std::string, std::vector<std::string>> shape;
    for (const auto* table : AppDatabase::allTables()) {
      auto& columns = shape[std::string(table->sqlName)];
      for (const auto& c : rows("PRAGMA table_info(\"" + std::string(table->sqlName) + "\")")) {
        const bool key = c["pk"].asInteger() > 0;
        columns.push_back(c["name"].asText() + " " + c["type"].asText() + " default " +
                          (c["dflt_value"].isNull() ? "none" : c["dflt_value"].asText()) + " key " +
                          std::to_string(c["pk"].asInteger()) + (key ? "" : c["notnull"].asInteger() ? " not null" : " null"));
      }
      std::sort(columns.begin(), columns.end());  // a column added later comes last
    }
    for (const auto& r : rows("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")) {
      shape["indexes"].push_back(r["name"].asText() + ": " + r["sql"].asText());
    }
    std::sort(shape["indexes"].begin(), shape["indexes"].end());
    return shape;
  }
  // Opens a file as a release at `fixture`'s version left it, after `script` ran on it.
  void openAfter(const earlier::File& fixture, const std::string& script) {
    db.reset();
    const auto file = folder / "tavrin_test.db";
    std::filesystem::remove(file);
    earlier::write(file, fixture);
    sql::Connection(file).executeScript(script);
    db = AppDatabase::open("tavrin_test.db", folder.path());
  }
  void expectSchema(const std::map<std::string, std::vector<std::string>>& expected) {
    auto actual = schema();
    for (const auto& [name, parts] : expected) EXPECT_EQ(actual[name], parts) << name;
  }
};

TEST_F(MigrationTest, EveryOlderFileIsBroughtToTheLatestVersion) {
  constexpr int latest = AppDatabase::kSchemaVersion;
  std::set<std::string> all;
  for (const auto& [name, since] : kSince) all.insert(name);
  struct Case {
    earlier::File fixture;
    std::set<std::string> tables;
    bool approvalStatus;
    int version;
  };
  auto without = [&](const std::string& table) {
    auto tables = all;
    tables.erase(table);
    return tables;
  };
  const std::vector<Case> cases{
      {{0, true, ""}, all, true, latest},
      {{1, true, ""}, all, true, latest},
      {{2, false, ""}, all, true, latest},
      {{2, true, ""}, all, true, latest},
      {{3, false, ""}, all, true, latest},
      {{4, false, ""}, all, true, latest},
      {{5, false, ""}, all, true, latest},
      {{5, true, ""}, all, true, latest},
      {{6, true, ""}, all, true, latest},
      {{7, true, ""}, all, true, latest},
      {{8, true, ""}, all, true, latest},
      {{9, true, ""}, all, true, latest},
      {{10, true, ""}, all, true, latest},
      // The tables made on first use are kept with their rows.
      {{9, true, "", true}, all, true, latest},
      // At the latest version no step runs: a missing table stays missing, a missing column stays missing.
      {{latest, false, "units"}, without("units"), false, latest},
      // A newer program's file is used as it is, and its version is left for that program.
      {{latest + 2, true, ""}, all, true, latest + 2},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(testing::Message() << "version " << test.fixture.version << ", approval_status "
                                    << test.fixture.approvalStatus);
    const auto outcome = open(test.fixture);
    EXPECT_EQ(outcome.tables, test.tables);
    EXPECT_EQ(outcome.approvalStatus, test.approvalStatus);
    EXPECT_EQ(outcome.version, test.version);
    if (test.fixture.version >= 2 && test.approvalStatus) {
      EXPECT_EQ(row("SELECT approval_status FROM cash_movements")["approval_status"].asText(), "approved");
    }
    if (test.fixture.version >= 1) {
      EXPECT_EQ(count("products"), 1);
    }
    if (test.fixture.version < 6) {  // an upgraded file gets the barcode index too
      EXPECT_EQ(rows("SELECT name FROM sqlite_master WHERE name = 'idx_products_barcode'").size(), 1u);
    }
    if (test.fixture.madeOnFirstUse) {
      for (const char* table : {"orders", "invoices", "invoice_keys", "purchase_records_cache", "discount_promotions",
                                "sync_item_errors"}) {
        EXPECT_EQ(count(table), 1) << table;
      }
    }
  }
}

// A file of version 8 held its stock lines' names, reorder point, stock value and expiry date only in their
// full forms: the upgrade makes the columns and fills them from there, the flat key before the nested
// record's; a full form that cannot be read leaves its columns empty and the upgrade goes on.
TEST_F(MigrationTest, StockLinesGetTheirNameAndReorderColumnsFromTheirFullForm) {
  openAfter({8, true, ""},
            "ALTER TABLE stock_items DROP COLUMN product_name; ALTER TABLE stock_items DROP COLUMN warehouse_name; "
            "ALTER TABLE stock_items DROP COLUMN reorder_point; ALTER TABLE stock_items DROP COLUMN stock_value; "
            "ALTER TABLE stock_items DROP COLUMN expiry_day;"
            "INSERT INTO stock_items (id, warehouse_id, product_id, data_json) VALUES "
            "(1, 1, 1, '{\"product_details\": {\"name\": \"Tea\"}, \"warehouse_name\": \"Main\", \"reorder_point\": \"4\", "
            "\"stock_value\": \"12.50\", \"expiry_date\": \"2027-03-01T08:00:00Z\"}'), "
            "(2, 1, 2, '{\"product_name\": \"Salt\", \"product_details\": {\"name\": \"Old salt\"}}'), (3, 1, 3, 'not json');");
  const auto lines = rows("SELECT id, product_name, warehouse_name, reorder_point, stock_value, expiry_day FROM stock_items ORDER BY id");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["product_name"].asText(), "Tea");
  EXPECT_EQ(lines[0]["warehouse_name"].asText(), "Main");
  EXPECT_DOUBLE_EQ(lines[0]["reorder_point"].asReal(), 4.0);
  EXPECT_EQ(lines[1]["product_name"].asText(), "Salt");
  EXPECT_TRUE(lines[1]["warehouse_name"].isNull());
  EXPECT_TRUE(lines[1]["reorder_point"].isNull());
  EXPECT_DOUBLE_EQ(lines[0]["stock_value"].asReal(), 12.5);
  EXPECT_EQ(lines[0]["expiry_day"].asText(), "2027-03-01");
  EXPECT_TRUE(lines[1]["stock_value"].isNull());
  EXPECT_TRUE(lines[1]["expiry_day"].isNull());
  for (const char* column : {"product_name", "reorder_point", "stock_value", "expiry_day"}) EXPECT_TRUE(lines[2][column].isNull()) << column;
}

// A file of version 12 did not keep whether its stock lines are low: the upgrade works it out for the lines
// it holds, and from then on each write of a line, a product or a warehouse keeps it current.
TEST_F(MigrationTest, StockLinesGetTheirLowStockVerdictAndKeepItThroughLaterWrites) {
  openAfter({12, true, ""},
            "ALTER TABLE stock_items DROP COLUMN low_stock;"
            "INSERT INTO warehouses (id, name, code, is_active) VALUES (1, 'Main', 'M', 1), (2, 'Closed', 'C', 0);"
            "UPDATE products SET low_stock_threshold = 4, reorder_point = 2 WHERE id = 1;"
            "INSERT INTO stock_items (id, warehouse_id, product_id, quantity_on_hand, reorder_point, is_low_stock) VALUES "
            "(1, 1, 1, 4, NULL, 0), (2, 1, 1, 5, 6, 0), (3, 1, 1, 5, NULL, 0), (4, 2, 1, 0, NULL, 1), (5, 1, 9, 0, NULL, 1), "
            "(6, 1, 9, 0, NULL, 0);");
  const auto low = [this] {
    std::vector<std::int64_t> ids;
    for (const auto& r : rows("SELECT id FROM stock_items WHERE low_stock = 1 ORDER BY id")) ids.push_back(r["id"].asInteger());
    return ids;
  };
  // At the product's threshold, under the line's own level; never in a closed warehouse; a line of a product
  // the catalogue lacks by its own flag.
  EXPECT_EQ(low(), (std::vector<std::int64_t>{1, 2, 5}));
  struct Step {
    const char* write;
    std::vector<std::int64_t> low;
  };
  for (const Step& step : {
           Step{"UPDATE products SET low_stock_threshold = 5 WHERE id = 1", {1, 2, 3, 5}},
           Step{"UPDATE warehouses SET is_active = 1 WHERE id = 2", {1, 2, 3, 4, 5}},
           Step{"UPDATE stock_items SET quantity_on_hand = 9 WHERE id = 1", {2, 3, 4, 5}},
           Step{"UPDATE stock_items SET is_low_stock = 1 WHERE id = 6", {2, 3, 4, 5, 6}},
           // A write that states the verdict itself is held to the rule, either way.
           Step{"UPDATE stock_items SET quantity_on_hand = 1, low_stock = 0 WHERE id = 1", {1, 2, 3, 4, 5, 6}},
           Step{"UPDATE stock_items SET quantity_on_hand = 2, low_stock = 0 WHERE id = 1", {1, 2, 3, 4, 5, 6}},
           Step{"UPDATE stock_items SET quantity_on_hand = 9, low_stock = 1 WHERE id = 1", {2, 3, 4, 5, 6}},
           Step{"INSERT INTO stock_items (id, warehouse_id, product_id, quantity_on_hand) VALUES (7, 1, 1, 1)", {2, 3, 4, 5, 6, 7}},
           Step{"INSERT OR REPLACE INTO warehouses (id, name, code, is_active) VALUES (2, 'Closed', 'C', 0)", {2, 3, 5, 6, 7}},
           Step{"DELETE FROM products WHERE id = 1", {5, 6}},  // each line by its own flag (4 is in the closed one)
           Step{"INSERT INTO products (id, name, sku, low_stock_threshold) VALUES (1, 'Tea', 'T-1', 5)", {2, 3, 5, 6, 7}},
           Step{"UPDATE products SET track_inventory = 0 WHERE id = 1", {5, 6}},
           Step{"UPDATE products SET track_inventory = 1, is_active = 0 WHERE id = 1", {5, 6}},
           Step{"UPDATE products SET is_active = 1 WHERE id = 1", {2, 3, 5, 6, 7}},
       }) {
    SCOPED_TRACE(step.write);
    execute(step.write);
    EXPECT_EQ(low(), step.low);
  }
}

TEST_F(MigrationTest, ANewFileCreatesTheTablesInOrder) {
  open({0, true, ""});
  std::vector<std::string> created;
  for (const auto& r : rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid")) {
    created.push_back(r["name"].asText());
  }
  std::vector<std::string> expected;
  for (const auto* table : AppDatabase::allSchemaEntities()) expected.emplace_back(table->sqlName);
  EXPECT_EQ(created, expected);
  // Beside the tables only indexes and the triggers that keep the stock lines' low-stock verdict; no view.
  std::set<std::string> others;
  for (const auto& r : rows("SELECT type, name FROM sqlite_master WHERE type NOT IN ('table', 'index')")) {
    others.insert(r["type"].asText() + " " + r["name"].asText());
  }
  const std::set<std::string> triggers{
      "trigger products_low_stock_after_delete",   "trigger products_low_stock_after_insert",
      "trigger products_low_stock_after_update",   "trigger stock_items_low_after_insert",
      "trigger stock_items_low_after_update",      "trigger warehouses_low_stock_after_delete",
      "trigger warehouses_low_stock_after_insert", "trigger warehouses_low_stock_after_update"};
  EXPECT_EQ(others, triggers);
}

// The tables earlier releases made on first use upgrade to the very tables and indexes a new file gets; one
// that lacks a column the schema has gets it, with its default, and keeps its rows.
TEST_F(MigrationTest, TablesMadeOnFirstUseUpgradeToTheSchemaOfANewFile) {
  open({0});
  const auto fresh = schema();

  // Also from the version before: the indexes that version kept and this one does not are dropped.
  for (const int version : {9, AppDatabase::kSchemaVersion - 1}) {
    SCOPED_TRACE(testing::Message() << "version " << version);
    open({version, true, "", true});
    expectSchema(fresh);
  }

  db.reset();
  const auto file = folder / "tavrin_test.db";
  std::filesystem::remove(file);
  earlier::write(file, {9, true, "", true});
  sql::Connection(file).executeScript("ALTER TABLE discount_promotions DROP COLUMN priority");
  db = AppDatabase::open("tavrin_test.db", folder.path());
  expectSchema(fresh);
  EXPECT_EQ(row("SELECT code, priority FROM discount_promotions")["priority"].asInteger(), 0);
}

TEST_F(MigrationTest, AFailedUpgradeLeavesTheFileAsItWasAndRunsAgainNextTime) {
  const auto file = folder / "tavrin_test.db";
  db.reset();
  earlier::write(file, {1, true, ""});
  {
    sql::Connection c(file);
    c.executeScript("CREATE INDEX stock_takes ON products (sku)");  // blocks the step to version 4
  }
  db = AppDatabase::open("tavrin_test.db", folder.path());
  auto first = db->customSelect("SELECT 1");
  EXPECT_THROW(loop.await(first), sql::SqliteError);
  EXPECT_THROW(loop.await(db->productDao().call(&ProductDao::getProducts, true, std::nullopt)), sql::SqliteError);  // the same failure, kept
  db.reset();
  {
    sql::Connection c(file);
    EXPECT_EQ(c.userVersion(), 1);
    EXPECT_TRUE(c.select("SELECT name FROM sqlite_master WHERE name = 'registers'").empty());
    c.executeScript("DROP INDEX stock_takes");
  }
  db = AppDatabase::open("tavrin_test.db", folder.path());
  EXPECT_EQ(row("PRAGMA user_version")["user_version"].asInteger(), AppDatabase::kSchemaVersion);
  EXPECT_EQ(count("registers"), 0);
}

TEST_F(MigrationTest, AnUnreachableFolderFailsTheFirstStatementAndEveryLaterOne) {
  db = AppDatabase::open("tavrin_test.db", folder / "nowhere" / "deeper");
  EXPECT_THROW(loop.await(db->customSelect("SELECT 1")), sql::SqliteError);
  EXPECT_THROW(loop.await(db->syncDao().call(&SyncDao::getPendingItems)), sql::SqliteError);
}

TEST(ApplicationSupportDirectory, HoldsTheFileUnderTheUserDataFolder) {
  async::ManualLoop loop;
  TempFolder dataHome;
  // GLib reads XDG_DATA_HOME once, at its first use in the process: this is the first use here.
  setenv("XDG_DATA_HOME", dataHome.path().c_str(), 1);
  auto db = AppDatabase::open(databaseFileName(""));
  EXPECT_TRUE(std::filesystem::is_empty(dataHome.path()));  // nothing before the first statement
  loop.await(db->customSelect("SELECT 1"));
  const auto folder = applicationSupportDirectory();
  EXPECT_EQ(folder.parent_path(), dataHome.path());
  EXPECT_EQ(folder.string(), applicationSupportPath());
  EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all) << "the user's alone";
  EXPECT_TRUE(std::filesystem::exists(folder / "tavrin_public.db"));
  loop.await(db->close());
}

TEST(DataFileMayExist, IsFalseOnlyWhenTheFileIsSurelyNotThere) {
  TempFolder folder;
  const std::string root = folder.path().string();
  std::ofstream(folder.path() / "present.db") << "x";
  EXPECT_EQ(dataFilePath(root, "present.db"), dataFilePath(root + "/", "present.db"));
  EXPECT_TRUE(dataFileMayExist(dataFilePath(root, "present.db")));
  EXPECT_FALSE(dataFileMayExist(dataFilePath(root, "missing.db")));
  EXPECT_FALSE(dataFileMayExist(dataFilePath(root, "missing/inner.db")));
  EXPECT_FALSE(dataFileMayExist(dataFilePath(root, "present.db/inner.db"))) << "a file where a folder would be";
}

TEST(DatabaseFileName, IsMadeFromTheSchemaName) {
  EXPECT_EQ(databaseFileName("  Acme-Shop  "), "tavrin_acme_shop.db");
  EXPECT_EQ(databaseFileName(""), "tavrin_public.db");
  EXPECT_EQ(databaseFileName("   "), "tavrin_public.db");
  EXPECT_EQ(databaseFileName("../../etc/x"), "tavrin__etc_x.db");
  EXPECT_EQ(databaseFileName("tenant_01"), "tavrin_tenant_01.db");
  EXPECT_EQ(databaseFileName("Café Ünï"), "tavrin_caf_n_.db");
}

}  // namespace
