// The purchase records cache of the local database service: one side table holding every purchasing record
// seen, as its JSON text beside columns derived from it for sorting, filtering and lookups.
#include "data/local/purchases/local_purchases.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/utils/parallel_runs.hpp"
#include "core/utils/text.hpp"
#include "data/local/local_rows.hpp"
#include "data/database/server_rows.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;
using Keys = std::vector<const char*>;

// The first of the keys whose value, as trimmed text, is not empty.
std::string firstText(const json& record, const Keys& keys) {
  for (const char* key : keys) {
    std::string text = trimText(LocalDbService::toText(jsonMember(record, key)));
    if (!text.empty()) return text;
  }
  return {};
}

// The keys that derive the number, title, secondary status and main date of one record type.
struct TypeKeys {
  Keys number, title, secondary, date;
};

TypeKeys typeKeys(const std::string& type) {
  if (type == "supplier") return {{"supplier_code", "code"}, {"name", "supplier_name"}, {"supplier_type"}, {"updated_at", "created_at"}};
  if (type == "supplier_product") {
    return {{"supplier_sku", "product_sku"}, {"supplier_product_name", "product_name"}, {"currency"}, {"updated_at", "created_at"}};
  }
  if (type == "purchase_requisition") {
    return {{"requisition_number"}, {"title", "requisition_number"}, {"priority"}, {"needed_by", "created_at"}};
  }
  if (type == "request_for_quotation") {
    return {{"rfq_number"}, {"title", "rfq_number"}, {"secondary_status"}, {"issue_date", "due_date", "created_at"}};
  }
  if (type == "supplier_quotation") {
    return {{"quotation_number"}, {"supplier_name", "quotation_number"}, {"secondary_status"}, {"quote_date", "created_at"}};
  }
  if (type == "purchase_order") return {{"po_number"}, {"supplier_name", "po_number"}, {"urgency"}, {"order_date", "created_at"}};
  if (type == "goods_receipt") {
    return {{"receipt_number"}, {"supplier_name", "receipt_number"}, {"secondary_status"}, {"receipt_date", "created_at"}};
  }
  if (type == "supplier_invoice") {
    return {{"invoice_number"}, {"supplier_name", "invoice_number"}, {"secondary_status"}, {"invoice_date", "created_at"}};
  }
  if (type == "purchase_payment") {
    return {{"payment_number"}, {"supplier_name", "payment_number"}, {"payment_method"}, {"payment_date", "created_at"}};
  }
  return {{"number", "code"}, {"title", "name", "number"}, {"secondary_status"}, {"updated_at", "created_at"}};
}

bool keepsTitleOrder(const std::string& type) { return type == "supplier" || type == "supplier_product"; }

// The lists' order: suppliers and catalogue links by title, the other types newest first (ties by id).
const char* listOrder(const std::string& type) {
  return keepsTitleOrder(type) ? " ORDER BY title COLLATE NOCASE ASC, id ASC"
                               : " ORDER BY COALESCE(primary_date, created_at, updated_at) DESC, id DESC";
}

std::string purchaseNumber(const std::string& type, const json& record) {
  std::string number = firstText(record, typeKeys(type).number);
  if (number.empty() && !jsonMember(record, "id").is_null()) number = LocalDbService::toText(jsonMember(record, "id"));
  return number;
}

std::string purchaseTitle(const std::string& type, const json& record) {
  std::string title = firstText(record, typeKeys(type).title);
  return title.empty() ? purchaseNumber(type, record) : title;
}

std::string purchaseStatus(const std::string& type, const json& record) {
  std::string status = trimText(LocalDbService::toText(jsonMember(record, "status")));
  if (!status.empty() || !keepsTitleOrder(type)) return status;
  return LocalDbService::toBool(jsonMember(record, "is_active"), true) ? "active" : "inactive";
}

std::optional<Timestamp> purchasePrimaryDate(const std::string& type, const json& record) {
  const TypeKeys keys = typeKeys(type);
  for (const char* key : keys.date) {
    const json& date = jsonMember(record, key);
    if (date.is_null() || (date.is_string() && trimView(date.get_ref<const std::string&>()).empty())) continue;
    if (auto instant = LocalDbService::toNullableDateTime(date)) return instant;
  }
  return std::nullopt;
}

std::optional<std::int64_t> purchaseInt(const json& record, const Keys& keys) {
  for (const char* key : keys) {
    if (auto id = LocalDbService::toInt(jsonMember(record, key))) return id;
  }
  return std::nullopt;
}

