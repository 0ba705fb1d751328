#pragma once
// The local database of one business: one SQLite file with the tables of tables.def and its data-access
// objects, at the latest schema version tables.def declares. Table descriptors and data-access objects are
// made on first access of their getters (loop thread only) and kept for the object's life; the file is
// opened by the first statement.
//
//   auto db = AppDatabase::open(databaseFileName(schema));
//   auto products = co_await db->productDao().call(&ProductDao::getProducts, true, std::nullopt);

#include <array>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "data/database/app_database_connection.hpp"
#include "data/database/tables/all_tables.hpp"
#include "sql/database.hpp"

class ProductDao;
class CustomerDao;
class SyncDao;
class SessionDao;
class WarehouseDao;
class ServicesDao;

class AppDatabase : public sql::Database, public GeneratedTables {
 public:
  // The latest version tables.def declares (a table or column `since` it).
  static constexpr int kSchemaVersion = kLatestDeclaredSchemaVersion;

  // A database on `openConnection(fileName)`, in the application-support directory. Never fails:
  // failures come with the first statement.
  static std::unique_ptr<AppDatabase> open(std::string fileName);
  // The same in a given folder (tests).
  static std::unique_ptr<AppDatabase> open(std::string fileName, std::filesystem::path folder);

  explicit AppDatabase(std::unique_ptr<sql::BackgroundConnection> connection);
  ~AppDatabase() override;

  int schemaVersion() const override { return kSchemaVersion; }
  sql::MigrationStrategy migration() const override;

  // Every table of tables.def in creation order; allTables is the same list. The descriptor getters
  // (productsTable() ...) come from GeneratedTables.
  static std::span<const sql::TableInfo* const> allSchemaEntities();
  static std::span<const sql::TableInfo* const> allTables() { return allSchemaEntities(); }

  // The data-access object of class D (a sql::DatabaseAccessor<AppDatabase>), made on first use (loop
  // thread only) and kept for the database's life. A feature's DAO needs no member here.
  template <typename D>
  D& dao() {
    auto& slot = daos_[std::type_index(typeid(D))];
    if (!slot) slot = std::make_shared<D>(*this);
    return *static_cast<D*>(slot.get());
  }

  // The DAOs of the tables every business has, by name (the same objects as dao<ProductDao>() ...).
  ProductDao& productDao();
  CustomerDao& customerDao();
  SyncDao& syncDao();
  SessionDao& sessionDao();
  WarehouseDao& warehouseDao();
  ServicesDao& servicesDao();

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> daos_;
};
