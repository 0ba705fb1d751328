#pragma once
// The parsers every spreadsheet import uses: uploaded bytes to a workbook (after repairing what other
// tools write and the reader cannot open), a cell to text, dates typed in many ways, the day order of a
// column of dates, yes/no cells and one CSV line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/typed_number.hpp"
#include "docs/workbook.hpp"

// What an upload may unpack to. A workbook of 20,000 rows is a few MB unzipped; an archive that claims or
// inflates to more than this is refused as a zip bomb.
struct SpreadsheetLimits {
  std::size_t maxEntries = 10'000;
  std::uint64_t maxUnpackedBytes = 512ull << 20;
};

// The bytes with absolute "/xl/" relationship targets made relative and empty inline-string cells made
// plain empty cells; the very same bytes when nothing needed repair or they are no ZIP archive. An
// archive beyond the limits fails with a docs::DocumentError.
std::string normalizeSpreadsheetBytes(std::string bytes, const SpreadsheetLimits& limits = {});

// The failure of a workbook saved in the older binary spreadsheet format, which the reader does not read.
inline constexpr const char* kOlderSpreadsheetFormat =
    "This file is in an older spreadsheet format (.xls) that the import cannot read. Save it as .xlsx or .csv "
    "and import it again.";

// normalizeSpreadsheetBytes, then the XLSX reader; fails with a docs::DocumentError when the bytes are no
// readable workbook (kOlderSpreadsheetFormat for a workbook of the older binary format).
docs::Workbook decodeSpreadsheet(std::string bytes, const SpreadsheetLimits& limits = {});

struct CellTextOptions {
  // A decimal cell holding a whole number reads as its digits ("265991234567", not "265991234567.0"):
  // for columns of codes (barcodes, SKUs, phone numbers) that a spreadsheet stored as numbers.
  bool wholeDecimalsAsDigits = false;
  // Decimal cells written as a person in the business types them ("2,5" where the decimal separator is
  // ","), for columns read back as typed numbers; none writes them with a "." point.
  std::optional<NumberConvention> numbersTypedIn;
};

// The text of a cell (the empty text for none).
std::string importCellText(const docs::Cell* cell, const CellTextOptions& options = {});
inline std::string importCellText(const docs::Cell& cell, const CellTextOptions& options = {}) {
  return importCellText(&cell, options);
}

// Whether a header names a column of codes: barcode, SKU, phone or mobile number, or any "code".
bool isCodeLikeHeader(std::string_view header);

// The rows of a sheet as texts. Cells under a code-like header (the first row that is not blank) read
// whole decimals as digits.
std::vector<std::vector<std::string>> importSheetTexts(const docs::Sheet& sheet);

// "2024-01-05": the year padded to four digits, month and day to two.
std::string isoDate(int year, int month, int day);
std::string isoDate(const docs::Date& date);

// A date typed in one of the ways people type them, or none; years outside 1990..2100 give none.
std::optional<docs::Date> parseImportDate(std::string_view text, bool dayFirst = true);

// From a column of dates: true when some are plainly day first and none month first, false for the
// reverse, none when there is no evidence or evidence both ways.
std::optional<bool> detectDayFirst(const std::vector<std::string>& texts);
// How many of the texts could be read either way (both numbers 12 or less and different).
std::size_t countAmbiguousDates(const std::vector<std::string>& texts);

// Yes/no words, tax words and percentages ("16%" is yes, "0%" no); none for anything else.
std::optional<bool> parseImportYesNo(std::string_view text);

// The fields of one CSV line, each trimmed; quoted fields keep their commas, "" inside quotes is one ".
std::vector<std::string> parseCsvLine(std::string_view line);

// A text as UTF-8 with malformed sequences replaced by U+FFFD.
std::string validUtf8(std::string_view text);

// The text without Unicode white space and byte-order marks (U+FEFF) at either end.
std::string_view trimImportView(std::string_view text);
std::string trimImportText(std::string_view text);
// Every letter in lower case by Unicode's simple case mapping, the same in every locale.
std::string lowerImportText(std::string_view text);

// The sheet whose trimmed name is `name` in any letter case, else the first; none without sheets.
const docs::Sheet* sheetNamedOrFirst(const docs::Workbook& book, std::string_view name);
