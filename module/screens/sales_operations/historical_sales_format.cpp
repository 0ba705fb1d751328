/*
 * Turns an uploaded sheet of past sales into checked JSON rows, and writes the template and the
 * failed-rows workbook. A parser yields header cells and data rows, mapHistoricalSalesHeaders ties
 * field keys to columns, keptSalesRows leaves out unused rows, and buildHistoricalSalesRows checks
 * the rest. After the mapping step, cells are looked up through salesCellValue, so a file may
 * order its columns freely. The one state shared between rows is the count of key texts, which
 * makes the build order matter. A bad row becomes an outcome with a message and the pass goes on,
 * while an unreadable file ends in an exception.
 */
#include "screens/sales_operations/historical_sales_format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "core/utils/import_files.hpp"
#include "core/utils/import_parsing.hpp"
#include "core/utils/sheet_rows.hpp"
#include "docs/csv.hpp"
#include "docs/error.hpp"
#include "docs/xlsx_writer.hpp"

namespace {

using ordered_json_t = nlohmann::ordered_json;

struct FieldAliases {
  const char* key;
  // Compared for exact equality with the normalized header, so each alias has to be written in
  // lower case and without outer spaces.
  std::vector<std::string_view> aliases;
};

const std::vector<FieldAliases>& aliasTable() {
  // Built once, on the first call. Tables are searched from the top, so if an alias were listed
  // under two fields the upper one would take the header.
  static const std::vector<FieldAliases> table = {
      {"product_id", {"product_id", "product id", "productid", "id"}},
      {"date", {"date", "sale date", "sale_date", "transaction date", "transaction_date"}},
      {"customer_name", {"customer", "customer name", "customer_name", "client", "client name"}},
      {"customer_phone", {"phone", "customer phone", "customer_phone", "contact", "mobile"}},
      {"product_sku", {"sku", "sku (optional)", "product sku", "product_sku", "item code", "code"}},
      {"product_name", {"product", "product name", "product_name", "item", "item name", "description"}},
      {"quantity", {"quantity", "qty"}},
      {"unit_price", {"unit_price", "price", "unit price", "selling price"}},
      {"tax_rate", {"tax_rate", "tax rate", "tax %", "tax percent", "vat rate", "vat %", "tax rate %", "tax rate (%)"}},
      {"notes", {"notes", "note", "remarks", "comment"}},
  };
  return table;
}

std::string inQuotes(std::string_view text) { return fmt::format("\"{}\"", text); }

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits, or one to three digits and groups of the separator and three digits; the digits alone.
std::optional<std::string> wholePart(std::string_view text, std::string_view separator) {
  // Ungrouped digits are taken at any length, so "1234567" needs no separators.
  if (allDigits(text)) return std::string(text);
  // An empty separator has to stop here: find would match it at every position and the loop below
  // would never move forward.
  if (separator.empty() || text.find(separator) == std::string_view::npos) return std::nullopt;
  std::string digits;
  std::size_t at = 0;
  bool first = true;
  while (true) {
    const std::size_t next = text.find(separator, at);
    const std::string_view group = text.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
    // With ",", "1,234,567" splits into "1", "234" and "567" and gives "1234567". "12,5" fails
    // because its second group has one digit, and "1,,234" fails on the empty group.
    const bool fits = first ? group.size() >= 1 && group.size() <= 3 : group.size() == 3;
    if (!fits || !allDigits(group)) return std::nullopt;
    digits += group;
    first = false;
    if (next == std::string_view::npos) return digits;
    at = next + separator.size();
  }
}

// from_chars ignores the program's locale and expects a point as the decimal mark, so callers have
// to put the number in that form first. The fixed format leaves an exponent unread, which the end
// check then refuses.
std::optional<double> plainNumber(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // All three tests are needed: from_chars stops quietly at the first character it cannot use, and
  // it also accepts "inf" and "nan".
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The number with the business's separators: a whole part, and a fraction after one decimal separator.
std::optional<double> withSeparators(std::string_view text, const SalesNumberFormat& format) {
  std::string_view whole = text;
  std::string_view fraction;
  if (!format.decimal.empty()) {
    // Split at the first decimal mark. A second mark lands in the fraction and fails the digit
    // test, as does an empty fraction, so "1.2.3" and "12." are both refused.
    const std::size_t mark = text.find(format.decimal);
    if (mark != std::string_view::npos) {
      whole = text.substr(0, mark);
      fraction = text.substr(mark + format.decimal.size());
      if (!allDigits(fraction)) return std::nullopt;
    }
  }
  // An empty whole part is no number, so ".5" is refused while "0.5" is read.
  const auto digits = wholePart(whole, format.thousands);
  if (!digits) return std::nullopt;
  std::string plain = *digits;
  // Joined with a point whatever the business writes: "1.234,50" with "." for thousands and ","
  // for decimals becomes "1234.50".
  if (!fraction.empty()) plain += "." + std::string(fraction);
  return plainNumber(plain);
}

}  // namespace

const std::vector<SalesImportField>& salesImportFields() {
  static const std::vector<SalesImportField> fields = {
      {"product_id", "Product ID"},     {"date", "Sale Date"},       {"customer_name", "Customer Name"},
      {"customer_phone", "Customer Phone"}, {"product_sku", nullptr}, {"product_name", "Product Name"},
      {"quantity", "Quantity"},         {"unit_price", "Unit Price"}, {"tax_rate", "Tax Rate %"},
      {"notes", "Notes"},
  };
  return fields;
}

const std::vector<std::string>& salesImportDisplayOrder() {
  static const std::vector<std::string> order = {"date",     "product_name", "product_id",    "product_sku",    "quantity",
                                                 "unit_price", "customer_name", "customer_phone", "tax_rate", "notes"};
  return order;
}

std::string salesImportFieldLabel(std::string_view key) {
  for (const auto& field : salesImportFields()) {
    // The null test comes before the conversion because a std::string cannot be built from a null
    // pointer. A field without a label falls through to its key.
    if (key == field.key && field.label != nullptr) return field.label;
  }
  return std::string(key);
}

std::string salesPreviewFieldLabel(std::string_view key) {
  return key == "product_sku" ? std::string("Product code") : salesImportFieldLabel(key);
}

SalesColumnMapping mapHistoricalSalesHeaders(const std::vector<std::string>& headers) {
  SalesColumnMapping mapping;
  for (std::size_t column = 0; column < headers.size(); ++column) {
    const std::string header = normalizedImportHeader(headers[column]);
    // A header is tied to one field at most: the search stops at the first field that lists it,
    // even when that field already has its column.
    for (const auto& field : aliasTable()) {
      if (std::find(field.aliases.begin(), field.aliases.end(), header) == field.aliases.end()) continue;
      // The first column of a field wins; a later one stays unmapped.
      if (!mapping.contains(field.key)) mapping.emplace(field.key, column);
      break;
    }
  }
  return mapping;
}

const ImportMappingFields& salesMappingFields() {
  // The three required fields are each needed, while the key columns are alternatives: one of them
  // is enough to name the product.
  static const ImportMappingFields fields{.required = {"date", "quantity", "unit_price"},
                                         .keyColumns = {"product_sku", "product_name", "product_id"},
                                         .label = salesImportFieldLabel};
  return fields;
}

std::vector<std::string> missingSalesColumns(const SalesColumnMapping& mapping) { return salesMappingFields().missingIn(mapping); }

bool salesMappingHasProduct(const SalesColumnMapping& mapping) { return salesMappingFields().keyIn(mapping); }

SalesSheet parseHistoricalSalesCsv(std::string_view bytes) {
  // The repaired text is kept in a local because trimImportView hands readCsv a view, which needs
  // its characters alive while the records are read.
  const std::string text = validUtf8(bytes);
  std::vector<docs::CsvRow> records = docs::readCsv(trimImportView(text));
  SalesSheet sheet;
  if (records.empty()) {
    sheet.headers = {std::string()};
    return sheet;
  }
  // Cells are trimmed before the blank test below, so a record holding nothing but spaces and
  // commas counts as blank and gives no row.
  for (auto& record : records) {
    for (auto& cell : record) cell = trimImportText(cell);
  }
  sheet.headers = std::move(records.front());
  for (std::size_t at = 1; at < records.size(); ++at) {
    auto& record = records[at];
    if (std::any_of(record.begin(), record.end(), [](const std::string& cell) { return !cell.empty(); })) {
      sheet.rows.push_back(std::move(record));
    }
  }
  return sheet;
}

SalesSheet parseHistoricalSalesWorkbook(std::string bytes) {
  ImportSheetTexts read = readImportWorkbookTexts(std::move(bytes), "sales");
  return SalesSheet{std::move(read.headers), std::move(read.rows)};
}

std::string salesCellValue(const std::vector<std::string>& row, const SalesColumnMapping& mapping, std::string_view field) {
  const auto found = mapping.find(field);
  // A row may have fewer cells than the header, so the column is checked against the row's own
  // size before it is read.
  if (found == mapping.end() || found->second >= row.size()) return {};
  return trimImportText(row[found->second]);
}

std::vector<std::vector<std::string>> keptSalesRows(const std::vector<std::vector<std::string>>& rows,
                                                    const SalesColumnMapping& mapping, std::size_t* dropped) {
  std::vector<std::vector<std::string>> kept;
  std::size_t left = 0;
  for (const auto& row : rows) {
    // One of the two is enough to keep a row. A row with a date but no quantity therefore reaches
    // buildHistoricalSalesRow and is reported as an error instead of vanishing as an unused
    // template row.
    if (!salesCellValue(row, mapping, "date").empty() || !salesCellValue(row, mapping, "quantity").empty()) {
      kept.push_back(row);
    } else {
      ++left;
    }
  }
  if (dropped != nullptr) *dropped = left;
  return kept;
}

std::optional<docs::Date> parseSaleDate(std::string_view text, bool dayFirst) { return parseImportDate(text, dayFirst); }

std::optional<double> readSalesDecimal(std::string_view text, const SalesNumberFormat& format) {
  text = trimImportView(text);
  // One leading plus is allowed. A minus is left in place and fails the digit tests, so no
  // negative number comes out of here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // The business's own reading is tried first and decides the ambiguous cases: where "." groups
  // thousands, "1.234" gives 1234, not 1.234.
  if (const auto value = withSeparators(text, format)) return value;
  // A spreadsheet's number cell reads with a point whatever the business writes.
  if (format.decimal != ".") {
    // With "." for thousands and "," for decimals, "12.5" fails the grouping above and is read
    // here as 12.5. Requiring digits on both sides of the first point shuts out signs, exponents
    // and a second point.
    const std::size_t point = text.find('.');
    if (point != std::string_view::npos && allDigits(text.substr(0, point)) && allDigits(text.substr(point + 1))) {
      return plainNumber(text);
    }
  }
  return std::nullopt;
}

// The result goes into both the sale and its import key, so a change in how a number is written
// also changes the keys of sales that contain it.
std::string salesNumberText(double value) {
  char digits[64];
  const double size = std::fabs(value);
  // Zero is kept out of the exponent form, so it is written "0.0". The bounds also keep the fixed
  // form short enough for the 64-character buffer.
  if (size >= 1e21 || (size != 0 && size < 1e-6)) {
    const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific).ptr;
    std::string text(digits, end);
    // "1e-07" is written "1e-7".
    const std::size_t mark = text.find('e');
    // Skips the "e" and the sign after it. The loop then removes leading zeros but stops before
    // the last digit, so an exponent is never left empty.
    std::size_t first = mark + 2;
    while (first + 1 < text.size() && text[first] == '0') text.erase(first, 1);
    return text;
  }
  const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed).ptr;
  std::string text(digits, end);
  // The shortest fixed form of a whole number has no point, so 2 comes out as "2" and is completed
  // to "2.0".
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

