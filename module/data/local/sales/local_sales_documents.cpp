// The sales documents of the local database service: the orders and invoices side tables, the record of
// till checkouts (offline_orders) with the one-transaction offline checkout, the offline sale's stock change
// and a till session's orders and figures.
#include "core/utils/typed_number.hpp"
#include "data/local/sales/local_sales_documents.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/utils/json_member.hpp"
#include "core/utils/parallel_runs.hpp"
#include "core/utils/text.hpp"
#include "data/database/daos/session_dao.hpp"
#include "data/database/daos/sync_dao.hpp"
#include "data/database/order_session_key.hpp"
#include "data/local/local_rows.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/offline_ids.hpp"
#include "data/services/local_sales_figures.hpp"
#include "data/services/local_time.hpp"
#include "data/services/paging.hpp"
#include "data/models/pos/invoice.hpp"
#include "data/models/pos/order.hpp"
#include "data/models/pos/order_keys.hpp"
#include "data/models/pos_session/cash_movement.hpp"
#include "data/models/tenant/payment_method_utils.hpp"

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

std::string lowerTrimmed(const json& value) {
  return value.is_string() ? lowerText(trimView(value.get_ref<const std::string&>())) : std::string();
}

// The instant as fixed-width UTC text with microseconds ("2024-01-15T08:30:00.000000Z"), so that times
// given as local text and as "Z" text compare and sort as the instants they name.
std::string instantText(Timestamp instant) {
  const auto day = std::chrono::floor<std::chrono::days>(instant);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{instant - day};
  return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}.{:06d}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count(), time.subseconds().count());
}

std::string timeColumn(const json& value) { return instantText(LocalDbService::toDateTime(value)); }

sql::SqlValue nullableTimeColumn(const json& value) {
  if (value.is_string() && trimView(value.get_ref<const std::string&>()).empty()) return {};
  const auto instant = LocalDbService::toNullableDateTime(value);
  return instant ? sql::SqlValue(instantText(*instant)) : sql::SqlValue();
}

// Enumerations as the columns store them, read from the record's JSON texts.
std::string orderTypeMember(const json& value) {
  const std::string text = lowerTrimmed(value);
  for (const char* member : {"takeaway", "delivery", "service"}) {
    if (text == member) return member;
  }
  return "dineIn";
}
std::string orderStatusMember(const json& value) {
  const std::string text = lowerTrimmed(value);
  if (text == "canceled") return "cancelled";
  for (const char* member : {"processing", "completed", "cancelled", "refunded"}) {
    if (text == member) return member;
  }
  return "pending";
}
std::string paymentStatusMember(const json& value) {
  const std::string text = lowerTrimmed(value);
  if (text == "partially_paid" || text == "partiallypaid") return "partiallyPaid";
  for (const char* member : {"paid", "refunded"}) {
    if (text == member) return member;
  }
  return "pending";
}
std::string invoiceStatusMember(const json& value) {
  const std::string text = lowerTrimmed(value);
  if (text == "canceled") return "cancelled";
  if (text == "creditnote" || text == "credit_note") return "creditNote";
  for (const char* member : {"sent", "paid", "overdue", "cancelled"}) {
    if (text == member) return member;
  }
  return "draft";
}
// The JSON text of a member name (the record's own form).
std::string snakeMember(const std::string& member) {
  if (member == "dineIn") return "dine_in";
  if (member == "partiallyPaid") return "partially_paid";
  if (member == "creditNote") return "credit_note";
  return member;
}

std::string invoiceStatusToStorage(const json& value) { return snakeMember(invoiceStatusMember(value)); }

std::string customerName(const json& customer) {
  if (!customer.is_object()) return {};
  if (const auto& full = jsonMember(customer, "full_name"); full.is_string() && !full.get_ref<const std::string&>().empty()) {
    return full.get<std::string>();
  }
  return std::string(trimView(LocalDbService::toText(jsonMember(customer, "first_name")) + " " +
                              LocalDbService::toText(jsonMember(customer, "last_name"))));
}

std::string nowLocalText() { return formatLocalDateTime(wallClockNow()); }

// The keys of the order stored in the orders row `rowId` (see the order_keys table).
std::vector<sql::SqlValue> orderKeyValues(std::int64_t rowId, const Order& order) {
  const OrderSummary summary = OrderSummary::of(order);
  return {
      rowId,
      order.id,
      static_cast<std::int64_t>(order.createdAt.time_since_epoch().count()),
      std::string(orderStatusTable.wire(order.status)),
      order.customer ? sql::SqlValue(order.customer->id) : sql::SqlValue(),
      sql::SqlValue(order.cashierId),
      order.isOnline(),
      orderSearchText(order),
      summary.total,
      summary.customerName,
      summary.customerEmail,
      sql::SqlValue(summary.paymentMethodName),
      sql::SqlValue(summary.paymentMethod),
      summary.linesText(),
  };
}

