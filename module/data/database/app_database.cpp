#include "data/database/app_database.hpp"

#include "data/database/daos/customer_dao.hpp"
#include "data/database/daos/product_dao.hpp"
#include "data/database/daos/services_dao.hpp"
#include "data/database/daos/session_dao.hpp"
#include "data/database/daos/sync_dao.hpp"
#include "data/database/daos/warehouse_dao.hpp"
#include "data/database/order_session_key.hpp"
#include "data/database/stock_line_columns.hpp"

namespace {

// The columns of `table` that a file's table of that name lacks and that can be added to rows already
// there (nullable, or with a default): a table an earlier release made by its own statement, before the
// table was declared here, keeps its rows and gets them.
void addMissingColumns(sql::Migrator& m, const sql::TableInfo& table) {
  for (const auto& column : table.columns) {
    if ((column.nullable || column.hasDefault()) && !m.hasColumn(table, column.sqlName)) m.addColumn(table, column);
  }
}

// The tables and columns added after `from`, as tables.def declares them. A table the file has already is
// kept with its rows. A column is added only to a table that existed before (a table made by this upgrade
// has it already) and that lacks it.
void upgrade(sql::Migrator& m, int from) {
  for (const auto& step : generatedSchemaSteps()) {
    if (step.since <= from) continue;
    if (step.column < 0) {
      m.createTable(*step.table);
      addMissingColumns(m, *step.table);
      continue;
    }
    const auto& column = step.table->columns[static_cast<std::size_t>(step.column)];
    if (from >= step.tableSince && !m.hasColumn(*step.table, column.sqlName)) m.addColumn(*step.table, column);
  }
  // Version 9 keeps a stock line's names and reorder point as columns, version 12 its stock value and expiry
  // day: fill them for the lines already held (a full form that cannot be read leaves them empty).
  if (from >= 3 && from < 9) {
    m.connection().execute(std::string("UPDATE stock_items SET ") + kStockLineNameColumnsFromForm + " WHERE json_valid(data_json)");
  }
  if (from >= 3 && from < 12) {
    m.connection().execute(std::string("UPDATE stock_items SET ") + kStockLineValueColumnsFromForm + " WHERE json_valid(data_json)");
  }
  // Version 13 keeps whether a line is low (its triggers come with the indexes).
  if (from >= 3 && from < 13) m.connection().execute(std::string("UPDATE stock_items SET ") + kStockLineLowColumnFromRule);
}

// Indexes of the generated tables; every statement may run again.
void createIndexes(sql::Migrator& m) {
  // The expiring stock lines are found by their expiry day, not by reading every line's full form.
  m.connection().execute("CREATE INDEX IF NOT EXISTS idx_stock_items_expiry_day ON stock_items (expiry_day)");
  // A product's lines in a warehouse (the line a sale draws on, a receipt or an adjustment changes) are
  // found by index, not by reading every line of the store for each line sold.
  m.connection().execute("CREATE INDEX IF NOT EXISTS idx_stock_items_product ON stock_items (product_id, warehouse_id)");
  // The low lines are counted and listed by their kept verdict, which triggers keep current.
  m.connection().executeScript(kStockLineLowTriggers);
  // A scanned code is looked up at the till: by index, not by reading every product.
  m.connection().execute("CREATE INDEX IF NOT EXISTS idx_products_barcode ON products (barcode)");
  // The queue's counts are taken after every queued write: by index, not by reading every queued body
  // (the status is stored after the body, so a scan reads each body's pages to reach it).
  m.connection().execute("CREATE INDEX IF NOT EXISTS idx_sync_queue_status ON sync_queue (status)");
  // The order and invoice lists: newest first, by session, status and date. Status and date are read from
  // the key tables; no read filters or sorts the orders by status or the invoices by status or date, so
  // the indexes earlier files kept for that (each one more page for every sale to write) are dropped. The
  // whole list of orders is sorted as it is read, not walked on an index of their times.
  //
  // Two key rows of one order or invoice id can only be there when one of them is of a row whose record
  // names an id other than the row's own: only those rows are indexed by the record's id, which is all
  // the check for such pairs reads. A row stored from its record (every sale and every server copy) has
  // the same id in both and is written to no index for it.
  m.connection().executeScript(
      "DROP INDEX IF EXISTS idx_orders_status;"
      "DROP INDEX IF EXISTS idx_invoices_invoice_date;"
      "DROP INDEX IF EXISTS idx_invoices_status;"
      "DROP INDEX IF EXISTS idx_orders_created_at;"
      "DROP INDEX IF EXISTS idx_invoice_keys_invoice;"
      "DROP INDEX IF EXISTS idx_order_keys_order;"
      "CREATE INDEX IF NOT EXISTS idx_orders_session_created ON orders (" +
      orderSessionKeySql() +
      ", created_at DESC, id DESC);"
      "CREATE INDEX IF NOT EXISTS idx_invoice_keys_moved ON invoice_keys (invoice_id) WHERE invoice_id <> id;"
      "CREATE INDEX IF NOT EXISTS idx_invoice_keys_status_date ON invoice_keys (status, invoice_us);"
      "CREATE INDEX IF NOT EXISTS idx_invoice_keys_date ON invoice_keys (invoice_us);"
      "CREATE INDEX IF NOT EXISTS idx_order_keys_newest ON order_keys (created_us DESC, order_id DESC);"
      "CREATE INDEX IF NOT EXISTS idx_order_keys_moved ON order_keys (order_id) WHERE order_id <> id;");
  // The purchasing records by kind: filtered by status, supplier, order and date, and the two list orders, so
  // that a page is read without sorting the whole kind.
  m.connection().executeScript(
      "CREATE INDEX IF NOT EXISTS idx_purchase_records_entity_status ON purchase_records_cache (entity_type, status);"
      "CREATE INDEX IF NOT EXISTS idx_purchase_records_supplier ON purchase_records_cache (entity_type, supplier_id);"
      "CREATE INDEX IF NOT EXISTS idx_purchase_records_po ON purchase_records_cache (entity_type, purchase_order_id);"
      "CREATE INDEX IF NOT EXISTS idx_purchase_records_date ON purchase_records_cache (entity_type, primary_date);"
      "CREATE INDEX IF NOT EXISTS idx_purchase_records_newest ON purchase_records_cache "
      "(entity_type, COALESCE(primary_date, created_at, updated_at) DESC, id DESC);"
      // The title order holds a supplier's type too, so that a list of one type tests it on the index
      // and reads only the rows of that type.
      "DROP INDEX IF EXISTS idx_purchase_records_by_title;"
      "CREATE INDEX IF NOT EXISTS idx_purchase_records_by_title_type ON purchase_records_cache "
      "(entity_type, title COLLATE NOCASE, id, secondary_status) WHERE entity_type IN ('supplier', 'supplier_product');"
      "CREATE INDEX IF NOT EXISTS idx_purchase_records_unsynced ON purchase_records_cache (entity_type) WHERE synced = 0;");
  // The promotions a coupon code or the till's automatic promotions look up.
  m.connection().executeScript(
      "CREATE INDEX IF NOT EXISTS idx_discount_promotions_code ON discount_promotions (code);"
      "CREATE INDEX IF NOT EXISTS idx_discount_promotions_active ON discount_promotions (is_active);"
      "CREATE INDEX IF NOT EXISTS idx_discount_promotions_dates ON discount_promotions (start_date, end_date);");
  // The service catalogue by category and name, and the service records newest first, also by status: a
  // page is read from the index, in the orders the services DAO spells.
  m.connection().executeScript(
      "CREATE INDEX IF NOT EXISTS idx_business_services_order ON business_services (LOWER(category), LOWER(name), id);"
      "CREATE INDEX IF NOT EXISTS idx_business_services_active_order ON business_services "
      "(is_active, LOWER(category), LOWER(name), id);"
      "CREATE INDEX IF NOT EXISTS idx_service_records_newest ON service_records "
      "((COALESCE(scheduled_at, completed_at, created_at) IS NULL), COALESCE(scheduled_at, completed_at, created_at) DESC, "
      "id DESC);"
      "CREATE INDEX IF NOT EXISTS idx_service_records_status_newest ON service_records "
      "(LOWER(TRIM(status)), (COALESCE(scheduled_at, completed_at, created_at) IS NULL), "
      "COALESCE(scheduled_at, completed_at, created_at) DESC, id DESC);");
}

}  // namespace

