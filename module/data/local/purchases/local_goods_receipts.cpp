// Goods receipts and supplier payments applied to the local copies: a receipt raises product stock and
// warehouse stock lines (and may update prices) and adds its quantities to the cached purchase order; a
// payment raises the amount paid on the cached supplier invoice.
#include "data/local/purchases/local_purchases.hpp"

#include <chrono>
#include <map>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/database/stock_line_columns.hpp"
#include "data/local/stock/stock_temporary_ids.hpp"
#include "data/local/local_rows.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;

// An integer reference: an integer, a number truncated, an object by its id, or a text parsed; the first
// key that yields one.
std::optional<std::int64_t> reference(const json& record, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const json& value = jsonMember(record, key);
    if (value.is_object()) {
      if (auto id = LocalDbService::toInt(jsonMember(value, "id"))) return id;
      continue;
    }
    if (auto id = LocalDbService::toInt(value)) return id;
  }
  return std::nullopt;
}

// The accepted quantity when it holds a value, else the received one.
double lineQuantity(const json& line) {
  const json& accepted = jsonMember(line, "quantity_accepted");
  return LocalDbService::toDouble(accepted.is_null() ? jsonMember(line, "quantity_received") : accepted);
}

// Base units in one received unit: `units_per_item` when above 0, else 1.
double unitsPerItem(const json& line) {
  const double units = LocalDbService::toDouble(jsonMember(line, "units_per_item"));
  return units > 0 ? units : 1.0;
}

bool pricePresent(const json& line, const char* key) {
  if (!line.is_object() || !line.contains(key)) return false;
  return !trimView(LocalDbService::toText(line[key])).empty();
}

std::int64_t epochSeconds(Timestamp instant) {
  return std::chrono::duration_cast<std::chrono::seconds>(instant.time_since_epoch()).count();
}

std::string purchaseTimeText() { return LocalSalesDocuments::salesDocumentInstantText(wallClockNow()); }

std::string lineKey(const json& line) {
  const auto product = reference(line, {"product", "product_id"});
  const auto variant = reference(line, {"variant", "variant_id"});
  return std::to_string(product.value_or(0)) + ":" + (variant ? std::to_string(*variant) : std::string());
}

}  // namespace