void writeOrderKeys(sql::Connection& c, const std::vector<sql::SqlValue>& values) {
  c.execute(
      "INSERT OR REPLACE INTO order_keys (id, order_id, created_us, status, customer_id, cashier_id, is_online, "
      "search_text, total, customer_name, customer_email, payment_method_name, payment_method, lines_json) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      values);
}

void writeOrderKeys(sql::Connection& c, std::int64_t rowId, const Order& order) { writeOrderKeys(c, orderKeyValues(rowId, order)); }

// The values of a row and of its keys, worked out before any statement: a write that has them in hand
// (the offline checkout) makes them away from the database's worker.
struct RecordRows {
  std::vector<sql::SqlValue> row;
  std::vector<sql::SqlValue> keys;
};

// The orders row of `order` and its keys. `text` is the order's JSON text when the caller has it already
// (order.dump()), and `record` the order `order` was made from (record.toJson()), whose keys are then not
// decoded from it again.
RecordRows orderRows(const json& order, bool synced, std::string text = {}, const Order* record = nullptr) {
  const auto id = LocalDbService::toInt(jsonMember(order, "id"));
  if (!id) throw std::invalid_argument("An order to store needs an id");
  const json& customer = jsonMember(order, "customer");
  const double total = LocalDbService::toDouble(jsonMember(order, "total"));
  const double paid = LocalDbService::toDouble(jsonMember(order, "paid_amount"));
  RecordRows rows;
  rows.row = {
      *id,
      LocalDbService::toText(jsonMember(order, "order_number")),
      orderTypeMember(jsonMember(order, "order_type")),
      orderStatusMember(jsonMember(order, "status")),
      paymentStatusMember(jsonMember(order, "payment_status")),
      LocalDbService::toText(jsonMember(order, "payment_method")),
      customer.is_null() ? sql::SqlValue() : sql::SqlValue(LocalDbService::toInt(customer)),
      customerName(customer),
      LocalDbService::toText(jsonMember(order, "cashier_name")),
      LocalDbService::toDouble(jsonMember(order, "subtotal")),
      LocalDbService::toDouble(jsonMember(order, "tax")),
      LocalDbService::toDouble(jsonMember(order, "discount")),
      total,
      paid,
      total - paid,
      LocalDbService::toText(jsonMember(order, "receipt_number")),
      LocalDbService::toText(jsonMember(order, "mra_eis_status"), "not_required"),
      std::int64_t{synced ? 1 : 0},
      sql::SqlValue(),
      text.empty() ? order.dump() : std::move(text),
      timeColumn(jsonMember(order, "created_at")),
      nullableTimeColumn(jsonMember(order, "completed_at")),
      nowLocalText(),
  };
  // The stored text reads back as this very object (see rowToOrder).
  rows.keys = record ? orderKeyValues(*id, *record) : orderKeyValues(*id, Order::fromJson(order));
  return rows;
}

// The row and its keys, in the caller's transaction: a failure of either is for the caller to roll back.
void writeOrderRows(sql::Connection& c, const RecordRows& rows) {
  c.execute(
      "INSERT OR REPLACE INTO orders (id, order_number, order_type, status, payment_status, payment_method, customer_id, "
      "customer_name, cashier_name, subtotal, tax, discount, total, paid_amount, balance_due, receipt_number, "
      "mra_eis_status, synced, sync_queue_id, data_json, created_at, completed_at, last_synced_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      rows.row);
  writeOrderKeys(c, rows.keys);
}

// The row and its keys together: the list reads the keys for the row.
void upsertOrderRecord(sql::Connection& c, const json& order, bool synced) {
  const RecordRows rows = orderRows(order, synced);
  c.transaction([&] { writeOrderRows(c, rows); });
}

// The dashboard figures of `invoice`, stored in the invoices row `rowId`; none (the row marked unreadable,
// as the decoded list leaves it out) for an invoice that cannot be read.
std::vector<sql::SqlValue> invoiceKeyValues(std::int64_t rowId, const Invoice* invoice) {
  if (!invoice) return {rowId, sql::SqlValue(), std::int64_t{0}, sql::SqlValue(), sql::SqlValue(), sql::SqlValue(), sql::SqlValue()};
  return {rowId,
          invoice->id,
          std::int64_t{1},
          static_cast<std::int64_t>(invoice->invoiceDate.time_since_epoch().count()),
          invoice->dueDate ? sql::SqlValue(static_cast<std::int64_t>(invoice->dueDate->time_since_epoch().count())) : sql::SqlValue(),
          invoice->statusWire(),
          invoice->amountDue};
}

std::vector<sql::SqlValue> invoiceKeyValues(std::int64_t rowId, const json& stored) {
  std::optional<Invoice> invoice;
  try {
    if (stored.is_object()) invoice = Invoice::fromJson(stored);
  } catch (const std::exception&) {
  }
  return invoiceKeyValues(rowId, invoice ? &*invoice : nullptr);
}

void writeInvoiceKeys(sql::Connection& c, const std::vector<sql::SqlValue>& values) {
  c.execute(
      "INSERT OR REPLACE INTO invoice_keys (id, invoice_id, readable, invoice_us, due_us, status, amount_due) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      values);
}

// The invoices row of `invoice` and its keys (see orderRows; `text` and `record` likewise).
RecordRows invoiceRows(const json& invoice, bool synced, std::string text = {}, const Invoice* record = nullptr) {
  const auto id = LocalDbService::toInt(jsonMember(invoice, "id"));
  if (!id) throw std::invalid_argument("An invoice to store needs an id");
  const json& orderId = jsonMember(invoice, "order_id").is_null() ? jsonMember(invoice, "order") : jsonMember(invoice, "order_id");
  RecordRows rows;
  rows.row = {
      *id,
      LocalDbService::toText(jsonMember(invoice, "invoice_number")),
      sql::SqlValue(LocalDbService::toInt(orderId)),
      LocalDbService::toText(jsonMember(invoice, "order_number")),
      LocalDbService::toText(jsonMember(invoice, "customer_name")),
      LocalDbService::toText(jsonMember(invoice, "customer_email")),
      LocalDbService::toText(jsonMember(invoice, "customer_phone")),
      LocalDbService::toText(jsonMember(invoice, "customer_tax_id")),
      invoiceStatusToStorage(jsonMember(invoice, "status")),
      LocalDbService::toDouble(jsonMember(invoice, "subtotal")),
      LocalDbService::toDouble(jsonMember(invoice, "tax_amount")),
      LocalDbService::toDouble(jsonMember(invoice, "discount_amount")),
      LocalDbService::toDouble(jsonMember(invoice, "total_amount")),
      LocalDbService::toDouble(jsonMember(invoice, "amount_paid")),
      LocalDbService::toDouble(jsonMember(invoice, "amount_due")),
      LocalDbService::toText(jsonMember(invoice, "currency"), "MWK"),
      LocalDbService::toText(jsonMember(invoice, "mra_eis_status"), "not_required"),
      std::int64_t{synced ? 1 : 0},
      sql::SqlValue(),
      text.empty() ? invoice.dump() : std::move(text),
      timeColumn(jsonMember(invoice, "invoice_date")),
      timeColumn(jsonMember(invoice, "due_date")),
      nullableTimeColumn(jsonMember(invoice, "paid_at")),
      nowLocalText(),
  };
  // The stored text reads back as this very object (see rowToInvoice).
  rows.keys = record ? invoiceKeyValues(*id, record) : invoiceKeyValues(*id, invoice);
  return rows;
}

void writeInvoiceRows(sql::Connection& c, const RecordRows& rows) {
  c.execute(
      "INSERT OR REPLACE INTO invoices (id, invoice_number, order_id, order_number, customer_name, customer_email, "
      "customer_phone, customer_tax_id, status, subtotal, tax_amount, discount_amount, total_amount, amount_paid, "
      "amount_due, currency, mra_eis_status, synced, sync_queue_id, data_json, invoice_date, due_date, paid_at, "
      "last_synced_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      rows.row);
  writeInvoiceKeys(c, rows.keys);
}

void upsertInvoiceRecord(sql::Connection& c, const json& invoice, bool synced) {
  const RecordRows rows = invoiceRows(invoice, synced);
  c.transaction([&] { writeInvoiceRows(c, rows); });
}

// The stored full form when it is an object; none when it is missing, "{}" or unreadable.
template <typename Json = json>
std::optional<Json> storedForm(const sql::Row& row) {
  const auto& value = row["data_json"];
  if (!value.isText()) return std::nullopt;
  const std::string text = value.asText();
  if (text.empty() || text == "{}") return std::nullopt;
  Json decoded = Json::parse(text, nullptr, false);
  if (!decoded.is_object()) return std::nullopt;
  return decoded;
}

std::optional<std::string> nonEmpty(std::string text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
}

json rowToOrder(const sql::Row& row) {
  if (auto stored = storedForm(row)) return std::move(*stored);
  const auto text = [&](const char* column) { return (row.find(column) != nullptr) ? LocalDbService::toText(columnJson(row[column])) : std::string(); };
  const auto number = [&](const char* column) { return (row.find(column) != nullptr) ? LocalDbService::toDouble(columnJson(row[column])) : 0.0; };
  const auto optionalText = [](std::optional<std::string> value) { return value ? json(*value) : json(nullptr); };
  const auto completed = (row.find("completed_at") != nullptr) ? LocalDbService::toNullableDateTime(columnJson(row["completed_at"])) : std::nullopt;
  return json{
      {"id", LocalDbService::toInt(columnJson(row["id"])).value_or(0)},
      {"order_number", text("order_number")},
      {"order_type", snakeMember(orderTypeMember(json(text("order_type"))))},
      {"customer", nullptr},
      {"session_id", nullptr},
      {"cashier_name", nullptr},
      {"items", json::array()},
      {"subtotal", number("subtotal")},
      {"tax", number("tax")},
      {"discount", number("discount")},
      {"total", number("total")},
      {"payment_status", snakeMember(paymentStatusMember(json(text("payment_status"))))},
      {"payment_method", optionalText(nonEmpty(text("payment_method")))},
      {"paid_amount", number("paid_amount")},
      {"change_amount", 0.0},
      {"status", orderStatusMember(json(text("status")))},
      {"receipt_number", optionalText(nonEmpty(text("receipt_number")))},
      {"mra_eis_status", (row.find("mra_eis_status") != nullptr) && !row["mra_eis_status"].isNull() ? text("mra_eis_status") : "not_required"},
      {"created_at", formatIsoTimestamp(LocalDbService::toDateTime(columnJson(row["created_at"])))},
      {"completed_at", completed ? json(formatIsoTimestamp(*completed)) : json(nullptr)},
  };
}

json rowToInvoice(const sql::Row& row) {
  if (auto stored = storedForm(row)) return std::move(*stored);
  const auto text = [&](const char* column) { return (row.find(column) != nullptr) ? LocalDbService::toText(columnJson(row[column])) : std::string(); };
  const auto number = [&](const char* column) { return (row.find(column) != nullptr) ? LocalDbService::toDouble(columnJson(row[column])) : 0.0; };
  const auto time = [&](const char* column) { return formatIsoTimestamp(LocalDbService::toDateTime(columnJson(row[column]))); };
  const auto paid = LocalDbService::toNullableDateTime(columnJson(row["paid_at"]));
  return json{
      {"id", LocalDbService::toInt(columnJson(row["id"])).value_or(0)},
      {"invoice_number", text("invoice_number")},
      {"order_id", LocalDbService::toInt(columnJson(row["order_id"])).value_or(0)},
      {"order_number", text("order_number")},
      {"customer_name", text("customer_name")},
      {"customer_email", text("customer_email")},
      {"customer_phone", text("customer_phone")},
      {"customer_tax_id", text("customer_tax_id")},
      {"billing_address", ""},
      {"shipping_address", ""},
      {"invoice_date", time("invoice_date")},
      {"due_date", time("due_date")},
      {"paid_at", paid ? json(formatIsoTimestamp(*paid)) : json(nullptr)},
      {"subtotal", number("subtotal")},
      {"tax_amount", number("tax_amount")},
      {"tax_rate", 0.0},
      {"discount_amount", number("discount_amount")},
      {"shipping_cost", 0.0},
      {"total_amount", number("total_amount")},
      {"amount_paid", number("amount_paid")},
      {"amount_due", number("amount_due")},
      {"currency", row["currency"].isNull() ? std::string("MWK") : text("currency")},
      {"status", snakeMember(invoiceStatusMember(json(text("status"))))},
      {"terms", "Payment due within 30 days"},
      {"footer_note", "Thank you for your business!"},
      {"mra_eis_status", row["mra_eis_status"].isNull() ? std::string("not_required") : text("mra_eis_status")},
      {"mra_eis_response", json::object()},
      {"items", json::array()},
      {"share_link", ""},
  };
}

std::optional<std::int64_t> optionalInteger(const sql::Statement& statement, int column) {
  return statement.isNull(column) ? std::nullopt : std::optional(statement.readInteger(column));
}

// Whether an id comes twice among `ids`, as SQL groups them: rows without an id make one group of their own.
bool repeatsAnId(std::vector<std::optional<std::int64_t>> ids) {
  std::sort(ids.begin(), ids.end());
  return std::adjacent_find(ids.begin(), ids.end()) != ids.end();
}

// A number that tells this connection from every other the process opens: kept in the connection's own
// temporary schema, which no other connection sees and which goes with it.
std::int64_t connectionStamp(sql::Connection& c) {
  static std::atomic<std::int64_t> last{0};
  {
    auto statement = c.prepare("PRAGMA temp.user_version");
    if (statement->step() && statement->readInteger(0) != 0) return statement->readInteger(0);
  }
  const std::int64_t stamp = ++last;
  c.executeScript("PRAGMA temp.user_version = " + std::to_string(stamp));
  return stamp;
}

// The file as one connection sees it: which connection, the rows it changed so far, the commits of other
// connections, the schema. Any write to the file, by any connection, gives another mark.
struct FileMark {
  std::int64_t connection = 0;
  std::int64_t ownChanges = -1;
  std::int64_t dataVersion = -1;
  std::int64_t schemaVersion = -1;
  bool operator==(const FileMark&) const = default;
};

FileMark fileMark(sql::Connection& c) {
  const std::int64_t connection = connectionStamp(c);
  auto statement = c.prepare(
      "SELECT total_changes(), (SELECT data_version FROM pragma_data_version), "
      "(SELECT schema_version FROM pragma_schema_version)");
  if (!statement->step()) return {};
  return {.connection = connection,
          .ownChanges = statement->readInteger(0),
          .dataVersion = statement->readInteger(1),
          .schemaVersion = statement->readInteger(2)};
}

// The key tables found whole, by table and connection, with the mark of the file then: counting a table's
// rows and keys takes a walk of both, so it is done again only once the file has changed.
class WholeKeys {
 public:
  static bool holds(const std::string& keys, const FileMark& mark) {
    const std::lock_guard guard(lock());
    return std::ranges::any_of(entries(), [&](const Entry& entry) { return entry.keys == keys && entry.mark == mark; });
  }
  static void remember(const std::string& keys, const FileMark& mark) {
    const std::lock_guard guard(lock());
    std::erase_if(entries(), [&](const Entry& entry) { return entry.keys == keys && entry.mark.connection == mark.connection; });
    entries().push_back({.keys = keys, .mark = mark});
  }

 private:
  struct Entry {
    std::string keys;
    FileMark mark;
  };
  static std::mutex& lock() {
    static std::mutex made;
    return made;
  }
  static std::vector<Entry>& entries() {
    static std::vector<Entry> made;
    return made;
  }
};

// Gives every row of `documents` its row in `keys` (by `write`) and drops keys whose row is gone: rows stored
// before the keys existed (a file of an earlier version, or a row written by hand) get theirs on the first
// read that needs them. Once found whole, the tables are counted again only after a write to the file.
void ensureKeys(sql::Connection& c, const std::string& documents, const std::string& keys,
                const std::function<void(const sql::Row&)>& write) {
  if (WholeKeys::holds(keys, fileMark(c))) return;
  const auto counts =
      c.select("SELECT (SELECT count(*) FROM " + documents + ") AS stored, (SELECT count(*) FROM " + keys + ") AS keyed");
  if (counts.front()["stored"].asInteger() != counts.front()["keyed"].asInteger()) {
    c.transaction([&] {
      c.execute("DELETE FROM " + keys + " WHERE id NOT IN (SELECT id FROM " + documents + ")");
      for (const auto& row : c.select("SELECT * FROM " + documents + " WHERE id NOT IN (SELECT id FROM " + keys + ")")) write(row);
    });
  }
  // Inside an open transaction the keys written may still be rolled back.
  if (!c.inTransaction()) WholeKeys::remember(keys, fileMark(c));
}

void ensureOrderKeys(sql::Connection& c) {
  ensureKeys(c, "orders", "order_keys",
             [&c](const sql::Row& row) { writeOrderKeys(c, row["id"].asInteger(), Order::fromJson(rowToOrder(row))); });
}

void ensureInvoiceKeys(sql::Connection& c) {
  ensureKeys(c, "invoices", "invoice_keys",
             [&c](const sql::Row& row) { writeInvoiceKeys(c, invoiceKeyValues(row["id"].asInteger(), rowToInvoice(row))); });
}

// `found` is told as soon as the key is found, before its record is read.
std::optional<json> findRecordedCheckout(sql::Connection& c, const std::string& key, const std::function<void()>& found = {}) {
  auto statement = c.prepare("SELECT order_data FROM offline_orders WHERE id = ?");
  statement->bind(1, key);
  if (!statement->step()) return std::nullopt;
  if (found) found();
  const std::string_view text = statement->readText(0);
  // Only the order is read back: the queued data beside it is skipped as it is parsed.
  auto onlyOrder = [](int depth, json::parse_event_t event, json& parsed) {
    return depth != 1 || event != json::parse_event_t::key || parsed.get_ref<const std::string&>() == "order";
  };
  json data = json::parse(text.begin(), text.end(), onlyOrder, false);
  if (!data.is_object()) throw std::runtime_error("The recorded checkout " + key + " cannot be read");
  const auto order = data.find("order");
  if (order == data.end() || !order->is_object()) throw std::runtime_error("The recorded checkout " + key + " holds no order");
  return std::move(*order);
}

void deleteOrderAndInvoices(sql::Connection& c, std::int64_t orderId, std::int64_t invoiceId) {
  const std::vector<sql::SqlValue> order{orderId};
  c.execute("DELETE FROM orders WHERE id = ?", order);
  c.execute("DELETE FROM order_keys WHERE id = ?", order);
  const std::vector<sql::SqlValue> both{invoiceId, orderId};
  c.execute("DELETE FROM invoice_keys WHERE id IN (SELECT id FROM invoices WHERE id = ? OR order_id = ?)", both);
  c.execute("DELETE FROM invoices WHERE id = ? OR order_id = ?", both);
}

// The stored records of the given rows, in the order asked; a row gone since is left out. `byRowId` is a
// fixed statement of this file, never built from input.
template <typename Decode>
std::vector<json> modelsByRowIds(sql::Connection& c, const char* byRowId, const std::vector<std::int64_t>& rowIds,
                                 Decode decode) {
  std::vector<json> models;
  models.reserve(rowIds.size());
  for (const auto id : rowIds) {
    const std::vector<sql::SqlValue> key{id};
    const auto rows = c.select(byRowId, key);
    if (!rows.empty()) models.push_back(decode(rows.front()));
  }
  return models;
}

}  // namespace

namespace {

template <typename Json>
std::optional<std::int64_t> sessionIdOf(const Json& order) {
  for (const char* key : {"session_id", "session", "pos_session_id", "pos_session", "_session_id"}) {
    const Json& value = jsonMember(order, key);
    if (value.is_null()) continue;
    return LocalDbService::toInt(json(value));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> LocalSalesDocuments::orderSessionId(const json& order) { return sessionIdOf(order); }

std::string LocalSalesDocuments::salesDocumentInstantText(Timestamp instant) { return instantText(instant); }

// Orders and invoices.

async::Task<std::optional<std::vector<LocalOrderKey>>> LocalSalesDocuments::listOrderKeys(LocalOrderKeyQuery query) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&query](sql::Connection& c) -> std::optional<std::vector<LocalOrderKey>> {
    ensureOrderKeys(c);
    std::string where = "1";
    std::vector<sql::SqlValue> args;
    if (!query.search.empty()) {
      where += " AND instr(CAST(search_text AS BLOB), CAST(? AS BLOB)) > 0";
      args.emplace_back(query.search);
    }
    if (!query.status.empty()) {
      where += " AND status = ?";
      args.emplace_back(query.status);
    }
    if (query.customerId) {
      where += " AND customer_id = ?";
      args.emplace_back(*query.customerId);
    }
    if (query.cashierId) {
      where += " AND cashier_id = ?";
      args.emplace_back(*query.cashierId);
    }
    if (query.online) {
      where += " AND is_online = ?";
      args.emplace_back(*query.online);
    }
    if (query.createdFrom) {
      where += " AND created_us >= ?";
      args.emplace_back(static_cast<std::int64_t>(query.createdFrom->time_since_epoch().count()));
    }
    if (query.createdBefore) {
      where += " AND created_us < ?";
      args.emplace_back(static_cast<std::int64_t>(query.createdBefore->time_since_epoch().count()));
    }
    std::string limit;
    if (query.limit) {
      limit = " LIMIT ?";
      args.emplace_back(*query.limit);
    }
    std::vector<LocalOrderKey> keys;
    const auto rows = c.select("SELECT id, order_id, created_us FROM order_keys WHERE " + where +
                                   " ORDER BY created_us DESC, order_id DESC" + limit,
                               args);
    keys.reserve(rows.size());
    json read = json::array();
    for (const auto& row : rows) {
      const auto& values = row.values();
      keys.push_back({.rowId = values[0].asInteger(),
                      .orderId = values[1].asInteger(),
                      .createdAt = Timestamp(std::chrono::microseconds(values[2].asInteger()))});
      read.push_back(keys.back().orderId);
    }
    // Two rows of one order id among those read: only the decoded list can tell which stands. An id none of
    // whose rows was read is older than every key read, or filtered out, whichever row stands: it moves none.
    // One row of such a pair holds an order id other than its own (see idx_order_keys_moved).
    const std::vector<sql::SqlValue> ids{read.dump()};
    if (!c.select("SELECT 1 FROM order_keys AS moved WHERE moved.order_id <> moved.id "
                  "AND moved.order_id IN (SELECT value FROM json_each(?)) "
                  "AND (EXISTS (SELECT 1 FROM order_keys AS other WHERE other.id = moved.order_id "
                  "AND other.order_id = moved.order_id) "
                  "OR EXISTS (SELECT 1 FROM order_keys AS other WHERE other.order_id = moved.order_id "
                  "AND other.order_id <> other.id AND other.id <> moved.id)) LIMIT 1",
                  ids).empty()) {
      return std::nullopt;
    }
    // The page's orders come in the same trip as its keys.
    for (std::size_t at = query.storedFrom; at < std::min(query.storedTo, keys.size()); ++at) {
      const std::vector<sql::SqlValue> key{keys[at].rowId};
      const auto stored = c.select("SELECT * FROM orders WHERE id = ? LIMIT 1", key);
      if (!stored.empty()) keys[at].stored = rowToOrder(stored.front());
    }
    return keys;
  };
  co_return co_await db->run(work);
}

async::Task<std::optional<std::vector<OrderSummary>>> LocalSalesDocuments::listOrderSummaries() {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [](sql::Connection& c) -> std::optional<std::vector<OrderSummary>> {
    ensureOrderKeys(c);
    // Read straight off the statement in the table's own order: the dashboard reads every cached order, and
    // walking the newest-first index instead fetches each row out of place, reading most pages many times.
    // The rows are put newest first below.
    auto statement = c.prepare(
        "SELECT order_id, created_us, status, total, customer_name, customer_email, payment_method_name, payment_method, "
        "lines_json FROM order_keys");
    std::vector<OrderSummary> summaries;
    std::vector<std::string> lines;
    std::vector<std::optional<std::int64_t>> ids;
    const auto optionalText = [&statement](int column) {
      return statement->isNull(column) ? std::optional<std::string>() : std::optional<std::string>(statement->readText(column));
    };
    while (statement->step()) {
      OrderSummary& summary = summaries.emplace_back();
      ids.push_back(optionalInteger(*statement, 0));
      summary.id = statement->readInteger(0);
      summary.createdAt = Timestamp(std::chrono::microseconds(statement->readInteger(1)));
      summary.status = orderStatusTable.fromWire(statement->readText(2));
      summary.total = statement->readReal(3);
      summary.customerName = statement->readText(4);
      summary.customerEmail = statement->readText(5);
      summary.paymentMethodName = optionalText(6);
      summary.paymentMethod = optionalText(7);
      lines.emplace_back(statement->readText(8));
    }
    // Two rows of one order id are for the decoded list to settle.
    if (repeatsAnId(std::move(ids))) return std::nullopt;
    // Newest first, then by order id: one order id per row (checked above), so the order is total.
    struct Place {
      Timestamp createdAt;
      std::int64_t id;
      std::size_t at;
    };
    std::vector<Place> places;
    places.reserve(summaries.size());
    for (std::size_t at = 0; at < summaries.size(); ++at) places.push_back({summaries[at].createdAt, summaries[at].id, at});
    std::sort(places.begin(), places.end(),
              [](const Place& a, const Place& b) { return a.createdAt != b.createdAt ? a.createdAt > b.createdAt : a.id > b.id; });
    // The lines are most of the decoding: a few threads share it, each putting its orders in their places.
    std::vector<OrderSummary> sorted(summaries.size());
    constexpr std::size_t kOrdersPerThread = 5000;
    auto decodeLines = [&summaries, &lines, &places, &sorted](std::size_t, std::size_t first, std::size_t last) {
      for (std::size_t to = first; to < last; ++to) {
        const std::size_t from = places[to].at;
        sorted[to] = std::move(summaries[from]);
        sorted[to].lines = OrderSummary::linesOf(lines[from]);
      }
    };
    forEachParallelRun(parallelRunCount(lines.size(), kOrdersPerThread), lines.size(), decodeLines);
    return sorted;
  };
  co_return co_await db->run(work);
}

async::Task<std::vector<json>> LocalSalesDocuments::getOrderModelsByRowIds(std::vector<std::int64_t> rowIds) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&rowIds](sql::Connection& c) {
    return modelsByRowIds(c, "SELECT * FROM orders WHERE id = ? LIMIT 1", rowIds, rowToOrder);
  };
  co_return co_await db->run(work);
}

async::Task<void> LocalSalesDocuments::insertOrderModels(std::vector<json> orders) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&orders](sql::Connection& c) {
    for (const auto& order : orders) upsertOrderRecord(c, order, true);
  };
  co_await db->run(work);
}

