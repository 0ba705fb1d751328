/*
 * Turns a CSV or spreadsheet file into product records for an import, writes a template for such a
 * file, and reads the server's answer. A file becomes a sheet of headers and rows,
 * autoMapProductHeaders ties field keys to column indexes, and readProductImportRow uses that
 * mapping to build a JSON product with a list of its problems. The template's headers are those
 * same keys, so a filled template maps back by itself. Nothing is kept between calls but constant
 * tables; uniqueUnitCode records its codes in a set the caller passes in.
 */
#include "screens/products/product_import_rules.hpp"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "core/utils/import_parsing.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "docs/csv.hpp"
#include "docs/error.hpp"
#include "docs/xlsx_writer.hpp"
#include "screens/shared/import_rows.hpp"

namespace {

using json = nlohmann::json;

// Accepts ASCII digits alone. Empty text is refused, which is how readImportNumber turns down "5."
// and ".5".
bool isDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Digits, then groups of the separator and three digits; at least one group.
bool isGrouped(std::string_view text, std::string_view separator) {
  if (separator.empty()) return false;
  const std::size_t first = text.find(separator);
  // The leading group has one to three digits, so "1234,567" is not grouped.
  if (first == std::string_view::npos || first == 0 || first > 3 || !isDigits(text.substr(0, first))) return false;
  std::size_t at = first;
  while (at < text.size()) {
    // For "1,234,567" the loop checks ",234" and then ",567" and ends exactly at the end of the
    // text; "12,34" fails because fewer than three digits are left.
    if (text.substr(at, separator.size()) != separator) return false;
    at += separator.size();
    if (at + 3 > text.size() || !isDigits(text.substr(at, 3))) return false;
    at += 3;
  }
  return true;
}

// The whole text must be consumed, and a value too large for a double is refused because strtod
// gives infinity. Empty text would read as 0, so callers pass text whose digits they have already
// checked.
std::optional<double> decimalOf(const std::string& text) {
  char* stop = nullptr;
  const double value = std::strtod(text.c_str(), &stop);
  if (stop != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// These keys, like those in yesNoKeys, must match keys in productImportColumns: the row reader
// finds both the cell and the label for its messages through them.
const std::vector<std::string>& numericKeys() {
  static const std::vector<std::string> keys{"selling_price", "cost_price", "stock_quantity", "low_stock_threshold", "reorder_point"};
  return keys;
}
const std::vector<std::string>& yesNoKeys() {
  static const std::vector<std::string> keys{"is_active", "is_taxable", "track_inventory", "allow_backorder"};
  return keys;
}

}  // namespace

// The aliases are compared with lower-cased, trimmed headers that have lost their "*", so they
// must be written that way here. An empty label keeps a column out of visibleProductImportFields,
// though headers still map to it.
const std::vector<ProductImportColumn>& productImportColumns() {
  static const std::vector<ProductImportColumn> columns{
      {"name", "Name", {"name", "product name", "product_name", "title", "item name"}, true},
      {"sku", "", {"sku", "product code", "item code", "code", "stock keeping unit"}},
      {"barcode", "Barcode", {"barcode", "upc", "ean", "gtin", "barcode number"}},
      {"hs_code", "HS Code", {"hs_code", "hs code", "hscode", "hs-code", "harmonized code", "harmonised code", "customs code"}},
      {"description", "Description", {"description", "desc", "product description", "details"}},
      {"category", "Category", {"category", "category_name", "category id", "category_id", "product category", "department"}},
      {"unit", "Unit", {"unit", "unit name", "unit code", "unit_id", "uom", "measurement unit", "base unit"}},
      {"selling_price", "Selling Price", {"selling_price", "price", "retail_price", "sale price", "unit price", "selling price"}},
      {"cost_price", "Cost Price", {"cost_price", "cost", "purchase price", "buy price", "cost price", "landed cost"}},
      {"stock_quantity", "Stock Qty", {"stock_quantity", "stock", "quantity", "qty", "on hand", "stock quantity", "inventory"}},
      {"low_stock_threshold", "Low Stock Level", {"low_stock_threshold", "low stock", "min stock", "minimum stock"}},
      {"reorder_point", "Reorder Point", {"reorder_point", "reorder point", "reorder", "reorder level"}},
      {"is_active", "Active", {"is_active", "active", "status", "enabled"}},
      {"is_taxable", "Taxable", {"is_taxable", "taxable", "tax"}},
      {"track_inventory", "Track Inventory", {"track_inventory", "track inventory", "inventory tracking", "track"}},
      {"allow_backorder", "Allow Backorder", {"allow_backorder", "allow backorder", "backorder"}},
      {"tags", "Tags", {"tags", "tag", "keywords", "labels"}},
  };
  return columns;
}

// A column without a label shows its key, and an unknown key comes back as given.
std::string productImportLabel(std::string_view key) {
  for (const auto& column : productImportColumns()) {
    if (column.key == key) return column.label.empty() ? column.key : column.label;
  }
  return std::string(key);
}

// Leaves out columns without a label, here the sku, and offers hs_code only when mraEis is on.
std::vector<std::string> visibleProductImportFields(bool mraEis) {
  std::vector<std::string> keys;
  for (const auto& column : productImportColumns()) {
    if (column.label.empty() || (column.key == "hs_code" && !mraEis)) continue;
    keys.push_back(column.key);
  }
  return keys;
}

namespace {
// Header and sample sit side by side because both template rows are built from this one list. Each
// key is also one of its column's aliases, which lets autoMapProductHeaders recognise the
// template.
const std::vector<std::pair<std::string, std::string>>& templateColumns() {
  static const std::vector<std::pair<std::string, std::string>> columns{
      {"name", "Laptop Pro 15\""},       {"barcode", "9780201379624"},  {"hs_code", "847130"},
      {"description", "High-performance laptop"}, {"category", "Electronics"}, {"unit", "Each"},
      {"selling_price", "999.99"},       {"cost_price", "750.00"},      {"stock_quantity", "10"},
      {"low_stock_threshold", "5"},      {"reorder_point", "3"},        {"is_active", "true"},
      {"is_taxable", "false"},           {"track_inventory", "true"},   {"allow_backorder", "false"},
      {"tags", "electronics,computers"}};
  return columns;
}
}  // namespace

std::vector<std::string> productTemplateHeaders(bool mraEis) {
  std::vector<std::string> headers;
  for (const auto& [key, sample] : templateColumns()) {
    if (key != "hs_code" || mraEis) headers.push_back(key);
  }
  return headers;
}

// Must skip the same keys as productTemplateHeaders, or the samples would slide under the wrong
// headers.
std::vector<std::string> productTemplateSample(bool mraEis) {
  std::vector<std::string> samples;
  for (const auto& [key, sample] : templateColumns()) {
    if (key != "hs_code" || mraEis) samples.push_back(sample);
  }
  return samples;
}

// Builds a sheet of two rows, headers above samples, and throws DocumentError rather than return
// an empty file.
std::string productTemplateBytes(bool mraEis) {
  docs::XlsxWriter book;
  auto& sheet = book.addSheet("Products");
  std::vector<docs::XlsxCell> headers;
  for (const auto& text : productTemplateHeaders(mraEis)) headers.emplace_back(text);
  std::vector<docs::XlsxCell> samples;
  for (const auto& text : productTemplateSample(mraEis)) samples.emplace_back(text);
  sheet.appendRow(headers);
  sheet.appendRow(samples);
  std::string bytes = book.finish();
  if (bytes.empty()) throw docs::DocumentError("Encoding failed");
  return bytes;
}

// Returns the part after the last dot in lower case: "Stock.2.XLSX" gives "xlsx". A name without a
// dot gives empty text.
std::string productImportExtension(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return {};
  return lowerText(fileName.substr(dot + 1));
}

// The first record that is not blank becomes the header, so empty lines above it do no harm; later
// blank records are dropped.
ProductImportSheet parseProductCsv(std::string_view bytes) {
  std::string text = validUtf8(bytes);
  // A leading byte order mark would otherwise stick to the first header and keep it from matching
  // an alias such as "name".
  if (startsWith(text, "\xEF\xBB\xBF")) text.erase(0, 3);
  ProductImportSheet sheet;
  bool headerSeen = false;
  for (docs::CsvRow& record : docs::readCsv(text)) {
    for (auto& field : record) field = trimText(field);
    if (isBlankImportRow(record)) continue;
    if (!headerSeen) {
      sheet.headers = std::move(record);
      headerSeen = true;
    } else {
      sheet.rows.push_back(std::move(record));
    }
  }
  // Input without any filled record still gets one empty header, so the header list is never empty
  // for a CSV.
  if (!headerSeen) sheet.headers = {""};
  return sheet;
}

// Unlike the CSV reader, this takes the first row as the header even when it is blank. A workbook
// with no sheet or an empty first sheet gives an empty result, and later sheets are ignored.
ProductImportSheet parseProductWorkbook(std::string bytes) {
  const docs::Workbook book = decodeSpreadsheet(std::move(bytes));
  ProductImportSheet sheet;
  if (book.sheets.empty() || book.sheets.front().rows().empty()) return sheet;
  std::vector<std::vector<std::string>> texts = importSheetTexts(book.sheets.front());
  sheet.headers = std::move(texts.front());
  for (std::size_t i = 1; i < texts.size(); ++i) {
    if (!isBlankImportRow(texts[i])) sheet.rows.push_back(std::move(texts[i]));
  }
  return sheet;
}

ProductImportSheet readProductImportFile(std::string_view fileName, std::string bytes) {
  const std::string extension = productImportExtension(fileName);
  if (extension == "csv") return parseProductCsv(bytes);
  // A file named xls is refused unless it starts with the zip signature, because a workbook in the
  // newer zipped format may carry the old extension. Every other extension but csv, or none, goes
  // to the workbook reader.
  if (extension == "xls" && !startsWith(bytes, std::string_view("PK\x03\x04", 4))) throw docs::DocumentError(kLegacyXlsMessage);
  return parseProductWorkbook(std::move(bytes));
}

// Headers are taken from left to right, and the first match for a field wins: with "Price" and
// then "Retail_Price", selling_price maps to the first and the second stays unmapped. A header
// fills at most one field, and "Name *" matches as "name".
ProductImportMapping autoMapProductHeaders(const std::vector<std::string>& headers) {
  ProductImportMapping mapping;
  for (std::size_t index = 0; index < headers.size(); ++index) {
    const std::string normal = trimText(replaceAll(lowerText(trimText(headers[index])), "*", ""));
    for (const auto& column : productImportColumns()) {
      if (mapping.contains(column.key)) continue;
      bool matches = false;
      for (const auto& alias : column.aliases) matches = matches || alias == normal;
      if (matches) {
        mapping.emplace(column.key, index);
        break;
      }
    }
  }
  return mapping;
}

// An unmapped field, a row shorter than the header and a blank cell all give empty text, so
// callers treat them alike as not supplied.
std::string productImportCell(const std::vector<std::string>& row, const ProductImportMapping& mapping, std::string_view key) {
  const auto found = mapping.find(key);
  if (found == mapping.end() || found->second >= row.size()) return {};
  return trimText(row[found->second]);
}

// Makes names comparable whatever their case and spacing: "  Home   Goods " becomes "home goods".
std::string importLookupKey(std::string_view text) {
  std::string key;
  bool blank = false;
  for (char c : lowerText(trimText(text))) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      blank = true;
      continue;
    }
    // A run of blanks is written as one space only when another character follows it.
    if (blank && !key.empty()) key += ' ';
    blank = false;
    key += c;
  }
  return key;
}

