/*
 * Reads service checks, modifier groups, service settings and the bar summary from the server's
 * JSON, and writes modifier groups back. The helpers at the top decide what a missing or malformed
 * value becomes, mostly "absent", and each record then chooses its own default. Nested records are
 * read by their own `fromJson`: a check reads its items, an item its modifiers, a group its
 * options. The remaining methods derive answers such as titles, held courses and selection limits
 * from the stored fields on each call and change nothing.
 */
#include "data/models/restaurant/service_check.hpp"

#include <algorithm>
#include <limits>
#include <tuple>

#include "core/utils/json_fields.hpp"
#include "core/utils/money.hpp"
#include "data/models/json_field_table.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Stricter than `toInt` of the floor records: 4.9 is absent here, not 4, and the caller supplies
// any default.
std::optional<std::int64_t> checkRecordInteger(const JsonFields& fields, std::string_view key) {
  const json* found = fields.find(key);
  return found ? json_value::wholeInteger(*found) : std::nullopt;
}

// An integer field held as `int`: a value beyond its range is absent too.
std::optional<int> checkRecordSmallInteger(const JsonFields& fields, std::string_view key) {
  const auto value = checkRecordInteger(fields, key);
  // Compared at 64 bits, before the cast could change the value: 3000000000 guests count as
  // absent, and the check then gets its default of 1.
  if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) return std::nullopt;
  return int(*value);
}

// A count held as `int`; none (so the member's 0) when it is absent or out of range.
const auto kCheckSmallCount = [](const json& object, const char* key) {
  return checkRecordSmallInteger(JsonFields(object), key);
};
// The field lists are expanded into reader tables once; `ServiceCheck::fromJson` hands them to
// `readFields` for each check.
const auto kCheckTotalsFields = std::tuple{TAVRIN_CHECK_TOTALS_FIELDS(TAVRIN_RECORD_FIELD, CheckTotals)};
const auto kCheckCountsFields = std::tuple{TAVRIN_CHECK_COUNTS_FIELDS(TAVRIN_RECORD_FIELD, CheckCounts)};

// Falls back to the entry's JSON form, so an entry without a text is still kept.
std::string checkRecordEntryText(const json& entry) {
  if (auto text = json_value::text(entry)) return *text;
  return entry.dump();
}

// Keeps one text per entry. For course names the position is the course number, so dropping an
// entry would shift the names after it.
std::vector<std::string> checkRecordTexts(const json& list) {
  std::vector<std::string> texts;
  if (!list.is_array()) return texts;
  texts.reserve(list.size());
  for (const auto& entry : list) texts.push_back(checkRecordEntryText(entry));
  return texts;
}

// Unlike the texts, unreadable ids are dropped: [4, "x", 7] gives 4 and 7. Order and duplicates
// stay as they came.
std::vector<std::int64_t> checkRecordIds(const json& list) {
  std::vector<std::int64_t> ids;
  if (!list.is_array()) return ids;
  for (const auto& entry : list) {
    if (auto id = json_value::wholeInteger(entry)) ids.push_back(*id);
  }
  return ids;
}

// Only the JSON true counts; only the JSON false switches off.
bool checkRecordTrue(const JsonFields& fields, std::string_view key) {
  const json* found = fields.find(key);
  return found && found->is_boolean() && found->get<bool>();
}
bool checkRecordNotFalse(const JsonFields& fields, std::string_view key) {
  const json* found = fields.find(key);
  // A missing key, null or any other type leaves the flag on, so a modifier group without
  // "is_active" is active.
  return !(found && found->is_boolean() && !found->get<bool>());
}

// `Record` needs a static `fromJson` taking a JSON value. Entries that are not objects are
// skipped, and a value that is not a list gives no records.
template <typename Record>
std::vector<Record> checkRecordObjects(const json& list) {
  std::vector<Record> records;
  if (!list.is_array()) return records;
  records.reserve(list.size());
  for (const auto& entry : list) {
    if (entry.is_object()) records.push_back(Record::fromJson(entry));
  }
  return records;
}

}  // namespace

CheckModifier CheckModifier::fromJson(const json& value) {
  const JsonFields fields(value);
  return {.name = fields.text("name"), .id = checkRecordInteger(fields, "id").value_or(0)};
}

// The id falls back to 0, but product and seat stay absent when unreadable, so "none" can be told
// from a number. An item without a usable course belongs to course 1.
CheckItem CheckItem::fromJson(const json& value) {
  const JsonFields fields(value);
  return {.id = checkRecordInteger(fields, "id").value_or(0),
          .product = checkRecordInteger(fields, "product"),
          .name = fields.text("name"),
          .quantity = fields.number("quantity"),
          .lineTotal = fields.number("line_total"),
          .modifiers = checkRecordObjects<CheckModifier>(fields.value("modifiers")),
          .notes = fields.text("notes"),
          .course = checkRecordSmallInteger(fields, "course").value_or(1),
          .seat = checkRecordSmallInteger(fields, "seat"),
          .status = fields.text("status"),
          .statusDisplay = fields.text("status_display"),
          .voidReason = fields.text("void_reason"),
          .station = fields.text("station_name")};
}