async::Task<void> LocalSalesDocuments::upsertOrderModel(json order, bool synced) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&order, synced](sql::Connection& c) {
    upsertOrderRecord(c, order, synced);
  };
  co_await db->run(work);
}

async::Task<std::optional<json>> LocalSalesDocuments::getOrderModel(std::int64_t id) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [id](sql::Connection& c) -> std::optional<json> {
    const std::vector<sql::SqlValue> key{id};
    const auto rows = c.select("SELECT * FROM orders WHERE id = ? LIMIT 1", key);
    if (rows.empty()) return std::nullopt;
    return rowToOrder(rows.front());
  };
  co_return co_await db->run(work);
}

async::Task<std::vector<json>> LocalSalesDocuments::getOrderModels() {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [](sql::Connection& c) {
    // Newest first by the stored time's text, then by id, as ORDER BY created_at DESC, id DESC gives them
    // (the column is text, never null): sorted here, as no index keeps the orders by time.
    const auto rows = c.select("SELECT * FROM orders");
    struct Place {
      std::string_view createdAt;
      std::int64_t id;
      std::size_t at;
    };
    std::vector<std::string> times;
    times.reserve(rows.size());
    for (const auto& row : rows) times.push_back(row["created_at"].isText() ? row["created_at"].asText() : std::string());
    std::vector<Place> places;
    places.reserve(rows.size());
    for (std::size_t at = 0; at < rows.size(); ++at) places.push_back({times[at], rows[at]["id"].asInteger(), at});
    std::sort(places.begin(), places.end(),
              [](const Place& a, const Place& b) { return a.createdAt != b.createdAt ? a.createdAt > b.createdAt : a.id > b.id; });
    std::vector<json> orders;
    orders.reserve(rows.size());
    for (const auto& place : places) orders.push_back(rowToOrder(rows[place.at]));
    return orders;
  };
  co_return co_await db->run(work);
}

