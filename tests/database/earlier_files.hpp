/*
 * Builds SQLite files that look like the ones earlier releases left. The writing function picks
 * the tables by the version in kSince, creates them from the present declarations or from fixed
 * old statements, adds a few known rows and stamps the version last. The old SQL is literal text,
 * so it does not follow later changes to the schema. File selects the variations, and not every
 * combination works: the inserts and the first-use script need certain tables to exist.
 */
#pragma once
// Database files as earlier releases left them: the tables of their schema version, and the tables those
// releases made with their own statements the first time a feature used them (before the schema declared
// them), each with a row.

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "data/database/app_database.hpp"
#include "sql/connection.hpp"

namespace earlier {

// The schema version whose file first had each table.
inline const std::map<std::string, int> kSince{
    {"products", 1}, {"categories", 1}, {"customers", 1}, {"cart_items", 1}, {"offline_orders", 1},
    {"sync_queue", 1}, {"registers", 2}, {"pos_sessions", 2}, {"held_orders", 2}, {"cash_movements", 2},
    {"units", 2}, {"warehouses", 3}, {"stock_locations", 3}, {"stock_items", 3}, {"stock_movements", 3},
    {"adjustment_reasons", 3}, {"stock_adjustments", 3}, {"stock_adjustment_items", 3}, {"stock_transfers", 3},
    {"stock_transfer_items", 3}, {"stock_takes", 4}, {"stock_take_items", 4}, {"business_services", 5},
    {"service_records", 5}, {"price_list_cache", 7}, {"order_keys", 8}, {"orders", 10}, {"invoices", 10},
    {"invoice_keys", 10}, {"purchase_records_cache", 10}, {"discount_promotions", 10}, {"sync_item_errors", 10},
    {"goods_receipt_effects", 11}, {"pending_packaging_runs", 16}, {"offline_documents", 17}, {"local_meta", 18}};

// The tables releases before version 10 made on first use, with their indexes, as they made them.
constexpr const char* kMadeOnFirstUse =
    "CREATE TABLE IF NOT EXISTS orders (id INTEGER PRIMARY KEY, order_number TEXT NOT NULL DEFAULT '', "
    "order_type TEXT NOT NULL DEFAULT 'dine_in', status TEXT NOT NULL DEFAULT 'pending', "
    "payment_status TEXT NOT NULL DEFAULT 'pending', payment_method TEXT NOT NULL DEFAULT '', customer_id INTEGER NULL, "
    "customer_name TEXT NOT NULL DEFAULT '', cashier_name TEXT NOT NULL DEFAULT '', subtotal REAL NOT NULL DEFAULT 0, "
    "tax REAL NOT NULL DEFAULT 0, discount REAL NOT NULL DEFAULT 0, total REAL NOT NULL DEFAULT 0, "
    "paid_amount REAL NOT NULL DEFAULT 0, balance_due REAL NOT NULL DEFAULT 0, receipt_number TEXT NOT NULL DEFAULT '', "
    "mra_eis_status TEXT NOT NULL DEFAULT 'not_required', synced INTEGER NOT NULL DEFAULT 1, sync_queue_id TEXT NULL, "
    "data_json TEXT NOT NULL DEFAULT '{}', created_at TEXT NOT NULL, completed_at TEXT NULL, last_synced_at TEXT NULL);"
    "CREATE TABLE IF NOT EXISTS invoices (id INTEGER PRIMARY KEY, invoice_number TEXT NOT NULL DEFAULT '', "
    "order_id INTEGER NULL, order_number TEXT NOT NULL DEFAULT '', customer_name TEXT NOT NULL DEFAULT '', "
    "customer_email TEXT NOT NULL DEFAULT '', customer_phone TEXT NOT NULL DEFAULT '', "
    "customer_tax_id TEXT NOT NULL DEFAULT '', status TEXT NOT NULL DEFAULT 'draft', subtotal REAL NOT NULL DEFAULT 0, "
    "tax_amount REAL NOT NULL DEFAULT 0, discount_amount REAL NOT NULL DEFAULT 0, total_amount REAL NOT NULL DEFAULT 0, "
    "amount_paid REAL NOT NULL DEFAULT 0, amount_due REAL NOT NULL DEFAULT 0, currency TEXT NOT NULL DEFAULT 'MWK', "
    "mra_eis_status TEXT NOT NULL DEFAULT 'not_required', synced INTEGER NOT NULL DEFAULT 1, sync_queue_id TEXT NULL, "
    "data_json TEXT NOT NULL DEFAULT '{}', invoice_date TEXT NOT NULL, due_date TEXT NOT NULL, paid_at TEXT NULL, "
    "last_synced_at TEXT NULL);"
    "CREATE INDEX IF NOT EXISTS idx_orders_created_at ON orders (created_at);"
    "CREATE INDEX IF NOT EXISTS idx_orders_session_created ON orders (CAST(CASE WHEN NOT json_valid(data_json) THEN "
    "NULL WHEN json_type(data_json, '$.session_id') <> 'null' THEN CASE json_type(data_json, '$.session_id') WHEN "
    "'object' THEN json_extract(data_json, '$.session_id.id') ELSE json_extract(data_json, '$.session_id') END WHEN "
    "json_type(data_json, '$.session') <> 'null' THEN CASE json_type(data_json, '$.session') WHEN 'object' THEN "
    "json_extract(data_json, '$.session.id') ELSE json_extract(data_json, '$.session') END WHEN json_type(data_json, "
    "'$.pos_session_id') <> 'null' THEN CASE json_type(data_json, '$.pos_session_id') WHEN 'object' THEN "
    "json_extract(data_json, '$.pos_session_id.id') ELSE json_extract(data_json, '$.pos_session_id') END WHEN "
    "json_type(data_json, '$.pos_session') <> 'null' THEN CASE json_type(data_json, '$.pos_session') WHEN 'object' THEN "
    "json_extract(data_json, '$.pos_session.id') ELSE json_extract(data_json, '$.pos_session') END WHEN "
    "json_type(data_json, '$._session_id') <> 'null' THEN CASE json_type(data_json, '$._session_id') WHEN 'object' "
    "THEN json_extract(data_json, '$._session_id.id') ELSE json_extract(data_json, '$._session_id') END END AS "
    "INTEGER), created_at DESC, id DESC);"
    "CREATE INDEX IF NOT EXISTS idx_orders_status ON orders (status);"
    "CREATE TABLE IF NOT EXISTS invoice_keys (id INTEGER PRIMARY KEY, invoice_id INTEGER NULL, "
    "readable INTEGER NOT NULL DEFAULT 1, invoice_us INTEGER NULL, due_us INTEGER NULL, status TEXT NULL, "
    "amount_due REAL NULL);"
    "CREATE INDEX IF NOT EXISTS idx_invoice_keys_invoice ON invoice_keys (invoice_id);"
    "CREATE INDEX IF NOT EXISTS idx_invoice_keys_status_date ON invoice_keys (status, invoice_us);"
    "CREATE INDEX IF NOT EXISTS idx_invoice_keys_date ON invoice_keys (invoice_us);"
    "CREATE INDEX IF NOT EXISTS idx_order_keys_newest ON order_keys (created_us DESC, order_id DESC);"
    "CREATE INDEX IF NOT EXISTS idx_order_keys_order ON order_keys (order_id);"
    "CREATE INDEX IF NOT EXISTS idx_invoices_invoice_date ON invoices (invoice_date);"
    "CREATE INDEX IF NOT EXISTS idx_invoices_status ON invoices (status);"
    "CREATE TABLE IF NOT EXISTS purchase_records_cache (entity_type TEXT NOT NULL, id INTEGER NOT NULL, "
    "number TEXT NOT NULL DEFAULT '', title TEXT NOT NULL DEFAULT '', status TEXT NOT NULL DEFAULT '', "
    "secondary_status TEXT NOT NULL DEFAULT '', supplier_id INTEGER NULL, purchase_order_id INTEGER NULL, "
    "warehouse_id INTEGER NULL, product_id INTEGER NULL, invoice_id INTEGER NULL, amount REAL NOT NULL DEFAULT 0, "
    "total_amount REAL NOT NULL DEFAULT 0, primary_date TEXT NULL, synced INTEGER NOT NULL DEFAULT 1, "
    "sync_queue_id TEXT NULL, data_json TEXT NOT NULL DEFAULT '{}', created_at TEXT NULL, updated_at TEXT NULL, "
    "last_synced_at TEXT NULL, PRIMARY KEY (entity_type, id));"
    "CREATE INDEX IF NOT EXISTS idx_purchase_records_entity_status ON purchase_records_cache (entity_type, status);"
    "CREATE INDEX IF NOT EXISTS idx_purchase_records_supplier ON purchase_records_cache (entity_type, supplier_id);"
    "CREATE INDEX IF NOT EXISTS idx_purchase_records_po ON purchase_records_cache (entity_type, purchase_order_id);"
    "CREATE INDEX IF NOT EXISTS idx_purchase_records_date ON purchase_records_cache (entity_type, primary_date);"
    "CREATE INDEX IF NOT EXISTS idx_purchase_records_newest ON purchase_records_cache "
    "(entity_type, COALESCE(primary_date, created_at, updated_at) DESC, id DESC);"
    "CREATE INDEX IF NOT EXISTS idx_purchase_records_by_title ON purchase_records_cache "
    "(entity_type, title COLLATE NOCASE, id) WHERE entity_type IN ('supplier', 'supplier_product');"
    "CREATE INDEX IF NOT EXISTS idx_purchase_records_unsynced ON purchase_records_cache (entity_type) WHERE synced = 0;"
    "CREATE TABLE IF NOT EXISTS discount_promotions (id INTEGER PRIMARY KEY, code TEXT NOT NULL DEFAULT '', "
    "name TEXT NOT NULL DEFAULT '', promotion_type TEXT NOT NULL DEFAULT 'coupon', "
    "discount_type TEXT NOT NULL DEFAULT 'fixed', apply_to TEXT NOT NULL DEFAULT 'all', "
    "discount_value REAL NOT NULL DEFAULT 0, maximum_discount REAL, minimum_order_amount REAL NOT NULL DEFAULT 0, "
    "start_date TEXT, end_date TEXT, used_count INTEGER NOT NULL DEFAULT 0, usage_limit_total INTEGER, "
    "is_active INTEGER NOT NULL DEFAULT 1, priority INTEGER NOT NULL DEFAULT 0, data_json TEXT NOT NULL DEFAULT '{}', "
    "last_synced_at TEXT);"
    "CREATE INDEX IF NOT EXISTS idx_discount_promotions_code ON discount_promotions (code);"
    "CREATE INDEX IF NOT EXISTS idx_discount_promotions_active ON discount_promotions (is_active);"
    "CREATE INDEX IF NOT EXISTS idx_discount_promotions_dates ON discount_promotions (start_date, end_date);"
    "CREATE TABLE IF NOT EXISTS sync_item_errors (id TEXT PRIMARY KEY, error TEXT NOT NULL, "
    "http_status INTEGER, updated_at INTEGER NOT NULL);";

// One row in each of them: a till session's order with its invoice, a supplier, a coupon and a refusal.
constexpr const char* kFirstUseRows =
    "INSERT INTO orders (id, order_number, status, total, data_json, created_at) VALUES (7, 'ORD-7', 'completed', "
    "12.5, '{\"id\": 7, \"order_number\": \"ORD-7\", \"session_id\": 42, \"status\": \"completed\", \"total\": 12.5}', "
    "'2024-01-15T08:30:00.000000Z');"
    "INSERT INTO invoices (id, invoice_number, order_id, status, total_amount, data_json, invoice_date, due_date) "
    "VALUES (8, 'INV-8', 7, 'paid', 12.5, '{\"id\": 8, \"invoice_number\": \"INV-8\", \"order_id\": 7, \"status\": "
    "\"paid\", \"total_amount\": 12.5}', '2024-01-15T08:30:00.000000Z', '2024-01-15T08:30:00.000000Z');"
    "INSERT INTO invoice_keys (id, invoice_id, readable, invoice_us, due_us, status, amount_due) "
    "VALUES (8, 8, 1, 1705307400000000, 1705307400000000, 'paid', 0);"
    "INSERT INTO purchase_records_cache (entity_type, id, number, title, status, data_json) VALUES ('supplier', 5, "
    "'SUP-5', 'Acme Supplies', 'active', '{\"id\": 5, \"name\": \"Acme Supplies\", \"supplier_code\": \"SUP-5\"}');"
    "INSERT INTO discount_promotions (id, code, name, discount_value, data_json) VALUES (3, 'SAVE10', 'Ten off', 10, "
    "'{\"id\": 3, \"code\": \"SAVE10\", \"name\": \"Ten off\", \"discount_value\": 10}');"
    "INSERT INTO sync_item_errors (id, error, http_status, updated_at) VALUES ('q-1', 'Invalid quantity', 400, "
    "1705307400000);";

// cash_movements as releases before approval_status wrote it.
constexpr const char* kLegacyCashMovements =
    "CREATE TABLE \"cash_movements\" (\"id\" TEXT NOT NULL, \"server_id\" INTEGER NULL, \"session_id\" INTEGER NOT "
    "NULL, \"performed_by_id\" INTEGER NOT NULL, \"movement_type\" TEXT NOT NULL, \"amount\" REAL NOT NULL, \"reason\" "
    "TEXT NOT NULL, \"reference\" TEXT NOT NULL DEFAULT '', \"notes\" TEXT NOT NULL DEFAULT '', \"synced\" INTEGER NOT "
    "NULL DEFAULT 0 CHECK (\"synced\" IN (0, 1)), \"created_at\" INTEGER NOT NULL, PRIMARY KEY (\"id\"));";

// The defaults describe a file with the present cash_movements, nothing missing and no first-use
// tables. File{9} is thus a version 9 file without orders or invoices, and File{9, true, {}, true}
// has them with their rows.
struct File {
  // 0 gives a database with no tables, no rows and no version. A value above
  // AppDatabase::kSchemaVersion is allowed and gives a file that claims to be newer than the
  // schema.
  int version;
  // Has an effect from version 2 on, since before that the file has no cash_movements at all.
  bool approvalStatus = true;  // whether cash_movements already has the column
  std::string missingTable = {};  // a table the file lacks although its version should have it
  // Needs version 8 or later, because the script puts indexes on order_keys, which it does not
  // create itself. At versions 8 and 9 it adds the tables; from 10 on the loop in write has
  // normally made them already and IF NOT EXISTS passes over them, though the rows are still
  // inserted.
  bool madeOnFirstUse = false;  // the file has the tables of kMadeOnFirstUse, each with its row
};

// Writes a file as a release at `file.version` left it, with one product and one cash movement.
inline void write(const std::filesystem::path& path, const File& file) {
  // Meant for a path with no database yet: the rows have fixed ids, so writing twice to one file
  // would collide with the first product and cash movement.
  sql::Connection c(path);
  if (file.version == 0) return;
  // For a version above the present one the tables stop at the present schema, while the unlimited
  // file.version is still stamped at the end. With kSchemaVersion + 1, for example, the file has
  // the tables up to kSchemaVersion and a version one higher.
  const int tablesOf = std::min(file.version, AppDatabase::kSchemaVersion);
  // Each table's statement comes from its present declaration, so a file of an early version has
  // fewer tables, but those it has carry the present columns. The old form of cash_movements below
  // is the exception.
  for (const auto* table : AppDatabase::allTables()) {
    const std::string name(table->sqlName);
    // at throws std::out_of_range for a table without an entry, so a table added to the schema
    // must be added to kSince too. With version 3, for example, registers at 2 and warehouses at 3
    // are made, and stock_takes at 4 is skipped. missingTable must not be products, or
    // cash_movements from version 2 on, as the inserts below rely on both.
    if (kSince.at(name) > tablesOf || name == file.missingTable) continue;
    // The fixed statement has no approval_status, but it has the columns named in the insert
    // below, so one insert serves both shapes.
    if (name == "cash_movements" && !file.approvalStatus) {
      c.executeScript(kLegacyCashMovements);
    } else {
      c.executeScript(sql::createTableStatement(*table));
    }
  }
  if (file.madeOnFirstUse) {
    // Runs after the loop, since its indexes on order_keys need that table. The index
    // idx_orders_session_created reads the session from data_json: it tries session_id, session,
    // pos_session_id, pos_session and _session_id in turn, taking the id inside when the value is
    // an object, and gives NULL for text that is not valid JSON. A missing key makes the
    // comparison NULL, which CASE takes as not true, so the next key is tried.
    c.executeScript(kMadeOnFirstUse);
    // The rows belong together: invoice 8 names order 7, and invoice key 8 names invoice 8. The
    // order has its session only in data_json, where session_id is the number 42, so the session
    // index files it under 42.
    c.executeScript(kFirstUseRows);
  }
  c.executeScript("INSERT INTO products (id, name, sku) VALUES (1, 'Tea', 'T-1')");
  // cash_movements came with version 2, so a version 1 file gets the product alone.
  if (tablesOf >= 2) {
    c.executeScript(
        "INSERT INTO cash_movements (id, session_id, performed_by_id, movement_type, amount, reason, created_at) "
        "VALUES ('cm_1', 1, 0, 'cash_in', 5.0, '', 0)");
  }
  // The stamp is file.version, not tablesOf, so that a file from a newer release keeps its higher
  // number. Coming last, it is set only on a file whose tables and rows were all written.
  c.setUserVersion(file.version);
}

}  // namespace earlier
