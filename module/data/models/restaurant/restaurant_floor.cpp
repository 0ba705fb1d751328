/*
 * Builds dining tables, kitchen orders and the dashboard from the server's JSON. Numbers and times
 * go through the `restaurant_values` conversions, which replace an unreadable value with a
 * fallback, so one bad number does not cost the whole record. The dashboard is stricter about
 * shape: its two lists and its sales scope throw when they have the wrong type. Its fields come
 * from one macro list that is expanded here for both reading and copying, and the `copyWith`
 * methods return changed copies without touching the original.
 */
#include "data/models/restaurant/restaurant_floor.hpp"

#include <tuple>

#include "core/utils/json_fields.hpp"
#include "data/models/json_field_table.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;
using namespace restaurant_values;

// A present key that is not null.
std::optional<std::int64_t> floorOptionalInt(const JsonFields& fields, std::string_view key) {
  // Absent and unreadable differ here: a missing key gives none, but a text such as "x" gives 0
  // through the fallback of `toInt`.
  const json* found = fields.find(key);
  if (!found) return std::nullopt;
  return toInt(*found);
}

// "daily" and "hourly": a list, or missing (null counts as missing); anything else fails the dashboard.
const json* floorStrictList(const JsonFields& fields, std::string_view key) {
  const json* found = fields.find(key);
  if (found && !found->is_array()) throw JsonReadError(std::string("\"") + std::string(key) + "\" must be a list");
  return found;
}

}  // namespace

namespace restaurant_values {

std::int64_t toInt(const json& value, std::int64_t fallback) { return json_value::integer(value).value_or(fallback); }

double toDouble(const json& value) { return json_value::number(value).value_or(0); }

// The clock is read at each call, so two unreadable times in one answer need not be equal.
Timestamp toDateTime(const json& value) { return json_value::timestamp(value).value_or(wallClockNow()); }

}  // namespace restaurant_values

namespace {

const auto kDashboardCount = onValue([](const json& value) { return toInt(value); });
const auto kDashboardAmount = onValue(toDouble);

// Takes the whole object and the key, not just the value, so that `floorStrictList` can tell a
// missing list (no days) from a wrong type (an exception). Entries that are not objects are
// skipped.
std::vector<RestaurantDashboardDay> dashboardDays(const json& object, const char* key) {
  std::vector<RestaurantDashboardDay> days;
  if (const json* daily = floorStrictList(JsonFields(object), key)) {
    for (const auto& entry : *daily) {
      if (!entry.is_object()) continue;
      const JsonFields day(entry);
      days.push_back({.date = toDateTime(day.value("date")),
                      .dineIn = toDouble(day.value("dine_in")),
                      .takeaway = toDouble(day.value("takeaway"))});
    }
  }
  return days;
}

// Positions count only the object entries: [{"orders": 4}, 7, {"orders": 2}] gives 4, 2. An object
// with unreadable orders still takes its place, with 0.
std::vector<std::int64_t> dashboardHours(const json& object, const char* key) {
  std::vector<std::int64_t> hours;
  if (const json* hourly = floorStrictList(JsonFields(object), key)) {
    for (const auto& entry : *hourly) {
      if (entry.is_object()) hours.push_back(toInt(JsonFields(entry).value("orders")));
    }
  }
  return hours;
}

// Both row kinds expand to a field reader here, since the F and C rows differ only for `copyWith`.
// The readers the list names must be declared above this line.
const auto kDashboardFields = std::tuple{TAVRIN_RESTAURANT_DASHBOARD_FIELDS(TAVRIN_RECORD_FIELD, TAVRIN_RECORD_FIELD, RestaurantDashboard)};

}  // namespace

DiningTable DiningTable::fromJson(const json& value) {
  const JsonFields fields(value);
  DiningTable table{.id = toInt(fields.value("id")),
                    .number = fields.text("number"),
                    .name = fields.text("name"),
                    .section = fields.text("section"),
                    .capacity = toInt(fields.value("capacity"), 2),
                    .status = fields.text("status", "available"),
                    .currentOrderId = floorOptionalInt(fields, "current_order_id"),
                    .currentOrderNumber = fields.optText("current_order_number"),
                    .orderUrl = fields.text("order_url"),
                    .layoutCol = floorOptionalInt(fields, "layout_col"),
                    .layoutRow = floorOptionalInt(fields, "layout_row")};
  // Without an object here both open check fields stay absent; an object whose id is unreadable
  // gives the id 0, not none.
  if (const json* check = fields.find("open_check"); check && check->is_object()) {
    const JsonFields open(*check);
    table.openCheckId = toInt(open.value("id"));
    table.openCheckNumber = open.optText("number");
  }
  return table;
}

std::string DiningTable::displayName() const { return name.empty() ? "Table " + number : name; }

// An absent change means "keep", so `Changes` cannot empty an optional field by itself. That is
// why the current order has its own flag, applied last so that it wins over an order given in the
// same call; the layout position can be replaced but not removed.
DiningTable DiningTable::copyWith(Changes changes) const {
  DiningTable copy = *this;
  if (changes.section) copy.section = std::move(*changes.section);
  if (changes.status) copy.status = std::move(*changes.status);
  if (changes.currentOrderId) copy.currentOrderId = changes.currentOrderId;
  if (changes.currentOrderNumber) copy.currentOrderNumber = std::move(changes.currentOrderNumber);
  if (changes.layoutCol) copy.layoutCol = changes.layoutCol;
  if (changes.layoutRow) copy.layoutRow = changes.layoutRow;
  if (changes.clearCurrentOrder) {
    copy.currentOrderId.reset();
    copy.currentOrderNumber.reset();
  }
  return copy;
}

KitchenItem KitchenItem::fromJson(const json& value) {
  const JsonFields fields(value);
  // Either key may carry the product; with neither, the id is 0. The quantity falls back to 1
  // instead.
  const json* product = fields.findFirst({"product_id", "product"});
  const json* modifiers = fields.find("modifiers");
  return {.productId = product ? toInt(*product) : 0,
          .productName = fields.text("product_name"),
          .quantity = toInt(fields.value("quantity"), 1),
          .notes = fields.text("notes"),
          .modifiers = modifiers && modifiers->is_array() ? std::optional<json>(*modifiers) : std::nullopt};
}

KitchenOrder KitchenOrder::fromJson(const json& value) {
  const JsonFields fields(value);
  const json* order = fields.findFirst({"order_id", "order"});
  return {.id = toInt(fields.value("id")),
          .orderId = order ? toInt(*order) : 0,
          .orderNumber = fields.text("order_number"),
          .tableNumber = fields.text("table_number"),
          .station = fields.text("station"),
          .status = fields.text("status"),
          .elapsedSeconds = floorOptionalInt(fields, "elapsed_seconds"),
          .items = readListSkipping(fields.value("items"), KitchenItem::fromJson)};
}

RestaurantDashboard RestaurantDashboard::fromJson(const json& value) {
  return readFields<RestaurantDashboard>(value, kDashboardFields);
}

RestaurantDashboard RestaurantDashboard::copyWith(Changes changes) const {
  RestaurantDashboard copy = *this;
  // The F rows expand to nothing, so the sales scope, active tickets, pending reservations and
  // both lists are carried over unchanged.
  TAVRIN_RESTAURANT_DASHBOARD_FIELDS(TAVRIN_RECORD_SKIP, TAVRIN_RECORD_APPLY_CHANGE, RestaurantDashboard)
  return copy;
}
