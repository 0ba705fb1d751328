/*
 * Writes the warehouse tables: row companions go through sql::upsert, and two narrower methods
 * rewrite the totals of a stock take and the count on one of its lines. The methods work on the
 * connection they are handed and keep no state, so a caller can group several writes in a
 * transaction of its own. The two updates clear last_synced_at in the same statement as the values
 * they change, so a row never holds new values beside its old sync time.
 */
#include "data/database/daos/warehouse_dao.hpp"

std::int64_t WarehouseDao::upsertWarehouse(sql::Connection& c, const WarehousesTableCompanion& row) { return sql::upsert(c, row); }

std::int64_t WarehouseDao::upsertStockLocation(sql::Connection& c, const StockLocationsTableCompanion& row) { return sql::upsert(c, row); }

std::int64_t WarehouseDao::upsertStockItem(sql::Connection& c, const StockItemsTableCompanion& row) { return sql::upsert(c, row); }

std::int64_t WarehouseDao::upsertStockMovement(sql::Connection& c, const StockMovementsTableCompanion& row) { return sql::upsert(c, row); }

std::int64_t WarehouseDao::upsertAdjustmentReason(sql::Connection& c, const AdjustmentReasonsTableCompanion& row) { return sql::upsert(c, row); }

std::int64_t WarehouseDao::upsertStockAdjustment(sql::Connection& c, const StockAdjustmentsTableCompanion& row) { return sql::upsert(c, row); }

std::int64_t WarehouseDao::upsertStockAdjustmentItem(sql::Connection& c, const StockAdjustmentItemsTableCompanion& row) { return sql::upsert(c, row); }

std::int64_t WarehouseDao::upsertStockTransfer(sql::Connection& c, const StockTransfersTableCompanion& row) { return sql::upsert(c, row); }

std::int64_t WarehouseDao::upsertStockTransferItem(sql::Connection& c, const StockTransferItemsTableCompanion& row) { return sql::upsert(c, row); }

std::int64_t WarehouseDao::upsertStockTake(sql::Connection& c, const StockTakesTableCompanion& row) { return sql::upsert(c, row); }

std::int64_t WarehouseDao::upsertStockTakeItem(sql::Connection& c, const StockTakeItemsTableCompanion& row) { return sql::upsert(c, row); }

std::int64_t WarehouseDao::updateStockTakeSummary(sql::Connection& c, std::int64_t stockTakeId,
                                                  const StockTakeSummary& summary, sql::DateTime now) {
  // Fields left out of the companion stay absent and keep their stored values. lastSyncedAt is
  // different: it is present and holds an empty optional, which writes NULL.
  const StockTakesTableCompanion row{
      .status = summary.status,
      .totalItemsCounted = summary.totalItemsCounted,
      .totalDiscrepancies = summary.totalDiscrepancies,
      .totalAdjustmentValue = summary.totalAdjustmentValue,
      .dataJson = summary.dataJson,
      .updatedAt = std::optional<sql::DateTime>(now),
      .lastSyncedAt = std::optional<sql::DateTime>(),
  };
  // An unknown id makes no row; the update matches nothing and answers 0.
  return sql::update(c, row, sql::columnsOf<StockTakesTable>().id.equals(stockTakeId));
}

std::int64_t WarehouseDao::updateStockTakeItemCount(sql::Connection& c, std::int64_t lineId, std::int64_t stockTakeId,
                                                    const StockTakeCount& count) {
  // isCounted is set outright, so a counted quantity of 0 still differs from a line not counted
  // yet.
  const StockTakeItemsTableCompanion row{
      .countedQuantity = std::optional<double>(count.countedQuantity),
      .variance = std::optional<double>(count.variance),
      .isCounted = true,
      .notes = count.notes,
      .countedAt = std::optional<sql::DateTime>(count.countedAt),
      .dataJson = count.dataJson,
      .lastSyncedAt = std::optional<sql::DateTime>(),
  };
  const auto& items = sql::columnsOf<StockTakeItemsTable>();
  // Both ids must match: a line id paired with another stock take changes nothing.
  return sql::update(c, row, items.id.equals(lineId) && items.stockTakeId.equals(stockTakeId));
}