// Checks run in a fixed order and the first failure supplies the message, so a row with several
// mistakes reports one at a time. All checks come before the key count is touched, so a rejected
// row does not shift the keys of identical rows after it.
SalesRowOutcome buildHistoricalSalesRow(const std::vector<std::string>& row, std::size_t index,
                                        const SalesColumnMapping& mapping, bool dayFirst, SalesKeyCounts& occurrences,
                                        const SalesNumberFormat& format) {
  const auto value = [&](std::string_view field) { return salesCellValue(row, mapping, field); };
  const std::size_t number = index + 2;
  const std::string productId = value("product_id");
  const std::string productSku = value("product_sku");
  const std::string productName = value("product_name");
  SalesRowOutcome outcome;
  // Set before the checks, so a failed row carries a label too.
  outcome.label = !productName.empty() ? productName : !productSku.empty() ? productSku : fmt::format("Row {}", number);
  const auto fail = [&outcome](std::string message) {
    outcome.message = std::move(message);
    return outcome;
  };

  const std::string dateText = value("date");
  const auto date = parseSaleDate(dateText, dayFirst);
  if (!date) {
    if (dateText.empty()) return fail("Sale date is missing.");
    return fail(fmt::format("Could not read the sale date {}. Use a date like 2024-03-15.", inQuotes(dateText)));
  }
  const auto quantity = readSalesDecimal(value("quantity"), format);
  // Text that cannot be read and a value of zero or less share this message. A price of zero, by
  // contrast, is accepted below.
  if (!quantity || *quantity <= 0) return fail("Quantity must be a number greater than zero.");
  const auto unitPrice = readSalesDecimal(value("unit_price"), format);
  if (!unitPrice || *unitPrice < 0) return fail("Unit price is missing or not a number.");
  if (productId.empty() && productSku.empty() && productName.empty()) return fail("Product is missing.");
  std::string tax = value("tax_rate");
  // Percent signs are removed first and the gap they leave is trimmed after, so "15 %" becomes
  // "15". A cell with nothing else in it ends up empty and counts as no tax rate.
  std::erase(tax, '%');
  tax = trimImportText(tax);
  if (!tax.empty() && !readSalesDecimal(tax, format)) {
    return fail(fmt::format("Tax rate {} is not a number.", inQuotes(tax)));
  }

  const std::string saleDate = isoDate(*date);
  const std::string quantityText = salesNumberText(*quantity);
  const std::string priceText = salesNumberText(*unitPrice);
  const std::string customerName = value("customer_name");
  const std::string customerPhone = value("customer_phone");
  // Built from cleaned values, so a date typed in another style, "2" against "2.0" or a name in
  // other capitals still gives the same key text. Notes are left out, so editing them does not
  // make a new sale. Adding, removing or reordering values here changes the key text, and files
  // imported earlier would no longer be matched.
  const std::vector<std::string> keyValues = {saleDate,     productId, lowerImportText(productSku), lowerImportText(productName),
                                              quantityText, priceText, tax, lowerImportText(customerName), customerPhone};
  const std::string keyText = sheetImportKeyText(keyValues);
  // A key text not seen before starts at zero, so its first row gets 1. Two identical sales in one
  // file get 1 and 2, hence two keys, and both are recorded.
  const int occurrence = ++occurrences[keyText];

  ordered_json_t sale = ordered_json_t::object();
  sale["row"] = static_cast<std::int64_t>(number);
  sale["import_key"] = sheetImportKeyOfText(keyText, occurrence);
  sale["transaction_date"] = saleDate;
  // Empty product fields and an empty tax rate are left out of the object, while customer name,
  // phone and notes are sent even when empty.
  if (!productId.empty()) sale["product_id"] = productId;
  if (!productSku.empty()) sale["product_sku"] = productSku;
  if (!productName.empty()) sale["product_name"] = productName;
  sale["quantity"] = quantityText;
  sale["unit_price"] = priceText;
  if (!tax.empty()) sale["tax_rate"] = tax;
  sale["customer_name"] = customerName;
  sale["customer_phone"] = customerPhone;
  sale["notes"] = value("notes");
  outcome.sale = std::move(sale);
  return outcome;
}