async::Task<void> LocalSalesDocuments::insertInvoiceModels(std::vector<json> invoices) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&invoices](sql::Connection& c) {
    for (const auto& invoice : invoices) upsertInvoiceRecord(c, invoice, true);
  };
  co_await db->run(work);
}

async::Task<void> LocalSalesDocuments::upsertInvoiceModel(json invoice, bool synced) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&invoice, synced](sql::Connection& c) {
    upsertInvoiceRecord(c, invoice, synced);
  };
  co_await db->run(work);
}

async::Task<std::optional<json>> LocalSalesDocuments::getInvoiceModel(std::int64_t id) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [id](sql::Connection& c) -> std::optional<json> {
    const std::vector<sql::SqlValue> key{id};
    const auto rows = c.select("SELECT * FROM invoices WHERE id = ? LIMIT 1", key);
    if (rows.empty()) return std::nullopt;
    return rowToInvoice(rows.front());
  };
  co_return co_await db->run(work);
}

namespace {

// The customer an invoice names: its `customer` (an id, or an object with one) or `customer_id`.
std::optional<std::int64_t> invoiceCustomerId(const json& invoice) {
  for (const char* key : {"customer_id", "customer"}) {
    const json& value = jsonMember(invoice, key);
    const json& id = value.is_object() ? jsonMember(value, "id") : value;
    if (auto read = LocalDbService::toInt(json(id))) return read;
  }
  return std::nullopt;
}

}  // namespace

async::Task<std::vector<json>> LocalSalesDocuments::getInvoiceModels(std::optional<std::string> customerEmail,
                                                                std::optional<int> page, std::optional<int> pageSize) {
  if (customerEmail) {
    InvoiceCustomer customer{.email = std::move(customerEmail)};
    co_return co_await getCustomerInvoiceModels(std::move(customer), page, pageSize);
  }
  co_return paginate(co_await listInvoiceModels(), page, pageSize);
}

async::Task<std::vector<json>> LocalSalesDocuments::getCustomerInvoiceModels(InvoiceCustomer customer, std::optional<int> page,
                                                                        std::optional<int> pageSize) {
  const std::string email = customer.email ? lowerText(trimView(*customer.email)) : std::string();
  // Without an identity there is nobody to show invoices of.
  if (!customer.id && email.empty()) co_return std::vector<json>{};
  std::vector<json> invoices;
  for (auto& invoice : co_await listInvoiceModels()) {
    // An invoice that names its customer is shown only to that customer's id: an e-mail alone cannot
    // tell two customers who share one apart.
    const auto named = invoiceCustomerId(invoice);
    const bool matches = named ? customer.id && *named == *customer.id
                               : !email.empty() && lowerTrimmed(jsonMember(invoice, "customer_email")) == email;
    if (matches) invoices.push_back(std::move(invoice));
  }
  co_return paginate(std::move(invoices), page, pageSize);
}