Keys supplierKeys() { return {"supplier", "supplier_id"}; }
Keys purchaseOrderKeys() { return {"purchase_order", "purchase_order_id", "po_id"}; }
Keys warehouseKeys() { return {"warehouse", "warehouse_id"}; }
Keys invoiceKeys() { return {"invoice", "invoice_id"}; }

std::string nowText() { return LocalSalesDocuments::salesDocumentInstantText(wallClockNow()); }

// A record time as stored: the instant as fixed-width UTC text, else its trimmed text, else now.
std::string purchaseDateText(const json& time) {
  if (auto instant = LocalDbService::toNullableDateTime(time)) return LocalSalesDocuments::salesDocumentInstantText(*instant);
  std::string text = trimText(LocalDbService::toText(time));
  return text.empty() ? nowText() : text;
}

double purchaseTotal(const json& record) {
  for (const char* key : {"total_amount", "estimated_total", "line_total", "subtotal"}) {
    if (const json& total = jsonMember(record, key); !total.is_null()) return LocalDbService::toDouble(total);
  }
  return 0;
}

// What an upsert needs of the stored row: its JSON text and sync state, and the copy's `items` and `lines`
// (those it has), read out of the text by SQLite rather than by decoding the whole copy.
struct StoredRow {
  bool exists = false;
  std::string data;
  bool synced = false;
  bool queued = false;
  json lines = json::object();
};

StoredRow storedRow(sql::Connection& c, const std::string& type, std::int64_t id) {
  const std::vector<sql::SqlValue> key{type, id};
  const auto rows = c.select(
      "SELECT data_json, synced, sync_queue_id, "
      "CASE WHEN json_valid(data_json) THEN json_type(data_json, '$.items') END AS items_type, "
      "CASE WHEN json_valid(data_json) THEN json_extract(data_json, '$.items') END AS items, "
      "CASE WHEN json_valid(data_json) THEN json_type(data_json, '$.lines') END AS lines_type, "
      "CASE WHEN json_valid(data_json) THEN json_extract(data_json, '$.lines') END AS lines "
      "FROM purchase_records_cache WHERE entity_type = ? AND id = ? LIMIT 1",
      key);
  StoredRow stored;
  if (rows.empty()) return stored;
  const sql::Row& row = rows.front();
  stored.exists = true;
  stored.data = row["data_json"].isText() ? row["data_json"].asText() : std::string();
  stored.synced = LocalDbService::toBool(columnJson(row["synced"]), true);
  stored.queued = !row["sync_queue_id"].isNull();
  for (const char* lines : {"items", "lines"}) {
    const sql::SqlValue& kind = row[std::string(lines) + "_type"];
    if (kind.isNull()) continue;
    const std::string kindText = kind.asText();
    if (kindText == "array" || kindText == "object") {
      stored.lines[lines] = json::parse(row[lines].asText(), nullptr, false);
    } else {
      stored.lines[lines] = columnJson(row[lines]);
    }
  }
  return stored;
}

