// Stock operations of the local database service: adjustments and their reasons, transfers between
// warehouses and stock takes, cached from the server's maps and applied to the local stock.
#include "core/utils/typed_number.hpp"
#include "data/local/stock/local_stock.hpp"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/database/daos/warehouse_dao.hpp"
#include "data/local/local_rows.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/stock/stock_temporary_ids.hpp"
#include "data/local/stock/stock_rows.hpp"
#include "data/services/local_time.hpp"
#include "data/services/offline_ids.hpp"

namespace {

using json = nlohmann::json;

// An adjustment smaller than this counts as no change, and a result below zero by no more than
// this still passes as zero.
constexpr double kAdjustmentEpsilon = 0.000001;
// The remainder of an outgoing move that counts as fully covered. Taking 0.8 from lines of 0.7 and
// 0.1 leaves about 8e-17 in floating point; without the tolerance that would be reported as
// missing stock.
constexpr double kTransferEpsilon = 0.000000001;
// The variance a counted line must exceed to be a discrepancy: 0.0005 is ignored, -2 is counted.
constexpr double kDiscrepancy = 0.001;

sql::DateTime localStockOperationsAsDateTime(Timestamp at) { return std::chrono::time_point_cast<sql::DateTime::duration>(at); }

// The record's "created_at" as its row keeps it.
sql::DateTime createdAtOf(const JsonFields& fields) {
  return localStockOperationsAsDateTime(LocalDbService::toDateTime(fields.value("created_at")));
}

// This moment as a row keeps it.
sql::DateTime rowTimeNow() { return localStockOperationsAsDateTime(wallClockNow()); }

// An empty `second` means the first key is the only one asked for, as with an item's own `id`.
// Otherwise the first key that has a value decides.
std::optional<std::int64_t> localStockOperationsIdOf(const JsonFields& fields, std::string_view first, std::string_view second = {}) {
  const json* value = second.empty() ? fields.find(first) : fields.findFirst({first, second});
  return value ? LocalDbService::toInt(*value) : std::nullopt;
}

std::string localStockOperationsText(const JsonFields& fields, std::string_view key, std::string_view fallback = {}) {
  return LocalDbService::toText(fields.value(key), fallback);
}

std::optional<std::string> nullableText(const JsonFields& fields, std::string_view key) {
  const json& value = fields.value(key);
  // Only null becomes a missing value. An empty text is returned as text, so a `value_or` at the
  // caller does not replace it.
  if (value.is_null()) return std::nullopt;
  return LocalDbService::textForm(value);
}

// Present, and not blank as text.
bool hasValue(const JsonFields& fields, std::string_view key) {
  const json* value = fields.find(key);
  // Zero has a text form and so counts as present. That is what lets `set_to` 0 empty a line while
  // a blank input field is ignored.
  return value && !value->is_null() && !trimText(LocalDbService::textForm(*value)).empty();
}

// Null, blank and unparseable values all give a null column, so a bad optional time does not stop
// the record from being stored.
std::optional<sql::DateTime> nullableTime(const json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_string() && trimText(value.get<std::string>()).empty()) return std::nullopt;
  const auto parsed = LocalDbService::toNullableDateTime(value);
  if (!parsed) return std::nullopt;
  return localStockOperationsAsDateTime(*parsed);
}

// The one-at-a-time hash of the text, cut to its low 30 bits.
std::int64_t stringHash(std::string_view localStockOperationsText) {
  // Unsigned 32-bit arithmetic wraps on overflow, which the shifts and sums rely on. Reading bytes
  // as unsigned char keeps the result the same on platforms where plain char is signed.
  std::uint32_t hash = 0;
  for (const unsigned char c : localStockOperationsText) {
    hash += c;
    hash += hash << 10;
    hash ^= hash >> 6;
  }
  hash += hash << 3;
  hash ^= hash >> 11;
  hash += hash << 15;
  // The mask leaves 0 to 1073741823, so negating the result cannot overflow.
  return static_cast<std::int64_t>(hash & 0x3FFFFFFFu);
}

// The id of an item cached without one: stable for the parent and the position, so caching a record twice
// (or caching and applying it) writes one row per item.
std::int64_t itemFallbackId(std::int64_t parentId, std::size_t position) {
  // The magnitude is taken in unsigned arithmetic because negating the smallest 64-bit id directly
  // would overflow.
  const std::uint64_t magnitude = parentId < 0 ? 0 - static_cast<std::uint64_t>(parentId) : static_cast<std::uint64_t>(parentId);
  // Parent -12 and position 3 hash the text "123". The result is negated, so it is never positive
  // and cannot take the place of a server item's positive id.
  return -stringHash(std::to_string(magnitude) + std::to_string(position));
}

// The numeric value of a column however it is stored. Null, such as the SUM over no rows, gives 0.
double number(const sql::SqlValue& value) {
  if (value.isInteger()) return static_cast<double>(value.asInteger());
  if (value.isReal()) return value.asReal();
  if (value.isText()) return LocalDbService::toDouble(json(value.asText()));
  return 0.0;
}

// Null gives an empty text, so callers can test for a missing name or SKU with `empty()`.
std::string columnText(const sql::SqlValue& value) {
  if (value.isNull()) return {};
  return LocalDbService::textForm(columnJson(value));
}

// Every column of a raw row but `data_json` over the stored JSON of that column.
json storedJson(const sql::Row& row) {
  const auto* stored = row.find("data_json");
  return stored && stored->isText() ? LocalDbService::safeJsonMap(stored->asText()) : json::object();
}

// `stored` (the row's stored JSON) with the row's columns written over it.
json rowOverStoredJson(const sql::Row& row, json stored) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    // The columns win: stored JSON with quantity 5 over a column of 8 gives 8. `data_json` itself
    // is left out so that the result does not contain a copy of itself.
    if (row.names()[i] != "data_json") stored[row.names()[i]] = columnJson(row.values()[i]);
  }
  return stored;
}

json rowOverStoredJson(const sql::Row& row) { return rowOverStoredJson(row, storedJson(row)); }

// Takes the values by value so that callers can write them as a braced list.
std::vector<sql::Row> selectWhere(sql::Connection& c, std::string_view statement, std::vector<sql::SqlValue> values) {
  return c.select(statement, values);
}

// `table` serves only to announce the change and has to name the table the statement deletes from.
// Nothing is announced when no row matched.
void deleteWhere(sql::Connection& c, std::string_view table, std::string_view statement, std::int64_t id) {
  const std::vector<sql::SqlValue> key{id};
  if (c.execute(statement, key) > 0) c.notifyUpdate(table, sql::UpdateKind::remove);
}

// A stored document with its lines: the table names are the program's own, never input.
struct DocumentTables {
  std::string_view documents;
  std::string_view lines;
  std::string_view documentColumn;  // the lines' column that holds the document's id
};
// The three texts are given by position: document table, line table, linking column. They share
// one type, so a mix-up would show only when the SQL runs.
constexpr DocumentTables kAdjustmentTables{"stock_adjustments", "stock_adjustment_items", "adjustment_id"};
constexpr DocumentTables kTransferTables{"stock_transfers", "stock_transfer_items", "transfer_id"};
constexpr DocumentTables kStockTakeTables{"stock_takes", "stock_take_items", "stock_take_id"};

