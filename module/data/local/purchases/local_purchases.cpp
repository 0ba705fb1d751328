// The purchase records cache of the local database service: one side table holding every purchasing record
// seen, as its JSON text beside columns derived from it for sorting, filtering and lookups.
#include "data/local/purchases/local_purchases.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/utils/text.hpp"
#include "data/local/local_rows.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;
using Keys = std::vector<const char*>;

const char* const kEnsurePurchaseTables =
    "CREATE TABLE IF NOT EXISTS purchase_records_cache (entity_type TEXT NOT NULL, id INTEGER NOT NULL, "
    "number TEXT NOT NULL DEFAULT '', title TEXT NOT NULL DEFAULT '', status TEXT NOT NULL DEFAULT '', "
    "secondary_status TEXT NOT NULL DEFAULT '', supplier_id INTEGER NULL, purchase_order_id INTEGER NULL, "
    "warehouse_id INTEGER NULL, product_id INTEGER NULL, invoice_id INTEGER NULL, amount REAL NOT NULL DEFAULT 0, "
    "total_amount REAL NOT NULL DEFAULT 0, primary_date TEXT NULL, synced INTEGER NOT NULL DEFAULT 1, "
    "sync_queue_id TEXT NULL, data_json TEXT NOT NULL DEFAULT '{}', created_at TEXT NULL, updated_at TEXT NULL, "
    "last_synced_at TEXT NULL, PRIMARY KEY (entity_type, id));"
    "CREATE INDEX IF NOT EXISTS idx_purchase_records_entity_status ON purchase_records_cache (entity_type, status);"
    "CREATE INDEX IF NOT EXISTS idx_purchase_records_supplier ON purchase_records_cache (entity_type, supplier_id);"
    "CREATE INDEX IF NOT EXISTS idx_purchase_records_po ON purchase_records_cache (entity_type, purchase_order_id);"
    "CREATE INDEX IF NOT EXISTS idx_purchase_records_date ON purchase_records_cache (entity_type, primary_date);";

void ensurePurchaseTables(sql::Connection& c) { c.executeScript(kEnsurePurchaseTables); }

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

std::optional<json> storedRecord(sql::Connection& c, const std::string& type, std::int64_t id) {
  const std::vector<sql::SqlValue> key{type, id};
  const auto rows = c.select("SELECT data_json FROM purchase_records_cache WHERE entity_type = ? AND id = ? LIMIT 1", key);
  if (rows.empty()) return std::nullopt;
  return LocalDbService::safeJsonMap(rows.front()["data_json"].asText());
}

