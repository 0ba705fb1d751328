#pragma once
// The local database of one business: one SQLite file, 24 tables, six data-access objects, schema
// version 6. Table descriptors and data-access objects are made on first access of their getters (loop
// thread only) and kept for the object's life; the file is opened by the first statement.
//
//   auto db = AppDatabase::open(databaseFileName(schema));
//   auto products = co_await db->productDao().getProducts(true);

#include <array>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "data/database/app_database_connection.hpp"
#include "data/database/tables/all_tables.hpp"
#include "sql/database.hpp"

class ProductDao;
class CustomerDao;
class SyncDao;
class SessionDao;
class WarehouseDao;
class ServicesDao;

class AppDatabase : public sql::Database {
 public:
  static constexpr int kSchemaVersion = 6;

  // A database on `openConnection(fileName)`, in the application-support directory. Never fails:
  // failures come with the first statement.
  static std::unique_ptr<AppDatabase> open(std::string fileName);
  // The same in a given folder (tests).
  static std::unique_ptr<AppDatabase> open(std::string fileName, std::filesystem::path folder);

  explicit AppDatabase(std::unique_ptr<sql::BackgroundConnection> connection);
  ~AppDatabase() override;

  int schemaVersion() const override { return kSchemaVersion; }
  sql::MigrationStrategy migration() const override;

  // The 24 tables in creation order; allTables is the same list.
  static std::span<const sql::TableInfo* const> allSchemaEntities();
  static std::span<const sql::TableInfo* const> allTables() { return allSchemaEntities(); }

  ProductsTable& productsTable();
  CategoriesTable& categoriesTable();
  CustomersTable& customersTable();
  CartItemsTable& cartItemsTable();
  OfflineOrdersTable& offlineOrdersTable();
  SyncQueueTable& syncQueueTable();
  RegistersTable& registersTable();
  PosSessionsTable& posSessionsTable();
  HeldOrdersTable& heldOrdersTable();
  CashMovementsTable& cashMovementsTable();
  UnitsTable& unitsTable();
  WarehousesTable& warehousesTable();
  StockLocationsTable& stockLocationsTable();
  StockItemsTable& stockItemsTable();
  StockMovementsTable& stockMovementsTable();
  AdjustmentReasonsTable& adjustmentReasonsTable();
  StockAdjustmentsTable& stockAdjustmentsTable();
  StockAdjustmentItemsTable& stockAdjustmentItemsTable();
  StockTakesTable& stockTakesTable();
  StockTakeItemsTable& stockTakeItemsTable();
  StockTransfersTable& stockTransfersTable();
  StockTransferItemsTable& stockTransferItemsTable();
  BusinessServicesTable& businessServicesTable();
  ServiceRecordsTable& serviceRecordsTable();

  ProductDao& productDao();
  CustomerDao& customerDao();
  SyncDao& syncDao();
  SessionDao& sessionDao();
  WarehouseDao& warehouseDao();
  ServicesDao& servicesDao();

 private:
  template <typename T>
  T& table(std::unique_ptr<T>& slot) {
    if (!slot) slot = std::make_unique<T>(this);
    return *slot;
  }
  template <typename T>
  T& dao(std::unique_ptr<T>& slot) {
    if (!slot) slot = std::make_unique<T>(*this);
    return *slot;
  }

  std::unique_ptr<ProductsTable> products_;
  std::unique_ptr<CategoriesTable> categories_;
  std::unique_ptr<CustomersTable> customers_;
  std::unique_ptr<CartItemsTable> cartItems_;
  std::unique_ptr<OfflineOrdersTable> offlineOrders_;
  std::unique_ptr<SyncQueueTable> syncQueue_;
  std::unique_ptr<RegistersTable> registers_;
  std::unique_ptr<PosSessionsTable> posSessions_;
  std::unique_ptr<HeldOrdersTable> heldOrders_;
  std::unique_ptr<CashMovementsTable> cashMovements_;
  std::unique_ptr<UnitsTable> units_;
  std::unique_ptr<WarehousesTable> warehouses_;
  std::unique_ptr<StockLocationsTable> stockLocations_;
  std::unique_ptr<StockItemsTable> stockItems_;
  std::unique_ptr<StockMovementsTable> stockMovements_;
  std::unique_ptr<AdjustmentReasonsTable> adjustmentReasons_;
  std::unique_ptr<StockAdjustmentsTable> stockAdjustments_;
  std::unique_ptr<StockAdjustmentItemsTable> stockAdjustmentItems_;
  std::unique_ptr<StockTakesTable> stockTakes_;
  std::unique_ptr<StockTakeItemsTable> stockTakeItems_;
  std::unique_ptr<StockTransfersTable> stockTransfers_;
  std::unique_ptr<StockTransferItemsTable> stockTransferItems_;
  std::unique_ptr<BusinessServicesTable> businessServices_;
  std::unique_ptr<ServiceRecordsTable> serviceRecords_;

  std::unique_ptr<ProductDao> productDao_;
  std::unique_ptr<CustomerDao> customerDao_;
  std::unique_ptr<SyncDao> syncDao_;
  std::unique_ptr<SessionDao> sessionDao_;
  std::unique_ptr<WarehouseDao> warehouseDao_;
  std::unique_ptr<ServicesDao> servicesDao_;
};
