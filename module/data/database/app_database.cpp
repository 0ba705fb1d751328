#include "data/database/app_database.hpp"

#include "data/database/daos/customer_dao.hpp"
#include "data/database/daos/product_dao.hpp"
#include "data/database/daos/services_dao.hpp"
#include "data/database/daos/session_dao.hpp"
#include "data/database/daos/sync_dao.hpp"
#include "data/database/daos/warehouse_dao.hpp"

namespace {

const std::array<const sql::TableInfo*, 24> kAllTables{
    &ProductsTable::info(),          &CategoriesTable::info(),        &CustomersTable::info(),
    &CartItemsTable::info(),         &OfflineOrdersTable::info(),     &SyncQueueTable::info(),
    &RegistersTable::info(),         &PosSessionsTable::info(),       &HeldOrdersTable::info(),
    &CashMovementsTable::info(),     &UnitsTable::info(),             &WarehousesTable::info(),
    &StockLocationsTable::info(),    &StockItemsTable::info(),        &StockMovementsTable::info(),
    &AdjustmentReasonsTable::info(), &StockAdjustmentsTable::info(),  &StockAdjustmentItemsTable::info(),
    &StockTakesTable::info(),        &StockTakeItemsTable::info(),    &StockTransfersTable::info(),
    &StockTransferItemsTable::info(), &BusinessServicesTable::info(), &ServiceRecordsTable::info(),
};

void create(sql::Migrator& migrator, std::initializer_list<const sql::TableInfo*> tables) {
  for (const auto* table : tables) migrator.createTable(*table);
}

void upgrade(sql::Migrator& m, int from) {
  if (from < 2) {
    create(m, {&RegistersTable::info(), &PosSessionsTable::info(), &HeldOrdersTable::info(),
               &CashMovementsTable::info(), &UnitsTable::info()});
  }
  if (from < 3) {
    create(m, {&WarehousesTable::info(), &StockLocationsTable::info(), &StockItemsTable::info(),
               &StockMovementsTable::info(), &AdjustmentReasonsTable::info(), &StockAdjustmentsTable::info(),
               &StockAdjustmentItemsTable::info(), &StockTransfersTable::info(), &StockTransferItemsTable::info()});
  }
  if (from < 4) create(m, {&StockTakesTable::info(), &StockTakeItemsTable::info()});
  if (from < 5) create(m, {&BusinessServicesTable::info(), &ServiceRecordsTable::info()});
  if (from >= 2 && from < 6) {
    const auto& movements = CashMovementsTable::info();
    if (!m.hasColumn(movements, "approval_status")) {
      m.addColumn(movements, movements.columns[movements.indexOf("approval_status")]);
    }
  }
}

}  // namespace

std::unique_ptr<AppDatabase> AppDatabase::open(std::string fileName) {
  return std::make_unique<AppDatabase>(openConnection(std::move(fileName)));
}

std::unique_ptr<AppDatabase> AppDatabase::open(std::string fileName, std::filesystem::path folder) {
  return std::make_unique<AppDatabase>(openConnection(std::move(fileName), [folder] { return folder; }));
}

AppDatabase::AppDatabase(std::unique_ptr<sql::BackgroundConnection> connection) : sql::Database(std::move(connection)) {}

// Queued jobs may still use the data-access objects' tables: let them finish first.
AppDatabase::~AppDatabase() { shutdown(); }

sql::MigrationStrategy AppDatabase::migration() const {
  return {
      .onCreate = [](sql::Migrator& m) { for (const auto* table : kAllTables) m.createTable(*table); },
      .onUpgrade = [](sql::Migrator& m, int from, int) { upgrade(m, from); },
  };
}

std::span<const sql::TableInfo* const> AppDatabase::allSchemaEntities() { return kAllTables; }

ProductsTable& AppDatabase::productsTable() { return table(products_); }
CategoriesTable& AppDatabase::categoriesTable() { return table(categories_); }
CustomersTable& AppDatabase::customersTable() { return table(customers_); }
CartItemsTable& AppDatabase::cartItemsTable() { return table(cartItems_); }
OfflineOrdersTable& AppDatabase::offlineOrdersTable() { return table(offlineOrders_); }
SyncQueueTable& AppDatabase::syncQueueTable() { return table(syncQueue_); }
RegistersTable& AppDatabase::registersTable() { return table(registers_); }
PosSessionsTable& AppDatabase::posSessionsTable() { return table(posSessions_); }
HeldOrdersTable& AppDatabase::heldOrdersTable() { return table(heldOrders_); }
CashMovementsTable& AppDatabase::cashMovementsTable() { return table(cashMovements_); }
UnitsTable& AppDatabase::unitsTable() { return table(units_); }
WarehousesTable& AppDatabase::warehousesTable() { return table(warehouses_); }
StockLocationsTable& AppDatabase::stockLocationsTable() { return table(stockLocations_); }
StockItemsTable& AppDatabase::stockItemsTable() { return table(stockItems_); }
StockMovementsTable& AppDatabase::stockMovementsTable() { return table(stockMovements_); }
AdjustmentReasonsTable& AppDatabase::adjustmentReasonsTable() { return table(adjustmentReasons_); }
StockAdjustmentsTable& AppDatabase::stockAdjustmentsTable() { return table(stockAdjustments_); }
StockAdjustmentItemsTable& AppDatabase::stockAdjustmentItemsTable() { return table(stockAdjustmentItems_); }
StockTakesTable& AppDatabase::stockTakesTable() { return table(stockTakes_); }
StockTakeItemsTable& AppDatabase::stockTakeItemsTable() { return table(stockTakeItems_); }
StockTransfersTable& AppDatabase::stockTransfersTable() { return table(stockTransfers_); }
StockTransferItemsTable& AppDatabase::stockTransferItemsTable() { return table(stockTransferItems_); }
BusinessServicesTable& AppDatabase::businessServicesTable() { return table(businessServices_); }
ServiceRecordsTable& AppDatabase::serviceRecordsTable() { return table(serviceRecords_); }

ProductDao& AppDatabase::productDao() { return dao(productDao_); }
CustomerDao& AppDatabase::customerDao() { return dao(customerDao_); }
SyncDao& AppDatabase::syncDao() { return dao(syncDao_); }
SessionDao& AppDatabase::sessionDao() { return dao(sessionDao_); }
WarehouseDao& AppDatabase::warehouseDao() { return dao(warehouseDao_); }
ServicesDao& AppDatabase::servicesDao() { return dao(servicesDao_); }
