/*
 * Reads expense sheets, turns their rows into import payloads, and writes the workbooks a user
 * fills in or corrects. CSV text and workbooks both end up as an ExpenseSheet, whose headers give
 * a mapping from field key to column. Later steps read cells through that mapping with
 * expenseColumnValue, so they do not depend on column order. Each row then yields a payload or a
 * message, and rows of one import share an ExpenseKeyCounts that tells identical rows apart. The
 * field keys are plain strings that have to agree across the alias table, the field list and the
 * row builder.
 */
#include "screens/expenses/expense_import_format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "core/utils/import_files.hpp"
#include "core/utils/import_parsing.hpp"
#include "core/utils/sheet_rows.hpp"
#include "core/utils/text.hpp"
#include "docs/error.hpp"
#include "docs/xlsx_writer.hpp"

namespace {

struct FieldAliases {
  const char* key;
  std::vector<std::string_view> aliases;
};

// Headers have to equal an alias in full after normalizedImportHeader, so a new alias must be
// written in the form that function returns. The headings of buildHistoricalExpensesTemplate are
// covered here; renaming one there needs a matching alias, or a filled-in template loses that
// column.
const std::vector<FieldAliases>& aliasTable() {
  static const std::vector<FieldAliases> table = {
      {"category_id", {"category_id", "category id", "categoryid"}},
      {"category_name", {"category", "category name", "category_name"}},
      {"date", {"date", "expense date", "expense_date", "date paid"}},
      {"description", {"description", "desc", "details", "particulars"}},
      {"amount", {"amount", "expense amount", "value"}},
      {"tax_amount", {"tax_amount", "tax amount", "tax", "vat", "tax amount (optional)"}},
      {"payment_method", {"payment_method", "payment method", "paid via", "paid with", "method"}},
      {"reference", {"reference", "ref", "receipt number", "receipt_number", "receipt no", "reference (optional)"}},
      {"notes", {"notes", "note", "remarks", "comment"}},
      {"product", {"product", "product (optional)", "product name", "for product", "item"}},
  };
  return table;
}

// Takes out thousands separators before a number is read: "1,250.50" becomes "1250.50".
std::string withoutCommas(std::string text) {
  std::erase(text, ',');
  return text;
}

// A decimal number with optional surrounding white space, sign and exponent; none for anything else.
std::optional<double> decimalNumber(std::string_view text) {
  text = trimImportView(text);
  // std::from_chars accepts a leading minus but not a leading plus, so the plus is taken off
  // first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end pointer has to reach the end of the text, otherwise "12abc" would pass as 12. The
  // finite test is needed because from_chars also reads "inf" and "nan" as numbers.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string inQuotes(std::string_view text) { return fmt::format("\"{}\"", text); }

}  // namespace

const std::vector<ExpenseImportField>& expenseImportFields() {
  static const std::vector<ExpenseImportField> fields = {
      {"category_id", "Category ID"},   {"category_name", "Category"}, {"date", "Expense Date"},
      {"description", "Description"},   {"amount", "Amount"},          {"tax_amount", "Tax Amount"},
      {"payment_method", "Payment Method"}, {"reference", "Reference"}, {"notes", "Notes"},
      {"product", "Product"},
  };
  return fields;
}

// The category is not listed, because a sheet may give it by name or by id. Those two columns are
// named as keyColumns in expenseMappingFields instead.
const std::vector<std::string>& expenseImportRequiredFields() {
  static const std::vector<std::string> required = {"date", "description", "amount"};
  return required;
}

std::string expenseImportFieldLabel(std::string_view key) {
  for (const auto& field : expenseImportFields()) {
    if (key == field.key) return field.label;
  }
  // An unknown key is returned as its own label, so a message always has something to show.
  return std::string(key);
}

// Gives each field the first column that matches it. Headers "Amount" and "Value" both stand for
// the amount: column 0 is taken and column 1 stays unmapped. Columns count from 0, as
// expenseColumnValue expects.
ExpenseColumnMapping mapHistoricalExpenseHeaders(const std::vector<std::string>& headers) {
  ExpenseColumnMapping mapping;
  for (std::size_t column = 0; column < headers.size(); ++column) {
    const std::string header = normalizedImportHeader(headers[column]);
    for (const auto& field : aliasTable()) {
      if (mapping.contains(field.key)) continue;
      if (std::find(field.aliases.begin(), field.aliases.end(), header) == field.aliases.end()) continue;
      mapping.emplace(field.key, column);
      break;
    }
  }
  return mapping;
}

const ImportMappingFields& expenseMappingFields() {
  static const ImportMappingFields fields{
      .required = expenseImportRequiredFields(), .keyColumns = {"category_id", "category_name"}, .label = expenseImportFieldLabel};
  return fields;
}

bool expenseMappingIsComplete(const ExpenseColumnMapping& mapping) {
  return expenseMappingFields().missingIn(mapping).empty() && expenseMappingFields().keyIn(mapping);
}

std::vector<std::string> expenseCsvLine(std::string_view line) {
  // The CSV splitter trims ASCII blanks; Unicode's other white space and the byte-order mark go here.
  std::vector<std::string> fields = parseCsvLine(line);
  for (auto& field : fields) field = trimImportText(field);
  return fields;
}

ExpenseSheet parseExpenseCsv(std::string_view bytes) {
  // "\r\n" has to be replaced before a lone "\r". In the other order each Windows line end would
  // become two line breaks.
  std::string text = replaceAll(replaceAll(validUtf8(bytes), "\r\n", "\n"), "\r", "\n");
  const std::string_view body = trimImportView(text);
  ExpenseSheet sheet;
  std::size_t at = 0;
  bool first = true;
  // The bound includes the size so that an empty body still passes once and sets the headers. For
  // "a\nb", of size 3, the lines start at 0 and 2, then at becomes 4 and the loop ends.
  while (at <= body.size()) {
    const std::size_t end = std::min(body.find('\n', at), body.size());
    const std::string_view line = body.substr(at, end - at);
    if (first) {
      sheet.headers = expenseCsvLine(line);
      first = false;
    } else if (!trimImportView(line).empty()) {
      sheet.rows.push_back(expenseCsvLine(line));
    }
    at = end + 1;
  }
  return sheet;
}

ExpenseSheet parseExpenseWorkbook(std::string bytes) {
  ImportSheetTexts read = readImportWorkbookTexts(std::move(bytes), "expenses");
  return ExpenseSheet{std::move(read.headers), std::move(read.rows)};
}

std::string expenseColumnValue(const std::vector<std::string>& row, const ExpenseColumnMapping& mapping,
                               std::string_view field) {
  const auto found = mapping.find(field);
  // A field without a column and a row too short to reach its column both read as empty, so
  // callers need only test for an empty text.
  if (found == mapping.end() || found->second >= row.size()) return {};
  return trimImportText(row[found->second]);
}

// Keeps a row when its date, amount or description has text. A row holding only a category is
// dropped, which is what lets the template's prefilled rows stay unused without causing errors.
// The dropped count is optional and may be passed as null.
std::vector<std::vector<std::string>> keptExpenseRows(const std::vector<std::vector<std::string>>& rows,
                                                      const ExpenseColumnMapping& mapping, std::size_t* dropped) {
  std::vector<std::vector<std::string>> kept;
  std::size_t left = 0;
  for (const auto& row : rows) {
    const bool used = !expenseColumnValue(row, mapping, "date").empty() ||
                      !expenseColumnValue(row, mapping, "amount").empty() ||
                      !expenseColumnValue(row, mapping, "description").empty();
    if (used) {
      kept.push_back(row);
    } else {
      ++left;
    }
  }
  if (dropped != nullptr) *dropped = left;
  return kept;
}

// Copies the payload into plain json, which sorts its keys, whereas ordered_json keeps the order
// of insertion.
nlohmann::json expenseWireRow(const nlohmann::ordered_json& payload) {
  nlohmann::json row = nlohmann::json::object();
  for (const auto& [key, value] : payload.items()) {
    if (value.is_string()) {
      row[key] = value.get<std::string>();
    } else {
      // Anything that is not a string is read as a whole number; in these payloads that is "row".
      // A null or nested value added to the payload would throw here.
      row[key] = value.get<std::int64_t>();
    }
  }
  return row;
}

std::string expenseAmountText(double amount) {
  // Fixed notation writes out every place, so very large or very small doubles need over 300
  // characters. 400 holds any finite double.
  char digits[400];
  // Without a precision, to_chars writes the shortest digits that read back as the same double:
  // 1250.5 gives "1250.5", and 1250 gives "1250", which becomes "1250.0" below. This text is part
  // of the import key, so its form has to stay stable.
  const auto end = std::to_chars(digits, digits + sizeof digits, amount, std::chars_format::fixed).ptr;
  std::string text(digits, end);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

// Checks the row and builds its payload. The outcome carries a message when a check fails and a
// payload when all pass; the label is set in both cases. Checks run in a fixed order, so a row
// with several problems reports only the first.
ExpenseRowOutcome buildHistoricalExpenseRow(const std::vector<std::string>& row, std::size_t index,
                                            const ExpenseColumnMapping& mapping, bool dayFirst,
                                            ExpenseKeyCounts& occurrences) {
  const auto value = [&](std::string_view field) { return expenseColumnValue(row, mapping, field); };
  // The index counts data rows from 0 and the header takes row 1, so index 0 is reported as row 2.
  const std::size_t number = index + 2;
  const std::string dateText = value("date");
  const std::string categoryName = value("category_name");
  const std::string categoryId = value("category_id");
  const std::string description = value("description");
  ExpenseRowOutcome outcome;
  outcome.label = !description.empty() ? description
                  : !categoryName.empty() ? categoryName
                                          : fmt::format("Row {}", number);
  // Returns a copy of the outcome with its label and message and no payload, so each failed check
  // can end the function in one statement.
  const auto fail = [&outcome](std::string message) {
    outcome.message = std::move(message);
    return outcome;
  };

  if (dateText.empty()) return fail("Expense date is missing.");
  const auto date = parseImportDate(dateText, dayFirst);
  if (!date) return fail(fmt::format("Could not read the date {}. Use a date like 2024-03-15.", inQuotes(dateText)));
  if (categoryName.empty() && categoryId.empty()) return fail("Category is missing.");
  if (description.empty()) return fail("Description is missing.");
  const auto amount = decimalNumber(withoutCommas(value("amount")));
  if (!amount || *amount <= 0) return fail("Amount must be a number greater than zero.");
  const std::string tax = withoutCommas(value("tax_amount"));
  // An empty tax is allowed and later left out of the payload. A given tax has to be readable, and
  // zero is accepted, unlike for the amount.
  if (!tax.empty()) {
    const auto taxAmount = decimalNumber(tax);
    if (!taxAmount || *taxAmount < 0) return fail(fmt::format("Tax amount {} is not a number.", inQuotes(tax)));
  }

  const std::string expenseDate = isoDate(*date);
  const std::string amountText = expenseAmountText(*amount);
  const std::string reference = value("reference");
  // These values identify the expense. Case is levelled in the category name and description, and
  // amounts of "1,250.50" and "1250.5" both become "1250.5", so such differences keep the same
  // key. Payment method, notes and product are not part of it. Changing the order or the form of a
  // value would give rows imported earlier a new key.
  const std::vector<std::string> keyValues = {expenseDate, lowerImportText(categoryName), categoryId,
                                              lowerImportText(description), amountText, tax, reference};
  const std::string keyText = sheetImportKeyText(keyValues);
  // Counted only after every check has passed, so a failed row uses up no number. Two identical
  // valid rows get 1 and 2, which enters their keys and keeps the second from being taken for the
  // first.
  const int occurrence = ++occurrences[keyText];

  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  payload["row"] = static_cast<std::int64_t>(number);
  payload["import_key"] = sheetImportKeyOfText(keyText, occurrence);
  payload["expense_date"] = expenseDate;
  // Category, category id, tax and product are left out when empty, while payment method,
  // reference and notes are sent even as empty texts.
  if (!categoryName.empty()) payload["category"] = categoryName;
  if (!categoryId.empty()) payload["category_id"] = categoryId;
  payload["description"] = description;
  payload["amount"] = amountText;
  if (!tax.empty()) payload["tax_amount"] = tax;
  payload["payment_method"] = value("payment_method");
  payload["reference"] = reference;
  payload["notes"] = value("notes");
  if (const std::string product = value("product"); !product.empty()) payload["product"] = product;
  outcome.payload = std::move(payload);
  return outcome;
}

std::vector<ExpenseRowOutcome> buildHistoricalExpenseRows(const std::vector<std::vector<std::string>>& rows,
                                                          const ExpenseColumnMapping& mapping, bool dayFirst) {
  // One count serves the whole list, and rows are built in sheet order. Starting a new count
  // partway would number a repeated row 1 again and give it the key of its first copy.
  ExpenseKeyCounts occurrences;
  std::vector<ExpenseRowOutcome> outcomes;
  outcomes.reserve(rows.size());
  for (std::size_t index = 0; index < rows.size(); ++index) {
    outcomes.push_back(buildHistoricalExpenseRow(rows[index], index, mapping, dayFirst, occurrences));
  }
  return outcomes;
}

namespace {

// These lines describe behaviour found elsewhere here: the sheet names and headings of the
// template, the rows keptExpenseRows ignores, and the import keys behind step 8. A change to one
// of those needs its step changed too.
const char* const kHowToFillIn[] = {
    "How to fill in this template",
    "",
    "1. Use the \"Expenses\" sheet: one row per expense you paid.",
    "2. Expense date: the day it was paid, e.g. 15/03/2024 (day/month/year) or 2024-03-15. If Excel then shows "
    "it differently, that is fine.",
    "3. Category: exactly as in the \"Categories\" sheet. Copy it from there.",
    "4. Paid the same kind of expense on several dates? Copy its row and change the date and amount.",
    "5. Description and Amount are required. Amount is the total paid, without a currency sign.",
    "6. Paid with: write it as you would say it - cash, bank, EFT, mobile money, Airtel Money, card, cheque...",
    "7. Rows you leave without a date, description and amount are ignored, so you can keep pre-filled rows you "
    "do not need.",
    "8. You can import the same file again at any time: expenses already imported are skipped, never doubled.",
    "9. Save as Excel (.xlsx) rather than CSV: Excel keeps dates exact, while CSV writes them in your computer's "
    "date style.",
    "10. Product (optional): the product the cost was for (packaging, transport, repairs...). Copy its name from "
    "the \"Products\" sheet. Leave it empty for general costs like rent.",
};

// Takes the items by value, so the caller's list keeps its order. The stable sort leaves names
// that differ only in case in the order they came.
template <typename T, typename Key>
std::vector<T> sortedByLowerText(std::vector<T> items, Key key) {
  std::stable_sort(items.begin(), items.end(),
                   [&key](const T& a, const T& b) { return lowerImportText(key(a)) < lowerImportText(key(b)); });
  return items;
}

}  // namespace

// Builds four sheets: the one to fill in, two lists to copy names from, and the help text. A
// DocumentError from the writer gives no result, while other exceptions pass on to the caller.
std::optional<std::string> buildHistoricalExpensesTemplate(const std::vector<std::string>& allCategories,
                                                           const std::vector<std::string>& prefilled,
                                                           const std::vector<ExpenseTemplateProduct>& products) {
  try {
    docs::XlsxWriter book({.guardFormulaText = true});
    docs::XlsxSheet& expenses = book.addSheet("Expenses");
    const std::pair<const char*, double> columns[] = {
        {"Expense date", 14}, {"Category", 24}, {"Description", 34}, {"Amount", 12}, {"Tax amount (optional)", 18},
        {"Paid with", 16},    {"Reference (optional)", 18}, {"Notes", 30}, {"Product (optional)", 26}};
    std::vector<docs::XlsxCell> header;
    for (std::uint32_t at = 0; at < std::size(columns); ++at) {
      header.emplace_back(columns[at].first);
      expenses.setColumnWidth(at, columns[at].second);
    }
    expenses.appendRow(header);
    // The empty first cell stands for the date, which puts the name in the second column, under
    // "Category".
    for (const auto& name : prefilled) expenses.appendRow({docs::XlsxCell(), docs::XlsxCell(name)});

    docs::XlsxSheet& categories = book.addSheet("Categories");
    categories.setColumnWidth(0, 36);
    categories.appendRow({"Category"});
    // With no full category list, the prefilled names are listed, so the sheet still shows the
    // names used in the first one.
    const auto& listed = allCategories.empty() ? prefilled : allCategories;
    for (const auto& name : sortedByLowerText(listed, [](const std::string& text) -> const std::string& { return text; })) {
      categories.appendRow({docs::XlsxCell(name)});
    }

    docs::XlsxSheet& productSheet = book.addSheet("Products");
    productSheet.setColumnWidth(0, 40);
    productSheet.appendRow({"Product"});
    for (const auto& product :
         sortedByLowerText(products, [](const ExpenseTemplateProduct& one) -> const std::string& { return one.name; })) {
      productSheet.appendRow({docs::XlsxCell(product.name)});
    }

    docs::XlsxSheet& help = book.addSheet("How to fill in");
    help.setColumnWidth(0, 120);
    for (const char* line : kHowToFillIn) help.appendRow({docs::XlsxCell(line)});
    return book.finish();
  } catch (const docs::DocumentError&) {
    return std::nullopt;
  }
}

std::string buildFailedExpenseRowsWorkbook(const std::vector<std::string>& headers,
                                           const std::vector<std::vector<std::string>>& rows,
                                           std::vector<FailedExpenseRow> failed) {
  std::vector<FailedImportRow> rowsFailed;
  rowsFailed.reserve(failed.size());
  // The messages can be moved because failed was taken by value. Each index is passed on
  // unchanged, without the offset used for displayed row numbers.
  for (auto& row : failed) rowsFailed.push_back({row.index, std::move(row.message)});
  return buildFailedRowsWorkbook("Expenses", headers, rows, std::move(rowsFailed));
}
