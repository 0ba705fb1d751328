/*
 * Reads one sheet of an uploaded workbook into header and row texts, and writes rows that failed
 * back out as a new workbook. Reading goes through decodeSpreadsheet and importCellText; writing
 * puts the same texts back under their headers with a row number and message added. The index of a
 * failed row refers to the row list passed along with it.
 */
#include "core/utils/import_files.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "core/utils/import_parsing.hpp"
#include "docs/error.hpp"
#include "docs/xlsx_writer.hpp"

std::string normalizedImportHeader(std::string_view header) {
  std::string text = trimImportText(lowerImportText(header));
  // Removing the star can bare a blank: "Qty *" becomes "qty ", which the second trim turns into
  // "qty".
  std::erase(text, '*');
  return trimImportText(text);
}

ImportSheetTexts readImportWorkbookTexts(std::string bytes, std::string_view sheetName) {
  const docs::Workbook book = decodeSpreadsheet(std::move(bytes));
  ImportSheetTexts read;
  const docs::Sheet* sheet = sheetNamedOrFirst(book, sheetName);
  if (sheet == nullptr || sheet->rows().empty()) return read;
  const auto& rows = sheet->rows();
  auto texts = [](const docs::SheetRow& row) {
    std::vector<std::string> cells;
    cells.reserve(row.size());
    for (std::size_t column = 0; column < row.size(); ++column) cells.push_back(importCellText(row[column]));
    return cells;
  };
  read.headers = texts(rows.front());
  for (std::size_t at = 1; at < rows.size(); ++at) {
    std::vector<std::string> cells = texts(rows[at]);
    // Texts are not trimmed here, so a cell of blanks alone still keeps its row.
    if (std::any_of(cells.begin(), cells.end(), [](const std::string& cell) { return !cell.empty(); })) {
      read.rows.push_back(std::move(cells));
    }
  }
  return read;
}

std::string buildFailedRowsWorkbook(const std::string& sheetName, const std::vector<std::string>& headers,
                                    const std::vector<std::vector<std::string>>& rows, std::vector<FailedImportRow> failed) {
  // Stable, so several failures of one row stay in the order they were given.
  std::stable_sort(failed.begin(), failed.end(),
                   [](const FailedImportRow& a, const FailedImportRow& b) { return a.index < b.index; });
  try {
    docs::XlsxWriter book({.guardFormulaText = true});
    docs::XlsxSheet& sheet = book.addSheet(sheetName);
    std::vector<docs::XlsxCell> cells;
    for (const auto& header : headers) cells.emplace_back(header);
    cells.emplace_back("Row in original file");
    cells.emplace_back("Error");
    sheet.appendRow(cells);
    const std::vector<std::string> none;
    for (const auto& row : failed) {
      cells.clear();
      // An index past the rows refers to the empty list, which gives blank cells but still a row
      // number and message.
      const auto& source = row.index < rows.size() ? rows[row.index] : none;
      for (std::size_t column = 0; column < headers.size(); ++column) {
        cells.emplace_back(column < source.size() ? source[column] : std::string());
      }
      cells.emplace_back(std::to_string(row.index + 2));
      cells.emplace_back(row.message);
      sheet.appendRow(cells);
    }
    return book.finish();
  } catch (const docs::DocumentError&) {
    throw std::runtime_error("Could not build the file");
  }
}

std::string failedRowsFileName(std::string_view fileName, std::string_view fallback) {
  std::string base(fileName);
  // Stops after one ending: "a.csv.xlsx" becomes "a.csv", while ".xlsx" alone leaves nothing and
  // takes the fallback.
  for (std::string_view ending : {std::string_view(".xlsx"), std::string_view(".xls"), std::string_view(".csv")}) {
    if (base.ends_with(ending)) {
      base.resize(base.size() - ending.size());
      break;
    }
  }
  if (base.empty()) base = fallback;
  return base + "_failed_rows.xlsx";
}