// True from sending onwards, including after serving; a held item is not in the kitchen yet.
bool CheckItem::inKitchen() const { return status == "sent" || status == "ready" || status == "served"; }

// The separator goes in front of a part once there is text: modifiers "No onion" and "Extra
// cheese" with the note "well done" give "No onion; Extra cheese; well done".
std::string CheckItem::details() const {
  std::string text;
  auto add = [&text](const std::string& part) {
    if (!text.empty()) text += "; ";
    text += part;
  };
  for (const auto& modifier : modifiers) add(modifier.name);
  if (!notes.empty()) add(notes);
  return text;
}

ServiceCheck ServiceCheck::fromJson(const json& value) {
  const JsonFields fields(value);
  const JsonFields progress(fields.value("kitchen_progress"));
  // The flag is set only by the boolean true; a missing key or another type reads as not offline.
  const json* offline = fields.find("_offline");
  return {.id = checkRecordInteger(fields, "id").value_or(0),
          .number = fields.text("number"),
          .checkType = fields.text("check_type"),
          .table = checkRecordInteger(fields, "table"),
          .tableName = fields.optText("table_name"),
          .label = fields.text("label"),
          .guests = checkRecordSmallInteger(fields, "guests").value_or(1),
          .serverName = fields.text("server_name"),
          .customerId = checkRecordInteger(fields, "customer_id"),
          .customerName = fields.optText("customer_name"),
          .status = fields.text("status"),
          .statusDisplay = fields.text("status_display"),
          .totals = readFields<CheckTotals>(fields.value("totals"), kCheckTotalsFields),
          .counts = readFields<CheckCounts>(fields.value("counts"), kCheckCountsFields),
          .kitchenProgress = {.estimatedReadyAt = progress.timestamp("estimated_ready_at"),
                              .prepUpdate = progress.text("prep_update"),
                              .readyAlerts = checkRecordTexts(progress.value("ready_alerts")),
                              .prepReminders = checkRecordTexts(progress.value("prep_reminders"))},
          .orderId = checkRecordInteger(fields, "order_id"),
          .createdAt = fields.timestamp("created_at"),
          .items = checkRecordObjects<CheckItem>(fields.value("items")),
          .offline = offline && offline->is_boolean() && offline->get<bool>()};
}

// A table name wins whenever it is present, even on a tab. Without one, the label is used, with
// "Tab: " in front on tabs, and the check's number stands in for an empty label.
std::string ServiceCheck::title() const {
  if (tableName) return *tableName;
  if (label.empty()) return number;
  return isTab() ? "Tab: " + label : label;
}

// Returns copies in the check's order, so changing them leaves the check as it is.
std::vector<CheckItem> ServiceCheck::liveItems() const {
  std::vector<CheckItem> live;
  std::copy_if(items.begin(), items.end(), std::back_inserter(live), [](const CheckItem& item) { return !item.isVoided(); });
  return live;
}

std::vector<int> ServiceCheck::heldCourses() const {
  std::vector<int> courses;
  for (const CheckItem& item : items) {
    if (item.status == "held") courses.push_back(item.course);
  }
  // `std::unique` removes only neighbouring duplicates, so the sort must come first: held items in
  // courses 3, 1, 3 give 1, 3.
  std::sort(courses.begin(), courses.end());
  courses.erase(std::unique(courses.begin(), courses.end()), courses.end());
  return courses;
}

ModifierOption ModifierOption::fromJson(const json& value) {
  const JsonFields fields(value);
  return {.id = checkRecordInteger(fields, "id"),
          .name = fields.text("name"),
          .price = fields.number("price"),
          .isDefault = checkRecordTrue(fields, "is_default"),
          .isActive = checkRecordNotFalse(fields, "is_active")};
}

ordered_json ModifierOption::toJson() const {
  ordered_json body = ordered_json::object();
  // An option without an id is written without the key, not with null or 0.
  if (id) body["id"] = *id;
  body["name"] = name;
  // The price is sent as text with two decimals, so 1.5 becomes "1.50".
  body["price"] = twoDecimalText(price);
  body["is_default"] = isDefault;
  body["is_active"] = isActive;
  return body;
}

