// The stock mirror of the local database service: warehouses, stock locations, stock lines and stock
// movements written from their JSON maps, one row per statement in list order, and read back through the
// inventory reader.
#include "data/local/stock/local_stock.hpp"

#include <algorithm>
#include <stdexcept>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/database/daos/warehouse_dao.hpp"
#include "data/local/stock/stock_rows.hpp"
#include "data/models/warehouse/stock_item.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/local_time.hpp"
#include "sql/expression.hpp"

namespace {

using json = nlohmann::json;

// Casts to the column's own duration. Where that is coarser than the clock's, the remainder is cut
// off, so a stored time can differ slightly from the `Timestamp` it came from.
sql::DateTime asDateTime(Timestamp at) { return std::chrono::time_point_cast<sql::DateTime::duration>(at); }

// The id under the first key, or under the second when the first is missing or null; a nested object
// stands for its id.
std::optional<std::int64_t> idOf(const JsonFields& fields, std::string_view first, std::string_view second) {
  // The order of the two keys is their priority. Once the first key has a value the second is not
  // tried, even if that value cannot be turned into an id; the result is then empty.
  const json* value = fields.findFirst({first, second});
  return value ? LocalDbService::toInt(*value) : std::nullopt;
}

// The day a line's stock expires as its column keeps it: the expiry date's first ten characters.
std::optional<std::string> expiryDayOf(const nlohmann::json& date) {
  // A date that is missing or not text leaves the column null, so the line simply has no expiry
  // day.
  if (!date.is_string()) return std::nullopt;
  // A text like `YYYY-MM-DDThh:mm` keeps `YYYY-MM-DD`; one shorter than ten characters is kept
  // whole, because substr from 0 accepts any length. Days in this form sort and compare correctly
  // as plain text.
  return date.get_ref<const std::string&>().substr(0, 10);
}

std::string text(const JsonFields& fields, std::string_view key, std::string_view fallback = {}) {
  return LocalDbService::toText(fields.value(key), fallback);
}
bool localStockMirrorFlag(const JsonFields& fields, std::string_view key, bool fallback) {
  return LocalDbService::toBool(fields.value(key), fallback);
}

// Builds the table row of one warehouse. The columns hold what queries filter, search and sort by,
// while `dataJson` keeps the whole map, so that keys without a column come back when
// `warehouseRowToMap` reads the row.
WarehousesTableCompanion warehouseRow(const json& map, sql::DateTime now) {
  const JsonFields fields(map);
  const auto id = LocalDbService::toInt(fields.value("id"));
  // The id is the one field without a fallback: the row is upserted and later pruned by it. The
  // throw ends the list that `writeEach` is working through.
  if (!id) throw std::invalid_argument("Warehouse cache item requires id");
  return WarehousesTableCompanion{
      .id = *id,
      .name = text(fields, "name"),
      .code = text(fields, "code"),
      .warehouseType = text(fields, "warehouse_type", "main"),
      .isActive = localStockMirrorFlag(fields, "is_active", true),
      .isDefault = localStockMirrorFlag(fields, "is_default", false),
      .allowsNegativeStock = localStockMirrorFlag(fields, "allows_negative_stock", false),
      .city = text(fields, "city"),
      .country = text(fields, "country"),
      .dataJson = map.dump(),
      .lastSyncedAt = std::optional<sql::DateTime>(now),
  };
}

// Builds the row of one stock location. The parent may be missing, which leaves `parentId` null,
// but a location without its warehouse is refused, since reads and prunes of locations go by
// `warehouse_id`.
StockLocationsTableCompanion locationRow(const json& map, sql::DateTime now) {
  const JsonFields fields(map);
  const auto id = LocalDbService::toInt(fields.value("id"));
  const auto warehouseId = idOf(fields, "warehouse", "warehouse_id");
  if (!id || !warehouseId) throw std::invalid_argument("Stock location cache item requires id and warehouse");
  return StockLocationsTableCompanion{
      .id = *id,
      .warehouseId = *warehouseId,
      .parentId = idOf(fields, "parent", "parent_id"),
      .name = text(fields, "name"),
      .code = text(fields, "code"),
      .locationType = text(fields, "location_type", "bin"),
      .isActive = localStockMirrorFlag(fields, "is_active", true),
      .dataJson = map.dump(),
      .lastSyncedAt = std::optional<sql::DateTime>(now),
  };
}

// The ids are plain numbers, not optionals, because `productKeys` fills them only after it has
// found all three. Callers unpack them by position as id, warehouse, product; as all share one
// type, reordering the members would swap the ids without a compile error.
struct ProductKeys {
  std::int64_t id = 0;
  std::int64_t warehouseId = 0;
  std::int64_t productId = 0;
};

// The id, warehouse and product a stock line or movement requires.
ProductKeys productKeys(const JsonFields& fields, const char* missing) {
  const auto id = LocalDbService::toInt(fields.value("id"));
  const auto warehouseId = idOf(fields, "warehouse", "warehouse_id");
  const auto productId = idOf(fields, "product", "product_id");
  // `missing` is the caller's message, so the error says whether a stock line or a movement lacked
  // an id.
  if (!id || !warehouseId || !productId) throw std::invalid_argument(missing);
  return {*id, *warehouseId, *productId};
}

// A name of the line: the flat key's text, else the nested record's `name`.
std::optional<std::string> lineName(const json& map, const char* flat, const char* nested) {
  // A flat key that holds text wins even when that text is empty: `product_name` "" beside
  // `product_details.name` "Tea" gives "". `hasLineName` then reports no name and `completeLine`
  // looks further.
  if (const auto found = map.find(flat); found != map.end() && found->is_string()) return found->get<std::string>();
  if (const auto record = map.find(nested); record != map.end() && record->is_object()) {
    // The nested record counts only if its `name` is text; a number or null there is the same as
    // no name.
    if (const auto name = record->find("name"); name != record->end() && name->is_string()) return name->get<std::string>();
  }
  return std::nullopt;
}

// The first row of a read by id, if any.
std::optional<sql::Row> stockFactsRow(sql::Connection& c, const char* statement, std::int64_t id) {
  // `statement` must have exactly one `?`, which takes the id.
  const std::vector<sql::SqlValue> key{sql::SqlValue(id)};
  auto rows = c.select(statement, key);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

// The text of a column, or nothing if the column is not in the row, is not text or is blank.
// Blankness is judged on the trimmed text, but the text is returned untrimmed: " " gives nothing,
// " Tea " gives " Tea ".
std::optional<std::string> stockFactText(const sql::Row& row, const char* name) {
  const auto* value = row.find(name);
  if (!value || !value->isText() || trimText(value->asText()).empty()) return std::nullopt;
  return value->asText();
}

// A blank name counts as missing, so that `completeLine` replaces it instead of keeping an empty
// label.
bool hasLineName(const json& line, const char* flat, const char* nested) {
  const auto name = lineName(line, flat, nested);
  return name && !trimText(*name).empty();
}

// Whether the line says what it is counted in: a unit object, or a unit's name or symbol.
bool hasLineUnit(const json& line) {
  // Only a non-empty object counts here. A `unit` that is a bare id, such as 3, says nothing that
  // can be shown, so the search goes on to the name and symbol.
  for (const char* key : {"unit_details", "unit"}) {
    if (const auto found = line.find(key); found != line.end() && found->is_object() && !found->empty()) return true;
  }
  // The same key is passed as flat and nested, so both a plain text and an object with a `name`
  // under that key are accepted.
  return hasLineName(line, "unit_name", "unit_name") || hasLineName(line, "unit_symbol", "unit_symbol");
}

// A line without its unit (a compact row) takes the catalogue product's, so that its quantities keep their
// unit label.
void takeCatalogueUnit(sql::Connection& c, json& line) {
  // Checked first, so a line that already has its unit costs no query and its unit is never
  // replaced.
  if (hasLineUnit(line)) return;
  const auto productId = idOf(JsonFields(line), "product", "product_id");
  if (!productId) return;
  const auto product = stockFactsRow(c, "SELECT data_json FROM products WHERE id = ?", *productId);
  if (!product) return;
  // Missing or blank product JSON is read as "{}", which has no unit, so the line stays as it is.
  const json full = LocalDbService::safeJsonMap(stockFactText(*product, "data_json").value_or("{}"));
  // Only a non-empty unit object is copied. Writing an empty one would add a key that
  // `hasLineUnit` still treats as no unit.
  if (const auto unit = full.find("unit_details"); unit != full.end() && unit->is_object() && !unit->empty()) {
    line["unit_details"] = *unit;
  }
}

}  // namespace

// Fills in what a compact line lacks, in order of preference: the line's own values, then the
// stored line's if `keepStored` is set, then the product and warehouse tables. It edits `line` in
// place and writes nothing to the database, so it has to run before the line is turned into a row.
void stock_rows::completeLine(sql::Connection& c, json& line, bool keepStored) {
  // With both names present the line counts as full: the stored line is not merged in and the
  // stock value is left as sent. Just the unit may still be added.
  if (hasLineName(line, "product_name", "product_details") && hasLineName(line, "warehouse_name", "warehouse_details")) {
    takeCatalogueUnit(c, line);
    return;
  }
  const JsonFields fields(line);
  const auto id = LocalDbService::toInt(fields.value("id"));
  const auto productId = idOf(fields, "product", "product_id");
  const auto warehouseId = idOf(fields, "warehouse", "warehouse_id");
  // Noted before the merge below, because afterwards a stock value copied from the stored line
  // could not be told from one that came with the line.
  const bool valued = !line.value("stock_value", json()).is_null();
  if (keepStored && id) {
    if (const auto stored = stockFactsRow(c, "SELECT data_json FROM stock_items WHERE id = ?", *id)) {
      const json kept = LocalDbService::safeJsonMap(stockFactText(*stored, "data_json").value_or("{}"));
      for (const auto& [key, value] : kept.items()) {
        // Stored values fill only keys that are absent or null. What the line itself brings, such
        // as a new quantity, is never overwritten by the older copy.
        if (const auto own = line.find(key); own == line.end() || own->is_null()) line[key] = value;
      }
    }
  }
  // Asked again after the merge, since the stored line may have supplied the name; the product is
  // read only if it did not.
  if (productId && !hasLineName(line, "product_name", "product_details")) {
    if (const auto product = stockFactsRow(c, "SELECT name, sku, cost_price FROM products WHERE id = ?", *productId)) {
      if (const auto name = stockFactText(*product, "name")) line["product_name"] = *name;
      const auto sku = stockFactText(*product, "sku");
      // The SKU and the average cost fill gaps only. The catalogue's cost price stands in for an
      // average cost that neither the line nor its stored copy gave.
      if (sku && line.value("product_sku", json()).is_null()) line["product_sku"] = *sku;
      const auto* cost = product->find("cost_price");
      if (line.value("average_cost", json()).is_null() && cost && !cost->isNull()) line["average_cost"] = cost->asReal();
    }
  }
  // Same rule as for the product: the warehouse is read only if the merge left its name missing or
  // blank.
  if (warehouseId && !hasLineName(line, "warehouse_name", "warehouse_details")) {
    if (const auto warehouse = stockFactsRow(c, "SELECT name FROM warehouses WHERE id = ?", *warehouseId)) {
      if (const auto name = stockFactText(*warehouse, "name")) line["warehouse_name"] = *name;
    }
  }
  // Runs after the merge so that a unit kept from the stored line is preferred to the catalogue's.
  takeCatalogueUnit(c, line);
  // A value kept from the stored line was taken at its old quantity.
  if (!valued && !line.value("average_cost", json()).is_null()) {
    // Recalculated from the quantity the line has now. Stored at cost 2.5 with quantity 4, the
    // value was 10; if the new line brings quantity 6 and no value, it becomes 2.5 * 6 = 15.
    line["stock_value"] = LocalDbService::toDouble(line["average_cost"]) * LocalDbService::toDouble(line.value("quantity_on_hand", json()));
  } else if (!valued) {
    // Without a cost no value can be worked out, and one copied from the stored line would belong
    // to the old quantity, so the key is removed and the column becomes null.
    line.erase("stock_value");
  }
}

namespace {

// Builds the row of one stock line. `dataJson` is a dump of the map as it stands, so everything
// that should survive in the stored JSON must be in the map before this call.
StockItemsTableCompanion stockLineRow(const json& map, sql::DateTime now) {
  const JsonFields fields(map);
  const auto [id, warehouseId, productId] = productKeys(fields, "Stock item cache item requires id, warehouse, product");
  // A line that gives no available quantity is taken to have all its stock available: the column
  // falls back to the on-hand quantity, without subtracting the reserved one.
  const json* available = fields.find("quantity_available");
  return StockItemsTableCompanion{
      .id = id,
      .warehouseId = warehouseId,
      .productId = productId,
      .variantId = idOf(fields, "variant", "variant_id"),
      .locationId = idOf(fields, "location", "location_id"),
      .quantityOnHand = LocalDbService::toDouble(fields.value("quantity_on_hand")),
      .quantityReserved = LocalDbService::toDouble(fields.value("quantity_reserved")),
      .quantityAvailable = LocalDbService::toDouble(available ? *available : fields.value("quantity_on_hand")),
      .isLowStock = localStockMirrorFlag(fields, "is_low_stock", false),
      .isOutOfStock = localStockMirrorFlag(fields, "is_out_of_stock", false),
      .dataJson = map.dump(),
      .lastSyncedAt = std::optional<sql::DateTime>(now),
      .productName = lineName(map, "product_name", "product_details"),
      .warehouseName = lineName(map, "warehouse_name", "warehouse_details"),
      .reorderPoint = LocalDbService::toNullableDouble(fields.value("reorder_point")),
      .stockValue = LocalDbService::toNullableDouble(fields.value("stock_value")),
      .expiryDay = expiryDayOf(fields.value("expiry_date")),
  };
}

// Builds the row of one movement. `quantity` is stored as given; the direction of the movement is
// told by `movement_type`.
StockMovementsTableCompanion movementRow(const json& map, sql::DateTime now) {
  const JsonFields fields(map);
  const auto [id, warehouseId, productId] = productKeys(fields, "Stock movement cache item requires id, warehouse, product");
  return StockMovementsTableCompanion{
      .id = id,
      .warehouseId = warehouseId,
      .productId = productId,
      .movementType = text(fields, "movement_type"),
      .quantity = LocalDbService::toDouble(fields.value("quantity")),
      .createdAt = asDateTime(LocalDbService::toDateTime(fields.value("created_at"))),
      .dataJson = map.dump(),
      .lastSyncedAt = std::optional<sql::DateTime>(now),
  };
}

// A server line replaces the placeholder lines (negative ids) of the same warehouse, product, variant and
// location, a missing variant or location matching only a missing one; a goods receipt's placeholder without
// a location is replaced by the server's line of any location, since the server keeps such goods on its
// line. Then it is written. Two statements, not one transaction.
void upsertStockLine(sql::Connection& c, const StockItemsTableCompanion& row) {
  const std::int64_t id = row.id.value();
  // Only a line with a positive id clears placeholders. A placeholder being written itself leaves
  // the others alone.
  if (id > 0) {
    // In SQL, NULL = NULL is not true, so a missing variant or location is bound as -1 to match
    // the -1 that COALESCE gives for a null column.
    const std::vector<sql::SqlValue> key{row.warehouseId.value(), row.productId.value(),
                                         row.variantId.value().value_or(-1), row.locationId.value().value_or(-1)};
    // `?4` is the fourth bound value, the location, named by its number. `json_valid` is tested
    // inside the CASE because `json_extract` raises an error on malformed JSON, which would stop
    // the whole DELETE.
    const auto removed = c.execute(
        "DELETE FROM stock_items WHERE id < 0 AND warehouse_id = ? AND product_id = ? "
        "AND COALESCE(variant_id, -1) = ? AND (COALESCE(location_id, -1) = ?4 "
        "OR (location_id IS NULL AND CASE WHEN json_valid(data_json) THEN json_extract(data_json, '$.source') END "
        "= 'offline_goods_receipt'))",
        key);
    // The removal is announced only if a row really went.
    if (removed > 0) c.notifyUpdate("stock_items", sql::UpdateKind::remove);
  }
  WarehouseDao::upsertStockItem(c, row);
}

// A template so that one concrete instance, such as `upsertRow<WarehousesTableCompanion>`, can be
// handed to `writeEach` as its `write` argument.
template <class Row>
void upsertRow(sql::Connection& c, const Row& row) {
  sql::upsert(c, row);
}

// Each map converted and written in its turn: a map that cannot be converted stops the list there, and
// the rows written before it stay.
template <class Convert, class Write>
std::function<void(sql::Connection&)> writeEach(std::vector<json> maps, Convert convert, Write write) {
  // The job owns the maps, so it does not depend on the caller's list while it waits to run. The
  // time is read once, when the job starts, and so is the same for all rows of the list.
  return [maps = std::move(maps), convert, write](sql::Connection& c) {
    const sql::DateTime now = asDateTime(wallClockNow());
    for (const auto& map : maps) write(c, convert(map, now));
  };
}

}  // namespace

async::Task<std::vector<json>> LocalStock::selectWarehouseMaps(std::string table, std::vector<std::string> conditions,
                                                                   std::vector<sql::SqlValue> variables,
                                                                   std::optional<std::string> orderBy,
                                                                   std::optional<int> limit) {
  // The table, conditions, order and limit are fixed texts of the calling operations; values are bound.
  std::string statement = "SELECT * FROM " + table;
  // Conditions are joined with AND, so one containing OR must bring its own brackets. Two of them
  // give "WHERE warehouse_id = ? AND product_id = ?"; `variables` must follow the order of the
  // question marks.
  for (std::size_t i = 0; i < conditions.size(); ++i) statement += (i == 0 ? " WHERE " : " AND ") + conditions[i];
  if (orderBy) statement += " ORDER BY " + *orderBy;
  if (limit) statement += " LIMIT " + std::to_string(*limit);
  auto job = [statement, variables](sql::Connection& c) {
    std::vector<json> maps;
    // Rows become maps inside the job, so what leaves the connection is plain JSON.
    for (const auto& row : c.select(statement, variables)) maps.push_back(warehouseRowToMap(row));
    return maps;
  };
  const std::shared_ptr<AppDatabase> db = lease();  // kept open for this read across a switch
  co_return co_await db->run(std::move(job));
}

async::Task<void> LocalStock::insertWarehouseMaps(std::vector<json> warehouses) {
  for (const auto& warehouse : warehouses) {
    // `value` throws on JSON that is not an object, hence the test first. Ids are noted before the
    // write begins, so no warehouse is in the table through this call without `warehouseWrites_`
    // knowing of it.
    if (const auto id = LocalDbService::toInt(warehouse.is_object() ? warehouse.value("id", json()) : json())) {
      warehouseWrites_.note(*id);
    }
  }
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = writeEach(std::move(warehouses), warehouseRow, upsertRow<WarehousesTableCompanion>);
  co_await db->run(work);
}

// Newest first. The sort is stable, so movements with the same time keep the order they came in;
// the comparison must stay strict, since `>=` would break the ordering the sort requires.
void inMovementListOrder(std::vector<StockMovement>& movements) {
  std::stable_sort(movements.begin(), movements.end(),
                   [](const StockMovement& a, const StockMovement& b) { return a.createdAt > b.createdAt; });
}

async::Task<std::vector<json>> LocalStock::getWarehouseListItems(bool activeOnly, std::optional<std::string> search,
                                                                     std::optional<std::string> type) {
  std::vector<std::string> conditions;
  std::vector<sql::SqlValue> values;
  if (activeOnly) conditions.emplace_back("is_active = 1");
  // A type or search text of blanks alone sets no filter, so clearing the field in a form gives
  // the full list.
  if (type && !trimText(*type).empty()) {
    conditions.emplace_back("warehouse_type = ?");
    values.emplace_back(trimText(*type));
  }
  if (search && !trimText(*search).empty()) {
    // One pattern for the three columns; "%" and "_" typed by the user match themselves.
    const std::string pattern = sql::containsPattern(trimText(*search));
    // The brackets keep the three alternatives together when other conditions are joined with AND.
    // The doubled backslash is one backslash in the SQL, the escape character for the pattern.
    conditions.emplace_back("(name LIKE ? ESCAPE '\\' OR code LIKE ? ESCAPE '\\' OR city LIKE ? ESCAPE '\\')");
    // One bound value for each of the three question marks above.
    for (int i = 0; i < 3; ++i) values.emplace_back(pattern);
  }
  // `is_default` is 1 or 0, so descending order puts the default warehouse at the top and the rest
  // follow by name.
  co_return co_await selectWarehouseMaps("warehouses", std::move(conditions), std::move(values),
                                         "is_default DESC, name ASC");
}

async::Task<std::optional<json>> LocalStock::getWarehouseModel(std::int64_t id) {
  std::vector<std::string> conditions{"id = ?"};
  std::vector<sql::SqlValue> values{sql::SqlValue(id)};
  auto maps = co_await selectWarehouseMaps("warehouses", std::move(conditions), std::move(values), std::nullopt, 1);
  if (maps.empty()) co_return std::nullopt;
  co_return std::move(maps.front());
}

async::Task<void> LocalStock::insertStockLocationMaps(std::vector<json> locations) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = writeEach(std::move(locations), locationRow, upsertRow<StockLocationsTableCompanion>);
  co_await db->run(work);
}

