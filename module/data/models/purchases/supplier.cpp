#include "data/models/purchases/supplier.hpp"

#include <charconv>
#include <cmath>
#include <tuple>

#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/json_member.hpp"
#include "data/models/purchases/purchase_fields.hpp"

using nlohmann::json;

namespace {

// A decimal integer text: an optional "-" and digits, nothing else.
std::optional<std::int64_t> parseWhole(const std::string& text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// An integer unchanged, a text holding one; a real and anything else give 0.
std::int64_t lenientInteger(const json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_string()) return parseWhole(value.get_ref<const std::string&>()).value_or(0);
  return 0;
}

// The same, with none for what the lenient reader turns into 0.
std::optional<std::int64_t> nullableInteger(const json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_string()) return parseWhole(value.get_ref<const std::string&>());
  return std::nullopt;
}

// A number, or a text holding one; anything else 0.
double lenientReal(const json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return json_value::number(value).value_or(0);
  return 0;
}

// A JSON number, a real truncated toward zero; null is none; another type throws.
std::optional<std::int64_t> strictWhole(const JsonFields& fields, std::string_view key) {
  const json* value = fields.find(key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_number()) {
    throw JsonReadError(std::string("\"") + std::string(key) + "\" must be a number, not " + value->type_name());
  }
  if (value->is_number_float()) return static_cast<std::int64_t>(std::trunc(value->get<double>()));
  return json_value::integer(*value);
}


const auto kText = [](const json& object, const char* key) { return JsonFields(object).strictText(key); };
const auto kReal = onValue(lenientReal);
constexpr auto flagOr(bool fallback) {
  return [fallback](const json& object, const char* key) { return JsonFields(object).strictFlag(key, fallback); };
}
template <const auto& Table>
const auto kWire = [](const json& object, const char* key) { return Table.fromWire(JsonFields(object).strictText(key)); };
// The linked user's id, sent as "user" (and written back as "user_id").
const auto kUser = [](const json& object, const char*) { return nullableInteger(JsonFields(object).value("user")); };

// The login record of the linked user; one this reader cannot take leaves the details out, and the link
// itself still counts.
std::optional<User> readUserDetails(const json& object, const char* key) {
  const json* details = JsonFields(object).find(key);
  if (details == nullptr || !details->is_object()) return std::nullopt;
  try {
    return User::fromLoginJson(*details);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// As sent, else whether a user is linked at all.
bool readHasUserAccount(const json& object, const char* key) {
  const JsonFields fields(object);
  if (fields.find(key) != nullptr) return fields.strictFlag(key, false);
  return nullableInteger(fields.value("user")).has_value() || fields.find("user_details") != nullptr;
}

namespace pf = purchase_fields;

// A JSON number, a real truncated toward zero; null is none; another type throws.
const auto kStrictWhole = [](const json& object, const char* key) { return strictWhole(JsonFields(object), key); };
// A missing currency is the money formatter's.
const auto kCurrency = [](const json& object, const char* key) {
  return JsonFields(object).strictText(key, PriceFormatter::currencyCode());
};

const auto kFields = std::tuple{TAVRIN_SUPPLIER_FIELDS(TAVRIN_RECORD_FIELD, Supplier)};

}  // namespace

Supplier Supplier::fromJson(const json& object) { return readFields<Supplier>(object, kFields, currentTimestamp()); }

json Supplier::toJson() const {
  json out = writeFields<json>(*this, kFields);
  if (id != 0) out["id"] = id;
  return out;
}

namespace {

const auto kListItemFields = std::tuple{TAVRIN_SUPPLIER_LIST_ITEM_FIELDS(TAVRIN_RECORD_FIELD, SupplierListItem)};

}  // namespace

SupplierListItem SupplierListItem::fromJson(const json& object) { return readFields<SupplierListItem>(object, kListItemFields); }