// Stores one record under its type and id, the lines of the stored copy kept when the record carries none.
void upsertPurchaseCacheRecordUnchecked(sql::Connection& c, const std::string& type, json given,
                                        const std::optional<std::string>& syncQueueId, bool synced) {
  const auto id = LocalDbService::toInt(jsonMember(given, "id"));
  if (!id) throw std::invalid_argument("Purchase cache " + type + " record requires id");
  json record = std::move(given);
  const StoredRow stored = storedRow(c, type, *id);
  for (const char* lines : {"items", "lines"}) {
    if ((!record.is_object() || !record.contains(lines)) && stored.lines.contains(lines)) {
      record[lines] = stored.lines.at(lines);
    }
  }
  std::string data = record.dump();
  // The same synced copy again (a refresh of a record that did not change): nothing to write.
  if (stored.exists && synced && !syncQueueId && stored.synced && !stored.queued && stored.data == data) return;
  const auto date = purchasePrimaryDate(type, record);
  const std::vector<sql::SqlValue> values{
      type,
      *id,
      purchaseNumber(type, record),
      purchaseTitle(type, record),
      purchaseStatus(type, record),
      firstText(record, typeKeys(type).secondary),
      sql::SqlValue(purchaseInt(record, supplierKeys())),
      sql::SqlValue(purchaseInt(record, purchaseOrderKeys())),
      sql::SqlValue(purchaseInt(record, warehouseKeys())),
      sql::SqlValue(purchaseInt(record, {"product", "product_id"})),
      sql::SqlValue(purchaseInt(record, invoiceKeys())),
      LocalDbService::toDouble(jsonMember(record, "amount")),
      purchaseTotal(record),
      date ? sql::SqlValue(LocalSalesDocuments::salesDocumentInstantText(*date)) : sql::SqlValue(),
      std::int64_t{synced ? 1 : 0},
      sql::SqlValue(syncQueueId),
      std::move(data),
      purchaseDateText(jsonMember(record, "created_at")),
      purchaseDateText(jsonMember(record, "updated_at")),
      synced ? sql::SqlValue(nowText()) : sql::SqlValue(),
  };
  c.execute(
      // Updated in place when the row exists: index entries whose columns did not change stay untouched.
      "INSERT INTO purchase_records_cache (entity_type, id, number, title, status, secondary_status, "
      "supplier_id, purchase_order_id, warehouse_id, product_id, invoice_id, amount, total_amount, primary_date, "
      "synced, sync_queue_id, data_json, created_at, updated_at, last_synced_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
      "ON CONFLICT (entity_type, id) DO UPDATE SET number = excluded.number, title = excluded.title, "
      "status = excluded.status, secondary_status = excluded.secondary_status, supplier_id = excluded.supplier_id, "
      "purchase_order_id = excluded.purchase_order_id, warehouse_id = excluded.warehouse_id, "
      "product_id = excluded.product_id, invoice_id = excluded.invoice_id, amount = excluded.amount, "
      "total_amount = excluded.total_amount, primary_date = excluded.primary_date, synced = excluded.synced, "
      "sync_queue_id = excluded.sync_queue_id, data_json = excluded.data_json, created_at = excluded.created_at, "
      "updated_at = excluded.updated_at, last_synced_at = excluded.last_synced_at",
      values);
}

std::string lowered(const json& text) { return lowerText(LocalDbService::toText(text)); }

// A text filter as applied: trimmed and lower-cased; none when empty.
std::optional<std::string> textFilter(const std::optional<std::string>& given) {
  if (!given) return std::nullopt;
  std::string text = lowerText(trimView(*given));
  if (text.empty()) return std::nullopt;
  return text;
}

// The members a search looks in, in the order their texts are joined.
constexpr std::array<std::string_view, 20> kPurchaseSearchMembers{
    "number",       "title",          "supplier_code", "supplier_name",      "name",       "contact_person", "email",
    "phone",        "product_name",   "product_sku",   "invoice_number",     "po_number",  "receipt_number",
    "requisition_number", "rfq_number", "quotation_number", "reference", "notes", "items", "lines"};

bool matchesSearch(const json& map, const std::string& search) {
  std::string haystack;
  bool first = true;
  for (const std::string_view key : kPurchaseSearchMembers) {
    if (!std::exchange(first, false)) haystack += ' ';
    haystack += LocalDbService::toText(jsonMember(map, key));
  }
  return lowerText(haystack).find(search) != std::string::npos;
}

// The filters the derived columns answer (they are written from the record by the same readers): the
// references, the status and the main date.
struct ColumnFilter {
  std::string where;
  std::vector<sql::SqlValue> arguments;
};

ColumnFilter columnFilter(const std::string& type, const PurchaseCacheQuery& query) {
  // The kinds listed by title name themselves as the title index does, so that it serves them.
  ColumnFilter filter{keepsTitleOrder(type) ? "entity_type IN ('supplier', 'supplier_product') AND entity_type = ?"
                                            : "entity_type = ?",
                      {type}};
  const auto sameId = [&filter](const std::optional<std::int64_t>& wanted, const char* column) {
    if (!wanted) return;
    filter.where += std::string(" AND ") + column + " = ?";
    filter.arguments.emplace_back(*wanted);
  };
  sameId(query.supplierId, "supplier_id");
  sameId(query.purchaseOrderId, "purchase_order_id");
  sameId(query.warehouseId, "warehouse_id");
  sameId(query.invoiceId, "invoice_id");
  if (const auto status = textFilter(query.status)) {
    filter.where += " AND lower(status) = ?";
    filter.arguments.emplace_back(*status);
  }
  // A supplier's type is written beside it as its secondary status, from the same record: the rows of
  // another type are left out before their stored copies are decoded (the copy still decides, in
  // `matchesRecord`; a row without the column is kept for it).
  if (const auto supplierType = textFilter(query.supplierType); supplierType && type == "supplier") {
    filter.where += " AND (secondary_status IS NULL OR secondary_status = '' OR lower(secondary_status) = ?)";
    filter.arguments.emplace_back(*supplierType);
  }
  if (query.startDate || query.endDate) filter.where += " AND primary_date IS NOT NULL";
  if (query.startDate) {
    filter.where += " AND primary_date >= ?";
    filter.arguments.emplace_back(LocalSalesDocuments::salesDocumentInstantText(*query.startDate));
  }
  if (query.endDate) {
    filter.where += " AND primary_date <= ?";
    filter.arguments.emplace_back(LocalSalesDocuments::salesDocumentInstantText(*query.endDate + std::chrono::seconds(86400)));
  }
  return filter;
}