// Tries the readings in a fixed order: plain spreadsheet number, whole digits, then the business's
// own separators. Text that fits none is ambiguous if it holds a comma and invalid otherwise. With
// default separators "1,234" gives 1234, while "12,5" is ambiguous.
ImportNumberReading readImportNumber(std::string_view text, const ImportSeparators& separators) {
  using Kind = ImportNumberReading::Kind;
  std::string body = trimText(text);
  // The sign is set aside so that the digit checks see digits alone; it is put back before each
  // conversion.
  std::string sign;
  if (!body.empty() && (body.front() == '-' || body.front() == '+')) {
    if (body.front() == '-') sign = "-";
    body.erase(0, 1);
  }
  const std::string thousands = separators.thousands.empty() ? "," : separators.thousands;
  const std::string decimal = separators.decimal.empty() ? "." : separators.decimal;
  // A spreadsheet's own number text: digits with at most one "." (unless it is the business's thousands
  // separator followed by exactly three digits, which is a group).
  const std::size_t point = body.find('.');
  // With "." for thousands, "1.5" still reads as 1.5 here, but "1.234" is passed on and becomes
  // 1234 as a group.
  if (point != std::string::npos && isDigits(body.substr(0, point)) && isDigits(body.substr(point + 1)) &&
      !(thousands == "." && body.size() - point - 1 == 3)) {
    if (auto value = decimalOf(sign + body)) return {Kind::number, *value};
  }
  if (isDigits(body)) {
    if (auto value = decimalOf(sign + body)) return {Kind::number, *value};
  }
  // The business's own form: grouped or plain digits, then the decimal separator and digits.
  std::string whole = body;
  std::string fraction;
  if (const std::size_t mark = body.find(decimal); mark != std::string::npos) {
    whole = body.substr(0, mark);
    fraction = body.substr(mark + decimal.size());
    // Clearing the whole part rejects the text when what follows the decimal separator is not all
    // digits, as in "1.5.2".
    if (!isDigits(fraction)) whole.clear();
  }
  if (!whole.empty() && (isDigits(whole) || isGrouped(whole, thousands))) {
    // The text is rewritten with no group marks and a "." for decimals: with "." for thousands and
    // "," for decimals, "1.234,5" becomes "1234.5".
    std::string plain = replaceAll(whole, thousands, "");
    if (!fraction.empty()) plain += "." + fraction;
    if (auto value = decimalOf(sign + plain)) return {Kind::number, *value};
  }
  if (body.find(',') != std::string::npos) return {Kind::ambiguous, 0};
  return {Kind::invalid, 0};
}

