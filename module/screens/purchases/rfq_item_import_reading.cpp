/*
 * Turns a sheet's bytes into checked item rows and later turns those rows into items that each
 * carry a product. The file's extension picks the CSV or the workbook reader; both give rows of
 * text, from which readRfqImportRows finds the header, checks the values and looks for a catalogue
 * match. importRfqRows then takes the kept rows and calls the given creator for product texts
 * without a match. rfqNewProductCount groups texts by the same lower-cased key, so its result is
 * the total that importRfqRows's progress counts towards. The template writer uses a sheet name
 * and headers that the reader recognises.
 */
#include "screens/purchases/rfq_item_import_reading.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include <fmt/format.h>

#include "core/utils/import_parsing.hpp"
#include "core/utils/product_matching.hpp"
#include "core/utils/text.hpp"
#include "data/services/failure_text.hpp"
#include "docs/error.hpp"
#include "docs/xlsx_writer.hpp"
#include "screens/shared/import_rows.hpp"
#include "screens/shared/sheet_import_screen.hpp"

namespace {

// Lower case, only a to z and 0 to 9 kept (a byte-order mark goes too).
std::string normalHeader(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which the bytes of non-ASCII letters can be.
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) out.push_back(lower);
  }
  return out;
}

// One wanted column with the header names accepted for it, the preferred ones first.
struct ColumnSpec {
  const char* name;
  std::vector<const char*> synonyms;
};

// The order is fixed: readRfqImportRows takes the columns by position, 0 for the product up to 3
// for the notes.
const std::vector<ColumnSpec>& columnSpecs() {
  static const std::vector<ColumnSpec> specs{
      {"Product", {"product", "product name", "item", "item name", "name", "description"}},
      {"Quantity", {"quantity", "qty", "quantity requested"}},
      {"Target cost", {"target cost", "target unit cost", "unit cost", "cost", "price"}},
      {"Notes", {"notes", "note", "remarks", "comments"}},
  };
  return specs;
}

// Expects headers already passed through normalHeader. The order of the synonyms decides before
// the order of the columns: with "Description" in column 0 and "Product" in column 1 the result is
// 1, because "product" is tried first. Of two equal headers the leftmost wins.
std::optional<std::size_t> findColumn(const std::vector<std::string>& headers, const ColumnSpec& spec) {
  for (const char* synonym : spec.synonyms) {
    const std::string wanted = normalHeader(synonym);
    for (std::size_t i = 0; i < headers.size(); ++i) {
      if (headers[i] == wanted) return i;
    }
  }
  return std::nullopt;
}

// A column that was not found and a row shorter than the header both read as an empty cell, so
// callers need no bounds checks.
std::string cellAt(const std::vector<std::string>& row, std::optional<std::size_t> column) {
  if (!column || *column >= row.size()) return {};
  return trimText(row[*column]);
}

}  // namespace

std::string rfqImportExtension(const std::string& fileName) {
  const std::size_t dot = fileName.rfind('.');
  return lowerText(dot == std::string::npos ? fileName : fileName.substr(dot + 1));
}

bool isRfqImportFile(const std::string& fileName) {
  const std::string extension = rfqImportExtension(fileName);
  return extension == "csv" || extension == "xlsx" || extension == "xls";
}

SheetTexts rfqExcelRows(std::string bytes, const NumberConvention& convention) {
  // The texts made here are parsed back into numbers by readRfqImportRows, so both calls must get
  // the same convention.
  const CellTextOptions asTyped{.wholeDecimalsAsDigits = false, .numbersTypedIn = convention};
  const docs::Workbook book = decodeSpreadsheet(std::move(bytes));
  const docs::Sheet* sheet = sheetNamedOrFirst(book, "items");
  // No rows lead to the message "The file is empty." in readRfqImportRows.
  if (sheet == nullptr) return {};
  SheetTexts rows;
  rows.reserve(sheet->rows().size());
  for (const auto& row : sheet->rows()) {
    std::vector<std::string> texts;
    texts.reserve(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) texts.push_back(importCellText(row[i], asTyped));
    rows.push_back(std::move(texts));
  }
  return rows;
}

SheetTexts rfqCsvRows(const std::string& bytes) { return importCsvRows(bytes); }

// Any extension other than csv goes to the workbook decoder, so callers check the name with
// isRfqImportFile first.
SheetTexts rfqSheetRows(const std::string& fileName, std::string bytes, const NumberConvention& convention) {
  if (rfqImportExtension(fileName) == "csv") return rfqCsvRows(bytes);
  return rfqExcelRows(std::move(bytes), convention);
}