// Whether a filter needs the stored copy itself.
bool filtersRecords(const PurchaseCacheQuery& query) {
  return textFilter(query.search) || textFilter(query.supplierType) || textFilter(query.urgency) ||
         textFilter(query.paymentMethod) || query.isPreferred;
}

// The filters `columnFilter` leaves to the stored copy.
bool matchesRecord(const json& map, const PurchaseCacheQuery& query) {
  const auto sameText = [&map](const std::optional<std::string>& given, const char* key) {
    const auto wanted = textFilter(given);
    return !wanted || lowered(jsonMember(map, key)) == *wanted;
  };
  if (!sameText(query.supplierType, "supplier_type") || !sameText(query.urgency, "urgency") ||
      !sameText(query.paymentMethod, "payment_method")) {
    return false;
  }
  if (query.isPreferred && LocalDbService::toBool(jsonMember(map, "is_preferred"), false) != *query.isPreferred) return false;
  const auto search = textFilter(query.search);
  return !search || matchesSearch(map, *search);
}

// The queued writes of the sync queue: waiting, being sent, or failed and kept for the user.
struct QueuedWrites {
  std::set<std::string> ids;
  std::vector<sql::Row> rows;
};

QueuedWrites queuedWrites(sql::Connection& c) {
  QueuedWrites queued;
  queued.rows = c.select(
      "SELECT id, entity_type, entity_id, data FROM sync_queue WHERE status IN ('pending', 'processing', 'failed')");
  for (const auto& row : queued.rows) {
    if (row["id"].isText()) queued.ids.insert(row["id"].asText());
  }
  return queued;
}

std::string textColumn(const sql::SqlValue& value) { return value.isNull() ? std::string() : LocalDbService::toText(columnJson(value)); }

// The records of `type` a queued write names: its own, and the order a queued receipt is against or the
// invoice a queued payment pays (their local copies carry the write's effect).
std::set<std::int64_t> namedByQueue(const QueuedWrites& queued, const std::string& type) {
  const char* reference = type == "purchase_order" ? "goods_receipt" : type == "supplier_invoice" ? "purchase_payment" : nullptr;
  const Keys keys = type == "purchase_order" ? purchaseOrderKeys() : invoiceKeys();
  std::set<std::int64_t> named;
  for (const auto& row : queued.rows) {
    const std::string writeType = textColumn(row["entity_type"]);
    if (writeType == type) {
      if (auto id = LocalDbService::toInt(json(textColumn(row["entity_id"])))) named.insert(*id);
    } else if (reference && writeType == reference) {
      const json data = LocalDbService::safeJsonMap(textColumn(row["data"]));
      if (auto id = purchaseInt(data, keys)) named.insert(*id);
    }
  }
  return named;
}

std::set<std::int64_t> pendingIds(sql::Connection& c, const std::string& type) {
  std::set<std::int64_t> pending;
  const QueuedWrites queued = queuedWrites(c);
  if (queued.rows.empty()) return pending;
  const std::vector<sql::SqlValue> key{type};
  const auto unsynced = c.select("SELECT id, sync_queue_id FROM purchase_records_cache WHERE entity_type = ? AND synced = 0", key);
  if (unsynced.empty()) return pending;
  const std::set<std::int64_t> named = namedByQueue(queued, type);
  for (const auto& row : unsynced) {
    if (!row["id"].isInteger()) continue;
    const std::int64_t id = row["id"].asInteger();
    const std::string queueId = textColumn(row["sync_queue_id"]);
    if ((!queueId.empty() && queued.ids.contains(queueId)) || named.contains(id)) pending.insert(id);
  }
  return pending;
}

}  // namespace