async::Task<std::int64_t> LocalStock::pruneActiveStockLocationsNotIn(std::int64_t warehouseId, std::set<std::int64_t> listed) {
  // The prune is confined to active locations of this one warehouse. `listed` therefore needs to
  // cover just those; other warehouses' rows and inactive ones lie outside the condition.
  ServerList list{.table = "stock_locations", .listed = std::move(listed), .within = "warehouse_id = ? AND is_active = 1",
                  .values = {warehouseId}, .path = "/api/warehouse/locations/"};
  co_return co_await pruneServerList(lease(), std::move(list));
}

std::set<std::int64_t> LocalStock::locationsWrittenSince(std::uint64_t mark) const { return locationWrites_.since(mark); }

async::Task<std::int64_t> LocalStock::pruneWarehousesNotIn(std::set<std::int64_t> listed, std::uint64_t mark) {
  // The prune compares with what `keptBy` makes of the listed ids and the mark, not with the
  // server's list alone, so warehouses noted by `insertWarehouseMaps` can be taken into account.
  ServerList list{.table = "warehouses", .listed = warehouseWrites_.keptBy(std::move(listed), mark),
                  .path = "/api/warehouse/warehouses/"};
  co_return co_await pruneServerList(lease(), std::move(list));
}

async::Task<std::vector<json>> LocalStock::getStockLocationMaps(std::int64_t warehouseId) {
  std::vector<std::string> conditions{"warehouse_id = ?"};
  std::vector<sql::SqlValue> values{sql::SqlValue(warehouseId)};
  co_return co_await selectWarehouseMaps("stock_locations", std::move(conditions), std::move(values), "code ASC");
}

