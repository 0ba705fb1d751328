#pragma once
// The typed writer of the stock tables, and the stock-take writes. Reading goes through raw statements of
// the caller.

#include <cstdint>
#include <string>

#include "data/database/app_database.hpp"
#include "sql/accessor.hpp"

class WarehouseDao : public sql::DatabaseAccessor<AppDatabase> {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  // The new totals of a stock take.
  struct StockTakeSummary {
    std::string status{};
    std::int64_t totalItemsCounted = 0;
    std::int64_t totalDiscrepancies = 0;
    double totalAdjustmentValue = 0.0;
    std::string dataJson{};
  };
  // A count recorded on a stock-take line.
  struct StockTakeCount {
    double countedQuantity = 0.0;
    double variance = 0.0;
    std::string notes{};
    sql::DateTime countedAt{};
    std::string dataJson{};
  };

  WarehousesTable& warehousesTable() { return database_.warehousesTable(); }
  StockLocationsTable& stockLocationsTable() { return database_.stockLocationsTable(); }
  StockItemsTable& stockItemsTable() { return database_.stockItemsTable(); }
  StockMovementsTable& stockMovementsTable() { return database_.stockMovementsTable(); }
  AdjustmentReasonsTable& adjustmentReasonsTable() { return database_.adjustmentReasonsTable(); }
  StockAdjustmentsTable& stockAdjustmentsTable() { return database_.stockAdjustmentsTable(); }
  StockAdjustmentItemsTable& stockAdjustmentItemsTable() { return database_.stockAdjustmentItemsTable(); }
  StockTransfersTable& stockTransfersTable() { return database_.stockTransfersTable(); }
  StockTransferItemsTable& stockTransferItemsTable() { return database_.stockTransferItemsTable(); }
  StockTakesTable& stockTakesTable() { return database_.stockTakesTable(); }
  StockTakeItemsTable& stockTakeItemsTable() { return database_.stockTakeItemsTable(); }

  // Each upsert: insert, or on a conflict of `id` an update of exactly the present columns. The
  // integrity check runs as for an insert, also when the row exists. Returns the row number.
  static std::int64_t upsertWarehouse(sql::Connection& c, const WarehousesTableCompanion& row);
  static std::int64_t upsertStockLocation(sql::Connection& c, const StockLocationsTableCompanion& row);
  static std::int64_t upsertStockItem(sql::Connection& c, const StockItemsTableCompanion& row);
  static std::int64_t upsertStockMovement(sql::Connection& c, const StockMovementsTableCompanion& row);
  static std::int64_t upsertAdjustmentReason(sql::Connection& c, const AdjustmentReasonsTableCompanion& row);
  static std::int64_t upsertStockAdjustment(sql::Connection& c, const StockAdjustmentsTableCompanion& row);
  static std::int64_t upsertStockAdjustmentItem(sql::Connection& c, const StockAdjustmentItemsTableCompanion& row);
  static std::int64_t upsertStockTransfer(sql::Connection& c, const StockTransfersTableCompanion& row);
  static std::int64_t upsertStockTransferItem(sql::Connection& c, const StockTransferItemsTableCompanion& row);
  static std::int64_t upsertStockTake(sql::Connection& c, const StockTakesTableCompanion& row);
  static std::int64_t upsertStockTakeItem(sql::Connection& c, const StockTakeItemsTableCompanion& row);

  // Writes the summary, updated_at = `now` and last_synced_at NULL; returns the rows changed (0 or 1).
  static std::int64_t updateStockTakeSummary(sql::Connection& c, std::int64_t stockTakeId,
                                             const StockTakeSummary& summary, sql::DateTime now);
  // Writes the count on the line with both ids, is_counted 1 and last_synced_at NULL; returns the rows
  // changed (0 or 1).
  static std::int64_t updateStockTakeItemCount(sql::Connection& c, std::int64_t lineId, std::int64_t stockTakeId,
                                               const StockTakeCount& count);
};
