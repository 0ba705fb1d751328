/*
 * Turns warehouses from JSON into records and back through field tables: a constant tuple per
 * record ties each listed member to its key, its reader and, where given, a rule for writing. The
 * same tuple drives both `fromJson` and `toJson`, so a changed row affects both directions. The
 * small readers come first because the tables are built from them, and the list item's table takes
 * them by name from the header's macro. The full record's two times stand outside its table and
 * are filled in a separate step.
 */
#include "data/models/warehouse/warehouse.hpp"

#include <algorithm>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/models/warehouse/inventory_json.hpp"

namespace {

using json = nlohmann::json;
using namespace inventory_json;

// A warehouse flag: true, a number other than 0, or the text true, 1 or yes; false, 0 or no for false.
// Anything else, "on" and "y" included, keeps the fallback.
bool _readWarehouseBool(const json& value, bool fallback = false) {
  // The kinds are told apart before the value is taken: `get_ref` on a value that is not a text
  // would throw, so null, lists and objects must leave with the fallback first. Any number but 0
  // counts as true, 0.5 and -1 included.
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (!value.is_string()) return fallback;
  // Trimmed and lowered before comparing, so " Yes " matches "yes".
  const std::string word = lowerText(trimView(value.get_ref<const std::string&>()));
  if (word == "true" || word == "1" || word == "yes") return true;
  if (word == "false" || word == "0" || word == "no") return false;
  return fallback;
}

// A branch text, none when empty.
std::optional<std::string> branchText(const json& object, const char* key) {
  std::string warehouseText = textOrEmpty(jsonMember(object, key));
  if (warehouseText.empty()) return std::nullopt;
  return warehouseText;
}

// The branch under "branch", else "branch_id": a number (a real truncated) or a number's text; a nested
// branch object or another text gives none.
std::optional<std::int64_t> branchOf(const json& object) {
  return json_value::integer(memberOr(object, "branch", "branch_id"));
}

// None when missing or null; 0 when present but not a whole number.
std::optional<std::int64_t> optionalId(const json& value) {
  if (value.is_null()) return std::nullopt;
  // Null and unreadable stay apart: null gives none, while "abc" gives 0, an identifier that
  // counts as set.
  return wholeNumber(value).value_or(0);
}

// The e-mail of "manager_details" when the details are given (the empty text without one), else
// "manager_name". Details given as a text name the manager themselves.
std::optional<std::string> managerNameOf(const json& object) {
  const json& details = jsonMember(object, "manager_details");
  // An object settles the name even without an e-mail: empty details beside a "manager_name" of
  // "Store lead" give the empty text, not "Store lead".
  if (details.is_object()) return textOrEmpty(jsonMember(details, "email"));
  if (!details.is_null()) return scalarText(details).value_or(std::string());
  return scalarText(jsonMember(object, "manager_name"));
}

// The header's list item macro refers to these readers by exactly these names, so renaming one
// here breaks the expansion below unless the macro changes too.
constexpr auto warehouseText = onValue(textOrEmpty);
constexpr auto flag = onValue([](const json& value) { return _readWarehouseBool(value); });
// With true as fallback, a missing or unreadable "is_active" leaves the warehouse active; only a
// clear false, 0 or no switches it off.
constexpr auto flagOrTrue = onValue([](const json& value) { return _readWarehouseBool(value, true); });
// The key is ignored because `branchOf` looks under two keys itself.
constexpr auto branch = [](const json& object, const char*) { return branchOf(object); };
constexpr auto branchTextOf = [](const json& object, const char* key) { return branchText(object, key); };

// Rows marked `Put::never` are read but left out of `toJson`. The warehouse type needs a second
// function for writing because its member is an enum: reading maps the text to a member, writing
// maps the member back to its wire value.
const auto kWarehouseFields = std::tuple{
    field("id", &Warehouse::id, onValue(optionalId), Put::ifSet),
    field("name", &Warehouse::name, warehouseText),
    field("code", &Warehouse::code, warehouseText),
    field("branch", &Warehouse::branchId, branch, Put::ifSet),
    field("branch_name", &Warehouse::branchName, branchTextOf, Put::never),
    field("branch_code", &Warehouse::branchCode, branchTextOf, Put::never),
    jsonField("warehouse_type", &Warehouse::warehouseType,
              onValue([](const json& value) { return warehouseTypeFromValue(textOrEmpty(value)); }), Put::always,
              [](WarehouseType type) { return wireValue(type); }),
    field("address_line1", &Warehouse::addressLine1, warehouseText),
    field("address_line2", &Warehouse::addressLine2, warehouseText),
    field("city", &Warehouse::city, warehouseText),
    field("state", &Warehouse::state, warehouseText),
    field("country", &Warehouse::country, warehouseText),
    field("postal_code", &Warehouse::postalCode, warehouseText),
    field("manager", &Warehouse::managerId, onValue(optionalId), Put::ifSet),
    field("manager_name", &Warehouse::managerName, [](const json& object, const char*) { return managerNameOf(object); },
          Put::never),
    field("phone", &Warehouse::phone, warehouseText),
    field("email", &Warehouse::email, warehouseText),
    field("is_active", &Warehouse::isActive, flagOrTrue),
    field("is_default", &Warehouse::isDefault, flag),
    field("allows_negative_stock", &Warehouse::allowsNegativeStock, flag),
    field("mra_eis_site_id", &Warehouse::mraEisSiteId, warehouseText),
    field("notes", &Warehouse::notes, warehouseText),
    field("stock_value", &Warehouse::stockValue, onValue(real), Put::never),
    field("total_products", &Warehouse::totalProducts,
          onValue([](const json& value) { return wholeNumber(value).value_or(0); }), Put::never),
};

using ListItem = WarehouseListItem;
// The list item's identifier is not optional, so a missing or unreadable one becomes 0 here, where
// the full record can hold none.
const auto kListItemId = onValue([](const json& value) { return json_value::integer(value).value_or(0); });
// The macro that declares the struct's members is expanded again into table rows, so a row added
// in the header is declared, read and written without a change here.
const auto kListItemFields = std::tuple{TAVRIN_WAREHOUSE_LIST_ITEM_FIELDS(TAVRIN_INVENTORY_FIELD, ListItem)};

}  // namespace