namespace {

// The row's columns in name order (the stored copy's column left out): the order of the map's members,
// so that they are merged into it in one walk. One order serves every row of a select.
std::vector<std::size_t> columnsByName(const std::vector<std::string>& names) {
  std::vector<std::size_t> order;
  order.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] != "data_json") order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [&names](std::size_t a, std::size_t b) { return names[a] < names[b]; });
  return order;
}

// The read-back map of a row (see `purchaseCacheRowToMap`); `byName` is `columnsByName` of its columns.
json purchaseRowMap(const sql::Row& row, const std::vector<std::size_t>& byName) {
  const sql::SqlValue* stored = row.find("data_json");
  json map = stored && stored->isText() ? LocalDbService::safeJsonMap(std::get<std::string>(stored->storage())) : json::object();
  const bool fromStoredCopy = !map.empty();
  auto& members = map.get_ref<json::object_t&>();
  auto at = members.begin();
  for (const std::size_t i : byName) {
    const std::string& column = row.names()[i];
    while (at != members.end() && at->first < column) ++at;
    const bool present = at != members.end() && at->first == column;
    if (present) {
      at->second = columnJson(row.values()[i]);
      continue;
    }
    // The row's times fall back to when it was stored, for sorting: a record that carried none reads
    // back without them rather than with the time of its caching.
    if (fromStoredCopy && (column == "created_at" || column == "updated_at")) continue;
    // Nor does a total the record never carried read back as 0 (a receipt's total is then worked out from
    // its value and tax).
    if (fromStoredCopy && column == "total_amount") continue;
    at = members.emplace_hint(at, column, columnJson(row.values()[i]));
  }
  for (const char* flag : {"has_user_account", "is_preferred", "is_active", "is_overdue", "synced"}) {
    if (const auto found = members.find(flag); found != members.end()) {
      found->second = LocalDbService::toBool(found->second, flag == std::string_view("is_active"));
    }
  }
  for (const auto& [column, key] : {std::pair{"supplier_id", "supplier"}, std::pair{"warehouse_id", "warehouse"},
                                    std::pair{"purchase_order_id", "purchase_order"}, std::pair{"product_id", "product"},
                                    std::pair{"invoice_id", "invoice"}}) {
    if (members.contains(key)) continue;
    if (auto id = LocalDbService::toInt(jsonMember(map, column))) members.emplace(key, *id);
  }
  const std::string secondary = LocalDbService::toText(jsonMember(map, "secondary_status"));
  if (!secondary.empty()) {
    const std::string type = LocalDbService::toText(jsonMember(map, "entity_type"));
    for (const auto& [ofType, key] : {std::pair{"supplier", "supplier_type"}, std::pair{"purchase_order", "urgency"},
                                      std::pair{"purchase_payment", "payment_method"}}) {
      if (type == ofType && !members.contains(key)) members.emplace(key, secondary);
    }
  }
  return map;
}

}  // namespace

json LocalPurchases::purchaseCacheRowToMap(const sql::Row& row) { return purchaseRowMap(row, columnsByName(row.names())); }

async::Task<void> LocalPurchases::insertPurchaseCacheRecords(std::string entityType, std::vector<json> records) {
  const std::shared_ptr<AppDatabase> db = lease();
  if (records.empty()) co_return;
  auto work = [&entityType, &records](sql::Connection& c) {
    for (auto& record : records) upsertPurchaseCacheRecordUnchecked(c, entityType, std::move(record), std::nullopt, true);
  };
  co_await db->transaction(work);
}

async::Task<void> LocalPurchases::upsertPurchaseCacheRecord(std::string entityType, json record,
                                                            std::optional<std::string> syncQueueId, bool synced) {
  const std::shared_ptr<AppDatabase> db = lease();
  // Noted before the write, so a server read begun earlier passes the record over even if the write fails.
  if (const auto id = toInt(jsonMember(record, "id"))) writtenAt_[{entityType, *id}] = ++writes_;
  // The stored copy's lines are read and the row written in one step, so no other write comes between.
  auto work = [&](sql::Connection& c) {
    upsertPurchaseCacheRecordUnchecked(c, entityType, std::move(record), syncQueueId, synced);
  };
  co_await db->run(work);
}