// Removes the lines first, then the document, in the caller's transaction.
void deleteDocumentWithLines(sql::Connection& c, const DocumentTables& tables, std::int64_t id) {
  // Table and column names cannot be bound as SQL parameters, so they are joined into the
  // statement; the id is bound.
  deleteWhere(c, tables.lines,
              "DELETE FROM " + std::string(tables.lines) + " WHERE " + std::string(tables.documentColumn) + " = ?", id);
  deleteWhere(c, tables.documents, "DELETE FROM " + std::string(tables.documents) + " WHERE id = ?", id);
}

// The same in a transaction of its own.
async::Task<void> deleteDocument(std::shared_ptr<AppDatabase> db, DocumentTables tables, std::int64_t id) {
  // `db` is a parameter taken by value, so the coroutine keeps the database open until the job has
  // ended.
  auto work = [tables, id](sql::Connection& c) { deleteDocumentWithLines(c, tables, id); };
  co_await db->run(work);
}

using stock_ids::applyWithTemporaryIds;
using stock_ids::IdRun;
using stock_ids::kLineExists;
using stock_ids::kMovementExists;

struct WarehouseFacts {
  std::string name;
  bool allowsNegative = false;
};

WarehouseFacts readWarehouse(sql::Connection& c, std::int64_t warehouseId) {
  const auto rows = selectWhere(c, "SELECT id, name, code, allows_negative_stock FROM warehouses WHERE id = ? LIMIT 1",
                                {warehouseId});
  // A warehouse that is not stored on the device still gets a usable label, such as "Warehouse 7",
  // and keeps `allowsNegative` false, so stock there may not go below zero.
  WarehouseFacts facts{.name = "Warehouse " + std::to_string(warehouseId)};
  if (rows.empty()) return facts;
  const auto& name = rows.front()["name"];
  if (!name.isNull()) facts.name = columnText(name);
  facts.allowsNegative = LocalDbService::toBool(columnJson(rows.front()["allows_negative_stock"]), false);
  return facts;
}

// With `exists` false the texts are empty and the numbers 0; callers then use a placeholder name
// and do not update a product row.
struct ProductFacts {
  bool exists = false;
  std::string name;
  std::string sku;
  double lowStockLevel = 0.0;
  double costPrice = 0.0;
  std::optional<std::string> dataJson;
};

ProductFacts readProduct(sql::Connection& c, std::int64_t productId) {
  const auto rows = selectWhere(c,
                                "SELECT id, name, sku, stock_quantity, low_stock_threshold, reorder_point, cost_price, "
                                "data_json FROM products WHERE id = ? LIMIT 1",
                                {productId});
  ProductFacts facts;
  if (rows.empty()) return facts;
  const sql::Row& row = rows.front();
  facts.exists = true;
  facts.name = columnText(row["name"]);
  facts.sku = columnText(row["sku"]);
  // The higher of the two limits counts: a threshold of 5 and a reorder point of 8 give a level of
  // 8, so the warning comes at the earlier moment.
  facts.lowStockLevel = std::max(number(row["low_stock_threshold"]), number(row["reorder_point"]));
  facts.costPrice = number(row["cost_price"]);
  if (row["data_json"].isText()) facts.dataJson = row["data_json"].asText();
  return facts;
}

// A stock line's quantities after a change: on hand, reserved and available, the stock flags against the
// product's low-stock level, the time of the movement and the value at the product's cost.
void setLineQuantities(json& stockLine, double after, double reserved, const ProductFacts& product,
                       const std::string& stamp) {
  // With 10 after the change, 4 reserved and a low-stock level of 6, available is 6: low, since
  // the limit itself counts as low, but not out of stock. At a cost of 2.5 the value is 25,
  // because it is taken on the quantity on hand, not on the available one.
  const double available = after - reserved;
  stockLine["quantity_on_hand"] = after;
  stockLine["quantity_reserved"] = reserved;
  stockLine["quantity_available"] = available;
  stockLine["is_low_stock"] = available <= product.lowStockLevel;
  stockLine["is_out_of_stock"] = available <= 0;
  stockLine["last_movement_at"] = stamp;
  stockLine["stock_value"] = product.costPrice * after;
}

// The product's total over its lines in every warehouse, written to its row and its stored JSON (`full`,
// when the caller has read it already).
void refreshProductTotal(sql::Connection& c, std::int64_t productId, const ProductFacts& product, bool clampNegative,
                         const std::optional<std::string>& updatedAt, std::optional<json> full = std::nullopt) {
  // Summed from the table, so the changed line has to be written before this is called. With no
  // lines left the SUM is NULL, which `number` turns into 0.
  const auto sums = selectWhere(c, "SELECT SUM(quantity_on_hand) AS total FROM stock_items WHERE product_id = ?", {productId});
  double total = sums.empty() ? 0.0 : number(sums.front()["total"]);
  // Lines of 3 and -5 add up to -2, which is stored as 0 when the caller clamps.
  if (clampNegative && total < 0) total = 0;
  // The product's own JSON is the base, so its other keys survive the update.
  if (!full) full = product.dataJson ? LocalDbService::safeJsonMap(*product.dataJson) : json::object();
  (*full)["stock_quantity"] = total;
  (*full)["is_low_stock"] = total <= product.lowStockLevel;
  (*full)["is_out_of_stock"] = total <= 0;
  // Without a time from the caller the stored `updated_at` stays as it was.
  if (updatedAt) (*full)["updated_at"] = *updatedAt;
  // In the order of the question marks: total, JSON, then the product's id. The column and the
  // JSON get the same total, so readers of either agree.
  const std::vector<sql::SqlValue> update{total, full->dump(), productId};
  // A product missing from the table matches no row, and then nothing is announced.
  if (c.execute("UPDATE products SET stock_quantity = ?, data_json = ? WHERE id = ?", update) > 0) {
    c.notifyUpdate("products", sql::UpdateKind::update);
  }
}

// ---- adjustments ----

StockAdjustmentsTableCompanion adjustmentRow(const json& map, std::optional<std::string> syncQueueId, bool synced,
                                             sql::DateTime now) {
  // Each id is accepted under either of two keys, so maps written by the device and by the server
  // both fit.
  const JsonFields fields(map);
  const auto id = localStockOperationsIdOf(fields, "id", "adjustment_id");
  const auto warehouseId = localStockOperationsIdOf(fields, "warehouse", "warehouse_id");
  const auto reasonId = localStockOperationsIdOf(fields, "reason", "reason_id");
  // Refused before anything is written, since a row without these ids could not be found again or
  // tied to a warehouse.
  if (!id || !warehouseId || !reasonId) throw std::invalid_argument("Stock adjustment cache item requires id, warehouse, reason");
  // `lastSyncedAt` is set only for a synced record. One still waiting keeps null there and can
  // carry the id of its queue entry.
  return StockAdjustmentsTableCompanion{
      .id = *id,
      .adjustmentNumber = localStockOperationsText(fields, "adjustment_number"),
      .warehouseId = *warehouseId,
      .reasonId = *reasonId,
      .status = localStockOperationsText(fields, "status", "pending"),
      .synced = synced,
      .syncQueueId = std::move(syncQueueId),
      .dataJson = map.dump(),
      .createdAt = createdAtOf(fields),
      .lastSyncedAt = synced ? std::optional<sql::DateTime>(now) : std::nullopt,
  };
}