async::Task<std::vector<json>> LocalSalesDocuments::listInvoiceModels() {
  const std::shared_ptr<AppDatabase> db = lease();
  struct Listed {
    std::chrono::sys_days day;
    std::int64_t id;
    json invoice;
  };
  auto work = [](sql::Connection& c) {
    std::vector<Listed> listed;
    for (const auto& row : c.select("SELECT * FROM invoices")) {
      // The day of the invoice in local time: the column holds the instant as UTC text.
      const Timestamp instant = toDateTime(columnJson(row["invoice_date"]));
      listed.push_back({std::chrono::sys_days{localDateOf(instant)}, row["id"].asInteger(), rowToInvoice(row)});
    }
    std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
      return a.day != b.day ? a.day > b.day : a.id > b.id;
    });
    return listed;
  };
  std::vector<json> invoices;
  for (auto& entry : co_await db->run(work)) invoices.push_back(std::move(entry.invoice));
  co_return invoices;
}

async::Task<std::optional<std::vector<LocalInvoiceKey>>> LocalSalesDocuments::listInvoiceKeys(LocalInvoiceKeyQuery query) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&query](sql::Connection& c) -> std::optional<std::vector<LocalInvoiceKey>> {
    ensureInvoiceKeys(c);
    // Two readable rows of one invoice id: one of them holds an id other than its own (see
    // idx_invoice_keys_moved).
    if (!c.select("SELECT 1 FROM invoice_keys AS moved WHERE moved.invoice_id <> moved.id AND moved.readable = 1 "
                  "AND (EXISTS (SELECT 1 FROM invoice_keys AS other WHERE other.id = moved.invoice_id "
                  "AND other.invoice_id = moved.invoice_id AND other.readable = 1) "
                  "OR EXISTS (SELECT 1 FROM invoice_keys AS other WHERE other.invoice_id = moved.invoice_id "
                  "AND other.invoice_id <> other.id AND other.id <> moved.id AND other.readable = 1)) LIMIT 1")
             .empty()) {
      return std::nullopt;
    }
    std::string where = "readable = 1";
    std::vector<sql::SqlValue> args;
    if (!query.status.empty()) {
      where += " AND status = ?";
      args.emplace_back(query.status);
    }
    if (query.receivablesOnly) where += " AND amount_due > 0";
    if (query.from) {
      where += " AND invoice_us >= ?";
      args.emplace_back(static_cast<std::int64_t>(query.from->time_since_epoch().count()));
    }
    if (query.to) {
      where += " AND invoice_us <= ?";
      args.emplace_back(static_cast<std::int64_t>(query.to->time_since_epoch().count()));
    }
    const auto rows = c.select("SELECT id, invoice_id, invoice_us FROM invoice_keys WHERE " + where, args);
    std::vector<LocalInvoiceKey> keys;
    keys.reserve(rows.size());
    for (const auto& row : rows) {
      const auto& values = row.values();
      keys.push_back({.rowId = values[0].asInteger(),
                      .invoiceId = values[1].asInteger(),
                      .invoiceAt = Timestamp(std::chrono::microseconds(values[2].asInteger()))});
    }
    return keys;
  };
  co_return co_await db->run(work);
}

async::Task<std::vector<json>> LocalSalesDocuments::getInvoiceModelsByRowIds(std::vector<std::int64_t> rowIds) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&rowIds](sql::Connection& c) {
    return modelsByRowIds(c, "SELECT * FROM invoices WHERE id = ? LIMIT 1", rowIds, rowToInvoice);
  };
  co_return co_await db->run(work);
}

async::Task<void> LocalSalesDocuments::deleteInvoiceAndOrderModels(std::int64_t invoiceId, std::int64_t orderId) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [invoiceId, orderId](sql::Connection& c) {
    deleteOrderAndInvoices(c, orderId, invoiceId);
  };
  co_await db->run(work);
}

// Recorded checkouts.

namespace {

OfflineOrdersTableCompanion offlineOrderRowOf(const json& checkout, bool synced) {
  const json& key = jsonMember(checkout, "id");
  if (!key.is_string()) throw std::invalid_argument("A recorded checkout needs its client key as a text id");
  OfflineOrdersTableCompanion row;
  row.id = key.get<std::string>();
  row.orderData = checkout.dump();
  row.createdAt = std::chrono::system_clock::now();
  row.synced = synced;
  return row;
}

}  // namespace

async::Task<void> LocalSalesDocuments::saveOfflineOrder(json checkout, bool synced) {
  const std::shared_ptr<AppDatabase> db = lease();
  OfflineOrdersTableCompanion row = offlineOrderRowOf(checkout, synced);
  co_await db->syncDao().call(&SyncDao::saveOfflineOrder, std::move(row));
}

async::Task<void> LocalSalesDocuments::markOrderSynced(std::string key) {
  const std::shared_ptr<AppDatabase> db = lease();
  co_await db->syncDao().call(&SyncDao::markOrderSynced, std::move(key));
}

async::Task<std::vector<json>> LocalSalesDocuments::getUnsyncedOrders(bool skipUnreadable) {
  const std::shared_ptr<AppDatabase> db = lease();
  std::vector<json> checkouts;
  for (const auto& row : co_await db->syncDao().call(&SyncDao::getUnsyncedOrders)) {
    json data = json::parse(row.orderData, nullptr, false);
    if (!data.is_object() && skipUnreadable) continue;
    if (!data.is_object()) throw std::runtime_error("The recorded checkout " + row.id + " cannot be read");
    checkouts.push_back(std::move(data));
  }
  co_return checkouts;
}

async::Task<std::vector<std::string>> LocalSalesDocuments::getUnsyncedOrderTexts() {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [](sql::Connection& c) {
    std::vector<std::string> texts;
    auto statement = c.prepare("SELECT order_data FROM offline_orders WHERE synced = 0");
    while (statement->step()) texts.push_back(statement->isNull(0) ? std::string() : std::string(statement->readText(0)));
    return texts;
  };
  co_return co_await db->run(work);
}

async::Task<std::optional<json>> LocalSalesDocuments::findRecordedCheckout(std::string key) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&key](sql::Connection& c) { return ::findRecordedCheckout(c, key); };
  co_return co_await db->run(work);
}