async::Task<void> LocalStock::insertStockItemModels(std::vector<json> lines, bool listedByDownload) {
  if (!listedByDownload) {
    for (const auto& line : lines) {
      const auto id = LocalDbService::toInt(line.is_object() ? line.value("id", json()) : json());
      // Lines that come from a download of the list are not noted, nor are lines with a negative
      // id, which are the device's own placeholders.
      if (id && *id > 0) stockLineWrites_.note(*id);
    }
  }
  const std::shared_ptr<AppDatabase> db = lease();
  // A line without its names (the server's compact form) keeps what the device knew of it.
  auto work = [lines = std::move(lines)](sql::Connection& c) {
    const sql::DateTime now = asDateTime(wallClockNow());
    // Copied because `completeLine` changes the line while the captured list is const.
    for (json line : lines) {
      // Must come before the row is built, since `stockLineRow` dumps the line into `data_json`.
      // Lines are completed and written in turn, so a second line with the same id already sees
      // the first one's stored values.
      stock_rows::completeLine(c, line, true);
      upsertStockLine(c, stockLineRow(line, now));
    }
  };
  co_await db->run(work);
}

async::Task<std::int64_t> LocalStock::pruneStockItemsNotIn(std::set<std::int64_t> listed, std::uint64_t mark,
                                                           std::set<std::int64_t> keptProducts) {
  ServerList list{.table = "stock_items", .listed = stockLineWrites_.keptBy(std::move(listed), mark),
                  .path = "/api/warehouse/stock-items/"};
  // The references stay valid because this coroutine holds both objects until the awaited run
  // below has ended.
  auto work = [&list, &keptProducts](sql::Connection& c) {
    return c.transaction([&] {
      // All stored lines of the kept products join the listed ids, whatever the server's list
      // said. This happens in the same transaction as the prune, so no line can be added between
      // the two.
      for (const std::int64_t product : keptProducts) {
        const std::vector<sql::SqlValue> key{product};
        for (const auto& row : c.select("SELECT id FROM stock_items WHERE product_id = ?", key)) {
          if (row["id"].isInteger()) list.listed.insert(row["id"].asInteger());
        }
      }
      return pruneServerRows(c, list);
    });
  };
  const std::shared_ptr<AppDatabase> db = lease();
  co_return co_await db->run(work);
}