// Builds the row of one adjusted item. The item's own id wins; `fallbackId` is used when it has
// none, so the caller must pass the same one each time for the same item.
StockAdjustmentItemsTableCompanion adjustmentItemRow(const json& item, std::int64_t adjustmentId, std::int64_t fallbackId,
                                                     sql::DateTime now) {
  const JsonFields fields(item);
  const auto productId = localStockOperationsIdOf(fields, "product", "product_id");
  if (!productId) throw std::invalid_argument("Stock adjustment item cache item requires product");
  return StockAdjustmentItemsTableCompanion{
      .id = localStockOperationsIdOf(fields, "id").value_or(fallbackId),
      .adjustmentId = adjustmentId,
      .productId = *productId,
      .variantId = localStockOperationsIdOf(fields, "variant", "variant_id"),
      .locationId = localStockOperationsIdOf(fields, "location", "location_id"),
      .quantityBefore = LocalDbService::toDouble(fields.value("quantity_before")),
      .quantityChange = LocalDbService::toDouble(fields.value("quantity_change")),
      .quantityAfter = LocalDbService::toDouble(fields.value("quantity_after")),
      .dataJson = item.dump(),
      .lastSyncedAt = std::optional<sql::DateTime>(now),
  };
}

// Builds the row of one reason. A reason that does not say so is active and allows both
// directions; only the id is required.
AdjustmentReasonsTableCompanion reasonRow(const json& map, sql::DateTime now) {
  const JsonFields fields(map);
  const auto id = localStockOperationsIdOf(fields, "id");
  if (!id) throw std::invalid_argument("Adjustment reason cache item requires id");
  return AdjustmentReasonsTableCompanion{
      .id = *id,
      .name = localStockOperationsText(fields, "name"),
      .code = localStockOperationsText(fields, "code"),
      .direction = localStockOperationsText(fields, "direction", "both"),
      .isActive = LocalDbService::toBool(fields.value("is_active"), true),
      .dataJson = map.dump(),
      .lastSyncedAt = std::optional<sql::DateTime>(now),
  };
}

void writeAdjustmentItems(sql::Connection& c, const json& adjustment, sql::DateTime now) {
  const JsonFields fields(adjustment);
  const auto id = localStockOperationsIdOf(fields, "id", "adjustment_id");
  const json& items = fields.value("items");
  // An adjustment without an id or without a list of items leaves the item table as it is.
  if (!id || !items.is_array()) return;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Entries that are not objects are skipped but still use up their position, so the fallback
    // ids of the items after them do not shift.
    if (!items[i].is_object()) continue;
    WarehouseDao::upsertStockAdjustmentItem(c, adjustmentItemRow(items[i], *id, itemFallbackId(*id, i), now));
  }
}

// The reason shown on the movement: the flat name first, then the name in the nested details, then
// a general text, so a movement always has some reason.
std::string adjustmentReasonText(const JsonFields& fields) {
  if (const auto name = nullableText(fields, "reason_name")) return *name;
  const json& details = fields.value("reason_details");
  if (details.is_object()) {
    const JsonFields detailFields(details);
    if (const auto name = nullableText(detailFields, "name")) return *name;
  }
  return "Stock adjustment";
}