std::vector<SalesRowOutcome> buildHistoricalSalesRows(const std::vector<std::vector<std::string>>& rows,
                                                      const SalesColumnMapping& mapping, bool dayFirst,
                                                      const SalesNumberFormat& format) {
  // One count serves the whole pass and is dropped at the end. Reusing it for a second pass would
  // number the first copy of a row 2 and so change its key.
  SalesKeyCounts occurrences;
  std::vector<SalesRowOutcome> outcomes;
  outcomes.reserve(rows.size());
  for (std::size_t index = 0; index < rows.size(); ++index) {
    outcomes.push_back(buildHistoricalSalesRow(rows[index], index, mapping, dayFirst, occurrences, format));
  }
  return outcomes;
}

namespace {

// Each entry becomes one row of the help sheet, the empty one a blank row. The texts name the
// sheets "Sales" and "Products" and the columns, so they have to change together with
// buildHistoricalSalesTemplate.
const char* const kHowToFillIn[] = {
    "How to fill in this template",
    "",
    "1. Use the \"Sales\" sheet: one row per sale.",
    "2. Sale date: the day the sale happened. Type it any way Excel accepts (e.g. 2024-03-15). If Excel then shows it "
    "differently (e.g. 3/15/2024), that is fine - it is still the same date.",
    "3. Product: the product name exactly as in the \"Products\" sheet. Copy it from there.",
    "4. Sold the same product on several dates? Copy its row and change the date and quantity.",
    "5. Quantity and Unit price are required. Customer, Tax rate % and Notes are optional.",
    "6. Rows you leave without a date and quantity are ignored, so you can keep the pre-filled rows you do not need.",
    "7. You can import the same file again at any time: sales already imported are skipped, never doubled.",
    "8. Save as Excel (.xlsx) rather than CSV: Excel keeps dates exact, while CSV writes them as text in your "
    "computer's date style.",
};

}  // namespace