// Empty cells leave their key out of the product, except for the name, which is set even when
// empty. A bad cell adds a problem and leaves its key out, and reading goes on, so one pass
// reports all of a row's number and yes/no problems. Category and unit cells are not copied here.
ProductImportRowReading readProductImportRow(const std::vector<std::string>& row, const ProductImportMapping& mapping,
                                             int rowNumber, bool mraEis, const ImportSeparators& separators) {
  ProductImportRowReading reading;
  json& product = reading.product;
  product["_row_number"] = rowNumber;
  product["name"] = productImportCell(row, mapping, "name");
  for (const char* key : {"sku", "barcode", "hs_code", "description"}) {
    // Dropped even if the file has such a column and it was mapped.
    if (std::string_view(key) == "hs_code" && !mraEis) continue;
    if (std::string cell = productImportCell(row, mapping, key); !cell.empty()) product[key] = std::move(cell);
  }
  for (const auto& key : numericKeys()) {
    const std::string cell = productImportCell(row, mapping, key);
    if (cell.empty()) continue;
    const ImportNumberReading number = readImportNumber(cell, separators);
    if (number.kind == ImportNumberReading::Kind::number) {
      product[key] = number.value;
    } else if (number.kind == ImportNumberReading::Kind::ambiguous) {
      const std::string decimal = separators.decimal.empty() ? "." : separators.decimal;
      reading.problems.push_back("Invalid " + productImportLabel(key) + ": \"" + cell + "\" - its comma is ambiguous; write it with \"" +
                                 decimal + "\" for decimals and no other marks");
    } else {
      reading.problems.push_back("Invalid " + productImportLabel(key) + ": \"" + cell + "\"");
    }
  }
  for (const auto& key : yesNoKeys()) {
    const std::string cell = productImportCell(row, mapping, key);
    if (cell.empty()) continue;
    if (const auto flag = parseImportYesNo(cell)) {
      product[key] = *flag;
    } else {
      reading.problems.push_back(productImportLabel(key) + ": \"" + cell + "\" - use Yes or No");
    }
  }
  json tags = json::array();
  const std::string cell = productImportCell(row, mapping, "tags");
  std::size_t start = 0;
  // Splits at commas and skips blank pieces: "red, ,blue," gives "red" and "blue". After a final
  // comma start equals the size, which substr still accepts.
  while (!cell.empty() && start <= cell.size()) {
    const std::size_t comma = cell.find(',', start);
    std::string piece = trimText(std::string_view(cell).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!piece.empty()) tags.push_back(std::move(piece));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (!tags.empty()) product["tags"] = std::move(tags);
  return reading;
}

// Builds a code of at most 10 letters and digits; any other character splits the text into pieces.
// "Fl. Oz" gives "FLOZ".
std::string baseUnitCode(std::string_view text) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : upperAscii(trimText(text))) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      piece += c;
    } else if (!piece.empty()) {
      pieces.push_back(std::move(piece));
      piece.clear();
    }
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  std::string code;
  for (const auto& part : pieces) code += part;
  // When the joined pieces exceed 10 characters, their first characters are used instead: "Twenty
  // Foot Container" becomes "TFC", and a single long word shrinks to one letter.
  if (code.size() > 10 || code.empty()) {
    code.clear();
    for (const auto& part : pieces) code += part.front();
  }
  // Text with no ASCII letter or digit at all ends here.
  if (code.empty()) return "UNIT";
  return code.substr(0, 10);
}

