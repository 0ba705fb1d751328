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
  // The order of the keys is the order of preference. An object without a usable id does not end
  // the search: {"product": {}, "product_id": 5} gives 5.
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
  // Only a null or missing accepted quantity falls back. An accepted 0 is a real answer: 0
  // accepted of 5 received gives 0, so refused goods add no stock.
  return LocalDbService::toDouble(accepted.is_null() ? jsonMember(line, "quantity_received") : accepted);
}

// Base units in one received unit: `units_per_item` when above 0, else 1.
double unitsPerItem(const json& line) {
  const double units = LocalDbService::toDouble(jsonMember(line, "units_per_item"));
  return units > 0 ? units : 1.0;
}

// Tells a price that was sent from one left out. An explicit 0 is present and will replace the
// stored price, while null and blank text are not.
bool pricePresent(const json& line, const char* key) {
  if (!line.is_object() || !line.contains(key)) return false;
  return !trimView(LocalDbService::toText(line[key])).empty();
}

std::int64_t epochSeconds(Timestamp instant) {
  return std::chrono::duration_cast<std::chrono::seconds>(instant.time_since_epoch()).count();
}

std::string purchaseTimeText() { return LocalSalesDocuments::salesDocumentInstantText(wallClockNow()); }

// Matches receipt lines to order lines by product and variant: product 12 with variant 3 gives
// "12:3", and without a variant "12:". Both sides must build the key here, or quantities would not
// meet.
std::string lineKey(const json& line) {
  const auto product = reference(line, {"product", "product_id"});
  const auto variant = reference(line, {"variant", "variant_id"});
  return std::to_string(product.value_or(0)) + ":" + (variant ? std::to_string(*variant) : std::string());
}

// A column of an unexpected type leaves its field empty, and a stored receipt that is not a JSON
// object becomes an empty one, so one bad row does not stop a reader.
GoodsReceiptEffect effectFromRow(const sql::Row& row) {
  GoodsReceiptEffect effect;
  effect.key = row["id"].isText() ? row["id"].asText() : std::string();
  if (row["receipt_id"].isInteger()) effect.receiptId = row["receipt_id"].asInteger();
  effect.state = row["state"].isText() ? row["state"].asText() : std::string();
  effect.receipt = LocalDbService::safeJsonMap(row["receipt_json"].isText() ? row["receipt_json"].asText() : std::string());
  return effect;
}

// The newest effect row that meets `condition` (a fixed text of the callers, its value bound); none
// without a file.
async::Task<std::optional<GoodsReceiptEffect>> firstEffect(std::shared_ptr<AppDatabase> db, const char* condition, sql::SqlValue value) {
  if (!db) co_return std::nullopt;
  // `condition` is held as a bare pointer, so callers must pass text that outlives the run, such
  // as a literal. The value is moved into the closure and bound to the placeholder.
  auto read = [condition, value = std::move(value)](sql::Connection& c) -> std::optional<GoodsReceiptEffect> {
    const std::vector<sql::SqlValue> values{value};
    const auto rows = c.select(std::string("SELECT id, receipt_id, state, receipt_json FROM goods_receipt_effects WHERE ") + condition +
                                   " ORDER BY updated_at DESC LIMIT 1",
                               values);
    if (rows.empty()) return std::nullopt;
    return effectFromRow(rows.front());
  };
  co_return co_await db->run(read);
}