// The stock line of the item: same warehouse, product, variant and location, a missing id on either side
// counting as -1.
std::optional<sql::Row> findLine(sql::Connection& c, std::int64_t warehouseId, std::int64_t productId,
                                 std::optional<std::int64_t> variantId, std::optional<std::int64_t> locationId) {
  auto rows = selectWhere(c,
                          "SELECT * FROM stock_items WHERE warehouse_id = ? AND product_id = ? "
                          "AND COALESCE(variant_id, -1) = ? AND COALESCE(location_id, -1) = ? LIMIT 1",
                          {warehouseId, productId, variantId.value_or(-1), locationId.value_or(-1)});
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

// Applies an adjustment to the local stock on the caller's connection. For each item it works out
// the quantities before and after, then writes the stock line, the product's total, the adjustment
// item and a movement, in that order. Items without a product or without a real change are passed
// over.
void applyAdjustment(sql::Connection& c, const json& adjustment, IdRun& ids, Timestamp now) {
  const JsonFields fields(adjustment);
  const auto warehouseId = localStockOperationsIdOf(fields, "warehouse", "warehouse_id");
  const auto adjustmentId = localStockOperationsIdOf(fields, "id", "adjustment_id");
  const json& items = fields.value("items");
  // Without a warehouse or items there is nothing to apply, and the call ends quietly rather than
  // with an error.
  if (!warehouseId || !items.is_array() || items.empty()) return;
  // One stamp for the whole adjustment, so all its lines and movements carry the same time.
  const std::string stamp = formatLocalDateTime(now);
  const std::string reason = adjustmentReasonText(fields);
  const WarehouseFacts warehouse = readWarehouse(c, *warehouseId);

  for (std::size_t i = 0; i < items.size(); ++i) {
    const json& item = items[i];
    if (!item.is_object()) continue;
    const JsonFields itemFields(item);
    const auto productId = localStockOperationsIdOf(itemFields, "product", "product_id");
    std::optional<double> target;
    // `set_to` asks for a final quantity instead of a change. It may come as text from an input
    // field, so it is trimmed before it is read as a number.
    if (hasValue(itemFields, "set_to")) target = LocalDbService::toDouble(json(trimText(LocalDbService::textForm(itemFields.value("set_to")))));
    double change = LocalDbService::toDouble(itemFields.value("quantity_change"));
    // A tiny change can be dismissed here only when no target is given; with a target the real
    // change is not known until the current quantity has been read.
    if (!productId || (!target && std::abs(change) < kAdjustmentEpsilon)) continue;
    const auto variantId = localStockOperationsIdOf(itemFields, "variant", "variant_id");
    const auto locationId = localStockOperationsIdOf(itemFields, "location", "location_id");

    // Read anew for each item: an earlier item of the same product has already rewritten its
    // stored JSON, and an old copy would undo that.
    const ProductFacts product = readProduct(c, *productId);
    // The name sent with the item is preferred, then the catalogue's, then a label such as
    // "Product 15".
    std::string productName = nullableText(itemFields, "product_name")
                                  .value_or(product.exists && !product.name.empty() ? product.name
                                                                                    : "Product " + std::to_string(*productId));
    const std::string productSku = nullableText(itemFields, "product_sku").value_or(product.sku);
    // Looked up per item, so a second item for the same line starts from the quantity the first
    // one left.
    const std::optional<sql::Row> line = findLine(c, *warehouseId, *productId, variantId, locationId);

    // A starting quantity sent with the item is taken before the one on the stored line; a line
    // that does not exist yet starts at 0.
    const double before = hasValue(itemFields, "quantity_before") ? LocalDbService::toDouble(itemFields.value("quantity_before"))
                          : line                                  ? number((*line)["quantity_on_hand"])
                                                                  : 0.0;
    // Priority is `quantity_after`, then `set_to`, then the sum. From 12 with `set_to` 9, the
    // result is 9.
    const double after = hasValue(itemFields, "quantity_after") ? LocalDbService::toDouble(itemFields.value("quantity_after"))
                         : target                               ? *target
                                                                : before + change;
    if (target) {
      // With a target the change follows from the result: 9 - 12 = -3, which becomes an outgoing
      // movement of 3.
      change = after - before;
      // The count confirmed the stock as it was, so neither a line nor a movement is written.
      if (std::abs(change) < kAdjustmentEpsilon) continue;
    }
    // The tolerance lets a rounding remainder just below zero through. A warehouse that permits
    // negative stock is not checked at all.
    if (!warehouse.allowsNegative && after < -kAdjustmentEpsilon) {
      // The sign flag on the change shows whether stock was to be added or taken, with both
      // figures first rounded to three decimals.
      throw NegativeStockError(fmt::format("Stock adjustment would make stock negative for {}. Current: {}, change: {}.", productName,
                                           inTypedForm(fmt::format("{:.3f}", before)), inTypedForm(fmt::format("{:+.3f}", change))));
    }

    // Starting from the stored line keeps the keys not set below, such as an expiry date, because
    // the write replaces the whole stored JSON.
    json stockLine = line ? rowOverStoredJson(*line) : json::object();
    const double reserved = line ? number((*line)["quantity_reserved"]) : 0.0;
    // An existing line keeps its id and is overwritten; a new one gets a temporary id that `ids`
    // has checked against the lines with `kLineExists`.
    stockLine["id"] = line ? (*line)["id"].asInteger() : ids.take(c, kLineExists);
    stockLine["warehouse"] = *warehouseId;
    stockLine["warehouse_id"] = *warehouseId;
    stockLine["warehouse_name"] = warehouse.name;
    stockLine["product"] = *productId;
    stockLine["product_id"] = *productId;
    stockLine["product_name"] = productName;
    stockLine["product_sku"] = productSku;
    // Written only when the item names a variant or location, and under both keys, since readers
    // accept either.
    if (variantId) stockLine["variant"] = stockLine["variant_id"] = *variantId;
    if (locationId) stockLine["location"] = stockLine["location_id"] = *locationId;
    setLineQuantities(stockLine, after, reserved, product, stamp);
    stock_rows::upsertLine(c, stockLine);

    // Comes after the line is written, because the total is summed from the table. A negative
    // total is cut to 0 unless this warehouse permits negative stock.
    if (product.exists) refreshProductTotal(c, *productId, product, !warehouse.allowsNegative, stamp);

    if (adjustmentId) {
      // The item is stored again with the quantities that were really applied. It uses the same
      // fallback id as `writeAdjustmentItems`, so the row cached earlier is replaced instead of
      // doubled.
      json applied = item;
      applied["quantity_change"] = change;
      applied["quantity_before"] = before;
      applied["quantity_after"] = after;
      WarehouseDao::upsertStockAdjustmentItem(
          c, adjustmentItemRow(applied, *adjustmentId, itemFallbackId(*adjustmentId, i), localStockOperationsAsDateTime(now)));
    }

    // The item's own note is used if it has one, otherwise the adjustment's, otherwise an empty
    // text.
    std::string notes = nullableText(itemFields, "notes").value_or(nullableText(fields, "notes").value_or(""));
    // The quantity is stored without its sign; the movement type carries the direction. A change
    // of -3 from 12 is recorded as `adjustment_out`, quantity 3, before 12, after 9.
    stock_rows::insertMovement(c, json{
                                      {"id", ids.take(c, kMovementExists)},
                                      {"warehouse", *warehouseId},
                                      {"warehouse_id", *warehouseId},
                                      {"warehouse_name", warehouse.name},
                                      {"product", *productId},
                                      {"product_id", *productId},
                                      {"product_name", productName},
                                      {"product_sku", productSku},
                                      {"movement_type", change >= 0 ? "adjustment_in" : "adjustment_out"},
                                      {"movement_type_display", change >= 0 ? "Adjustment +" : "Adjustment -"},
                                      {"quantity", std::abs(change)},
                                      {"quantity_before", before},
                                      {"quantity_after", after},
                                      {"reference_type", "stock_adjustment"},
                                      {"reference_id", adjustmentId ? std::to_string(*adjustmentId) : std::string()},
                                      {"reason", reason},
                                      {"notes", notes},
                                      {"created_at", stamp},
                                  });
  }
}

// ---- transfers ----

StockTransfersTableCompanion transferRow(const json& map, sql::DateTime now) {
  const JsonFields fields(map);
  const auto id = localStockOperationsIdOf(fields, "id");
  const auto source = localStockOperationsIdOf(fields, "source_warehouse");
  const auto destination = localStockOperationsIdOf(fields, "destination_warehouse");
  // Both warehouses are required, and each is read under a single key, with no `_id` form accepted
  // here.
  if (!id || !source || !destination) throw std::invalid_argument("Stock transfer cache item requires id and warehouses");
  return StockTransfersTableCompanion{
      .id = *id,
      .transferNumber = localStockOperationsText(fields, "transfer_number"),
      .sourceWarehouseId = *source,
      .destinationWarehouseId = *destination,
      .status = localStockOperationsText(fields, "status", "draft"),
      .dataJson = map.dump(),
      .createdAt = createdAtOf(fields),
      .lastSyncedAt = std::optional<sql::DateTime>(now),
  };
}

StockTransferItemsTableCompanion transferItemRow(const json& map, sql::DateTime now) {
  const JsonFields fields(map);
  const auto id = localStockOperationsIdOf(fields, "id");
  const auto transferId = localStockOperationsIdOf(fields, "transfer", "transfer_id");
  const auto productId = localStockOperationsIdOf(fields, "product", "product_id");
  // There is no fallback id for transfer items. An item without its own id or its transfer's
  // throws, so `insertStockTransferModels` fills in the transfer first.
  if (!id || !transferId || !productId) throw std::invalid_argument("Stock transfer item cache item requires id, transfer, product");
  // The dispatched and received quantities stay null until they are known, which keeps "not yet"
  // apart from a quantity of 0.
  return StockTransferItemsTableCompanion{
      .id = *id,
      .transferId = *transferId,
      .productId = *productId,
      .variantId = localStockOperationsIdOf(fields, "variant", "variant_id"),
      .quantityRequested = LocalDbService::toDouble(fields.value("quantity_requested")),
      .quantityDispatched = LocalDbService::toNullableDouble(fields.value("quantity_dispatched")),
      .quantityReceived = LocalDbService::toNullableDouble(fields.value("quantity_received")),
      .dataJson = map.dump(),
      .lastSyncedAt = std::optional<sql::DateTime>(now),
  };
}

std::string movementDisplay(const std::string& type) {
  if (type == "transfer_in") return "Transfer in";
  if (type == "transfer_out") return "Transfer out";
  if (type == "production") return "Packed";
  if (type == "production_consumption") return "Used for packing";
  // A type without a label of its own is shown as it is, so a new movement type is still readable.
  return type;
}

// Carries out one move in two stages: first it decides which stock lines change and by how much,
// then it writes them with one movement each. Since a shortage is found in the first stage, a
// refused move has written nothing. The product's total is refreshed at the end.
void applyMove(sql::Connection& c, const LocalStockMove& move, IdRun& ids, Timestamp now) {
  const std::string stamp = formatLocalDateTime(now);
  const WarehouseFacts warehouse = readWarehouse(c, move.warehouseId);
  const ProductFacts product = readProduct(c, move.productId);
  const std::string productName = product.exists && !product.name.empty() ? product.name : "Product";
  // The location plays no part in the search, only warehouse, product and variant. The fullest
  // line comes first, so outgoing stock is taken from as few lines as possible and index 0 is
  // always the largest.
  const std::vector<sql::Row> candidates =
      selectWhere(c,
                  "SELECT * FROM stock_items WHERE warehouse_id = ? AND product_id = ? "
                  "AND COALESCE(variant_id, -1) = ? ORDER BY quantity_on_hand DESC",
                  {move.warehouseId, move.productId, move.options.variantId.value_or(-1)});

  // (candidate index or none for a new line, change), each line at most once.
  std::vector<std::pair<std::optional<std::size_t>, double>> allocation;
  if (move.quantity >= 0) {
    std::optional<std::size_t> receiving;
    // Incoming goods go to a line without a location if there is one, since the move does not say
    // where they were put.
    for (std::size_t k = 0; k < candidates.size() && !receiving; ++k) {
      if (candidates[k]["location_id"].isNull()) receiving = k;
    }
    // With no such line the fullest one receives the goods; with no line at all `receiving` stays
    // empty and a new line is made.
    if (!receiving && !candidates.empty()) receiving = 0;
    allocation.emplace_back(receiving, move.quantity);
  } else {
    // From lines of 7 and 5, a move of -10 takes 7 from the first and 3 from the second, and
    // nothing is left over.
    double left = -move.quantity;
    for (std::size_t k = 0; k < candidates.size() && left > kTransferEpsilon; ++k) {
      const double onHand = number(candidates[k]["quantity_on_hand"]);
      // A line at or below zero has nothing to give; taking from it would turn the sign of the
      // change around.
      if (onHand <= 0) continue;
      const double taken = std::min(onHand, left);
      allocation.emplace_back(k, -taken);
      left -= taken;
    }
    if (left > kTransferEpsilon) {
      // More was asked for than all lines hold together. This is an error unless the warehouse may
      // go negative.
      if (!warehouse.allowsNegative) {
        throw std::runtime_error("Not enough " + productName + " at " + warehouse.name + " for this transfer.");
      }
      if (candidates.empty()) {
        // With no line to charge, the shortage opens a new line with a negative quantity.
        allocation.emplace_back(std::nullopt, -left);
      } else {
        // The shortage is charged to the fullest line. From 7 and 5, a move of -15 leaves 3
        // uncovered, so the first line's change grows from -7 to -10 and it ends at -3.
        auto first = std::find_if(allocation.begin(), allocation.end(), [](const auto& pair) { return pair.first == 0u; });
        // The fullest line has no entry yet if it held nothing. An existing entry is enlarged
        // instead of adding a second one, because each write starts from the quantity read at the
        // beginning and a second would overwrite the first.
        if (first == allocation.end()) allocation.emplace_back(0u, -left);
        else first->second -= left;
      }
    }
  }

  // The product's stored JSON, read once for the lines that lack it and for the product's new total.
  std::optional<json> productJson;
  // Parses the product's JSON at the first need and keeps it, so several lines do not parse it
  // again; if no line needs it, it is left to the refresh of the total.
  const auto productStored = [&]() -> const json& {
    if (!productJson) productJson = product.dataJson ? LocalDbService::safeJsonMap(*product.dataJson) : json::object();
    return *productJson;
  };
  for (const auto& [index, change] : allocation) {
    // An empty index stands for a line that does not exist yet; it starts at 0 on hand and 0
    // reserved.
    const sql::Row* line = index ? &candidates[*index] : nullptr;
    const double before = line ? number((*line)["quantity_on_hand"]) : 0.0;
    const double after = before + change;
    const double reserved = line ? number((*line)["quantity_reserved"]) : 0.0;
    // Kept apart from the merged line because the check for `product_details` below looks at what
    // was stored, before columns and new values are laid over it.
    const json lineStored = line ? storedJson(*line) : json::object();
    json stockLine = line ? rowOverStoredJson(*line, lineStored) : json::object();
    stockLine["id"] = line ? (*line)["id"].asInteger() : ids.take(c, kLineExists);
    stockLine["warehouse"] = stockLine["warehouse_id"] = move.warehouseId;
    stockLine["warehouse_name"] = warehouse.name;
    stockLine["product"] = stockLine["product_id"] = move.productId;
    stockLine["product_name"] = productName;
    stockLine["product_sku"] = product.sku;
    const auto details = lineStored.find("product_details");
    // The product's record is added only to a line that lacks it, so details the server sent with
    // the line are not replaced.
    if (product.dataJson && (details == lineStored.end() || details->is_null())) stockLine["product_details"] = productStored();
    if (move.options.variantId) stockLine["variant"] = stockLine["variant_id"] = *move.options.variantId;
    setLineQuantities(stockLine, after, reserved, product, stamp);
    // Drops a `data_json` key that may have been inside the stored JSON, so that the line does not
    // carry an older copy of itself.
    stockLine.erase("data_json");
    // Three cases: no counting unit in the options leaves the line's as it is, an empty one
    // removes it, any other replaces it.
    if (move.options.countingUnit) {
      if (move.options.countingUnit->empty()) stockLine.erase("counting_unit");
      else stockLine["counting_unit"] = *move.options.countingUnit;
    }
    stock_rows::upsertLine(c, stockLine);

    // One movement for each line touched. A move of -10 split into 7 and 3 gives two movements
    // whose before and after quantities each fit their own line, both with the same reference.
    stock_rows::insertMovement(c, json{
                                      {"id", ids.take(c, kMovementExists)},
                                      {"warehouse", move.warehouseId},
                                      {"warehouse_id", move.warehouseId},
                                      {"warehouse_name", warehouse.name},
                                      {"product", move.productId},
                                      {"product_id", move.productId},
                                      {"product_name", productName},
                                      {"product_sku", product.sku},
                                      {"movement_type", move.movementType},
                                      {"movement_type_display", movementDisplay(move.movementType)},
                                      {"quantity", std::abs(change)},
                                      {"quantity_before", before},
                                      {"quantity_after", after},
                                      {"reference_type", move.options.referenceType},
                                      {"reference_id", move.referenceId},
                                      {"reason", move.reason},
                                      {"created_at", stamp},
                                  });
  }
  // After the loop, so that a line just created is included. This also reaches the product's other
  // lines in the warehouse, which the move itself did not touch.
  if (move.options.countingUnit) {
    LocalStock::setLocalCountingUnit(c, *move.options.countingUnit, move.productId, move.warehouseId);
  }
  // The total is not clamped here and `updated_at` is left alone. The JSON parsed above is handed
  // over; if it was never needed, the refresh parses it itself.
  if (product.exists) refreshProductTotal(c, move.productId, product, false, std::nullopt, std::move(productJson));
}

// ---- stock takes ----

StockTakesTableCompanion stockTakeRow(const json& map, sql::DateTime now) {
  const JsonFields fields(map);
  const auto id = localStockOperationsIdOf(fields, "id", "stock_take_id");
  const auto warehouseId = localStockOperationsIdOf(fields, "warehouse", "warehouse_id");
  if (!id || !warehouseId) throw std::invalid_argument("Stock take cache item requires id and warehouse");
  // The number may come under either key. Without one the column is an empty text, not null.
  const json* number = fields.findFirst({"take_number", "stock_take_number"});
  // A take stored this way counts as synced and has no queue entry. Its counters are first taken
  // from the map and default to 0; `refreshStockTakeSummary` then recounts them if items came
  // along.
  return StockTakesTableCompanion{
      .id = *id,
      .takeNumber = number ? LocalDbService::textForm(*number) : std::string(),
      .warehouseId = *warehouseId,
      .warehouseName = localStockOperationsText(fields, "warehouse_name"),
      .takeType = localStockOperationsText(fields, "take_type", "full"),
      .status = localStockOperationsText(fields, "status", "draft"),
      .filterCategoryId = localStockOperationsIdOf(fields, "filter_category", "filter_category_id"),
      .filterLocationId = localStockOperationsIdOf(fields, "filter_location", "filter_location_id"),
      .notes = localStockOperationsText(fields, "notes"),
      .totalItemsCounted = LocalDbService::toInt(fields.value("total_items_counted")).value_or(0),
      .totalDiscrepancies = LocalDbService::toInt(fields.value("total_discrepancies")).value_or(0),
      .totalAdjustmentValue = LocalDbService::toDouble(fields.value("total_adjustment_value")),
      .synced = true,
      .syncQueueId = std::optional<std::string>(),
      .startedAt = nullableTime(fields.value("started_at")),
      .completedAt = nullableTime(fields.value("completed_at")),
      .dataJson = map.dump(),
      .createdAt = createdAtOf(fields),
      .updatedAt = nullableTime(fields.value("updated_at")),
      .lastSyncedAt = std::optional<sql::DateTime>(now),
  };
}

// Builds the row of one line of a stock take. The product is required, while the id falls back to
// the one the caller derived from the line's position.
StockTakeItemsTableCompanion stockTakeItemRow(const json& item, std::int64_t fallbackId, std::int64_t stockTakeId,
                                              sql::DateTime now) {
  const JsonFields fields(item);
  const auto productId = localStockOperationsIdOf(fields, "product", "product_id");
  if (!productId) throw std::invalid_argument("Stock take item cache item requires product");
  const double system = LocalDbService::toDouble(fields.value("system_quantity"));
  const auto counted = LocalDbService::toNullableDouble(fields.value("counted_quantity"));
  auto variance = LocalDbService::toNullableDouble(fields.value("variance"));
  // A variance that was sent is kept. Otherwise 8 counted against 10 in the system gives -2, and a
  // line not yet counted keeps null, so it is not taken for an exact match.
  if (!variance && counted) variance = *counted - system;
  return StockTakeItemsTableCompanion{
      .id = localStockOperationsIdOf(fields, "id").value_or(fallbackId),
      .stockTakeId = stockTakeId,
      .stockItemId = localStockOperationsIdOf(fields, "stock_item", "stock_item_id"),
      .productId = *productId,
      .variantId = localStockOperationsIdOf(fields, "variant", "variant_id"),
      .locationId = localStockOperationsIdOf(fields, "location", "location_id"),
      .productName = localStockOperationsText(fields, "product_name"),
      .productSku = localStockOperationsText(fields, "product_sku"),
      .variantName = nullableText(fields, "variant_name"),
      .locationCode = nullableText(fields, "location_code"),
      .systemQuantity = system,
      .countedQuantity = counted,
      .variance = variance,
      .isCounted = LocalDbService::toBool(fields.value("is_counted"), false),
      .notes = localStockOperationsText(fields, "notes"),
      .countedAt = nullableTime(fields.value("counted_at")),
      .countedById = localStockOperationsIdOf(fields, "counted_by", "counted_by_id"),
      .countedByName = nullableText(fields, "counted_by_name"),
      .dataJson = item.dump(),
      .lastSyncedAt = std::optional<sql::DateTime>(now),
  };
}

// The lines of one take in the form the reader returns, ordered by id so that repeated reads list
// them alike.
std::vector<json> stockTakeItemMaps(sql::Connection& c, std::int64_t stockTakeId) {
  std::vector<json> items;
  for (const auto& row : selectWhere(c, "SELECT * FROM stock_take_items WHERE stock_take_id = ? ORDER BY id ASC", {stockTakeId})) {
    items.push_back(LocalStock::warehouseRowToMap(row));
  }
  return items;
}

// Recounts a take from its lines and stores the figures in both its columns and its JSON. It has
// to run after the lines are written, on the same connection; a take that is not stored is left
// alone.
void refreshStockTakeSummary(sql::Connection& c, std::int64_t stockTakeId) {
  const auto takes = selectWhere(c, "SELECT * FROM stock_takes WHERE id = ? LIMIT 1", {stockTakeId});
  if (takes.empty()) return;
  json take = LocalStock::warehouseRowToMap(takes.front());
  // Counted from the lines' own columns: one query, however many lines the take has. The lines stay in
  // their table only; the reader of takes adds them from there.
  const auto totals = selectWhere(c,
                                  "SELECT COALESCE(SUM(CASE WHEN is_counted THEN 1 ELSE 0 END), 0) AS counted, "
                                  "COALESCE(SUM(CASE WHEN is_counted AND ABS(COALESCE(variance, 0)) > ? THEN 1 ELSE 0 END), 0) "
                                  "AS discrepancies FROM stock_take_items WHERE stock_take_id = ?",
                                  {kDiscrepancy, stockTakeId});
  // COALESCE in the statement turns the NULL of an empty sum into 0, so a take without lines can
  // still be read as an integer.
  const std::int64_t counted = totals.empty() ? 0 : totals.front()["counted"].asInteger();
  const std::int64_t discrepancies = totals.empty() ? 0 : totals.front()["discrepancies"].asInteger();
  std::string status = LocalDbService::toText(jsonMember(take, "status"), "draft");
  // The first counted line moves a take on from "in_progress" to "counting". Other statuses are
  // kept, so a recount does not reopen a completed take.
  if (status == "in_progress" && counted > 0) status = "counting";
  take["status"] = status;
  take["total_items_counted"] = counted;
  take["total_discrepancies"] = discrepancies;
  // A copy of the lines in the take's JSON would go stale with the next count, so it is dropped
  // here.
  take.erase("items");
  // The adjustment value is passed through as it was stored; only the status and the two counters
  // are worked out here.
  WarehouseDao::updateStockTakeSummary(c, stockTakeId,
                                       {.status = status,
                                        .totalItemsCounted = counted,
                                        .totalDiscrepancies = discrepancies,
                                        .totalAdjustmentValue = LocalDbService::toDouble(jsonMember(take, "total_adjustment_value")),
                                        .dataJson = take.dump()},
                                       rowTimeNow());
}

}  // namespace