namespace {

// The offline sale's stock change, on the connection of the caller's transaction.
void applySaleStockChange(sql::Connection& c, const std::vector<OfflineSaleLine>& lines, std::optional<std::int64_t> warehouseId) {
  // Each statement prepared once for all the lines, its values read from the rows as stored. One read
  // gives the product's stored stock (no product row: nulls) beside each of the product's lines of its
  // variant in the warehouse (no warehouse, or no line: one row without a line); the line the sale draws
  // on is picked below (an ORDER BY … LIMIT 1 would build a sorting table for every line sold).
  auto stockRead = c.prepare(
      "SELECT p.id IS NOT NULL, p.stock_quantity, s.id, s.quantity_on_hand, s.quantity_reserved, s.quantity_available, "
      "s.location_id IS NOT NULL FROM (SELECT ?1 AS product_id) sold "
      "LEFT JOIN products p ON p.id = sold.product_id "
      "LEFT JOIN stock_items s ON s.warehouse_id = ?2 AND s.product_id = sold.product_id "
      "AND COALESCE(s.variant_id, -1) = COALESCE(?3, -1)");
  // OR FAIL: a constraint that fails ends the statement without undoing what it wrote, which the caller's
  // transaction undoes whole. SQLite then keeps no statement journal for each line's write (the default,
  // ABORT, makes it copy every page the statement and the line's low-stock trigger touch).
  auto productWrite = c.prepare("UPDATE OR FAIL products SET stock_quantity = ? WHERE id = ?");
  auto lineWrite = c.prepare(
      "UPDATE OR FAIL stock_items SET quantity_on_hand = ?, quantity_available = ?, is_low_stock = ?, is_out_of_stock = ? "
      "WHERE id = ?");
  bool productsChanged = false;
  bool linesChanged = false;
  for (const auto& line : lines) {
    const json& product = line.product;
    const auto productId = LocalValues::toInt(jsonMember(product, "id"));
    if (!productId) continue;
    const double requested = static_cast<double>(line.quantity) * line.unitsPerItem;
    if (requested <= 0 || !LocalValues::toBool(jsonMember(product, "track_inventory"), true)) continue;
    const bool backorder = LocalValues::toBool(jsonMember(product, "allow_backorder"), false);

    // The one line the sale draws on: the product's line of its variant in the warehouse, the one without
    // a location first.
    struct StockLine {
      std::int64_t id = 0;
      bool located = false;
      double onHand = 0;
      double reserved = 0;
      double available = 0;
    };
    std::optional<StockLine> stockLine;
    bool stored = false;
    double productStock = 0;
    stockRead->bind(1, *productId);
    stockRead->bind(2, sql::SqlValue(warehouseId));
    stockRead->bind(3, sql::SqlValue(line.variantId));
    while (stockRead->step()) {
      stored = stockRead->readInteger(0) != 0;
      if (stored) productStock = storedNumber(stockRead->read(1));
      if (stockRead->isNull(2)) continue;
      const std::int64_t id = stockRead->readInteger(2);
      const bool located = stockRead->readInteger(6) != 0;
      if (stockLine && std::pair(stockLine->located, stockLine->id) < std::pair(located, id)) continue;
      const double onHand = storedNumber(stockRead->read(3));
      stockLine = StockLine{.id = id,
                            .located = located,
                            .onHand = onHand,
                            .reserved = storedNumber(stockRead->read(4)),
                            .available = stockRead->isNull(5) ? onHand : storedNumber(stockRead->read(5))};
    }
    stockRead->reset();
    if (!stored) productStock = LocalValues::toDouble(jsonMember(product, "stock_quantity"));
    const double available = stockLine ? stockLine->available : productStock;
    if (!backorder && requested > available + 0.0001) {
      throw InsufficientStockError(fmt::format("Insufficient stock for {}. Available: {}, requested: {}.",
                                               LocalValues::toText(jsonMember(product, "name")),
                                               inTypedForm(fmt::format("{:.2f}", available)), inTypedForm(fmt::format("{:.2f}", requested))));
    }
    double newStock = productStock - requested;
    if (!backorder && newStock < 0) newStock = 0;
    productWrite->bind(1, newStock);
    productWrite->bind(2, *productId);
    productWrite->run();
    productWrite->reset();
    productsChanged = productsChanged || stored;

    if (stockLine) {
      double onHand = stockLine->onHand - requested;
      if (!backorder && onHand < 0) onHand = 0;
      const double newAvailable = onHand - stockLine->reserved;
      const double threshold = std::max(LocalValues::toDouble(jsonMember(product, "low_stock_threshold")), LocalValues::toDouble(jsonMember(product, "reorder_point")));
      lineWrite->bind(1, onHand);
      lineWrite->bind(2, newAvailable);
      lineWrite->bind(3, newAvailable <= threshold);
      lineWrite->bind(4, newAvailable <= 0);
      lineWrite->bind(5, stockLine->id);
      lineWrite->run();
      lineWrite->reset();
      linesChanged = true;
    }
  }
  if (productsChanged) c.notifyUpdate("products", sql::UpdateKind::update);
  if (linesChanged) c.notifyUpdate("stock_items", sql::UpdateKind::update);
}

}  // namespace

namespace {

// A checkout made on the calling thread while its job is on the way to the worker, with the values of the
// rows it writes (they need nothing of the file), handed to the job there.
struct PreparedCheckout {
  json order;
  SyncQueueTableCompanion queueRow;
  OfflineOrdersTableCompanion recorded;
  RecordRows orderRows;
  RecordRows invoiceRows;
};

class MadeCheckout {
 public:
  void prepare(const std::function<QueuedCheckout(std::int64_t)>& make, std::int64_t id, const std::string& key) {
    try {
      PreparedCheckout& made = made_;
      // A key found recorded, or an id found taken, leaves the rest undone.
      const auto unwanted = [this] { return unwanted_.load(std::memory_order_relaxed); };
      QueuedCheckout checkout = make(id);
      if (!unwanted()) {
        // Serialised once each: the record of the checkout is spelled from the order's and the queued data's
        // texts, as json::dump spells {"id", "order", "queued_data"} (members in name order, no blanks). A
        // malformed queue row fails here, and the checkout with it.
        made.queueRow = LocalSyncQueue::syncQueueRowOf(checkout.queueRow);
        std::string orderText = checkout.order.dump();
        made.recorded.id = key;
        made.recorded.orderData =
            fmt::format(R"({{"id":{},"order":{},"queued_data":{}}})", json(key).dump(), orderText, made.queueRow.data.value());
        made.recorded.createdAt = std::chrono::system_clock::now();
        made.recorded.synced = false;
        if (!unwanted()) made.orderRows = orderRows(checkout.order, false, std::move(orderText), checkout.record.get());
        if (!unwanted()) made.invoiceRows = invoiceRows(checkout.invoice, false, {}, checkout.invoiceRecord.get());
        made.order = std::move(checkout.order);
      }
    } catch (...) {
      failure_ = std::current_exception();
    }
    finish();
  }
  // Told by a job that writes nothing of it: what is left of the making is not done.
  void drop() { unwanted_.store(true, std::memory_order_relaxed); }
  // Waits for it on the worker. The making takes about as long as the job's trip and its first statements,
  // so the worker yields for a while before it sleeps. Rethrows the making's failure. What the job leaves
  // of it is freed with this object, on the calling thread that made it.
  PreparedCheckout& take() {
    const auto sleepFrom = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    while (!ready_.load(std::memory_order_acquire)) {
      if (std::chrono::steady_clock::now() < sleepFrom) {
        std::this_thread::yield();
      } else {
        ready_.wait(false, std::memory_order_acquire);
      }
    }
    if (failure_) std::rethrow_exception(failure_);
    return made_;
  }

 private:
  void finish() {
    ready_.store(true, std::memory_order_release);
    ready_.notify_one();
  }

  std::atomic<bool> ready_{false};
  std::atomic<bool> unwanted_{false};
  PreparedCheckout made_;
  std::exception_ptr failure_;
};

}  // namespace

async::Task<json> LocalSalesDocuments::persistQueuedCheckout(const BusinessScope& scope, std::string key,
                                                        const std::vector<OfflineSaleLine>& stockLines,
                                                        std::optional<std::int64_t> warehouseId,
                                                        std::function<QueuedCheckout(std::int64_t id)> make) {
  for (;;) {
    const std::int64_t id = TemporaryIds::instance().next();
    auto made = std::make_shared<MadeCheckout>();
    std::optional<json> order;
    auto job = [&, made](sql::Connection& c, QueuedSyncRows& queued) {
      if ((order = ::findRecordedCheckout(c, key, [&made] { made->drop(); }))) return false;
      auto taken = c.prepare("SELECT 1 FROM orders WHERE id = ?1 UNION ALL SELECT 1 FROM invoices WHERE id = ?1 LIMIT 1");
      taken->bind(1, id);
      if (taken->step()) {  // an id of an earlier run, or of a clock set back
        made->drop();
        return false;
      }
      // One transaction: a failure of any write undoes the checkout whole. The stock change needs nothing
      // of the checkout, so it is made while the checkout is still being made on the calling thread.
      applySaleStockChange(c, stockLines, warehouseId);
      PreparedCheckout& prepared = made->take();
      SyncDao::enqueue(c, prepared.queueRow);
      queued.add(prepared.queueRow.status.value());
      SyncDao::saveOfflineOrder(c, prepared.recorded);
      writeOrderRows(c, prepared.orderRows);
      writeInvoiceRows(c, prepared.invoiceRows);
      order = std::move(prepared.order);
      return true;
    };
    // Started first: the checkout is made here while the job travels to the worker, looks the key up and
    // changes the stock.
    auto write = store().writeJobInScope(scope, std::function<bool(sql::Connection&, QueuedSyncRows&)>(job));
    made->prepare(make, id, key);
    co_await std::move(write);
    if (order) co_return std::move(*order);
    TemporaryIds::instance().noteInUse(id);
  }
}

async::Task<void> LocalSalesDocuments::replaceOfflineOrderWithServer(std::optional<std::int64_t> localId,
                                                                std::optional<json> serverOrder) {
  const std::shared_ptr<AppDatabase> db = lease();
  if (serverOrder) {
    json order = std::move(*serverOrder);
    if (!orderSessionId(order) && localId) {
      const auto local = co_await getOrderModel(*localId);
      if (local) {
        if (const auto session = orderSessionId(*local)) order["session_id"] = *session;
      }
    }
    co_await upsertOrderModel(std::move(order), true);
  }
  if (localId && *localId < 0) co_await deleteInvoiceAndOrderModels(*localId, *localId);
}

async::Task<void> LocalSalesDocuments::discardOfflineSale(std::optional<std::int64_t> localId, std::string key) {
  const std::shared_ptr<AppDatabase> db = lease();
  co_await db->syncDao().call(&SyncDao::deleteOfflineOrder, std::move(key));
  co_await replaceOfflineOrderWithServer(localId, std::nullopt);
}

// The offline sale's stock change.

async::Task<void> LocalSalesDocuments::applyOfflineSaleStockChange(std::vector<OfflineSaleLine> lines,
                                                              std::optional<std::int64_t> warehouseId) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&lines, warehouseId](sql::Connection& c) { applySaleStockChange(c, lines, warehouseId); };
  co_await db->transaction(work);
}

// A till session's orders and figures.

