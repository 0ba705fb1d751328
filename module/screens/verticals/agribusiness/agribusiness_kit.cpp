/*
 * Turns a record row into cell text and derives the lists and columns that tables and details
 * pages need. Column builders return closures that own their keys and read the row only when
 * called, so one column serves many rows. List methods leave the list they are called on unchanged
 * and return new values.
 */
#include "screens/verticals/agribusiness/agribusiness_kit.hpp"

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"

namespace {

using json = nlohmann::json;

std::string agriFieldText(const AgriRow& row, const std::string& key) { return agriText(JsonFields(row).value(key)); }

// Works on a copy. A base that is not an object, such as null, is replaced by an empty one, and a
// value already under the key is overwritten.
json agriWith(const json& base, const std::string& key, const json& value) {
  json result = base.is_object() ? base : json::object();
  result[key] = value;
  return result;
}

}  // namespace

AgriColumn AgriColumn::text(std::string title, std::string key) {
  return {.title = std::move(title), .textOf = [key = std::move(key)](const AgriRow& row) { return agriFieldText(row, key); }};
}

AgriColumn AgriColumn::money(std::string title, std::string key) {
  return {.title = std::move(title),
          .textOf = [key = std::move(key)](const AgriRow& row) { return agriMoney(JsonFields(row).value(key)); },
          .cell = AgriCell::money,
          .numeric = true};
}

AgriColumn AgriColumn::date(std::string title, std::string key) {
  return {.title = std::move(title),
          .textOf = [key = std::move(key)](const AgriRow& row) { return agriDate(JsonFields(row).value(key)); }};
}

AgriColumn AgriColumn::count(std::string title, std::string key, std::optional<std::string> unitKey) {
  return {.title = std::move(title),
          .textOf =
              [key = std::move(key), unitKey = std::move(unitKey)](const AgriRow& row) {
                // 120 with the unit "kg" reads "120 kg". An empty quantity returns early so that a
                // unit never stands alone, and a blank unit adds no trailing space.
                std::string quantity = agriQty(JsonFields(row).value(key));
                if (!unitKey || quantity.empty()) return quantity;
                const std::string unit = trimText(agriFieldText(row, *unitKey));
                return unit.empty() ? quantity : quantity + " " + unit;
              },
          .numeric = true};
}

AgriColumn AgriColumn::status(std::string title, std::string key, std::optional<std::string> displayKey,
                              std::map<std::string, std::string> words) {
  // Kept apart because both the shown text and `statusOf` need the raw value; the wording can
  // change without affecting what `statusOf` answers.
  AgriRowText raw = [key](const AgriRow& row) { return agriFieldText(row, key); };
  return {.title = std::move(title),
          .textOf =
              [raw, displayKey = std::move(displayKey), words = std::move(words)](const AgriRow& row) {
                const std::string value = raw(row);
                if (const auto word = words.find(value); word != words.end()) return word->second;
                if (displayKey) {
                  std::string shown = agriFieldText(row, *displayKey);
                  if (!shown.empty()) return shown;
                }
                return agriTitleCase(value);
              },
          .cell = AgriCell::status,
          .statusOf = raw};
}

AgriColumn AgriColumn::of(std::string title, AgriRowText text) {
  return {.title = std::move(title), .textOf = std::move(text)};
}

bool AgriField::shown(const AgriValues& values) const {
  if (!showWhen) return true;
  return showWhen(values).value_or(true);
}

// Further calls add up: a second key joins the first, and the same key replaces its value.
// Clearing `modules` affects only the returned copy.
AgriList AgriList::under(const std::string& key, const json& value) const {
  AgriList list = *this;
  list.query = agriWith(query, key, value);
  list.initial = agriWith(initial, key, value);
  list.modules.clear();
  return list;
}

std::vector<AgriColumn> AgriList::tableColumns() const {
  std::vector<AgriColumn> shown;
  if (!tableTitles.empty()) {
    for (const auto& title : tableTitles) {
      for (const auto& column : columns) {
        if (column.title == title) {
          shown.push_back(column);
          // Stops at the first match, so a repeated column title adds one column per entry.
          break;
        }
      }
    }
    return shown;
  }
  // Status columns are set aside so that a late one is not lost to the limit of four. The result
  // has at most five columns, with the status last.
  const AgriColumn* status = nullptr;
  for (const auto& column : columns) {
    if (column.cell == AgriCell::status) {
      if (!status) status = &column;
    } else if (shown.size() < 4) {
      shown.push_back(column);
    }
  }
  if (status) shown.push_back(*status);
  return shown;
}

// The title follows the table, so reordering `tableTitles` renames the rows. A column without a
// text function gives an empty title, since calling an empty `std::function` throws.
std::string AgriList::titleOf(const AgriRow& row) const {
  const auto shown = tableColumns();
  return shown.empty() || !shown.front().textOf ? std::string() : shown.front().textOf(row);
}

std::vector<AgriColumn> AgriList::allColumns() const {
  std::vector<AgriColumn> all = columns;
  all.insert(all.end(), moreColumns.begin(), moreColumns.end());
  return all;
}

std::optional<double> agriTypedNumber(const json& value) {
  if (value.is_number()) return value.get<double>();
  // Has to come before `get_ref`, which throws on a value that is not a string. Null and booleans
  // end here as none.
  if (!value.is_string()) return std::nullopt;
  return readTypedNumber(value.get_ref<const std::string&>());
}
