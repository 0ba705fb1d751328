#pragma once
// The spreadsheet of past expenses, apart from the import screen: the template handed out, an uploaded CSV
// file or workbook read into header cells and data rows, the header cells matched to the ten import
// fields, each kept row checked and made into the row the server's import takes (with an import key that
// finds the same expense again), and the workbook of the rows that failed.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/utils/json.hpp"
#include "screens/shared/import_rows.hpp"

struct ExpenseImportField {
  const char* key;
  const char* label;
};
// The ten fields a column can hold, in their order: "category_id", "category_name", "date",
// "description", "amount", "tax_amount", "payment_method", "reference", "notes", "product".
const std::vector<ExpenseImportField>& expenseImportFields();
// "date", "description", "amount": with a category key, what a file must map to be imported.
const std::vector<std::string>& expenseImportRequiredFields();
// The label of a field key; the key itself for an unknown one.
std::string expenseImportFieldLabel(std::string_view key);
// The required fields, the category keys "category_id" and "category_name", and the labels above.
const ImportMappingFields& expenseMappingFields();

// Field key to the zero-based column that holds it; a field no header named is absent.
using ExpenseColumnMapping = std::map<std::string, std::size_t, std::less<>>;

// Each header lower-cased, trimmed, without its "*" and trimmed again, matched to the first field that
// accepts it; the leftmost column of a field wins.
ExpenseColumnMapping mapHistoricalExpenseHeaders(const std::vector<std::string>& headers);
// Whether the mapping holds the required fields and a category key.
bool expenseMappingIsComplete(const ExpenseColumnMapping& mapping);

// A read file: its header cells and its data rows (cell texts in column order; a row may be shorter or
// longer than the header).
struct ExpenseSheet {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
};

// The fields of one CSV line, each trimmed of Unicode white space and the byte-order mark; a quote turns
// quoting on and off anywhere, "" inside quotes is one quote, and a line gives at least one field.
std::vector<std::string> expenseCsvLine(std::string_view line);
// A CSV file's bytes (malformed UTF-8 replaced): the first line gives the headers, every later line that
// is not blank a data row.
ExpenseSheet parseExpenseCsv(std::string_view bytes);
// A workbook's sheet named "expenses" (trimmed, any case), else its first: row 1 the headers, every later
// row with a filled cell a data row. Fails with a docs::DocumentError when the bytes are no workbook.
ExpenseSheet parseExpenseWorkbook(std::string bytes);

// The trimmed cell of a field; empty when the field has no column or the row no such cell.
std::string expenseColumnValue(const std::vector<std::string>& row, const ExpenseColumnMapping& mapping,
                               std::string_view field);

// The rows with a date, an amount or a description; `dropped` counts the others (unused template rows).
std::vector<std::vector<std::string>> keptExpenseRows(const std::vector<std::vector<std::string>>& rows,
                                                      const ExpenseColumnMapping& mapping, std::size_t* dropped = nullptr);

// One kept row built: the payload sent, or none with the message saying why; and the row's label.
struct ExpenseRowOutcome {
  std::optional<nlohmann::ordered_json> payload;
  std::string label;
  std::string message;
};
// How often each key text has come up so far in one pass over the rows.
using ExpenseKeyCounts = std::unordered_map<std::string, int>;

// The kept row at `index` (its row number is index + 2). A pass builds every kept row in order with one
// fresh `occurrences`, so that identical rows of one file get different keys and the same file uploaded
// again gets the same ones.
ExpenseRowOutcome buildHistoricalExpenseRow(const std::vector<std::string>& row, std::size_t index,
                                            const ExpenseColumnMapping& mapping, bool dayFirst,
                                            ExpenseKeyCounts& occurrences);

// Every kept row built in order in one pass with a fresh count of keys.
std::vector<ExpenseRowOutcome> buildHistoricalExpenseRows(const std::vector<std::vector<std::string>>& rows,
                                                          const ExpenseColumnMapping& mapping, bool dayFirst);

// A built row as the import request's body takes it.
nlohmann::json expenseWireRow(const nlohmann::ordered_json& payload);

// The amount as sent: the shortest decimal text with a fraction part ("1500.0", "1250.5").
std::string expenseAmountText(double amount);

struct ExpenseTemplateProduct {
  std::string name;
  std::string sku;
};
// The template workbook: "Expenses" (with `prefilled` category names down its Category column),
// "Categories", "Products" and "How to fill in"; none when the workbook cannot be written.
std::optional<std::string> buildHistoricalExpensesTemplate(const std::vector<std::string>& allCategories,
                                                           const std::vector<std::string>& prefilled,
                                                           const std::vector<ExpenseTemplateProduct>& products);

struct FailedExpenseRow {
  std::size_t index = 0;  // among the kept rows
  std::string message;
};
// One sheet "Expenses": the uploaded headers, "Row in original file" and "Error", then each failed row's
// cells (as many as there are headers), its row number and its message, by row. Fails with "Could not
// build the file".
std::string buildFailedExpenseRowsWorkbook(const std::vector<std::string>& headers,
                                           const std::vector<std::vector<std::string>>& rows,
                                           std::vector<FailedExpenseRow> failed);
