/*
 * Converts loosely typed JSON values to text, numbers, flags and instants, and rewrites or pages
 * whole values. The text form is the common ground: dates are parsed from it and temporary ids are
 * compared with it. The plain number and date conversions rest on their nullable forms, so a
 * caller who must tell a missing value from 0, or from the present moment, needs the nullable one.
 * The functions keep no state.
 */
#include "data/local/local_values.hpp"

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/paging.hpp"

using json = nlohmann::json;

namespace {

// A template, so that both JSON types share one walk. Nested values recurse and strings stay
// unquoted inside them: {"a": [1, "x"]} gives {a: [1, x]}.
template <typename Json>
std::string textFormOf(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::string:
      return value.template get<std::string>();
    case Json::value_t::boolean:
      return value.template get<bool>() ? "true" : "false";
    case Json::value_t::number_float:
      return numberText(value.template get<double>());
    case Json::value_t::array: {
      std::string text = "[";
      for (std::size_t i = 0; i < value.size(); ++i) text += (i ? ", " : "") + textFormOf(value[i]);
      return text + "]";
    }
    case Json::value_t::object: {
      std::string text = "{";
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        text += (first ? "" : ", ") + key + ": " + textFormOf(item);
        first = false;
      }
      return text + "}";
    }
    default:
      return value.dump();
  }
}

}  // namespace

std::string LocalValues::textForm(const json& value) { return textFormOf(value); }
std::string LocalValues::textForm(const nlohmann::ordered_json& value) { return textFormOf(value); }

std::string LocalValues::toText(const json& value, std::string_view fallback) {
  return value.is_null() ? std::string(fallback) : textForm(value);
}

std::optional<std::int64_t> LocalValues::toInt(const json& value) {
  // An object is read through its `id`, however deeply nested, and one without that key gives
  // none.
  if (value.is_object()) return value.contains("id") ? toInt(value["id"]) : std::nullopt;
  if (value.is_boolean()) return std::nullopt;
  return json_value::integer(value);
}

double LocalValues::toDouble(const json& value) { return toNullableDouble(value).value_or(0); }

std::optional<double> LocalValues::toNullableDouble(const json& value) {
  if (value.is_null() || value.is_boolean()) return std::nullopt;
  if (value.is_string() && trimView(value.get_ref<const std::string&>()).empty()) return std::nullopt;
  return json_value::number(value);
}

bool LocalValues::toBool(const json& value, bool fallback) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string()) {
    // Text counts only as one of four words after trimming and lowering: " TRUE " is true, while
    // "yes" gives the fallback.
    const std::string text = lowerText(trimView(value.get_ref<const std::string&>()));
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
  }
  return fallback;
}

Timestamp LocalValues::toDateTime(const json& value) { return toNullableDateTime(value).value_or(wallClockNow()); }

std::optional<Timestamp> LocalValues::toNullableDateTime(const json& value) {
  if (value.is_null()) return std::nullopt;
  return parseIsoTimestamp(textForm(value));
}

json LocalValues::safeJsonMap(std::string_view text) {
  json parsed = json::parse(text, nullptr, false);
  // Returned by name, not through a conditional, which would copy the whole parsed text.
  if (!parsed.is_object()) return json::object();
  return parsed;
}

json LocalValues::decodeJsonMap(std::string_view text) {
  json parsed = json::parse(text, nullptr, false);
  // Unlike `safeJsonMap`, only unparsable text becomes an empty object; a valid list or number
  // comes back as it is.
  if (parsed.is_discarded()) return json::object();
  return parsed;
}

json LocalValues::replaceTemporaryIdInJson(const json& value, const std::string& temporaryId, std::int64_t serverId) {
  if (value.is_object()) {
    json out = json::object();
    for (const auto& [key, item] : value.items()) out[key] = replaceTemporaryIdInJson(item, temporaryId, serverId);
    return out;
  }
  if (value.is_array()) {
    json out = json::array();
    for (const auto& item : value) out.push_back(replaceTemporaryIdInJson(item, temporaryId, serverId));
    return out;
  }
  // The whole text must match, and the value keeps its kind: with temporary id "-5" and server id
  // 42, "-5" becomes "42" and -5 becomes 42. Object keys are copied unchanged.
  if (!value.is_null() && textForm(value) == temporaryId) {
    return value.is_string() ? json(std::to_string(serverId)) : json(serverId);
  }
  return value;
}

std::vector<json> LocalValues::paginate(std::vector<json> items, std::optional<int> page, std::optional<int> pageSize) {
  return pageOf(std::move(items), page, pageSize);
}

std::string LocalValues::quotedIdentifier(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    quoted += c;
    // An inner quote is doubled, so a"b becomes "a""b" and cannot end the identifier early.
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}
