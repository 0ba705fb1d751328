#pragma once
// The spreadsheet of past sales, apart from the import screen: the template handed out (blank or with
// chosen products), an uploaded CSV file or workbook read into header cells and data rows, the headers
// matched to the ten import fields, and each kept row checked and made into the sale row the server's
// import takes, with an import key that finds the same sale again on a second upload.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/utils/import_files.hpp"
#include "core/utils/json.hpp"
#include "data/models/catalogue/product.hpp"
#include "docs/workbook.hpp"
#include "screens/shared/import_rows.hpp"

struct SalesImportField {
  const char* key;
  const char* label;  // none: the key is shown
};
// The ten fields in the order headers are matched: "product_id", "date", "customer_name",
// "customer_phone", "product_sku", "product_name", "quantity", "unit_price", "tax_rate", "notes".
const std::vector<SalesImportField>& salesImportFields();
// The fields in the order the preview shows them.
const std::vector<std::string>& salesImportDisplayOrder();
// The label of a field key ("Sale Date"); the key itself where the table has none ("product_sku").
std::string salesImportFieldLabel(std::string_view key);
// As the preview and the row editor name a field: "Product code" for "product_sku".
std::string salesPreviewFieldLabel(std::string_view key);

// Field key to the zero-based column that holds it; a field no header named is absent.
using SalesColumnMapping = std::map<std::string, std::size_t, std::less<>>;

// Each header lower-cased, trimmed, without its "*" and trimmed again, matched exactly to the first field
// that accepts it and is not mapped yet.
SalesColumnMapping mapHistoricalSalesHeaders(const std::vector<std::string>& headers);
// "Sale Date", "Quantity", "Unit Price" for the required fields the mapping lacks, in that order.
std::vector<std::string> missingSalesColumns(const SalesColumnMapping& mapping);
// Whether one of "product_sku", "product_name", "product_id" is mapped.
bool salesMappingHasProduct(const SalesColumnMapping& mapping);
// The required fields "date", "quantity", "unit_price", the product keys above, and the import's labels.
const ImportMappingFields& salesMappingFields();

struct SalesSheet {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
};

// A CSV file's bytes (malformed UTF-8 replaced) read as RFC 4180 records, every cell trimmed: the first
// record gives the headers (one empty header for an empty file), every later one with a filled cell a data
// row. A quoted cell keeps its commas and line breaks. An unclosed quote fails with a docs::DocumentError.
SalesSheet parseHistoricalSalesCsv(std::string_view bytes);
// A workbook's sheet named "sales" (trimmed, any case), else its first: row 1 the headers, every later row
// with a filled cell a data row. Fails with a docs::DocumentError when the bytes are no workbook.
SalesSheet parseHistoricalSalesWorkbook(std::string bytes);

// The trimmed cell of a field; empty when the field has no column or the row no such cell.
std::string salesCellValue(const std::vector<std::string>& row, const SalesColumnMapping& mapping, std::string_view field);

// The rows with a date or a quantity; `dropped` counts the others (pre-filled template rows left unused).
std::vector<std::vector<std::string>> keptSalesRows(const std::vector<std::vector<std::string>>& rows,
                                                    const SalesColumnMapping& mapping, std::size_t* dropped = nullptr);

// The date of a cell under the day order; none when unreadable or outside 1990..2100.
std::optional<docs::Date> parseSaleDate(std::string_view text, bool dayFirst);

// The business's number separators: "," and "." unless the business writes "1.234,50".
struct SalesNumberFormat {
  std::string thousands = ",";
  std::string decimal = ".";
};
// A non-negative decimal as people and spreadsheets write it: digits, thousands grouped in threes by the
// business's separator, one decimal separator. A plain "12.5" (what a spreadsheet's number cell reads as)
// is also taken when the business's decimal separator is another. A separator that does not group in
// threes ("12,5" where "," groups thousands) is refused rather than guessed.
std::optional<double> readSalesDecimal(std::string_view text, const SalesNumberFormat& format = {});
// The shortest text that reads back as the number, with a fraction part ("2.0", "12.5"); exponent form at
// 1e21 and above and below 1e-6 ("1e+21", "1e-7").
std::string salesNumberText(double value);

// One kept row built: the sale row, or none with the message saying why; and the row's label.
struct SalesRowOutcome {
  std::optional<nlohmann::ordered_json> sale;
  std::string label;
  std::string message;
};
// How often each key text has come up so far in one pass over the rows.
using SalesKeyCounts = std::unordered_map<std::string, int>;

// The kept row at `index` (its row number is index + 2). A pass builds every kept row in order with one
// fresh `occurrences`, so identical rows of one file get different keys and the same file again the same.
SalesRowOutcome buildHistoricalSalesRow(const std::vector<std::string>& row, std::size_t index,
                                        const SalesColumnMapping& mapping, bool dayFirst, SalesKeyCounts& occurrences,
                                        const SalesNumberFormat& format = {});
// Every kept row built in order in one pass with a fresh count of keys.
std::vector<SalesRowOutcome> buildHistoricalSalesRows(const std::vector<std::vector<std::string>>& rows,
                                                      const SalesColumnMapping& mapping, bool dayFirst,
                                                      const SalesNumberFormat& format = {});

// The template workbook: "Sales" (one row per product of `selected`), "Products" (the catalogue, or
// `selected` when it is empty, by name) and "How to fill in"; none when the workbook cannot be written.
std::optional<std::string> buildHistoricalSalesTemplate(const std::vector<Product>& products,
                                                        const std::vector<Product>& selected);

using FailedSalesRow = FailedImportRow;
// One sheet "Failed rows": the uploaded headers, "Row in original file" and "Error", then each failed row's
// cells (as many as there are headers), its row number and its message, by row. Fails with "Could not
// build the file".
std::string buildFailedSalesRowsWorkbook(const std::vector<std::string>& headers,
                                         const std::vector<std::vector<std::string>>& rows,
                                         std::vector<FailedSalesRow> failed);
// "report.xlsx" gives "report_failed_rows.xlsx"; a name that is only an extension gives
// "sales_failed_rows.xlsx".
std::string failedSalesRowsFileName(std::string_view fileName);