async::Task<std::optional<json>> LocalPurchases::getPurchaseCacheRecord(std::string entityType, std::int64_t id) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&entityType, id](sql::Connection& c) -> std::optional<json> {
    const std::vector<sql::SqlValue> key{entityType, id};
    const auto rows = c.select("SELECT * FROM purchase_records_cache WHERE entity_type = ? AND id = ? LIMIT 1", key);
    if (rows.empty()) return std::nullopt;
    return purchaseCacheRowToMap(rows.front());
  };
  co_return co_await db->run(work);
}

async::Task<std::vector<json>> LocalPurchases::getPurchaseCacheRecords(std::string entityType, PurchaseCacheQuery query) {
  const std::shared_ptr<AppDatabase> db = lease();
  const bool byRecord = filtersRecords(query);
  const bool paged = query.page && query.pageSize && *query.pageSize >= 1;
  auto work = [&entityType, &query, byRecord, paged](sql::Connection& c) {
    ColumnFilter filter = columnFilter(entityType, query);
    std::string statement = "SELECT * FROM purchase_records_cache WHERE " + filter.where + listOrder(entityType);
    const std::int64_t skip = paged ? std::int64_t{std::max(*query.page, 1) - 1} * *query.pageSize : 0;
    if (paged && !byRecord) {
      statement += " LIMIT ? OFFSET ?";
      filter.arguments.emplace_back(std::int64_t{*query.pageSize});
      filter.arguments.emplace_back(skip);
    }
    // A later page of a filtered list is empty when the columns let no more rows through than come before
    // it: they are counted, and no stored copy is read for it.
    if (byRecord && skip > 0) {
      auto count = c.prepare("SELECT count(*) FROM purchase_records_cache WHERE " + filter.where);
      count->bindAll(filter.arguments);
      if (!count->step() || count->readInteger(0) <= skip) return std::vector<json>{};
    }
    // The stored copies are decoded here, on the database's thread, not on the caller's; a long list is
    // decoded by a few threads, each a run of the rows, so the order stays.
    const std::vector<sql::Row> rows = c.select(statement, filter.arguments);
    const std::vector<std::size_t> byName = rows.empty() ? std::vector<std::size_t>{} : columnsByName(rows.front().names());
    constexpr std::size_t kRowsPerThread = 2000;
    if (!byRecord) {
      std::vector<json> maps(rows.size());
      auto decode = [&rows, &maps, &byName](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t at = first; at < last; ++at) maps[at] = purchaseRowMap(rows[at], byName);
      };
      forEachParallelRun(parallelRunCount(rows.size(), kRowsPerThread), rows.size(), decode);
      return maps;
    }
    // Filtered on the stored copies: each row is decoded once and tested on its map, and only the maps of
    // the page asked for are kept. The rows are taken a block at a time and the reading ends with the block
    // that fills the page.
    const std::size_t first = static_cast<std::size_t>(skip);
    const std::size_t end = paged ? first + static_cast<std::size_t>(*query.pageSize) : rows.size();
    std::vector<json> maps;
    std::size_t matched = 0;
    constexpr std::size_t kRowsPerBlock = 4 * kRowsPerThread;
    for (std::size_t start = 0; start < rows.size() && matched < end; start += kRowsPerBlock) {
      const std::size_t count = std::min(kRowsPerBlock, rows.size() - start);
      std::vector<std::optional<json>> kept(count);
      auto test = [&rows, &kept, &query, &byName, start](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t at = first; at < last; ++at) {
          json map = purchaseRowMap(rows[start + at], byName);
          if (matchesRecord(map, query)) kept[at] = std::move(map);
        }
      };
      forEachParallelRun(parallelRunCount(count, kRowsPerThread), count, test);
      for (auto& map : kept) {
        if (!map) continue;
        if (matched >= first && matched < end) maps.push_back(std::move(*map));
        ++matched;
      }
    }
    return maps;
  };
  co_return co_await db->run(work);
}

namespace {

// The derived columns of a snapshot row, in the order of `PurchaseSnapshotRow::columns`, each named as its
// member of the read-back map; the last, the secondary status, is no member of it.
constexpr std::array<const char*, 11> kSnapshotColumns{"id",           "status",     "supplier_id", "purchase_order_id",
                                                        "warehouse_id", "invoice_id", "amount",      "total_amount",
                                                        "created_at",   "updated_at", "secondary_status"};
constexpr std::size_t kSecondaryStatus = 10;

}  // namespace