// Stores one record under its type and id, the lines of the stored copy kept when the record carries none.
void upsertPurchaseCacheRecordUnchecked(sql::Connection& c, const std::string& type, const json& given,
                                        const std::optional<std::string>& syncQueueId, bool synced) {
  const auto id = LocalDbService::toInt(jsonMember(given, "id"));
  if (!id) throw std::invalid_argument("Purchase cache " + type + " record requires id");
  json record = given;
  std::vector<const char*> missing;
  for (const char* lines : {"items", "lines"}) {
    if (!record.is_object() || !record.contains(lines)) missing.push_back(lines);
  }
  if (!missing.empty()) {
    if (const auto cached = storedRecord(c, type, *id)) {
      for (const char* lines : missing) {
        if (cached->contains(lines)) record[lines] = cached->at(lines);
      }
    }
  }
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
      record.dump(),
      purchaseDateText(jsonMember(record, "created_at")),
      purchaseDateText(jsonMember(record, "updated_at")),
      synced ? sql::SqlValue(nowText()) : sql::SqlValue(),
  };
  c.execute(
      "INSERT OR REPLACE INTO purchase_records_cache (entity_type, id, number, title, status, secondary_status, "
      "supplier_id, purchase_order_id, warehouse_id, product_id, invoice_id, amount, total_amount, primary_date, "
      "synced, sync_queue_id, data_json, created_at, updated_at, last_synced_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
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

bool matchesSearch(const json& map, const std::string& search) {
  std::string haystack;
  bool first = true;
  for (const char* key : {"number", "title", "supplier_code", "supplier_name", "name", "contact_person", "email", "phone",
                          "product_name", "product_sku", "invoice_number", "po_number", "receipt_number",
                          "requisition_number", "rfq_number", "quotation_number", "reference", "notes", "items", "lines"}) {
    if (!std::exchange(first, false)) haystack += ' ';
    haystack += LocalDbService::toText(jsonMember(map, key));
  }
  return lowerText(haystack).find(search) != std::string::npos;
}

bool matches(const std::string& type, const json& map, const PurchaseCacheQuery& query) {
  const auto sameId = [&map](const std::optional<std::int64_t>& wanted, const Keys& keys) {
    return !wanted || purchaseInt(map, keys) == wanted;
  };
  if (!sameId(query.supplierId, supplierKeys()) || !sameId(query.purchaseOrderId, purchaseOrderKeys()) ||
      !sameId(query.warehouseId, warehouseKeys()) || !sameId(query.invoiceId, invoiceKeys())) {
    return false;
  }
  if (const auto status = textFilter(query.status); status && lowerText(purchaseStatus(type, map)) != *status) return false;
  const auto sameText = [&map](const std::optional<std::string>& given, const char* key) {
    const auto wanted = textFilter(given);
    return !wanted || lowered(jsonMember(map, key)) == *wanted;
  };
  if (!sameText(query.supplierType, "supplier_type") || !sameText(query.urgency, "urgency") ||
      !sameText(query.paymentMethod, "payment_method")) {
    return false;
  }
  if (query.isPreferred && LocalDbService::toBool(jsonMember(map, "is_preferred"), false) != *query.isPreferred) return false;
  if (query.startDate || query.endDate) {
    const auto date = purchasePrimaryDate(type, map);
    if (!date) return false;
    if (query.startDate && *date < *query.startDate) return false;
    if (query.endDate && *date > *query.endDate + std::chrono::seconds(86400)) return false;
  }
  const auto search = textFilter(query.search);
  return !search || matchesSearch(map, *search);
}

}  // namespace

json LocalPurchases::purchaseCacheRowToMap(const sql::Row& row) {
  const sql::SqlValue* stored = row.find("data_json");
  json map = stored && stored->isText() ? safeJsonMap(stored->asText()) : json::object();
  const bool fromStoredCopy = !map.empty();
  for (std::size_t i = 0; i < row.size(); ++i) {
    const std::string& column = row.names()[i];
    if (column == "data_json") continue;
    // The row's times fall back to when it was stored, for sorting: a record that carried none reads
    // back without them rather than with the time of its caching.
    if (fromStoredCopy && (column == "created_at" || column == "updated_at") && !map.contains(column)) continue;
    map[column] = columnJson(row.values()[i]);
  }
  for (const char* flag : {"has_user_account", "is_preferred", "is_active", "is_overdue", "synced"}) {
    if (map.contains(flag)) map[flag] = toBool(map[flag], flag == std::string_view("is_active"));
  }
  for (const auto& [column, key] : {std::pair{"supplier_id", "supplier"}, std::pair{"warehouse_id", "warehouse"},
                                    std::pair{"purchase_order_id", "purchase_order"}, std::pair{"product_id", "product"},
                                    std::pair{"invoice_id", "invoice"}}) {
    if (map.contains(key)) continue;
    if (auto id = toInt(jsonMember(map, column))) map[key] = *id;
  }
  const std::string type = toText(jsonMember(map, "entity_type"));
  const std::string secondary = toText(jsonMember(map, "secondary_status"));
  for (const auto& [ofType, key] : {std::pair{"supplier", "supplier_type"}, std::pair{"purchase_order", "urgency"},
                                    std::pair{"purchase_payment", "payment_method"}}) {
    if (type == ofType && !secondary.empty() && !map.contains(key)) map[key] = secondary;
  }
  return map;
}