// ---- adjustments ----

async::Task<void> LocalStock::applyStockAdjustmentMapLocally(json adjustment) {
  // The time is taken before the job is queued, so the movements show when the adjustment was
  // made, not when the connection got to it.
  const Timestamp now = wallClockNow();
  auto apply = [adjustment = std::move(adjustment), now](sql::Connection& c, IdRun& ids) { applyAdjustment(c, adjustment, ids, now); };
  // `applyWithTemporaryIds` runs the job and supplies the `IdRun` from which new lines and
  // movements take their ids.
  co_await applyWithTemporaryIds(lease(), std::move(apply));
}

async::Task<void> LocalStock::insertStockAdjustmentMap(json adjustment, std::optional<std::string> syncQueueId, bool synced) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [adjustment = std::move(adjustment), syncQueueId = std::move(syncQueueId), synced](sql::Connection& c) {
    const sql::DateTime now = rowTimeNow();
    // Stores the record and its items without touching stock lines or product totals; those change
    // only through `applyStockAdjustmentMapLocally`. Both writes share one time.
    WarehouseDao::upsertStockAdjustment(c, adjustmentRow(adjustment, syncQueueId, synced, now));
    writeAdjustmentItems(c, adjustment, now);
  };
  co_await db->run(work);
}

// Removes the record and its items only. Stock already changed by the adjustment and the movements
// it left stay as they are.
async::Task<void> LocalStock::deleteStockAdjustment(std::int64_t id) { co_await deleteDocument(lease(), kAdjustmentTables, id); }