async::Task<void> LocalPurchases::readPurchaseSnapshotRows(std::vector<std::string> entityTypes,
                                                           std::function<void(std::size_t, std::vector<PurchaseSnapshotRow>)> take,
                                                           std::function<void()> done, std::size_t batchSize) {
  const std::shared_ptr<AppDatabase> db = lease();
  batchSize = std::max<std::size_t>(batchSize, 1);
  auto work = [&entityTypes, &take, &done, batchSize](sql::Connection& c) {
    struct Ended {
      const std::function<void()>& done;
      ~Ended() { done(); }
    } ended{done};
    std::string columns = "data_json";
    for (const char* column : kSnapshotColumns) columns += std::string(", ") + column;
    for (std::size_t type = 0; type < entityTypes.size(); ++type) {
      const ColumnFilter filter = columnFilter(entityTypes[type], {});
      auto select = c.prepare("SELECT " + columns + " FROM purchase_records_cache WHERE " + filter.where +
                              listOrder(entityTypes[type]));
      select->bindAll(filter.arguments);
      std::vector<PurchaseSnapshotRow> batch;
      batch.reserve(batchSize);
      while (select->step()) {
        PurchaseSnapshotRow& row = batch.emplace_back();
        row.data = select->read(0);
        for (std::size_t i = 0; i < row.columns.size(); ++i) row.columns[i] = select->read(static_cast<int>(i + 1));
        if (batch.size() == batchSize) {
          take(type, std::exchange(batch, {}));
          batch.reserve(batchSize);
        }
      }
      if (!batch.empty()) take(type, std::move(batch));
    }
  };
  co_await db->run(work);
}

json LocalPurchases::purchaseSnapshotRowToMap(const std::string& entityType, PurchaseSnapshotRow row) {
  json map = row.data.isText() ? safeJsonMap(std::get<std::string>(row.data.storage())) : json::object();
  row.data = sql::SqlValue();
  const bool fromStoredCopy = !map.empty();
  auto& members = map.get_ref<json::object_t&>();
  // As purchaseCacheRowToMap merges the row's columns into the stored copy.
  for (std::size_t i = 0; i < kSecondaryStatus; ++i) {
    const std::string_view column = kSnapshotColumns[i];
    const sql::SqlValue& value = row.columns[i];
    const auto found = members.find(column);
    if (found != members.end()) {
      found->second = columnJson(value);
      continue;
    }
    if (value.isNull()) continue;
    if (fromStoredCopy && (column == "created_at" || column == "updated_at" || column == "total_amount")) continue;
    members.emplace(column, columnJson(value));
  }
  for (const auto& [column, key] : {std::pair{"supplier_id", "supplier"}, std::pair{"warehouse_id", "warehouse"},
                                    std::pair{"purchase_order_id", "purchase_order"}, std::pair{"invoice_id", "invoice"}}) {
    if (members.contains(key)) continue;
    if (auto id = toInt(jsonMember(map, column))) members.emplace(key, *id);
  }
  const std::string secondary = toText(columnJson(row.columns[kSecondaryStatus]));
  for (const auto& [ofType, key] : {std::pair{"supplier", "supplier_type"}, std::pair{"purchase_order", "urgency"},
                                    std::pair{"purchase_payment", "payment_method"}}) {
    if (entityType == ofType && !secondary.empty() && !members.contains(key)) members.emplace(key, secondary);
  }
  return map;
}

async::Task<std::vector<json>> LocalPurchases::getPurchaseCacheDocuments(std::string entityType) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&entityType](sql::Connection& c) {
    const std::vector<sql::SqlValue> type{entityType};
    std::vector<json> documents;
    for (const auto& row : c.select("SELECT status, data_json FROM purchase_records_cache WHERE entity_type = ?", type)) {
      json document = row["data_json"].isText() ? safeJsonMap(row["data_json"].asText()) : json::object();
      document["status"] = textColumn(row["status"]);
      documents.push_back(std::move(document));
    }
    return documents;
  };
  co_return co_await db->run(work);
}

std::set<std::int64_t> LocalPurchases::writtenSince(const std::string& entityType, std::uint64_t mark) const {
  std::set<std::int64_t> ids;
  if (mark >= writes_) return ids;
  const auto from = writtenAt_.lower_bound({entityType, std::numeric_limits<std::int64_t>::min()});
  for (auto at = from; at != writtenAt_.end() && at->first.first == entityType; ++at) {
    if (at->second > mark) ids.insert(at->first.second);
  }
  return ids;
}

