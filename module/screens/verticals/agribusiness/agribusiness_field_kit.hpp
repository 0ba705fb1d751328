#pragma once
// Small builders the animal, pond and hive record kinds share: a field of one kind, a field drawn from a
// farm settings list, a record field, and the start values of a record made under a row.
//
//   agriKitField("quantity", "How much? (kg)", AgriFieldKind::number, true)
//   agriKitStartUnder("pond")   // {pond: <the row's id>}

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/utils/json_fields.hpp"
#include "screens/verticals/agribusiness/agribusiness_kit.hpp"

inline AgriField agriKitField(std::string key, std::string label, AgriFieldKind kind, bool required = false,
                              std::optional<std::string> hint = std::nullopt) {
  return {.key = std::move(key), .label = std::move(label), .kind = kind, .required = required, .hint = std::move(hint)};
}

inline AgriField agriKitListed(std::string key, std::string label, std::string list, bool pickFirst,
                               bool required = false, std::optional<std::string> hint = std::nullopt) {
  return {.key = std::move(key), .label = std::move(label), .kind = AgriFieldKind::listed, .required = required,
          .hint = std::move(hint), .list = std::move(list), .pickFirst = pickFirst};
}

inline AgriField agriKitRecord(std::string key, std::string label, AgriRecordSource source, bool required = false) {
  return {.key = std::move(key), .label = std::move(label), .kind = AgriFieldKind::record, .required = required,
          .source = std::move(source)};
}

inline AgriField agriKitChoice(std::string key, std::string label, std::vector<AgriOption> options,
                               nlohmann::json initial = nullptr, bool required = false) {
  return {.key = std::move(key), .label = std::move(label), .kind = AgriFieldKind::choice, .required = required,
          .options = std::move(options), .initial = std::move(initial)};
}

inline AgriField agriKitDay(std::string key, std::string label, bool required, bool today,
                            std::optional<std::string> hint = std::nullopt) {
  AgriField field = agriKitField(std::move(key), std::move(label), AgriFieldKind::date, required, std::move(hint));
  field.today = today;
  return field;
}

inline AgriField agriKitNotes(std::optional<std::string> hint = std::nullopt) {
  return agriKitField("notes", "Notes", AgriFieldKind::multiline, false, std::move(hint));
}

// The row's value under `key` as text; empty when missing.
inline std::string agriKitText(const AgriRow& row, const char* key) { return agriText(JsonFields(row).value(key)); }

// The form's value under `key` read as typed (`agriTypedNumber`); 0 when it is missing or does not read.
inline double agriKitAmount(const AgriValues& values, const char* key) {
  const auto found = values.find(key);
  return found == values.end() ? 0 : agriTypedNumber(found->second).value_or(0);
}

// The words a status column shows for the wire values of `options`.
inline std::map<std::string, std::string> agriKitWords(const std::vector<AgriOption>& options) {
  std::map<std::string, std::string> words;
  for (const auto& option : options) words[option.value] = option.label;
  return words;
}

// The start values of a record made for the row: its id under `key`.
inline std::function<AgriValues(const AgriRow&)> agriKitStartUnder(std::string key) {
  return [key = std::move(key)](const AgriRow& row) { return AgriValues{{key, JsonFields(row).value("id")}}; };
}

// The form's `record_type` is `type`.
inline bool agriKitTypeIs(const AgriValues& values, const char* type) {
  const auto found = values.find("record_type");
  return found != values.end() && found->second.is_string() && found->second.get_ref<const std::string&>() == type;
}