// Gives usable rows and problems side by side: a bad row adds a message and is left out, while the
// rows around it are kept. Only an empty sheet or a missing required column ends the reading
// early.
RfqImportReading readRfqImportRows(const SheetTexts& rows, const std::vector<Product>& catalogue,
                                   const NumberConvention& convention) {
  RfqImportReading reading;
  std::size_t headerAt = 0;
  while (headerAt < rows.size() && isBlankImportRow(rows[headerAt])) ++headerAt;
  if (headerAt == rows.size()) {
    reading.problems.push_back("The file is empty.");
    return reading;
  }
  std::vector<std::string> headers;
  for (const auto& cell : rows[headerAt]) headers.push_back(normalHeader(cell));
  const auto& specs = columnSpecs();
  const auto product = findColumn(headers, specs[0]);
  const auto quantity = findColumn(headers, specs[1]);
  const auto cost = findColumn(headers, specs[2]);
  const auto notes = findColumn(headers, specs[3]);
  // Target cost and notes may be absent; cellAt then gives empty text for them in each row.
  if (!product || !quantity) {
    std::vector<std::string> missing;
    if (!product) missing.emplace_back("Product");
    if (!quantity) missing.emplace_back("Quantity");
    reading.problems.push_back(fmt::format(
        "Missing required column{}: {}. Use the template, or name the columns Product and Quantity.",
        missing.size() > 1 ? "s" : "", fmt::join(missing, ", ")));
    return reading;
  }

  // The index holds positions in the catalogue, not products, so it is only valid beside this same
  // list. Products without an id are left out and can't be matched.
  std::vector<CatalogEntry<std::size_t>> entries;
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    if (catalogue[i].id) entries.emplace_back(i, catalogue[i].name, catalogue[i].sku, catalogue[i].barcode);
  }
  const CatalogIndex<std::size_t> index(std::move(entries));

  for (std::size_t r = headerAt + 1; r < rows.size(); ++r) {
    const auto& row = rows[r];
    if (isBlankImportRow(row)) continue;
    const std::string productText = cellAt(row, product);
    const std::string quantityText = trimText(cellAt(row, quantity));
    const std::string costText = trimText(cellAt(row, cost));
    const std::optional<double> amount = readTypedNumber(quantityText, convention);
    // An empty cost cell means no target and is no error. A cost that can't be read also gives
    // nullopt, which is why the check below looks at the text as well.
    const std::optional<double> target = costText.empty() ? std::nullopt : readTypedNumber(costText, convention);
    std::vector<std::string> issues;
    if (productText.empty()) issues.emplace_back("product is required");
    if (!amount) {
      issues.emplace_back("quantity must be a number");
    } else if (*amount <= 0) {
      issues.emplace_back("quantity must be more than 0");
    }
    if (!costText.empty() && (!target || *target < 0)) issues.emplace_back("target cost must be zero or a positive number");
    // With the header in the sheet's first row, the first item has r = 1 and is reported as row 2.
    const int rowNumber = static_cast<int>(r) + 1;
    if (!issues.empty()) {
      // The import screen counts skipped rows by the leading "Row ", so the message must keep that
      // start. A row's issues are joined into one message, which keeps that count at one per row.
      reading.problems.push_back(fmt::format("Row {}: {}.", rowNumber, fmt::join(issues, "; ")));
      continue;
    }
    RfqImportRow kept{.rowNumber = rowNumber,
                      .productText = productText,
                      .quantity = *amount,
                      .targetCost = target,
                      .notes = cellAt(row, notes)};
    if (!index.entries().empty()) {
      // Without a confident match the row stays unmatched, and importing it creates a product.
      if (const auto best = confidentMatch(matchCatalog(productText, index))) kept.matchedProduct = catalogue[best->entry.item()];
    }
    reading.rows.push_back(std::move(kept));
  }
  // Reached with a header and nothing but blank rows below it; if rows were rejected, their own
  // messages already explain the empty result.
  if (reading.rows.empty() && reading.problems.empty()) reading.problems.push_back("No item rows found.");
  return reading;
}