std::unique_ptr<AppDatabase> AppDatabase::open(std::string fileName) {
  return std::make_unique<AppDatabase>(openConnection(std::move(fileName)));
}

std::unique_ptr<AppDatabase> AppDatabase::open(std::string fileName, std::filesystem::path folder) {
  return std::make_unique<AppDatabase>(openConnection(std::move(fileName), [folder] { return folder; }));
}

AppDatabase::AppDatabase(std::unique_ptr<sql::BackgroundConnection> connection)
    : sql::Database(std::move(connection)), GeneratedTables(this) {}

// Queued jobs may still use the data-access objects' tables: let them finish first.
AppDatabase::~AppDatabase() { shutdown(); }

sql::MigrationStrategy AppDatabase::migration() const {
  return {
      .onCreate =
          [](sql::Migrator& m) {
            for (const auto* table : generatedTableList()) m.createTable(*table);
            createIndexes(m);
          },
      .onUpgrade =
          [](sql::Migrator& m, int from, int) {
            upgrade(m, from);
            createIndexes(m);
          },
  };
}

std::span<const sql::TableInfo* const> AppDatabase::allSchemaEntities() { return generatedTableList(); }


ProductDao& AppDatabase::productDao() { return dao<ProductDao>(); }
CustomerDao& AppDatabase::customerDao() { return dao<CustomerDao>(); }
SyncDao& AppDatabase::syncDao() { return dao<SyncDao>(); }
SessionDao& AppDatabase::sessionDao() { return dao<SessionDao>(); }
WarehouseDao& AppDatabase::warehouseDao() { return dao<WarehouseDao>(); }
ServicesDao& AppDatabase::servicesDao() { return dao<ServicesDao>(); }