async::Task<void> LocalStock::upsertStockItemMap(json line) {
  // A single line takes the same path as a list, so it too is completed and replaces its
  // placeholders.
  std::vector<json> one{std::move(line)};
  co_await insertStockItemModels(std::move(one));
}

async::Task<void> LocalStock::insertStockMovementModels(std::vector<json> movements) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = writeEach(std::move(movements), movementRow, upsertRow<StockMovementsTableCompanion>);
  co_await db->run(work);
}

async::Task<std::vector<json>> LocalStock::getStockMovementModels(std::optional<std::string> movementType,
                                                                      std::optional<std::int64_t> warehouseId) {
  std::vector<std::string> conditions;
  std::vector<sql::SqlValue> values;
  if (warehouseId) {
    conditions.emplace_back("warehouse_id = ?");
    values.emplace_back(*warehouseId);
  }
  // An empty type sets no filter. Unlike the warehouse type it is not trimmed, so the value has to
  // match the column exactly.
  if (movementType && !movementType->empty()) {
    conditions.emplace_back("movement_type = ?");
    values.emplace_back(*movementType);
  }
  co_return co_await selectWarehouseMaps("stock_movements", std::move(conditions), std::move(values), "created_at DESC");
}

namespace stock_rows {

// Writes on the caller's connection and does not complete the line. The stored JSON is replaced by
// a dump of `line`, so the caller has to start from the stored line if its other keys are to
// survive.
void upsertLine(sql::Connection& c, const json& line) { upsertStockLine(c, stockLineRow(line, asDateTime(wallClockNow()))); }

// An upsert by id: a movement with an id already in use overwrites that row, which is why callers
// take a fresh id for each movement.
void insertMovement(sql::Connection& c, const json& movement) {
  sql::upsert(c, movementRow(movement, asDateTime(wallClockNow())));
}

}  // namespace stock_rows