async::Task<void> LocalPurchases::applyGoodsReceiptStockIncrease(json receipt) {
  const auto warehouse = reference(receipt, {"warehouse", "warehouse_id"});
  const json& items = jsonMember(receipt, "items");
  if (!warehouse || !items.is_array() || items.empty()) co_return;
  const std::shared_ptr<AppDatabase> db = lease();
  const Timestamp now = wallClockNow();
  const std::string nowText = purchaseTimeText();
  auto work = [&items, warehouse = *warehouse, now, &nowText](sql::Connection& c, stock_ids::IdRun& ids) {
    bool productsChanged = false;
    bool linesChanged = false;
    for (std::size_t index = 0; index < items.size(); ++index) {
      const json& line = items[index];
      if (!line.is_object()) continue;
      const auto product = reference(line, {"product", "product_id"});
      if (!product) continue;
      const double quantity = lineQuantity(line) * unitsPerItem(line);
      if (quantity <= 0) continue;
      const auto variant = reference(line, {"variant", "variant_id"});
      const auto location = reference(line, {"stock_location", "stock_location_id", "location", "location_id"});

      const std::vector<sql::SqlValue> productKey{*product};
      const auto stored = c.select(
          "SELECT stock_quantity, cost_price, selling_price, data_json FROM products WHERE id = ? LIMIT 1", productKey);
      if (!stored.empty()) {
        const auto& row = stored.front();
        const double stock = storedNumber(row["stock_quantity"]) + quantity;
        const bool update = toBool(jsonMember(line, "apply_price_update"));
        const double cost = update && pricePresent(line, "unit_cost") ? toDouble(line["unit_cost"]) : storedNumber(row["cost_price"]);
        const double selling =
            update && pricePresent(line, "selling_price") ? toDouble(line["selling_price"]) : storedNumber(row["selling_price"]);
        json record = safeJsonMap(row["data_json"].isText() ? row["data_json"].asText() : std::string());
        record["stock_quantity"] = stock;
        record["cost_price"] = cost;
        record["selling_price"] = selling;
        record["is_low_stock"] = false;
        record["is_out_of_stock"] = !(stock > 0);
        record["updated_at"] = nowText;
        if (update && pricePresent(line, "wholesale_price")) record["wholesale_price"] = toDouble(line["wholesale_price"]);
        const std::vector<sql::SqlValue> values{stock, cost, selling, record.dump(), epochSeconds(now), *product};
        c.execute(
            "UPDATE products SET stock_quantity = ?, cost_price = ?, selling_price = ?, data_json = ?, last_synced_at = ? "
            "WHERE id = ?",
            values);
        productsChanged = true;
      }

      const std::vector<sql::SqlValue> lineLookup{warehouse, *product, sql::SqlValue(variant), sql::SqlValue(location)};
      const auto found = c.select(
          "SELECT id, quantity_on_hand, quantity_reserved FROM stock_items WHERE warehouse_id = ? AND product_id = ? "
          "AND COALESCE(variant_id, -1) = COALESCE(?, -1) AND COALESCE(location_id, -1) = COALESCE(?, -1) "
          "ORDER BY id LIMIT 1",
          lineLookup);
      if (!found.empty()) {
        const auto& existing = found.front();
        const double onHand = storedNumber(existing["quantity_on_hand"]);
        const double available = onHand + quantity - storedNumber(existing["quantity_reserved"]);
        const std::vector<sql::SqlValue> values{onHand + quantity, available, std::int64_t{available <= 0 ? 1 : 0},
                                                epochSeconds(now), existing["id"]};
        c.execute(
            "UPDATE stock_items SET quantity_on_hand = ?, quantity_available = ?, is_low_stock = 0, is_out_of_stock = ?, "
            "last_synced_at = ? WHERE id = ?",
            values);
      } else {
        const std::int64_t id = ids.take(c, stock_ids::kLineExists);
        nlohmann::ordered_json record;
        record["id"] = id;
        record["warehouse"] = warehouse;
        record["warehouse_id"] = warehouse;
        record["product"] = *product;
        record["product_id"] = *product;
        if (variant) record["variant"] = *variant;
        if (location) record["location"] = *location;
        record["quantity_on_hand"] = quantity;
        record["quantity_reserved"] = 0;
        record["quantity_available"] = quantity;
        record["is_low_stock"] = false;
        record["is_out_of_stock"] = false;
        record["source"] = "offline_goods_receipt";
        const std::vector<sql::SqlValue> values{id, warehouse, *product, sql::SqlValue(variant), sql::SqlValue(location),
                                                quantity, quantity, record.dump(), epochSeconds(now)};
        c.execute(
            "INSERT INTO stock_items (id, warehouse_id, product_id, variant_id, location_id, quantity_on_hand, "
            "quantity_reserved, quantity_available, is_low_stock, is_out_of_stock, data_json, last_synced_at) "
            "VALUES (?, ?, ?, ?, ?, ?, 0, ?, 0, 0, ?, ?)",
            values);
        const std::vector<sql::SqlValue> key{id};
        c.execute(std::string("UPDATE stock_items SET ") + kStockLineColumnsFromForm + " WHERE id = ?", key);
      }
      linesChanged = true;
    }
    if (productsChanged) c.notifyUpdate("products", sql::UpdateKind::update);
    if (linesChanged) c.notifyUpdate("stock_items", sql::UpdateKind::update);
  };
  co_await stock_ids::applyWithTemporaryIds(db, work);
}