// The receipt's products and their stock lines in its warehouse marked as waiting for the server's figures
// (`stock_waiting` in their stored copies), or the mark taken off. A copy the server sends later replaces
// the stored one, mark and all.
void markWaitingFigures(sql::Connection& c, const json& receipt, bool waiting) {
  const auto warehouse = reference(receipt, {"warehouse", "warehouse_id"});
  const json& items = jsonMember(receipt, "items");
  if (!items.is_array()) return;
  // Remember whether a table was touched, so that its listeners are told once after the loop,
  // however many lines the receipt has, and not at all when no row was found.
  bool products = false;
  bool lines = false;
  // Only the mark changes and the other keys of the stored copy are kept. Taking off a mark that
  // is not there does nothing, so the call can be repeated. Text that is not a JSON object is
  // replaced by a new object.
  const auto mark = [waiting](const sql::SqlValue& text) {
    json record = LocalDbService::safeJsonMap(text.isText() ? text.asText() : std::string());
    if (waiting) {
      record["stock_waiting"] = true;
    } else {
      record.erase("stock_waiting");
    }
    return record.dump();
  };
  for (const auto& line : items) {
    const auto product = line.is_object() ? reference(line, {"product", "product_id"}) : std::nullopt;
    if (!product) continue;
    const std::vector<sql::SqlValue> productKey{*product};
    for (const auto& row : c.select("SELECT data_json FROM products WHERE id = ?", productKey)) {
      const std::vector<sql::SqlValue> values{mark(row["data_json"]), *product};
      c.execute("UPDATE products SET data_json = ? WHERE id = ?", values);
      products = true;
    }
    // Without a warehouse the products are still marked, but no stock line can be chosen.
    if (!warehouse) continue;
    const std::vector<sql::SqlValue> lineKey{*warehouse, *product};
    // The query asks only for warehouse and product, so the product's lines for other variants and
    // locations are marked as well.
    for (const auto& row : c.select("SELECT id, data_json FROM stock_items WHERE warehouse_id = ? AND product_id = ?", lineKey)) {
      const std::vector<sql::SqlValue> values{mark(row["data_json"]), row["id"]};
      c.execute("UPDATE stock_items SET data_json = ? WHERE id = ?", values);
      lines = true;
    }
  }
  if (products) c.notifyUpdate("products", sql::UpdateKind::update);
  if (lines) c.notifyUpdate("stock_items", sql::UpdateKind::update);
}

}  // namespace