async::Task<std::vector<json>> LocalSalesDocuments::getOrderModelsForSession(std::int64_t sessionId) {
  if (sessionId == 0) co_return std::vector<json>{};
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [sessionId](sql::Connection& c) {
    const std::vector<sql::SqlValue> key{sessionId};
    std::vector<json> orders;
    for (const auto& row : c.select("SELECT * FROM orders WHERE " + orderSessionKeySql() + " = ? ORDER BY created_at DESC, id DESC", key)) {
      json order = rowToOrder(row);
      if (orderSessionId(order) == sessionId) orders.push_back(std::move(order));
    }
    return orders;
  };
  co_return co_await db->run(work);
}

namespace {

// The members of a stored order that the session summary reads; the parse keeps only these (and only
// "split_tenders" of "fiscal_metadata"), so the lines and the rest of an order are never built.
bool sessionFigureMember(const std::string& name) {
  static const std::set<std::string, std::less<>> kMembers{
      "session_id", "session", "pos_session_id", "pos_session", "_session_id", "status", "payment_status",
      "total",      "tax",     "discount",       "payment_method", "payment_method_name", "fiscal_metadata"};
  return kMembers.contains(name);
}

ordered_json sessionFigures(std::string_view text) {
  using Event = ordered_json::parse_event_t;
  bool inFiscal = false;
  auto keep = [&inFiscal](int depth, Event event, ordered_json& parsed) {
    if (event != Event::key) return true;
    const std::string& name = parsed.get_ref<const std::string&>();
    if (depth == 1) {
      inFiscal = name == "fiscal_metadata";
      return sessionFigureMember(name);
    }
    return depth != 2 || !inFiscal || name == "split_tenders";
  };
  return ordered_json::parse(text.begin(), text.end(), keep, false);
}

// The session's stored orders, newest first, on the session index: whole, or only the members the figures
// read. Rows whose JSON cannot be read name no session and are not selected.
std::vector<ordered_json> sessionOrders(sql::Connection& c, std::int64_t sessionId, bool whole) {
  const std::vector<sql::SqlValue> key{sessionId};
  auto statement = c.prepare("SELECT data_json FROM orders WHERE " + orderSessionKeySql() + " = ? ORDER BY created_at DESC, id DESC");
  statement->bindAll(key);
  std::vector<ordered_json> orders;
  while (statement->step()) {
    const std::string_view text = statement->readText(0);
    ordered_json order = whole ? ordered_json::parse(text.begin(), text.end(), nullptr, false) : sessionFigures(text);
    if (order.is_object() && sessionIdOf(order) == sessionId) orders.push_back(std::move(order));
  }
  return orders;
}

bool orderCountsForSessionSummary(const ordered_json& order) {
  const std::string status = orderStatusMember(jsonMember(order, "status"));
  const std::string payment = paymentStatusMember(jsonMember(order, "payment_status"));
  if (status == "cancelled" || status == "refunded") return false;
  if (payment == "refunded") return false;
  if (status != "completed" && payment != "paid" && payment != "partiallyPaid") {
    return LocalDbService::toDouble(jsonMember(order, "total")) > 0;
  }
  return true;
}

std::vector<Tender> sessionTenders(const ordered_json& order) {
  const double total = LocalDbService::toDouble(jsonMember(order, "total"));
  const auto& method = jsonMember(order, "payment_method");
  if (method.is_string() && method.get_ref<const std::string&>() == "split") {
    return PaymentMethodUtils::splitTenders(json(jsonMember(jsonMember(order, "fiscal_metadata"), "split_tenders")), total);
  }
  const auto& name = jsonMember(order, "payment_method_name");
  return {Tender{.amount = total,
                 .method = method.is_string() ? method.get<std::string>() : std::string(),
                 .name = name.is_string() ? name.get<std::string>() : std::string()}};
}

std::string sessionPaymentBucket(const std::string& code) {
  const std::string text = lowerText(trimView(code));
  const auto has = [&text](std::initializer_list<const char*> parts) {
    return std::any_of(parts.begin(), parts.end(), [&text](const char* part) { return text.find(part) != std::string::npos; });
  };
  if (text.empty() || has({"cash"})) return "cash";
  if (has({"card", "visa", "master"})) return "card";
  if (has({"mobile", "money", "airtel", "mpamba", "momo"})) return "mobile_money";
  return "other";
}

ordered_json paymentMethodNameSplit(const std::vector<ordered_json>& orders) {
  struct Entry {
    std::string name;
    std::string type;
    double total = 0;
    int count = 0;
  };
  std::vector<std::pair<std::string, Entry>> entries;
  for (const auto& order : orders) {
    std::set<std::string> seen;
    for (const auto& tender : sessionTenders(order)) {
      std::string name(trimView(tender.name));
      if (name.empty()) name = PaymentMethodUtils::label(tender.method);
      const std::string key = lowerText(name);
      auto found = std::find_if(entries.begin(), entries.end(), [&key](const auto& e) { return e.first == key; });
      if (found == entries.end()) {
        entries.push_back({key, Entry{.name = name, .type = tender.method}});
        found = std::prev(entries.end());
      }
      found->second.total += tender.amount;
      if (seen.insert(key).second) ++found->second.count;
    }
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second.total > b.second.total; });
  ordered_json list = ordered_json::array();
  for (const auto& [key, entry] : entries) {
    list.push_back(ordered_json{{"payment_method", entry.name}, {"payment_type", entry.type},
                                {"total_amount", entry.total}, {"order_count", entry.count}});
  }
  return list;
}

}  // namespace

async::Task<ordered_json> LocalSalesDocuments::getSessionOrderSummary(std::int64_t sessionId, bool withOrders) {
  std::vector<ordered_json> orders;
  if (sessionId != 0) {
    const std::shared_ptr<AppDatabase> db = lease();
    auto read = [sessionId, withOrders](sql::Connection& c) { return sessionOrders(c, sessionId, withOrders); };
    for (auto& order : co_await db->run(read)) {
      if (orderCountsForSessionSummary(order)) orders.push_back(std::move(order));
    }
  }
  // The drawer's totals, by the drawer's own records and rule: a movement stored without a type reads as
  // "cash_in", as the drawer screen shows it.
  std::vector<CashMovement> movements;
  for (const auto& movement : co_await getCashMovements(sessionId)) movements.push_back(CashMovement::fromJson(movement));
  const CashMovementTotals drawer = approvedTotals(movements);

  double sales = 0, tax = 0, discounts = 0;
  std::map<std::string, double> buckets{{"cash", 0.0}, {"card", 0.0}, {"mobile_money", 0.0}, {"other", 0.0}};
  struct Breakdown {
    std::string bucket;
    double total = 0;
    int count = 0;
  };
  std::vector<Breakdown> breakdown;
  for (const auto& order : orders) {
    sales += toDouble(jsonMember(order, "total"));
    tax += toDouble(jsonMember(order, "tax"));
    discounts += toDouble(jsonMember(order, "discount"));
    std::set<std::string> seen;
    for (const auto& tender : sessionTenders(order)) {
      const std::string bucket = sessionPaymentBucket(tender.method);
      auto found = std::find_if(breakdown.begin(), breakdown.end(), [&bucket](const Breakdown& b) { return b.bucket == bucket; });
      if (found == breakdown.end()) {
        breakdown.push_back({bucket});
        found = std::prev(breakdown.end());
      }
      found->total += tender.amount;
      buckets[bucket] += tender.amount;
      if (seen.insert(bucket).second) ++found->count;
    }
  }
  ordered_json breakdownList = ordered_json::array();
  for (const auto& entry : breakdown) {
    breakdownList.push_back(ordered_json{{"payment_method", entry.bucket}, {"total_amount", entry.total}, {"order_count", entry.count}});
  }
  ordered_json byName = paymentMethodNameSplit(orders);

  const auto count = static_cast<std::int64_t>(orders.size());
  ordered_json summary{
      {"offline_source", true},
      {"order_count", count},
      {"transaction_count", count},
      {"total_transactions", count},
      {"total_sales", sales},
      {"gross_sales", sales},
      {"net_sales", sales},
      {"total_cash_sales", buckets["cash"]},
      {"cash", buckets["cash"]},
      {"total_card_sales", buckets["card"]},
      {"card", buckets["card"]},
      {"total_mobile_money_sales", buckets["mobile_money"]},
      {"mobile_money", buckets["mobile_money"]},
      {"total_other_sales", buckets["other"]},
      {"other", buckets["other"]},
      {"total_refunds", 0.0},
      {"total_discounts", discounts},
      {"total_tax", tax},
      {"cash_in", drawer.cashIn},
      {"cash_out", drawer.cashOut},
      {"payment_methods_breakdown", std::move(breakdownList)},
      {"payment_methods", std::move(byName)},
  };
  if (withOrders) {
    ordered_json orderList = ordered_json::array();
    for (auto& order : orders) orderList.push_back(std::move(order));
    summary["orders"] = std::move(orderList);
  }
  co_return summary;
}

// Drawer movements.

