#include "core/utils/sheet_rows.hpp"

#include <optional>
#include <unordered_map>

#include <glib.h>

#include "core/utils/import_parsing.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"

SheetRowResult SheetRowResult::fromJson(const nlohmann::json& json) {
  const JsonFields fields(json);
  SheetRowResult result;
  if (const auto* row = fields.find("row"); row && row->is_number()) {
    result.row = json_value::integer(*row).value_or(0);
  }
  result.status = fields.text("status");
  result.message = fields.text("message");
  return result;
}

std::string normalizeHeader(std::string_view text) {
  std::string out;
  for (char c : lowerText(text)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  }
  return out;
}

namespace {

// Compact JSON: no white space, only quotes, backslashes and control characters escaped.
std::string encodeValues(const std::vector<std::string>& values) {
  return nlohmann::json(values).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string keyOf(const std::string& encoded, int occurrence) {
  const std::string text = encoded + "#" + std::to_string(occurrence);
  gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA1, reinterpret_cast<const guchar*>(text.data()),
                                              text.size());
  std::string key = digest;
  g_free(digest);
  return key;
}

}  // namespace

std::string sheetImportKey(const std::vector<std::string>& values, int occurrence) {
  return keyOf(encodeValues(values), occurrence);
}

namespace {

std::string joinLabels(const std::vector<const SheetColumn*>& columns) {
  std::string out;
  for (const auto* column : columns) {
    if (!out.empty()) out += ", ";
    out += column->label;
  }
  return out;
}

}  // namespace

SheetReadResult readSheetRows(const std::vector<SheetColumn>& columns,
                              const std::vector<std::vector<std::string>>& rows) {
  SheetReadResult result;
  size_t headerIndex = rows.size();
  for (size_t i = 0; i < rows.size(); ++i) {
    bool filled = false;
    for (const auto& cell : rows[i]) filled = filled || !trimView(cell).empty();
    if (filled) {
      headerIndex = i;
      break;
    }
  }
  if (headerIndex == rows.size()) {
    result.problems.push_back("The file is empty.");
    return result;
  }

  std::vector<std::string> header;
  for (const auto& cell : rows[headerIndex]) header.push_back(normalizeHeader(cell));
  std::vector<std::optional<size_t>> positions;
  std::vector<const SheetColumn*> missing;
  for (const auto& column : columns) {
    std::vector<std::string_view> candidates{column.label, column.key};
    for (const auto& alias : column.aliases) candidates.push_back(alias);
    std::optional<size_t> position;
    for (auto candidate : candidates) {
      const std::string normal = normalizeHeader(candidate);
      for (size_t i = 0; i < header.size() && !position; ++i) {
        if (header[i] == normal) position = i;
      }
      if (position) break;
    }
    positions.push_back(position);
    if (!position && column.required) missing.push_back(&column);
  }
  if (!missing.empty()) {
    result.problems.push_back("Missing column(s): " + joinLabels(missing) + ". Use the template.");
    return result;
  }

  std::unordered_map<std::string, int> seen;
  std::vector<std::string> values(columns.size());
  for (size_t r = headerIndex + 1; r < rows.size(); ++r) {
    const auto& cells = rows[r];
    const int64_t number = static_cast<int64_t>(r) + 1;
    bool blank = true;
    for (size_t c = 0; c < columns.size(); ++c) {
      values[c].clear();
      if (positions[c] && *positions[c] < cells.size()) values[c] = trimText(cells[*positions[c]]);
      blank = blank && values[c].empty();
    }
    if (blank) continue;

    std::string problem;
    for (size_t c = 0; c < columns.size(); ++c) {
      const auto& column = columns[c];
      if (column.isDate && !values[c].empty()) {
        if (auto date = parseImportDate(values[c], true)) {
          values[c] = isoDate(*date);
        } else if (problem.empty()) {
          problem = column.label + " \"" + values[c] + "\" is not a date";
        }
      }
      if (column.required && values[c].empty() && problem.empty()) problem = column.label + " is empty";
    }
    if (!problem.empty()) {
      result.problems.push_back("Row " + std::to_string(number) + ": " + problem + ".");
      continue;
    }

    nlohmann::ordered_json row;
    row["row"] = number;
    for (size_t c = 0; c < columns.size(); ++c) row[columns[c].key] = values[c];
    const std::string encoded = encodeValues(values);
    row["import_key"] = keyOf(encoded, ++seen[encoded]);
    result.rows.push_back(std::move(row));
  }
  if (result.rows.empty() && result.problems.empty()) result.problems.push_back("No rows to import.");
  return result;
}