std::optional<std::string> buildHistoricalSalesTemplate(const std::vector<Product>& products,
                                                        const std::vector<Product>& selected) {
  try {
    docs::XlsxWriter book({.guardFormulaText = true});
    // parseHistoricalSalesWorkbook looks for a sheet of this name, so a filled-in template is read
    // from here and not from the two sheets added later.
    docs::XlsxSheet& sales = book.addSheet("Sales");
    // Each heading has to stay one that aliasTable accepts once normalized, or an uploaded
    // template would no longer map by itself. The order matters too, as the product rows below
    // fill cells by position.
    const std::pair<const char*, double> columns[] = {{"Sale date", 14},     {"Product", 32},       {"Quantity", 10},
                                                      {"Unit price", 12},    {"Customer name", 22}, {"Customer phone", 18},
                                                      {"Tax rate %", 11},    {"Notes", 30}};
    std::vector<docs::XlsxCell> header;
    for (std::uint32_t at = 0; at < std::size(columns); ++at) {
      header.emplace_back(columns[at].first);
      sales.setColumnWidth(at, columns[at].second);
    }
    sales.appendRow(header);
    for (const auto& product : selected) {
      // Seven cells reach up to "Tax rate %" at position 6. Date and quantity stay empty, so
      // keptSalesRows drops a row the user never fills in.
      std::vector<docs::XlsxCell> cells(7);
      cells[1] = docs::XlsxCell(product.name);
      // A price of zero is left blank, so the user has to type one before the row passes the price
      // check.
      if (product.sellingPrice > 0) cells[3] = docs::XlsxCell(product.sellingPrice);
      if (product.taxRate > 0) cells[6] = docs::XlsxCell(product.taxRate);
      sales.appendRow(cells);
    }

    docs::XlsxSheet& listed = book.addSheet("Products");
    listed.setColumnWidth(0, 36);
    listed.appendRow({"Product", "Selling price", "Unit"});
    std::vector<Product> sorted = products.empty() ? selected : products;
    // Sorts a copy without regard to capitals. Products whose names differ only in case keep the
    // order they came in.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Product& a, const Product& b) { return lowerImportText(a.name) < lowerImportText(b.name); });
    for (const auto& product : sorted) {
      listed.appendRow({docs::XlsxCell(product.name), docs::XlsxCell(product.sellingPrice),
                        docs::XlsxCell(product.unit ? product.unit->name : std::string())});
    }

    docs::XlsxSheet& help = book.addSheet("How to fill in");
    help.setColumnWidth(0, 110);
    for (const char* line : kHowToFillIn) help.appendRow({docs::XlsxCell(line)});
    return book.finish();
  } catch (const docs::DocumentError&) {
    // Only document errors turn into an empty result; any other exception passes on to the caller.
    return std::nullopt;
  }
}

std::string buildFailedSalesRowsWorkbook(const std::vector<std::string>& headers,
                                         const std::vector<std::vector<std::string>>& rows,
                                         std::vector<FailedSalesRow> failed) {
  return buildFailedRowsWorkbook("Failed rows", headers, rows, std::move(failed));
}

std::string failedSalesRowsFileName(std::string_view fileName) { return failedRowsFileName(fileName, "sales"); }
