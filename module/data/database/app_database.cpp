#include "data/database/app_database.hpp"

#include "data/database/daos/customer_dao.hpp"
#include "data/database/daos/product_dao.hpp"
#include "data/database/daos/services_dao.hpp"
#include "data/database/daos/session_dao.hpp"
#include "data/database/daos/sync_dao.hpp"
#include "data/database/daos/warehouse_dao.hpp"
#include "data/database/stock_line_columns.hpp"

namespace {

// The tables and columns added after `from`, as tables.def declares them. A column is added only to a
// table that existed before (a table made by this upgrade has it already) and that lacks it.
void upgrade(sql::Migrator& m, int from) {
  for (const auto& step : generatedSchemaSteps()) {
    if (step.since <= from) continue;
    if (step.column < 0) {
      m.createTable(*step.table);
      continue;
    }
    const auto& column = step.table->columns[static_cast<std::size_t>(step.column)];
    if (from >= step.tableSince && !m.hasColumn(*step.table, column.sqlName)) m.addColumn(*step.table, column);
  }
  // Version 9 keeps a stock line's names and reorder point as columns: fill them for the lines already held.
  if (from >= 3 && from < 9) m.connection().execute(std::string("UPDATE stock_items SET ") + kStockLineColumnsFromForm);
}

// Indexes of the generated tables; every statement may run again.
void createIndexes(sql::Migrator& m) {
  // A scanned code is looked up at the till: by index, not by reading every product.
  m.connection().execute("CREATE INDEX IF NOT EXISTS idx_products_barcode ON products (barcode)");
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