async::Task<void> LocalStock::insertAdjustmentReasons(std::vector<json> reasons) {
  for (const auto& reason : reasons) {
    // Noted before the write, so that `pruneAdjustmentReasonsNotIn` can take reasons written since
    // its mark into account.
    if (const auto id = localStockOperationsIdOf(JsonFields(reason), "id")) reasonWrites_.note(*id);
  }
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [reasons = std::move(reasons)](sql::Connection& c) {
    const sql::DateTime now = rowTimeNow();
    // Reasons are converted one at a time, so one without an id throws when its turn comes, after
    // those before it have been handed to the upsert.
    for (const auto& reason : reasons) WarehouseDao::upsertAdjustmentReason(c, reasonRow(reason, now));
  };
  co_await db->run(work);
}

async::Task<std::vector<json>> LocalStock::getAdjustmentReasons() {
  // Offers only reasons still in use; `getAllAdjustmentReasons` returns the inactive ones too.
  std::vector<std::string> conditions{"is_active = 1"};
  std::vector<sql::SqlValue> values;
  co_return co_await selectWarehouseMaps("adjustment_reasons", std::move(conditions), std::move(values), "name ASC");
}

async::Task<std::vector<json>> LocalStock::getAllAdjustmentReasons() {
  // Left empty on purpose of the query: no condition means no WHERE clause, so inactive reasons
  // are included.
  std::vector<std::string> conditions;
  std::vector<sql::SqlValue> values;
  co_return co_await selectWarehouseMaps("adjustment_reasons", std::move(conditions), std::move(values), "name ASC");
}