// Gives true when the receipt was taken in, and false when it names no warehouse, has no lines or
// its key is already known. True does not promise a change: a receipt whose lines are all skipped
// still counts as applied. Without a key nothing is recorded, so each such call adds the stock
// again and the caller must call once.
async::Task<bool> LocalPurchases::applyGoodsReceiptStockIncrease(json receipt, std::optional<std::string> key) {
  const auto warehouse = reference(receipt, {"warehouse", "warehouse_id"});
  const json& items = jsonMember(receipt, "items");
  if (!warehouse || !items.is_array() || items.empty()) co_return false;
  const std::shared_ptr<AppDatabase> db = lease();
  const Timestamp now = wallClockNow();
  const std::string nowText = purchaseTimeText();
  bool applied = false;
  // The closure refers to this coroutine's locals, among them `applied`, which it sets. They stay
  // alive because the run is awaited below, and `applied` may be read only after that.
  auto work = [&items, &receipt, &key, &applied, warehouse = *warehouse, now, &nowText](sql::Connection& c, stock_ids::IdRun& ids) {
    // A receipt counts once on this device: its key is written with the stock it added.
    if (key) {
      const std::vector<sql::SqlValue> known{*key};
      // The row's state is not asked, so a key that `setGoodsReceiptEffect` has recorded, for
      // example as "waiting", also stops the receipt here, and `applied` stays false.
      if (!c.select("SELECT id FROM goods_receipt_effects WHERE id = ? LIMIT 1", known).empty()) return;
      const std::vector<sql::SqlValue> row{*key, sql::SqlValue(reference(receipt, {"id"})), receipt.dump(), nowText};
      c.execute("INSERT INTO goods_receipt_effects (id, receipt_id, state, receipt_json, updated_at) VALUES (?, ?, 'applied', ?, ?)",
                row);
    }
    applied = true;
    bool productsChanged = false;
    bool linesChanged = false;
    for (std::size_t index = 0; index < items.size(); ++index) {
      const json& line = items[index];
      if (!line.is_object()) continue;
      const auto product = reference(line, {"product", "product_id"});
      if (!product) continue;
      // Stock is kept in base units: 3 accepted boxes with 12 units per item add 36.
      const double quantity = lineQuantity(line) * unitsPerItem(line);
      // A receipt only raises stock, so a line of zero or less changes neither the product nor the
      // warehouse line.
      if (quantity <= 0) continue;
      const auto variant = reference(line, {"variant", "variant_id"});
      const auto location = reference(line, {"stock_location", "stock_location_id", "location", "location_id"});

      const std::vector<sql::SqlValue> productKey{*product};
      const auto stored = c.select(
          "SELECT stock_quantity, cost_price, selling_price, data_json FROM products WHERE id = ? LIMIT 1", productKey);
      // A product that is not stored on the device is left out, but its warehouse line is still
      // raised below.
      if (!stored.empty()) {
        const auto& row = stored.front();
        const double stock = storedNumber(row["stock_quantity"]) + quantity;
        const bool update = toBool(jsonMember(line, "apply_price_update"));
        // The stored price is replaced only when the line asks for a price update and carries a
        // price. Otherwise the old value is written back, so the one UPDATE statement serves both
        // cases.
        const double cost = update && pricePresent(line, "unit_cost") ? toDouble(line["unit_cost"]) : storedNumber(row["cost_price"]);
        const double selling =
            update && pricePresent(line, "selling_price") ? toDouble(line["selling_price"]) : storedNumber(row["selling_price"]);
        // The same figures stand in the columns and in the JSON copy, so both are written
        // together. Starting from the stored copy keeps the keys that this receipt says nothing
        // about.
        json record = safeJsonMap(row["data_json"].isText() ? row["data_json"].asText() : std::string());
        record["stock_quantity"] = stock;
        record["cost_price"] = cost;
        record["selling_price"] = selling;
        record["is_low_stock"] = false;
        record["is_out_of_stock"] = !(stock > 0);
        record["updated_at"] = nowText;
        // The wholesale price is set only in the JSON copy; the statement below has no column for
        // it.
        if (update && pricePresent(line, "wholesale_price")) record["wholesale_price"] = toDouble(line["wholesale_price"]);
        const std::vector<sql::SqlValue> values{stock, cost, selling, record.dump(), epochSeconds(now), *product};
        c.execute(
            "UPDATE products SET stock_quantity = ?, cost_price = ?, selling_price = ?, data_json = ?, last_synced_at = ? "
            "WHERE id = ?",
            values);
        productsChanged = true;
      }

      // A line that names no location raises the product's line in the warehouse wherever it is kept (the
      // one without a location first): the server puts such goods on its line, and a second line here
      // would stay beside the server's copy of it.
      const std::vector<sql::SqlValue> lineLookup{warehouse, *product, sql::SqlValue(variant), sql::SqlValue(location),
                                                  sql::SqlValue(location)};
      // NULL never equals NULL in SQL, so -1 stands in for a missing variant or location: a line
      // without a variant matches only stored lines without one. The location is bound twice, once
      // for the test that lets any location pass and once for the comparison. The sort expression
      // is 0 for lines without a location, which puts them first.
      const auto found = c.select(
          "SELECT id, quantity_on_hand, quantity_reserved FROM stock_items WHERE warehouse_id = ? AND product_id = ? "
          "AND COALESCE(variant_id, -1) = COALESCE(?, -1) AND (? IS NULL OR COALESCE(location_id, -1) = ?) "
          "ORDER BY location_id IS NOT NULL, id LIMIT 1",
          lineLookup);
      if (!found.empty()) {
        const auto& existing = found.front();
        const double onHand = storedNumber(existing["quantity_on_hand"]);
        // Reserved goods do not count as available: 5 on hand plus 36 received less 8 reserved
        // gives 33. The line can thus stay out of stock although goods lie there: 0 + 3 - 5 gives
        // -2.
        const double available = onHand + quantity - storedNumber(existing["quantity_reserved"]);
        const std::vector<sql::SqlValue> values{onHand + quantity, available, std::int64_t{available <= 0 ? 1 : 0},
                                                epochSeconds(now), existing["id"]};
        c.execute(
            "UPDATE stock_items SET quantity_on_hand = ?, quantity_available = ?, is_low_stock = 0, is_out_of_stock = ?, "
            "last_synced_at = ? WHERE id = ?",
            values);
      } else {
        // The server has not numbered this new line, so it takes an id from the run that
        // `applyWithTemporaryIds` hands to the closure.
        const std::int64_t id = ids.take(c, stock_ids::kLineExists);
        nlohmann::ordered_json record;
        record["id"] = id;
        record["warehouse"] = warehouse;
        record["warehouse_id"] = warehouse;
        record["product"] = *product;
        record["product_id"] = *product;
        // Variant and location are written only when the receipt names them, so the copy has no
        // such key otherwise, while the columns hold NULL.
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
        // This updates the row by its new id, so it has to come after the insert.
        c.execute(std::string("UPDATE stock_items SET ") + kStockLineColumnsFromForm + " WHERE id = ?", key);
      }
      linesChanged = true;
    }
    // Told once per table after all lines, and only when a row of that table was written.
    if (productsChanged) c.notifyUpdate("products", sql::UpdateKind::update);
    if (linesChanged) c.notifyUpdate("stock_items", sql::UpdateKind::update);
  };
  co_await stock_ids::applyWithTemporaryIds(db, work);
  co_return applied;
}

