#pragma once
// Reads an XLSX workbook from its bytes: sheets, shared and inline strings, numbers as whole or decimal
// as the workbook wrote them, booleans, formulas with their saved values, and dates, date-times and
// times of day from the cell's number format and the workbook's date system.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "docs/workbook.hpp"

namespace docs {

struct XlsxReadLimits {
  uint64_t maxPartBytes = 1ull << 30;  // the largest XML part, unzipped
};

// Parts by name, read in place of the archive's parts of the same names (a repaired copy of a part, or one
// already unpacked), so that nothing is unpacked twice or packed again.
using XlsxParts = std::map<std::string, std::string, std::less<>>;

// Fails with a DocumentError ("The file is not a readable workbook: …") on anything that is no workbook.
Workbook readXlsx(std::string_view bytes, const XlsxReadLimits& limits = {});
// The same with `parts` standing in for the archive's own.
Workbook readXlsx(std::string_view bytes, const XlsxParts& parts, const XlsxReadLimits& limits = {});

// "A1" → row 0, column 0; false when the text is no cell reference inside the sheet's limits
// (1 048 576 rows, 16 384 columns).
bool parseCellReference(std::string_view reference, uint32_t& row, uint32_t& column);
// 0 → "A", 26 → "AA".
std::string columnName(uint32_t column);

}  // namespace docs
