#pragma once
// The product import without its page: the importable columns with their header aliases, a CSV or XLSX
// file read into a header row and data rows, the headers matched to the columns, one data row turned into
// the product object the server is sent, the unit codes made for new units, and the server's answer read.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/json.hpp"

struct ProductImportColumn {
  std::string key;
  std::string label;  // empty: the key is shown
  std::vector<std::string> aliases;
  bool required = false;
};

// In table order: the order of the chips, of a row's checks and of the template's columns.
const std::vector<ProductImportColumn>& productImportColumns();
// The column's label, or its key when it has none.
std::string productImportLabel(std::string_view key);
// The labelled keys in table order, `hs_code` only with MRA EIS: 16 or 15 keys.
std::vector<std::string> visibleProductImportFields(bool mraEis);

// The template's header row and sample row.
std::vector<std::string> productTemplateHeaders(bool mraEis);
std::vector<std::string> productTemplateSample(bool mraEis);
// The template workbook: one sheet "Products", the header row and the sample row as text.
std::string productTemplateBytes(bool mraEis);

struct ProductImportSheet {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
};

// The part of the name after its last ".", lower-cased.
std::string productImportExtension(std::string_view fileName);
// CSV (RFC 4180: quoted fields keep their commas, quotes and line breaks) decoded as UTF-8 with malformed
// bytes replaced; fields trimmed; the first record that is not blank is the header, blank records after it
// are skipped. An empty file gives one empty header. An unclosed quote fails with a docs::DocumentError.
ProductImportSheet parseProductCsv(std::string_view bytes);
// The first sheet: its first row is the header row, the following rows with any text are data rows. A
// sheet without rows gives no header. Fails on bytes that are no workbook.
ProductImportSheet parseProductWorkbook(std::string bytes);
// By the extension: csv, xlsx, or xls when its bytes are an XLSX workbook; a legacy .xls fails with
// "Save the file as .xlsx and try again.".
ProductImportSheet readProductImportFile(std::string_view fileName, std::string bytes);
inline constexpr const char* kLegacyXlsMessage = "Save the file as .xlsx and try again.";

// Field key to the 0-based column of the header matched to it: headers lower-cased, trimmed and without
// asterisks must equal an alias; the leftmost header of a key wins.
using ProductImportMapping = std::map<std::string, std::size_t, std::less<>>;
ProductImportMapping autoMapProductHeaders(const std::vector<std::string>& headers);
// The trimmed cell of the key's column; empty without a column or when the row is shorter.
std::string productImportCell(const std::vector<std::string>& row, const ProductImportMapping& mapping, std::string_view key);

// Trimmed, lower-cased, runs of white space as one blank.
std::string importLookupKey(std::string_view text);

// A number cell read with the business's separators. Digits with an optional "." fraction (a
// spreadsheet's own number text) read as they are; otherwise the business's thousands groups and decimal
// separator. A comma that fits neither is ambiguous ("12,50" may be 12.5 or 1250) and refused.
struct ImportNumberReading {
  enum class Kind { number, invalid, ambiguous };
  Kind kind = Kind::invalid;
  double value = 0;
};
struct ImportSeparators {
  std::string thousands = ",";
  std::string decimal = ".";
};
ImportNumberReading readImportNumber(std::string_view text, const ImportSeparators& separators = {});

// One data row as the server is sent it: `_row_number`, `name`, the text fields, numbers and yes/no fields
// present in the row, and `tags`; `category_id` and `unit_id` are the caller's. Every bad cell gives its
// message, in table order; a row with any is not sent.
struct ProductImportRowReading {
  nlohmann::json product = nlohmann::json::object();
  std::vector<std::string> problems;
};
ProductImportRowReading readProductImportRow(const std::vector<std::string>& row, const ProductImportMapping& mapping,
                                             int rowNumber, bool mraEis, const ImportSeparators& separators = {});

// A unit code of at most 10 characters from a unit's text: "Box of 12" → BOXOF12, "Pieces per carton" → PPC.
std::string baseUnitCode(std::string_view text);
// The base code, or with the first free suffix 2, 3, ... (cut to stay within 10); added to `used`.
std::string uniqueUnitCode(std::string_view text, std::set<std::string>& used);

// A whole number from the server's answer: integers as they are, other numbers toward zero, whole-number
// text; none otherwise.
std::optional<std::int64_t> importAnswerInt(const nlohmann::json& value);

struct ProductImportError {
  int row = 0;  // the sheet's row (the header is row 1); 0 for the whole request
  std::string label;
  std::string message;
  bool operator==(const ProductImportError&) const = default;
};
struct ProductImportAnswer {
  std::int64_t totalProcessed = 0;
  std::int64_t created = 0;
  std::int64_t updated = 0;
  std::int64_t skipped = 0;
  std::vector<ProductImportError> errors;
};
// Fails when `errors` is present and no list.
ProductImportAnswer readProductImportAnswer(const nlohmann::json& answer);