async::Task<void> LocalSalesDocuments::insertCashMovement(json movement) {
  const std::shared_ptr<AppDatabase> db = lease();
  if (!movement.is_object()) throw std::invalid_argument("A cash movement must be an object");
  const auto typed = [&movement](const char* key, auto check) -> const json* {
    const json& value = jsonMember(movement, key);
    if (value.is_null()) return nullptr;
    if (!check(value)) throw std::invalid_argument(fmt::format("The cash movement's \"{}\" has the wrong type", key));
    return &value;
  };
  const auto isText = [](const json& v) { return v.is_string(); };
  const auto isInteger = [](const json& v) { return v.is_number_integer(); };
  const auto isNumber = [](const json& v) { return v.is_number(); };
  const auto isFlag = [](const json& v) { return v.is_boolean(); };
  const json* id = typed("id", isText);
  const json* session = typed("session_id", isInteger);
  if (!session) session = typed("session", isInteger);
  const json* performer = typed("performed_by", isInteger);
  const json* type = typed("movement_type", isText);
  const json* amount = typed("amount", isNumber);
  if (!type || !amount) throw std::invalid_argument("A cash movement needs its movement_type and amount");
  const json* reason = typed("reason", isText);
  const json* reference = typed("reference", isText);
  const json* notes = typed("notes", isText);
  const json* synced = typed("synced", isFlag);
  const json* status = typed("status", isText);
  const json* created = typed("created_at", isText);
  std::optional<Timestamp> createdAt;
  if (created) {
    createdAt = parseIsoTimestamp(created->get<std::string>());
    if (!createdAt) throw std::invalid_argument("The cash movement's created_at is no ISO 8601 time");
  }

  CashMovementsTableCompanion row;
  row.id = id ? id->get<std::string>()
              : std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(wallClockNow().time_since_epoch()).count());
  row.serverId = std::optional<std::int64_t>();
  row.sessionId = session ? session->get<std::int64_t>() : std::int64_t{0};
  row.performedById = performer ? performer->get<std::int64_t>() : std::int64_t{0};
  row.movementType = type->get<std::string>();
  row.amount = amount->get<double>();
  row.reason = reason ? reason->get<std::string>() : std::string();
  row.reference = reference ? reference->get<std::string>() : std::string();
  row.notes = notes ? notes->get<std::string>() : std::string();
  row.approvalStatus = status ? status->get<std::string>() : std::string("queued");
  row.synced = synced ? synced->get<bool>() : false;
  row.createdAt = sql::DateTime(createdAt ? createdAt->time_since_epoch() : wallClockNow().time_since_epoch());
  co_await db->sessionDao().call(&SessionDao::insertMovement, std::move(row));
}

async::Task<std::vector<json>> LocalSalesDocuments::getCashMovements(std::int64_t sessionId) {
  const std::shared_ptr<AppDatabase> db = lease();
  std::vector<json> movements;
  for (const auto& row : co_await db->sessionDao().call(&SessionDao::getCashMovements, sessionId)) {
    const std::string created = formatLocalDateTime(Timestamp(std::chrono::seconds(sql::toStoredSeconds(row.createdAt))));
    movements.push_back(json{
        {"id", row.serverId ? json(*row.serverId) : json(nullptr)},
        {"session_id", row.sessionId},
        {"performed_by", row.performedById},
        {"movement_type", row.movementType},
        {"status", row.synced ? row.approvalStatus : std::string("queued")},
        {"amount", row.amount},
        {"reason", row.reason},
        {"reference", row.reference},
        {"notes", row.notes},
        {"created_at", created},
        {"updated_at", created},
    });
  }
  co_return movements;
}

namespace {

// A server movement's row: its id as text and as a number, synced. None without an id.
std::optional<CashMovementsTableCompanion> serverMovementRow(const json& movement) {
  const auto id = LocalDbService::toInt(jsonMember(movement, "id"));
  if (!id) return std::nullopt;
  CashMovementsTableCompanion row;
  row.id = std::to_string(*id);
  row.serverId = std::optional<std::int64_t>(*id);
  row.sessionId = LocalDbService::toInt(jsonMember(movement, "session")).value_or(
      LocalDbService::toInt(jsonMember(movement, "session_id")).value_or(0));
  row.performedById = LocalDbService::toInt(jsonMember(movement, "performed_by")).value_or(0);
  row.movementType = LocalDbService::toText(jsonMember(movement, "movement_type"));
  row.amount = LocalDbService::toDouble(jsonMember(movement, "amount"));
  row.reason = LocalDbService::toText(jsonMember(movement, "reason"));
  row.reference = LocalDbService::toText(jsonMember(movement, "reference"));
  row.notes = LocalDbService::toText(jsonMember(movement, "notes"));
  row.approvalStatus = LocalDbService::toText(jsonMember(movement, "status"), "pending");
  row.synced = true;
  row.createdAt = sql::DateTime(LocalDbService::toDateTime(jsonMember(movement, "created_at")).time_since_epoch());
  return row;
}

}  // namespace

async::Task<void> LocalSalesDocuments::insertCashMovementModels(std::vector<json> movements) {
  const std::shared_ptr<AppDatabase> db = lease();
  for (const auto& movement : movements) {
    if (auto row = serverMovementRow(movement)) co_await db->sessionDao().call(&SessionDao::insertMovement, std::move(*row));
  }
}

async::Task<void> LocalSalesDocuments::reconcileCashMovementSync(std::string localId, json serverMovement) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&localId, &serverMovement](sql::Connection& c) {
    if (auto row = serverMovementRow(serverMovement)) SessionDao::insertMovement(c, *row);
    SessionDao::deleteMovement(c, localId);
  };
  co_await db->transaction(work);
}

async::Task<void> LocalSalesDocuments::persistQueuedCashMovement(const BusinessScope& scope, json movement, json queueRow) {
  auto body = [this, &movement, &queueRow]() -> async::Task<void> {
    co_await insertCashMovement(std::move(movement));
    co_await store().area<LocalSyncQueue>().addToSyncQueue(std::move(queueRow), false);
  };
  co_await store().writeInScope(scope, body);
}

async::Task<void> LocalSalesDocuments::rewriteOfflineOrderReferences(std::int64_t serverId, std::string temporaryId) {
  const std::shared_ptr<AppDatabase> db = lease();
  for (const auto& row : co_await db->syncDao().call(&SyncDao::getUnsyncedOrders)) {
    const json checkout = safeJsonMap(row.orderData);
    const json rewritten = replaceTemporaryIdInJson(checkout, temporaryId, serverId);
    if (rewritten == checkout) continue;
    OfflineOrdersTableCompanion updated = OfflineOrdersTableCompanion::insert(row.id, rewritten.dump(), row.createdAt);
    updated.synced = row.synced;
    co_await db->syncDao().call(&SyncDao::saveOfflineOrder, std::move(updated));
  }
}

async::Task<void> LocalSalesDocuments::purgeOrphanOfflinePlaceholders() {
  const std::shared_ptr<AppDatabase> db = leaseToRead();
  if (!db) co_return;  // no file, no placeholders
  std::set<std::int64_t> waiting;
  for (const auto& row : co_await db->syncDao().call(&SyncDao::getUnsyncedOrders)) {
    const json checkout = safeJsonMap(row.orderData);
    const auto order = checkout.find("order");
    if (order == checkout.end() || !order->is_object()) continue;
    const auto id = order->find("id");
    if (id != order->end() && id->is_number_integer()) waiting.insert(id->get<std::int64_t>());
  }
  // Named: GCC 12 destroys a capturing lambda built inside a co_await expression twice.
  std::function<void(sql::Connection&)> purge = [waiting](sql::Connection& c) {
    for (const char* table : {"orders", "invoices"}) {
      const std::string quoted = quotedIdentifier(table);
      for (const auto& row : c.select("SELECT id FROM " + quoted + " WHERE id < 0")) {
        const std::int64_t id = row["id"].asInteger();
        if (waiting.contains(id)) continue;
        const std::vector<sql::SqlValue> key{id};
        c.execute("DELETE FROM " + quoted + " WHERE id = ?", key);
      }
    }
  };
  co_await db->transaction(std::move(purge));
}

async::Task<std::optional<std::vector<InvoiceFigures>>> storedInvoiceFigures(LocalDbService& local) {
  auto work = [](sql::Connection& c) -> std::optional<std::vector<InvoiceFigures>> {
    ensureInvoiceKeys(c);
    std::vector<InvoiceFigures> invoices;
    std::vector<std::optional<std::int64_t>> ids;
    auto statement = c.prepare("SELECT invoice_id, invoice_us, due_us, status, amount_due FROM invoice_keys WHERE readable = 1");
    while (statement->step()) {
      InvoiceFigures& invoice = invoices.emplace_back();
      ids.push_back(optionalInteger(*statement, 0));
      invoice.id = statement->readInteger(0);
      invoice.invoiceDate = Timestamp(std::chrono::microseconds(statement->readInteger(1)));
      if (const std::optional<std::int64_t> due = optionalInteger(*statement, 2)) invoice.dueDate = Timestamp(std::chrono::microseconds(*due));
      invoice.status = invoiceStatusTable.fromWire(statement->readText(3));
      invoice.amountDue = statement->readReal(4);
    }
    // Two readable rows of one invoice id are for the decoded list to settle.
    if (repeatsAnId(std::move(ids))) return std::nullopt;
    return invoices;
  };
  co_return co_await local.database().run(work);
}