async::Task<void> LocalStock::deleteLocalStockLines(std::int64_t productId, std::int64_t warehouseId) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [productId, warehouseId](sql::Connection& c) {
    // The order follows the statement, warehouse then product, which is the reverse of the
    // parameters. Both are integers, so a swap would compile and delete the wrong lines.
    const std::vector<sql::SqlValue> key{warehouseId, productId};
    // Removes the product's lines in this warehouse for all variants and locations, server lines
    // and placeholders alike.
    if (c.execute("DELETE FROM stock_items WHERE warehouse_id = ? AND product_id = ?", key) > 0) {
      c.notifyUpdate("stock_items", sql::UpdateKind::remove);
    }
  };
  co_await db->run(work);
}

async::Task<void> LocalStock::deleteStockLocationCache(std::int64_t locationId) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [locationId](sql::Connection& c) {
    const std::vector<sql::SqlValue> key{locationId};
    if (c.execute("DELETE FROM stock_locations WHERE id = ?", key) > 0) c.notifyUpdate("stock_locations", sql::UpdateKind::remove);
  };
  co_await db->run(work);
}

async::Task<void> LocalStock::deleteWarehouseCache(std::int64_t warehouseId) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [warehouseId](sql::Connection& c) {
    const std::vector<sql::SqlValue> key{warehouseId};
    // Lines and locations go before the warehouse they refer to. Movements of the warehouse are
    // not touched and stay as history.
    c.execute("DELETE FROM stock_items WHERE warehouse_id = ?", key);
    c.execute("DELETE FROM stock_locations WHERE warehouse_id = ?", key);
    c.execute("DELETE FROM warehouses WHERE id = ?", key);
    // All three tables are announced whether or not rows were removed from them.
    for (const char* table : {"stock_items", "stock_locations", "warehouses"}) c.notifyUpdate(table, sql::UpdateKind::remove);
  };
  co_await db->run(work);
}