// Adds the returned code to `used`, so the next call with the same set cannot return it again. The
// comparison is exact, so the set should hold upper-case codes.
std::string uniqueUnitCode(std::string_view text, std::set<std::string>& used) {
  const std::string base = baseUnitCode(text);
  std::string candidate = base;
  for (int suffix = 2; used.contains(candidate); ++suffix) {
    const std::string digits = std::to_string(suffix);
    // The base is shortened to make room for the number, keeping the code within 10 characters:
    // "KILOGRAMME" becomes "KILOGRAMM2", and "UNIT" becomes "UNIT2".
    candidate = base.substr(0, 10 - digits.size()) + digits;
  }
  used.insert(candidate);
  return candidate;
}

std::optional<std::int64_t> importAnswerInt(const json& value) { return json_value::integer(value); }

// Counts that cannot be read become 0. Missing or null errors mean an empty list, but errors of
// another type throw, so a malformed answer does not pass for one without errors.
ProductImportAnswer readProductImportAnswer(const json& answer) {
  ProductImportAnswer read;
  auto count = [&answer](const char* key) -> std::int64_t { return importCount(answer, key).value_or(0); };
  read.totalProcessed = count("total_processed");
  read.created = count("created");
  read.updated = count("updated");
  read.skipped = count("skipped");
  if (!answer.is_object() || !answer.contains("errors") || answer.at("errors").is_null()) return read;
  const json& errors = answer.at("errors");
  if (!errors.is_array()) throw std::runtime_error("The server's import errors are not a list");
  for (const json& entry : errors) {
    // Entries that are not objects are skipped, so the list can be shorter than the server's.
    if (!entry.is_object()) continue;
    ProductImportError error;
    error.row = static_cast<int>(entry.contains("row") ? importAnswerInt(entry.at("row")).value_or(0) : 0);
    auto text = [&entry](const char* key) -> std::string {
      if (!entry.contains(key) || entry.at(key).is_null()) return {};
      const json& value = entry.at(key);
      // A value that is not a string is shown as its JSON text, so a numeric sku of 12 reads "12".
      return value.is_string() ? value.get<std::string>() : value.dump();
    };
    error.label = text("name");
    // The label falls back from name to sku to the row number, so it is never empty; a row that is
    // missing or unreadable shows as "Row 0".
    if (error.label.empty()) error.label = text("sku");
    if (error.label.empty()) error.label = "Row " + std::to_string(error.row);
    error.message = text("error");
    if (error.message.empty()) error.message = "Import failed";
    read.errors.push_back(std::move(error));
  }
  return read;
}