async::Task<std::optional<GoodsReceiptEffect>> LocalPurchases::goodsReceiptEffect(std::string key) {
  co_return co_await firstEffect(leaseToRead(), "id = ?", sql::SqlValue(std::move(key)));
}

// Several keys may carry the same receipt id; the effect updated last is the one returned.
async::Task<std::optional<GoodsReceiptEffect>> LocalPurchases::goodsReceiptEffectOfReceipt(std::int64_t receiptId) {
  co_return co_await firstEffect(leaseToRead(), "receipt_id = ?", sql::SqlValue(receiptId));
}

async::Task<std::vector<GoodsReceiptEffect>> LocalPurchases::waitingGoodsReceiptEffects() {
  const std::shared_ptr<AppDatabase> db = leaseToRead();
  if (!db) co_return std::vector<GoodsReceiptEffect>{};
  auto read = [](sql::Connection& c) {
    std::vector<GoodsReceiptEffect> effects;
    // Oldest first, so that effects are handled in the order they were last updated; the id
    // settles equal times and keeps the order stable.
    for (const auto& row : c.select("SELECT id, receipt_id, state, receipt_json FROM goods_receipt_effects WHERE state = 'waiting' "
                                    "ORDER BY updated_at, id")) {
      effects.push_back(effectFromRow(row));
    }
    return effects;
  };
  co_return co_await db->run(read);
}

async::Task<void> LocalPurchases::setGoodsReceiptEffect(std::string key, std::string state, json receipt) {
  const std::shared_ptr<AppDatabase> db = lease();
  const std::string nowText = purchaseTimeText();
  auto work = [key = std::move(key), state = std::move(state), receipt = std::move(receipt), nowText](sql::Connection& c) {
    const std::vector<sql::SqlValue> values{key, sql::SqlValue(reference(receipt, {"id"})), state, receipt.dump(), nowText};
    // A key seen before has its row updated. The COALESCE keeps a receipt id already known when
    // the new receipt carries none: a stored 42 stays 42, while a new id replaces it.
    c.execute(
        "INSERT INTO goods_receipt_effects (id, receipt_id, state, receipt_json, updated_at) VALUES (?, ?, ?, ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET receipt_id = COALESCE(excluded.receipt_id, receipt_id), state = excluded.state, "
        "receipt_json = excluded.receipt_json, updated_at = excluded.updated_at",
        values);
    // The mark follows the state: "waiting" sets it and any other state takes it off. The products
    // come from the receipt passed in, so a call that ends the waiting must pass one that still
    // lists its lines.
    markWaitingFigures(c, receipt, state == "waiting");
  };
  co_await db->run(work);
}

