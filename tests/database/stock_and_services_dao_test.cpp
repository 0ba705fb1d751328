/*
 * Checks how the warehouse and service DAOs write and list rows: upserts that merge into an
 * existing row, targeted updates that report how many rows they matched, and refusals that leave
 * nothing behind. Writes go through `dao().call`, or through static overloads on a transaction's
 * connection, and are read back by SQL or by the DAO. A companion made with `insert` is given the
 * columns a new row requires; one made with braces can lack them, which is how the refusals are
 * provoked.
 */
#include <gtest/gtest.h>

#include "database/database_fixture.hpp"
#include "sql/errors.hpp"

namespace {

class WarehouseDaoTest : public DatabaseFixture {
 protected:
  WarehouseDao& dao() { return db->warehouseDao(); }
};

TEST_F(WarehouseDaoTest, UpsertsUpdateInPlaceAndKeepAbsentColumns) {
  await(dao().call(&WarehouseDao::upsertWarehouse, WarehousesTableCompanion::insert("Main", "M", {.id = 5, .isDefault = true})));
  // `isDefault` is left out, so the stored 1 is kept while the name is overwritten. Neither write
  // states the type: "main" is filled in by default.
  await(dao().call(&WarehouseDao::upsertWarehouse, WarehousesTableCompanion::insert("Central", "C", {.id = 5})));
  const auto stored = row("SELECT * FROM warehouses");
  EXPECT_EQ(stored["name"].asText(), "Central");
  EXPECT_EQ(stored["is_default"].asInteger(), 1);
  EXPECT_EQ(stored["warehouse_type"].asText(), "main");

  // The fixed id makes the second write land on the first row; the transfer lines below have no
  // id, so they pile up.
  const auto line = StockItemsTableCompanion::insert(5, 9, {.id = -3, .quantityOnHand = 2.0});
  await(dao().call(&WarehouseDao::upsertStockItem, line));
  await(dao().call(&WarehouseDao::upsertStockItem, line));
  EXPECT_EQ(count("stock_items"), 1);
  await(dao().call(&WarehouseDao::upsertStockTransferItem, StockTransferItemsTableCompanion::insert(404, 9)));  // no header: fine
  await(dao().call(&WarehouseDao::upsertStockTransferItem, StockTransferItemsTableCompanion::insert(404, 9)));  // no id: a new row
  EXPECT_EQ(count("stock_transfer_items"), 2);
}

TEST_F(WarehouseDaoTest, TheInsertCheckRunsAlsoWhenTheRowExists) {
  await(dao().call(&WarehouseDao::upsertStockAdjustment, StockAdjustmentsTableCompanion::insert(1, 2, at(10), {.id = 7})));
  // Braces bypass `insert`, so the creation time can be missing. Row 7 already has one, but the
  // companion itself must carry it; the refusal comes before any change, so the status stays
  // "pending".
  auto withoutCreatedAt = dao().call(&WarehouseDao::upsertStockAdjustment, 
      StockAdjustmentsTableCompanion{.id = 7, .warehouseId = 1, .reasonId = 2, .status = "approved"});
  EXPECT_THROW(await(withoutCreatedAt), sql::InvalidDataError);
  EXPECT_EQ(row("SELECT status FROM stock_adjustments")["status"].asText(), "pending");
  auto lineWithoutChange = dao().call(&WarehouseDao::upsertStockAdjustmentItem, StockAdjustmentItemsTableCompanion{.adjustmentId = 7, .productId = 1});
  EXPECT_THROW(await(lineWithoutChange), sql::InvalidDataError);
}

TEST_F(WarehouseDaoTest, AnOfflineAdjustmentIsUndoneWithTheCallersTransaction) {
  auto apply = db->transaction([](sql::Connection& c) {
    WarehouseDao::upsertStockItem(c, StockItemsTableCompanion::insert(1, 9, {.id = -1, .quantityOnHand = 3.0}));
    WarehouseDao::upsertStockMovement(c, StockMovementsTableCompanion::insert(1, 9, "adjustment_in", at(5), {.id = -1}));
    // The refused write comes last so that there are two rows to undo. Its exception leaves the
    // callback, rolls the transaction back and comes out at `await`.
    WarehouseDao::upsertStockAdjustmentItem(c, StockAdjustmentItemsTableCompanion{.adjustmentId = -1});  // refused
  });
  EXPECT_THROW(await(apply), sql::InvalidDataError);
  EXPECT_EQ(count("stock_items"), 0);
  EXPECT_EQ(count("stock_movements"), 0);
}

TEST_F(WarehouseDaoTest, StockTakeSummaryAndCounts) {
  await(dao().call(&WarehouseDao::upsertStockTake, StockTakesTableCompanion::insert(
      3, at(100), {.id = 1, .takeNumber = "ST-1", .status = "in_progress", .filterCategoryId = std::int64_t{4},
                   .notes = "aisle 3", .lastSyncedAt = at(100)})));
  await(dao().call(&WarehouseDao::upsertStockTake, StockTakesTableCompanion::insert(3, at(100), {.id = 1})));  // notes absent: kept
  EXPECT_EQ(row("SELECT notes FROM stock_takes")["notes"].asText(), "aisle 3");
  auto withoutCreatedAt = dao().call(&WarehouseDao::upsertStockTake, StockTakesTableCompanion{.id = 1, .warehouseId = 3, .notes = ""});
  EXPECT_THROW(await(withoutCreatedAt), sql::InvalidDataError);

  const WarehouseDao::StockTakeSummary summary{.status = "counting", .totalItemsCounted = 2, .totalDiscrepancies = 1,
                                               .totalAdjustmentValue = 4.5, .dataJson = R"({"items":[]})"};
  // The result is the number of rows matched: 1 for take 1, and 0 for take 2, which does not
  // exist.
  EXPECT_EQ(await(dao().call(&WarehouseDao::updateStockTakeSummary, 1, summary, at(5000, 400))), 1);
  EXPECT_EQ(await(dao().call(&WarehouseDao::updateStockTakeSummary, 2, summary, at(5000, 400))), 0);
  const auto take = row("SELECT * FROM stock_takes WHERE id = 1");
  EXPECT_EQ(take["status"].asText(), "counting");
  EXPECT_EQ(take["total_discrepancies"].asInteger(), 1);
  // The column holds whole seconds: the 400 given beside 5000 is not kept.
  EXPECT_EQ(take["updated_at"].asInteger(), 5000);
  // The first upsert set 100 here; the summary update clears it.
  EXPECT_TRUE(take["last_synced_at"].isNull());
  EXPECT_EQ(take["synced"].asInteger(), 1);
  // Stated only by the first upsert: neither the later one, which left them out, nor the summary
  // touches the number and the filter.
  EXPECT_EQ(take["take_number"].asText(), "ST-1");
  EXPECT_EQ(take["filter_category_id"].asInteger(), 4);
  EXPECT_EQ(take["created_at"].asInteger(), 100);

  await(dao().call(&WarehouseDao::upsertStockTakeItem, StockTakeItemsTableCompanion::insert(
      1, 9, {.id = 11, .systemQuantity = 5.0, .countedById = std::int64_t{42},
             .countedByName = std::string("Sam"), .lastSyncedAt = at(100)})));
  const WarehouseDao::StockTakeCount zero{.countedQuantity = 0.0, .variance = -5.0, .notes = "empty", .countedAt = at(6000),
                                          .dataJson = "{}"};
  EXPECT_EQ(await(dao().call(&WarehouseDao::updateStockTakeItemCount, 11, 2, zero)), 0);  // the line belongs to another take
  EXPECT_TRUE(row("SELECT counted_quantity FROM stock_take_items")["counted_quantity"].isNull());
  EXPECT_EQ(await(dao().call(&WarehouseDao::updateStockTakeItemCount, 11, 1, zero)), 1);
  auto line = row("SELECT * FROM stock_take_items");
  // A count of zero is still a count: it is stored as 0.0 and flagged as counted, where an
  // uncounted line holds null. The variance is the caller's: 0 - 5 = -5.
  EXPECT_EQ(line["counted_quantity"], sql::SqlValue(0.0));
  EXPECT_EQ(line["variance"].asReal(), -5.0);
  EXPECT_EQ(line["is_counted"].asInteger(), 1);
  // Recording a count leaves the system quantity and the person who counted as they were, but
  // clears the sync time.
  EXPECT_EQ(line["system_quantity"].asReal(), 5.0);
  EXPECT_EQ(line["counted_by_id"].asInteger(), 42);
  EXPECT_EQ(line["counted_by_name"].asText(), "Sam");
  EXPECT_TRUE(line["last_synced_at"].isNull());
  // A recount replaces the earlier count and is not added to it: 4 against 5 gives -1.
  const WarehouseDao::StockTakeCount again{.countedQuantity = 4.0, .variance = -1.0, .notes = "again",
                                           .countedAt = at(7000), .dataJson = R"({"x":1})"};
  await(dao().call(&WarehouseDao::updateStockTakeItemCount, 11, 1, again));
  line = row("SELECT * FROM stock_take_items");
  EXPECT_EQ(line["counted_quantity"].asReal(), 4.0);
  EXPECT_EQ(line["counted_at"].asInteger(), 7000);
  EXPECT_EQ(line["notes"].asText(), "again");
  EXPECT_EQ(line["counted_by_name"].asText(), "Sam");
}

class ServicesDaoTest : public DatabaseFixture {
 protected:
  ServicesDao& dao() { return db->servicesDao(); }
};

TEST_F(ServicesDaoTest, ServicesListByCategoryThenNameInByteOrder) {
  auto service = [](std::int64_t id, std::string name, std::string category) {
    return BusinessServicesTableCompanion::insert(std::move(name), {.id = id, .category = std::move(category)});
  };
  // In byte order upper case sorts before lower: "Beauty" gives 3, "General" gives 4 and 2,
  // "beauty" gives 1 and 5. Ignoring case would merge the beauty groups and give 3, 1, 5, 4, 2.
  await(dao().call(&ServicesDao::upsertServices, std::vector{service(1, "b", "beauty"), service(2, "Zed", "General"), service(3, "a", "Beauty"),
                              service(4, "Alpha", "General"), service(5, "cut", "beauty")}));
  std::vector<std::int64_t> order;
  for (const auto& s : await(dao().call(&ServicesDao::getServices))) order.push_back(s.id);
  EXPECT_EQ(order, (std::vector<std::int64_t>{3, 4, 2, 1, 5}));

  await(dao().call(&ServicesDao::upsertService, BusinessServicesTableCompanion::insert("Cut", {.id = 9, .price = 10.0})));
  await(dao().call(&ServicesDao::upsertService, BusinessServicesTableCompanion::insert("Cut", {.id = 9, .price = 12.0})));
  EXPECT_EQ(await(dao().call(&ServicesDao::getServiceById, 9))->price, 12.0);
  EXPECT_EQ(await(dao().call(&ServicesDao::deleteService, 9)), 1);
  EXPECT_EQ(await(dao().call(&ServicesDao::getServiceById, 9)), std::nullopt);
  EXPECT_EQ(await(dao().call(&ServicesDao::deleteService, 9)), 0);
}

TEST_F(ServicesDaoTest, ABatchWithoutANameWritesNothing) {
  // Only the third lacks a name, yet the two before it are not kept either: a batch is written
  // whole or not at all.
  auto batch = dao().call(&ServicesDao::upsertServices, std::vector{BusinessServicesTableCompanion::insert("One", {.id = 1}),
                                     BusinessServicesTableCompanion::insert("Two", {.id = 2}),
                                     BusinessServicesTableCompanion{.id = 3}});
  EXPECT_THROW(await(batch), sql::InvalidDataError);
  EXPECT_EQ(count("business_services"), 0);
  // An empty batch is no error.
  await(dao().call(&ServicesDao::upsertServices, std::vector<BusinessServicesTableCompanion>{}));
  EXPECT_EQ(count("business_services"), 0);
  // A record needs its id; other columns may be left out, as the next test does.
  EXPECT_THROW(await(dao().call(&ServicesDao::upsertRecord, ServiceRecordsTableCompanion{})), sql::InvalidDataError);
}

TEST_F(ServicesDaoTest, RecordsNewestFirstAndPartialUpserts) {
  auto record = [](std::int64_t id, std::optional<sql::DateTime> created, std::optional<sql::DateTime> scheduled) {
    return ServiceRecordsTableCompanion{.id = id, .scheduledAt = scheduled, .createdAt = created};
  };
  // Latest creation first, then latest schedule, with missing times last: 2 at 20; then 4, 1 and
  // 3, all at 10, by schedule 8, 5 and none; then 5, which is scheduled but has no creation time.
  await(dao().call(&ServicesDao::upsertRecords, std::vector{record(1, at(10), at(5)), record(2, at(20), std::nullopt), record(3, at(10), std::nullopt),
                             record(4, at(10), at(8)), record(5, std::nullopt, at(1))}));
  std::vector<std::int64_t> order;
  for (const auto& r : await(dao().call(&ServicesDao::getRecords))) order.push_back(r.id);
  EXPECT_EQ(order, (std::vector<std::int64_t>{2, 4, 1, 3, 5}));

  await(dao().call(&ServicesDao::upsertRecord, ServiceRecordsTableCompanion{.id = 1, .customerName = "Ada", .quantity = 2.0}));
  // A partial write changes only the columns it states: the customer and quantity from the write
  // before stay, and so does the schedule from the batch.
  await(dao().call(&ServicesDao::upsertRecord, ServiceRecordsTableCompanion{.id = 1, .status = "completed"}));
  const auto stored = await(dao().call(&ServicesDao::getRecordById, 1));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, "completed");
  EXPECT_EQ(stored->customerName, "Ada");
  EXPECT_EQ(stored->quantity, 2.0);
  EXPECT_EQ(stored->scheduledAt, at(5));
  // No record 6 exists yet, so this inserts one, and the unstated payment status takes its
  // default.
  await(dao().call(&ServicesDao::upsertRecord, ServiceRecordsTableCompanion{.id = 6, .status = "in_progress"}));
  EXPECT_EQ(await(dao().call(&ServicesDao::getRecordById, 6))->paymentStatus, "unbilled");
  EXPECT_EQ(await(dao().call(&ServicesDao::deleteRecord, 42)), 0);
}

}  // namespace
