#pragma once
// The customer import's reading and checks: an uploaded CSV or spreadsheet file into rows of text cells,
// the header matched to the eleven customer columns through their recognised names, and every data row
// checked and normalised into one customer record of the bulk request, or one problem text. A file with
// any problem is not sent at all.
//
//   CustomerImportPayload out = customer_import::buildPayload(customer_import::rowsFromFile(name, bytes));
//   if (out.errors.empty()) co_await repository.bulkImportCustomers(out.customers, key);

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/json.hpp"

namespace docs {
class Workbook;
}

using CustomerImportRows = std::vector<std::vector<std::string>>;

// The template's columns in order: the record key and the label the wizard shows.
struct CustomerImportColumn {
  const char* key;
  const char* label;
  bool required;
};
extern const std::array<CustomerImportColumn, 11> kCustomerImportColumns;

struct CustomerImportPayload {
  std::vector<nlohmann::ordered_json> customers;
  std::vector<std::string> errors;
  // Per template column (kCustomerImportColumns' order), the file's column it was matched to.
  std::array<std::optional<std::size_t>, 11> columns{};
};

namespace customer_import {

// UTF-8 (malformed sequences replaced), lines split at LF, CR LF or a lone CR, lines of blanks dropped,
// each line split into trimmed cells. Never fails.
CustomerImportRows rowsFromCsv(const std::string& bytes);
// The first sheet of a workbook as a grid as wide as its widest row, each cell as trimmed text; rows of
// blanks dropped. Fails with the decoder's message when the bytes are no readable workbook.
CustomerImportRows rowsFromExcel(std::string bytes);
// CSV for a ".csv" name (any case), else a workbook.
CustomerImportRows rowsFromFile(const std::string& fileName, std::string bytes);

// Lower case, letters a-z and digits only.
std::string normalizeHeader(std::string_view text);
// The header cell of the key's first recognised name that the header holds; none without one.
std::optional<std::size_t> columnFor(const std::vector<std::string>& header, std::string_view key);
// The wire value of the customer type a cell names (by wire value or label, as a slug); "regular" for a
// blank cell; none for anything else.
std::optional<std::string> normalizeCustomerType(std::string_view text);
// The trimmed cell without spaces, "-", "(" and ")".
std::string normalizePhone(std::string_view text);
// An optional "+", an optional "1", then 9 to 15 digits.
bool validPhone(std::string_view phone);
bool validEmail(std::string_view email);
// The ISO code the country list finds for the text, else the trimmed text in upper case.
std::string countryCode(std::string_view text);

// The rows (the first the header) as customer records and problem texts.
CustomerImportPayload buildPayload(const CustomerImportRows& rows);

// A data row's cells under the template's columns, each the trimmed cell of the header it was matched to
// (empty for a column the file lacks), whatever the file's column order.
std::array<std::string, 11> previewCells(const std::vector<std::string>& row,
                                         const std::array<std::optional<std::size_t>, 11>& columns);

}  // namespace customer_import