async::Task<void> LocalPurchases::insertPurchaseCacheRecords(std::string entityType, std::vector<json> records) {
  const std::shared_ptr<AppDatabase> db = lease();
  if (records.empty()) co_return;
  auto work = [&entityType, &records](sql::Connection& c) {
    ensurePurchaseTables(c);
    for (const auto& record : records) upsertPurchaseCacheRecordUnchecked(c, entityType, record, std::nullopt, true);
  };
  co_await db->transaction(work);
}

async::Task<void> LocalPurchases::upsertPurchaseCacheRecord(std::string entityType, json record,
                                                            std::optional<std::string> syncQueueId, bool synced) {
  const std::shared_ptr<AppDatabase> db = lease();
  // The stored copy's lines are read and the row written in one step, so no other write comes between.
  auto work = [&](sql::Connection& c) {
    ensurePurchaseTables(c);
    upsertPurchaseCacheRecordUnchecked(c, entityType, record, syncQueueId, synced);
  };
  co_await db->run(work);
}

async::Task<std::optional<json>> LocalPurchases::getPurchaseCacheRecord(std::string entityType, std::int64_t id) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&entityType, id](sql::Connection& c) -> std::optional<json> {
    ensurePurchaseTables(c);
    const std::vector<sql::SqlValue> key{entityType, id};
    const auto rows = c.select("SELECT * FROM purchase_records_cache WHERE entity_type = ? AND id = ? LIMIT 1", key);
    if (rows.empty()) return std::nullopt;
    return purchaseCacheRowToMap(rows.front());
  };
  co_return co_await db->run(work);
}

async::Task<std::vector<json>> LocalPurchases::getPurchaseCacheRecords(std::string entityType, PurchaseCacheQuery query) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&entityType](sql::Connection& c) {
    ensurePurchaseTables(c);
    const std::vector<sql::SqlValue> type{entityType};
    return c.select(keepsTitleOrder(entityType)
                        ? "SELECT * FROM purchase_records_cache WHERE entity_type = ? ORDER BY title COLLATE NOCASE ASC"
                        : "SELECT * FROM purchase_records_cache WHERE entity_type = ? "
                          "ORDER BY COALESCE(primary_date, created_at, updated_at) DESC, id DESC",
                    type);
  };
  std::vector<json> kept;
  for (const auto& row : co_await db->run(work)) {
    json map = purchaseCacheRowToMap(row);
    if (matches(entityType, map, query)) kept.push_back(std::move(map));
  }
  co_return paginate(std::move(kept), query.page, query.pageSize);
}

async::Task<void> LocalPurchases::deletePurchaseCacheRecord(std::string entityType, std::int64_t id) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&entityType, id](sql::Connection& c) {
    ensurePurchaseTables(c);
    const std::vector<sql::SqlValue> key{entityType, id};
    c.execute("DELETE FROM purchase_records_cache WHERE entity_type = ? AND id = ?", key);
  };
  co_await db->run(work);
}

async::Task<void> LocalPurchases::replacePurchaseCacheReferences(std::int64_t serverId, std::string temporaryId) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto keys = [](sql::Connection& c) {
    ensurePurchaseTables(c);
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
      const json rewritten = replaceTemporaryIdInJson(decoded, temporaryId, serverId);
      if (rewritten.dump() == text || !rewritten.is_object()) return;
      const sql::SqlValue& queueId = rows.front()["sync_queue_id"];
      const std::optional<std::string> syncQueueId =
          queueId.isNull() ? std::nullopt : std::optional<std::string>(toText(columnJson(queueId)));
      upsertPurchaseCacheRecordUnchecked(c, type, rewritten, syncQueueId, toBool(columnJson(rows.front()["synced"]), true));
    };
    co_await db->run(rewrite);
  }
}