async::Task<std::set<std::int64_t>> LocalPurchases::storeServerPurchaseRecords(std::string entityType, std::vector<json> records,
                                                                                std::uint64_t fetchedFrom) {
  const std::shared_ptr<AppDatabase> db = lease();
  std::set<std::int64_t> passedOver;
  if (records.empty()) co_return passedOver;
  const std::set<std::int64_t> written = writtenSince(entityType, fetchedFrom);
  auto work = [&entityType, &records, &passedOver, &written](sql::Connection& c) {
    const std::set<std::int64_t> pending = pendingIds(c, entityType);
    for (auto& record : records) {
      const auto id = toInt(jsonMember(record, "id"));
      if (id && (pending.contains(*id) || written.contains(*id))) {
        passedOver.insert(*id);
        continue;
      }
      upsertPurchaseCacheRecordUnchecked(c, entityType, std::move(record), std::nullopt, true);
    }
  };
  co_await db->transaction(work);
  co_return passedOver;
}

async::Task<std::size_t> LocalPurchases::prunePurchaseCacheRecords(std::string entityType, std::set<std::int64_t> listed,
                                                                   std::uint64_t fetchedFrom) {
  const std::shared_ptr<AppDatabase> db = lease();
  listed.merge(writtenSince(entityType, fetchedFrom));
  auto work = [&entityType, &listed](sql::Connection& c) {
    listed.merge(pendingIds(c, entityType));
    ServerList list{.table = "purchase_records_cache", .listed = std::move(listed), .within = "entity_type = ?",
                    .values = {entityType}};
    return static_cast<std::size_t>(pruneServerRows(c, list));
  };
  co_return co_await db->transaction(work);
}

async::Task<std::set<std::int64_t>> LocalPurchases::pendingPurchaseIds(std::string entityType) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&entityType](sql::Connection& c) {
    return pendingIds(c, entityType);
  };
  co_return co_await db->run(work);
}

async::Task<void> LocalPurchases::deletePurchaseCacheRecord(std::string entityType, std::int64_t id) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&entityType, id](sql::Connection& c) {
    const std::vector<sql::SqlValue> key{entityType, id};
    c.execute("DELETE FROM purchase_records_cache WHERE entity_type = ? AND id = ?", key);
  };
  co_await db->run(work);
}

async::Task<void> LocalPurchases::replacePurchaseCacheReferences(std::int64_t serverId, std::string temporaryId) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto keys = [](sql::Connection& c) {
    return c.select("SELECT entity_type, id FROM purchase_records_cache");
  };
  for (const auto& key : co_await db->run(keys)) {
    const std::string type = key["entity_type"].isText() ? key["entity_type"].asText() : std::string();
    if (type.empty() || !key["id"].isInteger()) continue;
    const std::int64_t id = key["id"].asInteger();
    // The temporary record itself: its copy names it by the server's id now, and storing it would write over
    // the server's row under that id. The reconciliation deletes it.
    if (std::to_string(id) == temporaryId) continue;
    // The row is read, rewritten and stored in one step, so a write in between is never undone.
    auto rewrite = [&](sql::Connection& c) {
      const std::vector<sql::SqlValue> where{type, id};
      const auto rows = c.select(
          "SELECT data_json, synced, sync_queue_id FROM purchase_records_cache WHERE entity_type = ? AND id = ? LIMIT 1",
          where);
      if (rows.empty() || !rows.front()["data_json"].isText()) return;
      const std::string text = rows.front()["data_json"].asText();
      if (text.empty()) return;
      const json decoded = json::parse(text, nullptr, false);
      if (decoded.is_discarded()) return;
      json rewritten = replaceTemporaryIdInJson(decoded, temporaryId, serverId);
      if (rewritten.dump() == text || !rewritten.is_object()) return;
      const sql::SqlValue& queueId = rows.front()["sync_queue_id"];
      const std::optional<std::string> syncQueueId =
          queueId.isNull() ? std::nullopt : std::optional<std::string>(toText(columnJson(queueId)));
      upsertPurchaseCacheRecordUnchecked(c, type, std::move(rewritten), syncQueueId, toBool(columnJson(rows.front()["synced"]), true));
    };
    co_await db->run(rewrite);
  }
}
