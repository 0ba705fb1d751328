#pragma once
// What every spreadsheet import does with a file apart from its own columns: a header cell normalised for
// matching, a workbook's chosen sheet read as texts, and the workbook of the rows that failed, with its
// file name.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Lower-cased, trimmed, without any "*", trimmed again: "  Qty* " is "qty".
std::string normalizedImportHeader(std::string_view header);

struct ImportSheetTexts {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;  // cell texts in column order; any length
};

// The workbook's sheet named `sheetName` (trimmed, any case), else its first: row 1 the headers, every
// later row with a filled cell a data row. Fails with a docs::DocumentError when the bytes are no workbook.
ImportSheetTexts readImportWorkbookTexts(std::string bytes, std::string_view sheetName);

struct FailedImportRow {
  std::size_t index = 0;  // among the kept rows; shown as index + 2
  std::string message;
};
// One sheet `sheetName`: the uploaded headers, "Row in original file" and "Error", then each failed row's
// cells (cut or filled to as many as there are headers), its row number and its message, by row; every
// cell a text. Fails with "Could not build the file".
std::string buildFailedRowsWorkbook(const std::string& sheetName, const std::vector<std::string>& headers,
                                    const std::vector<std::vector<std::string>>& rows, std::vector<FailedImportRow> failed);

// The uploaded name without a final ".xlsx", ".xls" or ".csv" (lower case only), or `fallback` when nothing
// is left, and "_failed_rows.xlsx".
std::string failedRowsFileName(std::string_view fileName, std::string_view fallback);
