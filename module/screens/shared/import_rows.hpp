#pragma once
// The rows of an uploaded sheet, as the import screens read them: one text per cell.
//
//   std::erase_if(rows, isBlankImportRow);

#include <algorithm>
#include <string>
#include <vector>

#include "core/utils/text.hpp"

// Whether every cell of the row is empty or blanks (a row without cells too).
inline bool isBlankImportRow(const std::vector<std::string>& row) {
  return std::all_of(row.begin(), row.end(), [](const std::string& cell) { return trimView(cell).empty(); });
}