std::string rfqItemTemplateBytes(const std::vector<Product>& catalogue) {
  docs::XlsxWriter book({.guardFormulaText = true});
  auto& items = book.addSheet("Items");
  items.setColumnWidth(0, 40);
  items.setColumnWidth(1, 12);
  items.setColumnWidth(2, 14);
  items.setColumnWidth(3, 34);
  // These headers normalise to names in columnSpecs ("Target Cost" and "target cost" both become
  // "targetcost"), so a filled-in template can be read back.
  items.appendRow({"Product", "Quantity", "Target Cost", "Notes"});
  // At most two named products serve as examples; a cost price of 0 leaves the target cell blank.
  int examples = 0;
  for (const auto& product : catalogue) {
    if (examples == 2) break;
    if (product.name.empty()) continue;
    ++examples;
    items.appendRow({docs::XlsxCell(product.name), docs::XlsxCell(10),
                     product.costPrice > 0 ? docs::XlsxCell(product.costPrice) : docs::XlsxCell(), docs::XlsxCell()});
  }
  if (examples == 0) items.appendRow({"Paracetamol 500mg tablets", docs::XlsxCell(10), docs::XlsxCell(), "Boxes of 100"});

  auto& listed = book.addSheet("Your Products");
  listed.setColumnWidth(0, 44);
  listed.setColumnWidth(1, 14);
  listed.appendRow({"Product", "Cost Price"});
  // Sorting pointers leaves the catalogue's order alone and copies no products. Products with
  // equal lower-cased names keep their catalogue order.
  std::vector<const Product*> sorted;
  for (const auto& product : catalogue) sorted.push_back(&product);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Product* a, const Product* b) { return lowerText(a->name) < lowerText(b->name); });
  for (const Product* product : sorted) listed.appendRow({docs::XlsxCell(product->name), docs::XlsxCell(product->costPrice)});

  auto& help = book.addSheet("How to fill in");
  help.setColumnWidth(0, 110);
  for (const char* line : {"One item per row on the Items sheet. Replace the example rows with your own.",
                           "Product: the product name - copy it from the Your Products sheet to match exactly.",
                           "A product that is not in your list yet is created when you import.",
                           "Quantity: how many you want quoted.",
                           "Target Cost: optional. Leave it empty to use the product's cost price.",
                           "Notes: optional - pack size, brand, anything suppliers should know."}) {
    help.appendRow({docs::XlsxCell(line)});
  }
  std::string bytes = book.finish();
  if (bytes.empty()) throw docs::DocumentError("Could not create the template");
  return bytes;
}

// "Gauze", "gauze" and "GAUZE" count as one. The key must stay the same as in importRfqRows, or
// the progress would not end at this total.
int rfqNewProductCount(const std::vector<RfqImportRow>& rows) {
  std::set<std::string> texts;
  for (const auto& row : rows) {
    if (!row.matchedProduct) texts.insert(lowerText(row.productText));
  }
  return static_cast<int>(texts.size());
}

async::Task<RfqImportOutcome> importRfqRows(std::vector<RfqImportRow> rows, RfqProductCreator create,
                                            std::function<void(int done)> progress, std::function<bool()> keepGoing) {
  RfqImportOutcome outcome;
  // Both maps are keyed by the lower-cased product text. A text found in either is not sent to the
  // creator again.
  std::map<std::string, Product> created;
  std::map<std::string, std::string> failed;
  for (const auto& row : rows) {
    std::optional<Product> product = row.matchedProduct;
    bool isNew = false;
    if (!product) {
      const std::string key = lowerText(row.productText);
      if (const auto found = created.find(key); found != created.end()) {
        product = found->second;
        isNew = true;
      } else if (!failed.contains(key)) {
        // Asked only before a creation. Stopping ends the whole loop, so the outcome holds just
        // the items gathered so far.
        if (keepGoing && !keepGoing()) break;
        std::string failure;
        try {
          // The first row with a text sets the new product's cost. "Gauze" at 2.50 followed by
          // "gauze" at 3 creates one product with cost 2.50, while the two items keep their
          // targets of 2.50 and 3.
          Product made = co_await create(row.productText, row.targetCost.value_or(0));
          created.emplace(key, made);
          outcome.createdNames.push_back(made.name.empty() ? row.productText : made.name);
          product = std::move(made);
          isNew = true;
        } catch (const std::exception& error) {
          failure = failureText(error, FailedWork::write);
        }
        if (!product) {
          failed.emplace(key, failure);
          outcome.failures.push_back(row.productText + ": " + failure);
        }
        // Counts distinct texts and not rows, so a repeated text does not move the progress.
        if (progress) progress(static_cast<int>(created.size() + failed.size()));
      }
    }
    // Later rows with a failed text are dropped here too, without adding a second failure.
    if (!product) continue;
    std::optional<double> target = row.targetCost;
    // A typed target wins, even 0. The product's cost price fills in only for an empty cell, and
    // only when it is above 0.
    if (!target && product->costPrice > 0) target = product->costPrice;
    outcome.items.push_back({.product = *product, .quantity = row.quantity, .targetCost = target, .notes = row.notes,
                             .newProduct = isNew});
  }
  co_return outcome;
}