// Adds to the quantities the cached order already holds, with no key to recognise a receipt by, so
// it must be called once for each receipt. Without an order reference, a cached order or item
// lists on both sides, nothing is written.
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
    // Receipt lines of the same product and variant are summed first: 3 and 2 give 5. The
    // quantities are not multiplied by `units_per_item` here, as they are for stock.
    received[lineKey(line)] += lineQuantity(line);
  }
  json lines = json::array();
  double orderedSum = 0;
  double receivedSum = 0;
  for (const auto& line : orderLines) {
    if (!line.is_object()) continue;
    const double ordered = toDouble(jsonMember(line, "quantity"));
    const auto sum = received.find(lineKey(line));
    // With 10 ordered, 4 received earlier and 5 now, this gives 9 and leaves 1 on backorder.
    // Receiving more than was ordered leaves 0, not a negative number.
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
  // The small margin absorbs rounding in sums of fractions: 9.99995 received of 10 counts as
  // "received". When nothing has been received at all, the order keeps its status.
  if (receivedSum > 0) updated["status"] = receivedSum + 0.0001 >= orderedSum ? "received" : "partial";
  const json& receiptDate = jsonMember(receipt, "receipt_date");
  updated["actual_delivery_date"] = receiptDate.is_null() ? json(purchaseTimeText()) : receiptDate;
  updated["updated_at"] = purchaseTimeText();
  co_await upsertPurchaseCacheRecord("purchase_order", std::move(updated), std::nullopt, false);
}

// Adds the payment to what the cached invoice shows as paid, so it too must be called once for
// each payment. An invoice that is not cached is left alone.
async::Task<void> LocalPurchases::applyPurchasePaymentToInvoiceCache(json payment) {
  const auto invoiceId = reference(payment, {"invoice", "invoice_id"});
  if (!invoiceId) co_return;
  auto invoice = co_await getPurchaseCacheRecord("supplier_invoice", *invoiceId);
  if (!invoice) co_return;
  const double paid = toDouble(jsonMember(*invoice, "amount_paid")) + toDouble(jsonMember(payment, "amount"));
  // With a total of 100 and 40 paid, a payment of 30 leaves 30 due. An overpayment leaves 0 due,
  // while `amount_paid` keeps the full sum.
  const double due = std::max(0.0, toDouble(jsonMember(*invoice, "total_amount")) - paid);
  json updated = *invoice;
  updated["amount_paid"] = paid;
  updated["amount_due"] = due;
  // A rest of 0.0001 or less is taken as rounding and closes the invoice.
  updated["status"] = due > 0.0001 ? "partial" : "paid";
  updated["updated_at"] = purchaseTimeText();
  co_await upsertPurchaseCacheRecord("supplier_invoice", std::move(updated), std::nullopt, false);
}

// Fills in the product of lines that name only an order line, because the stock increase skips a
// line without a product. The receipt comes back unchanged when no line needs this or the order is
// not cached.
async::Task<json> LocalPurchases::receiptWithOrderLines(json receipt) {
  const json& items = jsonMember(receipt, "items");
  if (!items.is_array()) co_return receipt;
  bool needsOrder = false;
  for (const auto& line : items) {
    // A first pass over the lines, so the cached order is read only when at least one line depends
    // on it.
    if (line.is_object() && !reference(line, {"product", "product_id"}) && reference(line, {"po_item_id"})) needsOrder = true;
  }
  if (!needsOrder) co_return receipt;
  const auto orderId = reference(receipt, {"purchase_order", "purchase_order_id"});
  if (!orderId) co_return receipt;
  const auto order = co_await getPurchaseCacheRecord("purchase_order", *orderId);
  if (!order) co_return receipt;
  // Points at lines inside `order`, which therefore has to stay alive and unchanged until the loop
  // below is done.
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
    // A line whose order line is unknown stays as it was and does not hold up the others.
    if (found == orderLines.end()) continue;
    const json& from = *found->second;
    const auto product = reference(from, {"product", "product_id"});
    if (!product) continue;
    line["product"] = *product;
    if (const auto variant = reference(from, {"variant", "variant_id"})) line["variant"] = *variant;
    // What the receipt line says itself wins; the order line only fills a unit that is missing.
    // The size matters to stock: without it, a box of 12 would count as 1.
    if (!line.contains("units_per_item") && from.contains("units_per_item")) line["units_per_item"] = from["units_per_item"];
    if (!line.contains("received_unit") && from.contains("unit_label")) line["received_unit"] = from["unit_label"];
  }
  co_return receipt;
}