std::string toString(WarehouseType type) {
  // The view is copied into a string because a literal and a `string_view` cannot be joined with
  // `+`.
  const std::string_view wire = wireValue(type);
  return "WarehouseType." + std::string(wire);
}

Warehouse Warehouse::fromJson(const json& object) {
  auto w = readFields<Warehouse>(object, kWarehouseFields);
  // The clock is read once, so a record lacking both times gets two equal ones. Reading the same
  // JSON again later can give different times, and then the two records no longer compare equal.
  const Timestamp now = currentTimestamp();
  w.createdAt = inventory_json::time(jsonMember(object, "created_at")).value_or(now);
  w.updatedAt = inventory_json::time(jsonMember(object, "updated_at")).value_or(now);
  return w;
}

nlohmann::ordered_json Warehouse::toJson() const { return writeFields(*this, kWarehouseFields); }

// The type stays a text here, so an unknown kind is kept, while the full record turns it into
// `main` and would write that back.
WarehouseListItem WarehouseListItem::fromJson(const json& object) {
  return readFields<WarehouseListItem>(object, kListItemFields);
}

nlohmann::ordered_json WarehouseListItem::toJson() const { return writeFields(*this, kListItemFields); }

void sortWarehouseList(std::vector<WarehouseListItem>& warehouses) {
  std::stable_sort(warehouses.begin(), warehouses.end(), [](const WarehouseListItem& a, const WarehouseListItem& b) {
    // Names are compared only when the default flags agree. With "beta", "Alpha" and a default
    // "Zulu" the order becomes Zulu, Alpha, beta; names differing only in case count as equal and
    // keep their incoming order.
    if (a.isDefault != b.isDefault) return a.isDefault;
    return lowerText(a.name) < lowerText(b.name);
  });
}