ModifierGroupInfo ModifierGroupInfo::fromJson(const json& value) {
  const JsonFields fields(value);
  std::map<std::int64_t, std::string> names;
  if (const json* given = fields.find("product_names"); given && given->is_object()) {
    for (const auto& [key, name] : given->items()) {
      // JSON object keys are texts, so the key is wrapped as a JSON value to be parsed like any
      // other id; keys that are not whole numbers are skipped. A null name keeps its id with an
      // empty text.
      const auto id = json_value::wholeInteger(json(key));
      if (!id) continue;
      names[*id] = name.is_null() ? std::string() : checkRecordEntryText(name);
    }
  }
  // A group without limits reads as at most one choice and none required.
  return {.id = checkRecordInteger(fields, "id"),
          .name = fields.text("name"),
          .minSelect = checkRecordSmallInteger(fields, "min_select").value_or(0),
          .maxSelect = checkRecordSmallInteger(fields, "max_select").value_or(1),
          .products = checkRecordIds(fields.value("products")),
          .categories = checkRecordIds(fields.value("categories")),
          .productNames = std::move(names),
          .isActive = checkRecordNotFalse(fields, "is_active"),
          .displayOrder = checkRecordSmallInteger(fields, "display_order").value_or(0),
          .modifiers = checkRecordObjects<ModifierOption>(fields.value("modifiers"))};
}

ordered_json ModifierGroupInfo::toJson() const {
  // Starts as an array so that a group without options sends [], not null.
  ordered_json options = ordered_json::array();
  for (const auto& option : modifiers) options.push_back(option.toJson());
  // A list of pairs that each begin with a text becomes a JSON object. The group's id and the
  // product names are not part of it.
  return {{"name", name},         {"min_select", minSelect},       {"max_select", maxSelect},
          {"products", products}, {"categories", categories},      {"is_active", isActive},
          {"display_order", displayOrder}, {"modifiers", std::move(options)}};
}

// Zero or a negative maximum means no limit, given as none so that callers do not compare a count
// with 0.
std::optional<int> ModifierGroupInfo::upperLimit() const {
  if (maxSelect <= 0) return std::nullopt;
  return maxSelect;
}

// One match is enough, by product or by category. Without a category only the product list counts,
// and a group with both lists empty applies to nothing.
bool ModifierGroupInfo::appliesTo(std::int64_t productId, std::optional<std::int64_t> categoryId) const {
  if (std::find(products.begin(), products.end(), productId) != products.end()) return true;
  return categoryId && std::find(categories.begin(), categories.end(), *categoryId) != categories.end();
}

ServiceSettings ServiceSettings::fromJson(const json& value) {
  const JsonFields fields(value);
  ServiceSettings settings;
  // Empty names or an empty label leave the defaults of `ServiceSettings` in place; the percentage
  // is overwritten in every case.
  if (auto names = checkRecordTexts(fields.value("course_names")); !names.empty()) settings.courseNames = std::move(names);
  settings.serviceChargePercent = fields.number("service_charge_percent");
  if (auto label = fields.text("service_charge_label"); !label.empty()) settings.serviceChargeLabel = std::move(label);
  settings.requireVoidReason = checkRecordNotFalse(fields, "require_void_reason");
  return settings;
}

std::string ServiceSettings::course(int n) const {
  // Courses count from 1. With the names Starters and Mains, 2 gives "Mains" and 3 gives "Course
  // 3". The lower bound also keeps 0 and negative numbers from becoming a huge index.
  if (n >= 1 && n <= int(courseNames.size())) return courseNames[std::size_t(n - 1)];
  return "Course " + std::to_string(n);
}

// Works on a copy and keeps the other settings. Course 1 is then called "Order", and any other
// number still gets the numbered form.
ServiceSettings ServiceSettings::withoutCourses() const {
  ServiceSettings settings = *this;
  settings.courseNames = {"Order"};
  return settings;
}

BarSummary BarSummary::fromJson(const json& value) {
  const JsonFields fields(value);
  BarSummary summary{.openTabs = checkRecordSmallInteger(fields, "open_tabs").value_or(0),
                     .openTabsValue = fields.number("open_tabs_value"),
                     .oldestTabOpenedAt = fields.timestamp("oldest_tab_opened_at"),
                     .tabsClosedToday = checkRecordSmallInteger(fields, "tabs_closed_today").value_or(0),
                     .todayRevenue = fields.number("today_revenue"),
                     .drinksWaiting = checkRecordSmallInteger(fields, "drinks_waiting").value_or(0)};
  // A value that is not a list is ignored here, where the restaurant dashboard throws. A day
  // without a readable date gets the present time, so its revenue is still listed.
  if (const json& daily = fields.value("daily"); daily.is_array()) {
    for (const auto& entry : daily) {
      if (!entry.is_object()) continue;
      const JsonFields day(entry);
      summary.daily.push_back({.date = day.timestamp("date").value_or(wallClockNow()), .revenue = day.number("revenue")});
    }
  }
  if (const json& drinks = fields.value("top_drinks"); drinks.is_array()) {
    for (const auto& entry : drinks) {
      // Skips entries that are not objects, as for the days; the server's order is kept.
      if (!entry.is_object()) continue;
      const JsonFields drink(entry);
      summary.topDrinks.push_back({.name = drink.text("name"), .quantity = drink.number("quantity")});
    }
  }
  return summary;
}
