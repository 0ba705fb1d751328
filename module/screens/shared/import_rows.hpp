#pragma once
// The rows of an uploaded sheet, as the import screens read them: one text per cell.
//
//   std::erase_if(rows, isBlankImportRow);

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/text.hpp"

// Whether every cell of the row is empty or blanks (a row without cells too).
inline bool isBlankImportRow(const std::vector<std::string>& row) {
  return std::all_of(row.begin(), row.end(), [](const std::string& cell) { return trimView(cell).empty(); });
}

// The fields of an import's column mapping (field key to column) as the import names them: those each row
// needs, in the order the missing ones are named; the columns any one of which names the record (its
// category, its product); and each field's label.
struct ImportMappingFields {
  std::vector<std::string> required;
  std::vector<std::string> keyColumns;
  std::string (*label)(std::string_view key) = nullptr;

  bool isRequired(std::string_view key) const { return std::find(required.begin(), required.end(), key) != required.end(); }

  // The required fields `mapping` lacks, by label.
  template <typename Mapping>
  std::vector<std::string> missingIn(const Mapping& mapping) const {
    std::vector<std::string> missing;
    for (const auto& key : required) {
      if (!mapping.contains(key)) missing.push_back(label(key));
    }
    return missing;
  }

  // Whether one of the key columns is mapped.
  template <typename Mapping>
  bool keyIn(const Mapping& mapping) const {
    return std::any_of(keyColumns.begin(), keyColumns.end(), [&](const std::string& key) { return mapping.contains(key); });
  }
};
