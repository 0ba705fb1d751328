/*
 * Converts a business module between JSON and `BusinessModule` through one table, `kFields`, which
 * ties each JSON key to a member and a reader. `fromJson` and `toJson` both walk that table, so a
 * new key needs one entry. Alternative key names live inside the readers and matter only when
 * reading. The current time is taken once per read and handed to the time stamp readers. Module
 * keys are compared trimmed and lower-cased, both in `normalizedKey` and in `isSubmodule`.
 */
#include "data/models/tenant/business_module.hpp"

#include <algorithm>
#include <initializer_list>

#include "core/utils/json_fields.hpp"
#include "core/utils/model_fields.hpp"
#include "core/utils/text.hpp"
#include "data/models/tenant/config_fields.hpp"

using nlohmann::json;
using config_fields::anyText;

namespace {

std::string anyTextOf(const JsonFields& fields, std::initializer_list<std::string_view> keys, std::string_view fallback) {
  // The order of `keys` is the order of preference. An empty text still counts as present, so
  // "key" as "" wins over a filled "slug".
  const json* value = fields.findFirst(keys);
  return value != nullptr ? anyText(*value) : std::string(fallback);
}

// True, a number other than 0, or a text equal to "true" in any letter case.
bool moduleFlag(const JsonFields& fields, std::initializer_list<std::string_view> keys) {
  const json* value = fields.findFirst(keys);
  if (value == nullptr) return false;
  // Texts are settled here, so "TRUE" is true while the text "1" is false, although the number 1
  // is true.
  if (value->is_string()) return equalsIgnoringCase(value->get_ref<const std::string&>(), "true");
  return json_value::isTrue(*value, FlagRule::trueTextOrNumber());
}

// The text of the key or of the first of its other names that is present and not null; the fallback
// (none: the member's default) otherwise.
template <typename... Names>
constexpr auto anyOf(const char* fallback, Names... names) {
  // The reader is stored in the table and runs long after `anyOf` has returned, so it captures the
  // names by value. The table's own key is tried before them.
  return [=](const json& object, const char* key) {
    return anyTextOf(JsonFields(object), {key, names...}, fallback);
  };
}
// Unlike `anyOf`, this can answer none, which lets `moduleType` keep its "optional" when neither
// "module_type" nor "type" is sent.
template <typename... Names>
constexpr auto anyOrDefault(Names... names) {
  return [=](const json& object, const char* key) -> std::optional<std::string> {
    const json* value = JsonFields(object).findFirst({key, names...});
    if (value == nullptr) return std::nullopt;
    return anyText(*value);
  };
}
// The first key found decides alone: "is_enabled" false with "active" true reads false. Without
// names, as for "is_core", only the table's own key is tried.
template <typename... Names>
constexpr auto flagOf(Names... names) {
  return [=](const json& object, const char* key) { return moduleFlag(JsonFields(object), {key, names...}); };
}
constexpr auto strictText = [](const json& object, const char* key) { return JsonFields(object).strictText(key); };
// Anything but a list gives no dependencies, and elements need not be texts: [1, "pos"] becomes
// "1" and "pos".
constexpr auto anyTexts = onValue([](const json& list) {
  std::vector<std::string> texts;
  if (list.is_array()) {
    for (const auto& element : list) texts.push_back(anyText(element));
  }
  return texts;
});
constexpr auto anObject = onValue(objectOrEmpty);
// A missing or unreadable stamp becomes the time of the read, so two reads of the same JSON can
// differ under `==`.
constexpr auto stamp = [](const json& object, const char* key, Timestamp now) {
  return JsonFields(object).timestamp(key).value_or(now);
};

using Module = BusinessModule;
const auto kFields = std::tuple{
    jsonField("id", &Module::id, field_read::optInteger, Put::ifSet),
    jsonField("key", &Module::key, anyOf("", "module_key", "code", "slug")),
    jsonField("name", &Module::name, anyOf("", "display_name", "label")),
    jsonField("description", &Module::description, strictText),
    jsonField("module_type", &Module::moduleType, anyOrDefault("type")),
    jsonField("module_type_display", &Module::moduleTypeDisplay, field_read::strictOptText, Put::ifSet),
    jsonField("category", &Module::category, anyOf("", "group")),
    jsonField("icon", &Module::icon, strictText),
    jsonField("route", &Module::route, anyOf("", "path")),
    jsonField("display_order", &Module::displayOrder, field_read::integer),
    jsonField("is_enabled", &Module::isEnabled, flagOf("enabled", "is_active", "active")),
    jsonField("is_core", &Module::isCore, flagOf()),
    jsonField("dependencies", &Module::dependencies, anyTexts),
    jsonField("config", &Module::config, anObject),
    jsonField("metadata", &Module::metadata, anObject),
    jsonField("created_at", &Module::createdAt, stamp),
    jsonField("updated_at", &Module::updatedAt, stamp),
};

}  // namespace

BusinessModule BusinessModule::fromJson(const json& object) {
  requireObject(object, "business module");
  // One call for the whole record, so when both stamps are missing, `createdAt` equals
  // `updatedAt`.
  return readFields<BusinessModule>(object, kFields, currentTimestamp());
}

json BusinessModule::toJson() const { return writeFields<json>(*this, kFields); }

// " Inventory " gives "inventory"; the `key` member itself keeps the text as it was read.
std::string BusinessModule::normalizedKey() const { return lowerText(trimView(key)); }

bool AgribusinessSubmoduleKeys::isSubmodule(std::string_view key) {
  const std::string normalized = lowerText(trimView(key));
  // The entries of `all` are lower case and must stay so, or the lowered key could not match them.
  // The parent key "agribusiness" is not among them and gives false.
  return std::find(all.begin(), all.end(), normalized) != all.end();
}
