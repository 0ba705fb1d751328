/*
 * Turns loosely typed JSON values into plain C++ values for the ledger records, giving a default
 * where a value cannot be read. Most readers settle null first, then read numbers directly and
 * pass other values through `textForm`, so that a number sent as text can still be read. They take
 * a value that has already been looked up, and keep no state apart from one shared empty object.
 */
#include "data/models/accounting/accounting_readers.hpp"

#include <algorithm>
#include <cctype>

#include "core/utils/json_fields.hpp"

namespace {

using nlohmann::json;

// The text form of any value: texts unchanged, scalars as `json_value::text` writes them, lists and objects
// in their JSON form.
std::string textForm(const json& value) {
  if (auto text = json_value::text(value)) return std::move(*text);
  return value.dump();
}

}  // namespace

namespace accounting_read {

std::int64_t integer(const json& value) {
  if (value.is_null()) return 0;
  // A number is read directly and loses its fraction, while the same digits as text take the
  // stricter path below: 12.9 gives 12, but "12.9" gives 0.
  if (value.is_number()) return json_value::integer(value).value_or(0);
  // A text holding a fraction ("12.5") is no whole number.
  return json_value::integer(json(textForm(value))).value_or(0);
}

std::optional<std::int64_t> optionalInteger(const json& value) {
  if (value.is_null()) return std::nullopt;
  return integer(value);
}

std::optional<std::int64_t> wholeOrNone(const json& value) {
  if (value.is_number() || value.is_string()) return json_value::integer(value);
  return std::nullopt;
}

std::vector<json> objectRows(const json& value) {
  std::vector<json> rows;
  if (!value.is_array()) return rows;
  for (const auto& row : value) {
    if (row.is_object()) rows.push_back(row);
  }
  return rows;
}

double number(const json& value) {
  if (value.is_null()) return 0;
  if (value.is_number()) return json_value::number(value).value_or(0);
  return json_value::number(json(textForm(value))).value_or(0);
}

std::string text(const json& value, std::string_view fallback) {
  if (value.is_null()) return std::string(fallback);
  return textForm(value);
}

std::optional<std::string> optionalText(const json& value) {
  if (value.is_null()) return std::nullopt;
  return textForm(value);
}

const json& object(const json& value) {
  // Static because the function returns a reference, which a local object would leave dangling.
  // When the value is an object, the result lives only as long as the caller's value does.
  static const json empty = json::object();
  return value.is_object() ? value : empty;
}

Timestamp dateOrNow(const json& value, Timestamp now) { return _date(value).value_or(now); }

}  // namespace accounting_read

std::optional<Timestamp> _date(const json& value) {
  if (value.is_null()) return std::nullopt;
  return parseIsoTimestamp(textForm(value));
}

bool _bool(const json& value, bool fallback) {
  if (value.is_null()) return fallback;
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  std::string text = textForm(value);
  // The parameter is unsigned char because `tolower` is undefined for negative values, which the
  // bytes of non-ASCII text can have as plain char.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text == "true";
}

std::string accountingLabel(std::string_view value) {
  std::string label;
  label.reserve(value.size());
  bool pieceStart = true;
  for (const char c : value) {
    // Each underscore gives its own space, so "a__b" becomes "A  B" with two spaces.
    if (c == '_') {
      label += ' ';
      pieceStart = true;
      continue;
    }
    label += pieceStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    pieceStart = false;
  }
  return label;
}