async::Task<void> LocalPurchases::applyGoodsReceiptToPurchaseOrderCache(json receipt) {
  const auto orderId = reference(receipt, {"purchase_order", "purchase_order_id"});
  if (!orderId) co_return;
  auto order = co_await getPurchaseCacheRecord("purchase_order", *orderId);
  if (!order) co_return;
  const json& orderLines = jsonMember(*order, "items");
  const json& receiptLines = jsonMember(receipt, "items");
  if (!orderLines.is_array() || !receiptLines.is_array()) co_return;

  std::map<std::string, double> received;
  for (const auto& line : receiptLines) {
    if (!line.is_object() || !reference(line, {"product", "product_id"})) continue;
    received[lineKey(line)] += lineQuantity(line);
  }
  json lines = json::array();
  double orderedSum = 0;
  double receivedSum = 0;
  for (const auto& line : orderLines) {
    if (!line.is_object()) continue;
    const double ordered = toDouble(jsonMember(line, "quantity"));
    const auto sum = received.find(lineKey(line));
    const double got = toDouble(jsonMember(line, "quantity_received")) + (sum == received.end() ? 0.0 : sum->second);
    json copy = line;
    copy["quantity_received"] = got;
    copy["quantity_backordered"] = std::max(0.0, ordered - got);
    orderedSum += ordered;
    receivedSum += got;
    lines.push_back(std::move(copy));
  }
  json updated = *order;
  updated["items"] = std::move(lines);
  if (receivedSum > 0) updated["status"] = receivedSum + 0.0001 >= orderedSum ? "received" : "partial";
  const json& receiptDate = jsonMember(receipt, "receipt_date");
  updated["actual_delivery_date"] = receiptDate.is_null() ? json(purchaseTimeText()) : receiptDate;
  updated["updated_at"] = purchaseTimeText();
  co_await upsertPurchaseCacheRecord("purchase_order", std::move(updated), std::nullopt, false);
}

async::Task<void> LocalPurchases::applyPurchasePaymentToInvoiceCache(json payment) {
  const auto invoiceId = reference(payment, {"invoice", "invoice_id"});
  if (!invoiceId) co_return;
  auto invoice = co_await getPurchaseCacheRecord("supplier_invoice", *invoiceId);
  if (!invoice) co_return;
  const double paid = toDouble(jsonMember(*invoice, "amount_paid")) + toDouble(jsonMember(payment, "amount"));
  const double due = std::max(0.0, toDouble(jsonMember(*invoice, "total_amount")) - paid);
  json updated = *invoice;
  updated["amount_paid"] = paid;
  updated["amount_due"] = due;
  updated["status"] = due > 0.0001 ? "partial" : "paid";
  updated["updated_at"] = purchaseTimeText();
  co_await upsertPurchaseCacheRecord("supplier_invoice", std::move(updated), std::nullopt, false);
}

async::Task<json> LocalPurchases::receiptWithOrderLines(json receipt) {
  const json& items = jsonMember(receipt, "items");
  if (!items.is_array()) co_return receipt;
  bool needsOrder = false;
  for (const auto& line : items) {
    if (line.is_object() && !reference(line, {"product", "product_id"}) && reference(line, {"po_item_id"})) needsOrder = true;
  }
  if (!needsOrder) co_return receipt;
  const auto orderId = reference(receipt, {"purchase_order", "purchase_order_id"});
  if (!orderId) co_return receipt;
  const auto order = co_await getPurchaseCacheRecord("purchase_order", *orderId);
  if (!order) co_return receipt;
  std::map<std::int64_t, const json*> orderLines;
  const json& lines = jsonMember(*order, "items");
  if (lines.is_array()) {
    for (const auto& line : lines) {
      if (const auto id = line.is_object() ? reference(line, {"id"}) : std::nullopt) orderLines[*id] = &line;
    }
  }
  for (auto& line : receipt["items"]) {
    if (!line.is_object() || reference(line, {"product", "product_id"})) continue;
    const auto itemId = reference(line, {"po_item_id"});
    const auto found = itemId ? orderLines.find(*itemId) : orderLines.end();
    if (found == orderLines.end()) continue;
    const json& from = *found->second;
    const auto product = reference(from, {"product", "product_id"});
    if (!product) continue;
    line["product"] = *product;
    if (const auto variant = reference(from, {"variant", "variant_id"})) line["variant"] = *variant;
    if (!line.contains("units_per_item") && from.contains("units_per_item")) line["units_per_item"] = from["units_per_item"];
    if (!line.contains("received_unit") && from.contains("unit_label")) line["received_unit"] = from["unit_label"];
  }
  co_return receipt;
}