async::Task<std::optional<json>> LocalStock::getAdjustmentReasonById(std::int64_t id) {
  std::vector<std::string> conditions{"id = ?"};
  std::vector<sql::SqlValue> values{sql::SqlValue(id)};
  auto maps = co_await selectWarehouseMaps("adjustment_reasons", std::move(conditions), std::move(values), std::nullopt, 1);
  // No match is an ordinary result here and gives an empty optional, not an error.
  if (maps.empty()) co_return std::nullopt;
  co_return std::move(maps.front());
}

async::Task<std::int64_t> LocalStock::pruneAdjustmentReasonsNotIn(std::set<std::int64_t> listed, std::uint64_t mark) {
  // The ids to keep are the server's list as `keptBy` returns it for the mark, so a reason stored
  // while the list was being fetched can be spared.
  ServerList list{.table = "adjustment_reasons", .listed = reasonWrites_.keptBy(std::move(listed), mark),
                  .path = "/api/warehouse/adjustment-reasons/"};
  co_return co_await pruneServerList(lease(), std::move(list));
}

async::Task<void> LocalStock::deleteAdjustmentReasonLocal(std::int64_t id) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [id](sql::Connection& c) {
    // Adjustments that used the reason keep its id in `reason_id`; no other table is changed.
    deleteWhere(c, "adjustment_reasons", "DELETE FROM adjustment_reasons WHERE id = ?", id);
  };
  co_await db->run(work);
}

// ---- transfers ----

async::Task<void> LocalStock::applyLocalTransferStock(std::string movementType, std::int64_t productId, std::string reason,
                                                          std::string referenceId, std::int64_t warehouseId, double quantity,
                                                          LocalStockMoveOptions options) {
  const Timestamp now = wallClockNow();
  // Filled by position. `reason` and `referenceId` are neighbours of the same type, so swapping
  // them would compile and mix up the two texts on each movement.
  LocalStockMove move{std::move(movementType), productId, std::move(reason), std::move(referenceId),
                      warehouseId,             quantity,  std::move(options)};
  auto apply = [move = std::move(move), now](sql::Connection& c, IdRun& ids) { applyMove(c, move, ids, now); };
  co_await applyWithTemporaryIds(lease(), std::move(apply));
}

async::Task<void> LocalStock::applyLocalTransferMoves(std::vector<LocalStockMove> moves) {
  // Calls the overload that works on an open connection, where the transaction is opened.
  auto apply = [moves = std::move(moves)](sql::Connection& c, IdRun& ids) { applyLocalTransferMoves(c, moves, ids); };
  co_await applyWithTemporaryIds(lease(), std::move(apply));
}

// For callers that already hold a connection and an `IdRun`. All moves draw ids from the same run
// and share one time.
void LocalStock::applyLocalTransferMoves(sql::Connection& c, const std::vector<LocalStockMove>& moves, IdRun& ids) {
  const Timestamp now = wallClockNow();
  // One transaction for the whole list: if a later move finds too little stock and throws, the
  // earlier ones are undone with it, so goods cannot leave one warehouse without arriving in the
  // other.
  c.transaction([&] {
    for (const auto& move : moves) applyMove(c, move, ids, now);
  });
}

async::Task<void> LocalStock::insertStockTransferModels(std::vector<json> transfers) {
  for (const auto& transfer : transfers) {
    // A transfer without a readable id is not noted; it is refused later, when its row is built.
    if (const auto id = localStockOperationsIdOf(JsonFields(transfer), "id")) transferWrites_.note(*id);
  }
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [transfers = std::move(transfers)](sql::Connection& c) {
    const sql::DateTime now = rowTimeNow();
    for (const auto& transfer : transfers) {
      WarehouseDao::upsertStockTransfer(c, transferRow(transfer, now));
      const json& items = jsonMember(transfer, "items");
      // A transfer listed without its items updates only its own row, and item rows stored earlier
      // stay.
      if (!items.is_array()) continue;
      for (const auto& item : items) {
        // A line listed inside its transfer belongs to it, whether or not it repeats the transfer's id.
        if (!jsonMember(item, "transfer").is_null() || !jsonMember(item, "transfer_id").is_null()) {
          // The item names its transfer itself and is stored unchanged.
          WarehouseDao::upsertStockTransferItem(c, transferItemRow(item, now));
          continue;
        }
        // A copy is needed to add the transfer's id, as the captured list is const. Without that
        // id `transferItemRow` would throw.
        json line = item;
        line["transfer"] = jsonMember(transfer, "id");
        WarehouseDao::upsertStockTransferItem(c, transferItemRow(line, now));
      }
    }
  };
  co_await db->run(work);
}

async::Task<std::vector<json>> LocalStock::getStockTransferModels() {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [](sql::Connection& c) {
    std::vector<json> transfers;
    for (const auto& row : c.select("SELECT * FROM stock_transfers ORDER BY created_at DESC")) {
      json transfer = LocalStock::warehouseRowToMap(row);
      const auto id = LocalDbService::toInt(jsonMember(transfer, "id"));
      // Without an id the items could not be looked up, so such a row is left out of the result.
      if (!id) continue;
      json items = json::array();
      for (const auto& item : selectWhere(c, "SELECT * FROM stock_transfer_items WHERE transfer_id = ?", {*id})) {
        items.push_back(LocalStock::warehouseRowToMap(item));
      }
      // Replaces the items that came with the transfer's stored JSON by those in the item table,
      // which may have been updated since.
      transfer["items"] = std::move(items);
      transfers.push_back(std::move(transfer));
    }
    return transfers;
  };
  co_return co_await db->run(work);
}

// The transfer and its items go; stock moved because of it is not moved back.
async::Task<void> LocalStock::deleteStockTransferLocal(std::int64_t id) { co_await deleteDocument(lease(), kTransferTables, id); }

// ---- stock takes ----

