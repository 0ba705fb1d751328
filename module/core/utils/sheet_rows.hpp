#pragma once
// The rows of an import file checked against a module's column table: the header matched to the
// columns, every row's values trimmed and its dates normalised, rows with problems left out with a line
// saying why, and an import key per row, so that importing the same file twice adds nothing.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/json.hpp"

struct SheetColumn {
  std::string key{};      // name of the value in the row sent to the server
  std::string label{};    // header of the template, and the name in messages
  std::vector<std::string> aliases{};
  bool required = false;
  bool isDate = false;    // read as a date, sent as year-month-day
  double width = -1;      // in the template, in characters; negative keeps the default
};

// The server's verdict on one row.
struct SheetRowResult {
  std::int64_t row = 0;
  std::string status{};   // "error", "skipped", or the server's word for a row done or ready ("created")
  std::string message{};

  bool isError() const { return status == "error"; }
  static SheetRowResult fromJson(const nlohmann::json& json);
};

struct SheetReadResult {
  // Each: "row" (the row's number in the file, from 1), one text per column key, and "import_key".
  std::vector<nlohmann::ordered_json> rows;
  std::vector<std::string> problems;
};

// Lower case, letters and digits only: "Date paid" and "date_paid" are both "datepaid".
std::string normalizeHeader(std::string_view text);

SheetReadResult readSheetRows(const std::vector<SheetColumn>& columns,
                              const std::vector<std::vector<std::string>>& rows);

// The SHA-1, in hexadecimal, of the row's values as compact JSON, "#" and how many rows of the file so
// far had the same values (1 for the first).
std::string sheetImportKey(const std::vector<std::string>& values, int occurrence);
// The two steps of sheetImportKey, for a caller that counts occurrences by the encoded values: the values
// as compact JSON (non-ASCII text as it is), and the key of such a text.
std::string sheetImportKeyText(const std::vector<std::string>& values);
std::string sheetImportKeyOfText(std::string_view encoded, int occurrence);