async::Task<void> LocalStock::insertStockTakeMap(json stockTake) {
  // Accepts the same two keys as `stockTakeRow`, so each take that can be stored is also noted for
  // the prune.
  if (const auto id = localStockOperationsIdOf(JsonFields(stockTake), "id", "stock_take_id")) stockTakeWrites_.note(*id);
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [stockTake = std::move(stockTake)](sql::Connection& c) {
    const sql::DateTime now = rowTimeNow();
    WarehouseDao::upsertStockTake(c, stockTakeRow(stockTake, now));
    const JsonFields fields(stockTake);
    const auto id = localStockOperationsIdOf(fields, "id", "stock_take_id");
    const json& items = fields.value("items");
    // A take that comes without a list of items is stored as sent, and its counters are not
    // recounted.
    if (!id || !items.is_array()) return;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!items[i].is_object()) continue;
      // The fallback id comes from the position in the list, skipped entries included, so storing
      // the same take again updates its lines instead of adding new ones.
      WarehouseDao::upsertStockTakeItem(c, stockTakeItemRow(items[i], itemFallbackId(*id, i), *id, now));
    }
    // After the lines, since the counters are taken from them. From here on the recounted figures
    // replace those sent with the take.
    refreshStockTakeSummary(c, *id);
  };
  co_await db->run(work);
}

async::Task<std::int64_t> LocalStock::pruneStockTransfersNotIn(std::set<std::int64_t> listed, std::uint64_t mark) {
  // `dependents` names the item table and its linking column, so that the items of a pruned
  // transfer can go with it.
  ServerList list{.table = "stock_transfers", .listed = transferWrites_.keptBy(std::move(listed), mark),
                  .path = "/api/warehouse/transfers/", .dependents = {{"stock_transfer_items", "transfer_id"}}};
  co_return co_await pruneServerList(lease(), std::move(list));
}

async::Task<std::int64_t> LocalStock::pruneStockTakesNotIn(std::set<std::int64_t> listed, std::uint64_t mark) {
  // As for transfers: the lines hang on the take by `stock_take_id` and are named here so that
  // none stay behind without their take.
  ServerList list{.table = "stock_takes", .listed = stockTakeWrites_.keptBy(std::move(listed), mark),
                  .path = "/api/warehouse/stock-takes/", .dependents = {{"stock_take_items", "stock_take_id"}}};
  co_return co_await pruneServerList(lease(), std::move(list));
}

async::Task<std::vector<json>> LocalStock::getStockTakeMaps(std::optional<std::string> status,
                                                                std::optional<std::int64_t> warehouseId) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [status = std::move(status), warehouseId](sql::Connection& c) {
    std::string statement = "SELECT * FROM stock_takes";
    std::vector<sql::SqlValue> values;
    std::vector<std::string> conditions;
    if (warehouseId) {
      conditions.emplace_back("warehouse_id = ?");
      values.emplace_back(*warehouseId);
    }
    // An empty status means no filter, the same as none given.
    if (status && !status->empty()) {
      conditions.emplace_back("status = ?");
      values.emplace_back(*status);
    }
    // Conditions and values are added in the same steps above, so their order agrees whichever
    // filters are set.
    for (std::size_t i = 0; i < conditions.size(); ++i) statement += (i == 0 ? " WHERE " : " AND ") + conditions[i];
    statement += " ORDER BY created_at DESC";
    std::vector<json> takes;
    for (const auto& row : c.select(statement, values)) {
      json take = LocalStock::warehouseRowToMap(row);
      // The lines are read from their own table because the summary refresh removes them from the
      // take's JSON.
      if (const auto id = LocalDbService::toInt(jsonMember(take, "id"))) take["items"] = stockTakeItemMaps(c, *id);
      takes.push_back(std::move(take));
    }
    return takes;
  };
  co_return co_await db->run(work);
}

// Removes the take with its lines; quantities in the stock table are not affected.
async::Task<void> LocalStock::deleteStockTake(std::int64_t id) { co_await deleteDocument(lease(), kStockTakeTables, id); }

async::Task<std::optional<json>> LocalStock::updateStockTakeCountMap(std::int64_t itemId, std::optional<std::string> notes,
                                                                         std::int64_t stockTakeId, double countedQuantity) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [itemId, notes = std::move(notes), stockTakeId, countedQuantity](sql::Connection& c) -> std::optional<json> {
    // Both ids must match, so an item that belongs to another take is not changed and the caller
    // gets an empty result. The same statement serves for the read before and after the update.
    constexpr std::string_view kItem = "SELECT * FROM stock_take_items WHERE id = ? AND stock_take_id = ? LIMIT 1";
    const auto rows = selectWhere(c, kItem, {itemId, stockTakeId});
    if (rows.empty()) return std::nullopt;
    json item = LocalStock::warehouseRowToMap(rows.front());
    const double system = LocalDbService::toDouble(jsonMember(item, "system_quantity"));
    // No notes given keeps the stored ones, while an empty text clears them.
    const std::string noteText = notes ? *notes : LocalDbService::toText(jsonMember(item, "notes"));
    const Timestamp now = wallClockNow();
    item["counted_quantity"] = countedQuantity;
    // Counted minus system: 8 counted against 10 gives -2, so a shortage is negative. The same
    // formula is used in `stockTakeItemRow`.
    item["variance"] = countedQuantity - system;
    item["is_counted"] = true;
    item["notes"] = noteText;
    item["counted_at"] = formatLocalDateTime(now);
    // The columns and the JSON receive the same figures, because the reader merges both and the
    // summary counts from the columns.
    WarehouseDao::updateStockTakeItemCount(c, itemId, stockTakeId,
                                           {.countedQuantity = countedQuantity,
                                            .variance = countedQuantity - system,
                                            .notes = noteText,
                                            .countedAt = localStockOperationsAsDateTime(now),
                                            .dataJson = item.dump()});
    // Must follow the update of the item, so that this count is included in the take's totals and
    // can move its status on.
    refreshStockTakeSummary(c, stockTakeId);
    // Read back so that the caller gets the item as stored; the edited map is the fallback if the
    // row is no longer there.
    const auto again = selectWhere(c, kItem, {itemId, stockTakeId});
    if (again.empty()) return item;
    return LocalStock::warehouseRowToMap(again.front());
  };
  co_return co_await db->run(work);
}

void LocalStock::setLocalCountingUnit(sql::Connection& c, const json& countingUnit, std::int64_t productId,
                                          std::int64_t warehouseId) {
  // Takes the product's lines in this warehouse whatever their variant or location, so they all
  // show the same unit.
  const auto lines = selectWhere(c, "SELECT id, data_json FROM stock_items WHERE warehouse_id = ? AND product_id = ?",
                                 {warehouseId, productId});
  for (const auto& line : lines) {
    json stored = storedJson(line);
    // Null, an empty object or anything that is not an object removes the unit; the other keys of
    // the stored JSON are kept.
    if (countingUnit.is_object() && !countingUnit.empty()) stored["counting_unit"] = countingUnit;
    else stored.erase("counting_unit");
    const std::vector<sql::SqlValue> update{stored.dump(), line["id"]};
    c.execute("UPDATE stock_items SET data_json = ? WHERE id = ?", update);
  }
  // Announced once after the loop instead of once per line, and not at all if the product has no
  // line here.
  if (!lines.empty()) c.notifyUpdate("stock_items", sql::UpdateKind::update);
}

async::Task<void> LocalStock::setLocalCountingUnit(json countingUnit, std::int64_t productId, std::int64_t warehouseId) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [countingUnit = std::move(countingUnit), productId, warehouseId](sql::Connection& c) {
    // Calls the overload above that works on an open connection; `applyMove` uses that one
    // directly, within its own job.
    setLocalCountingUnit(c, countingUnit, productId, warehouseId);
  };
  co_await db->run(work);
}
