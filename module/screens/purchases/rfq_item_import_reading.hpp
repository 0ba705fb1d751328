#pragma once
// Reading a sheet of wanted items for a new request for quotation: the rows of a CSV file or of a
// workbook's items sheet, the columns found by their header names, one message per unusable row, and each
// product text matched to the catalogue where the match is sure. Also the template workbook the user
// fills in, and what the import hands back once missing products exist.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/typed_number.hpp"
#include "data/models/catalogue/product.hpp"

using SheetTexts = std::vector<std::vector<std::string>>;

struct RfqImportRow {
  // Counted from 1 at the sheet's first row, blank rows included.
  int rowNumber = 0;
  std::string productText = {};
  double quantity = 0;
  std::optional<double> targetCost = std::nullopt;
  std::string notes = {};
  std::optional<Product> matchedProduct = std::nullopt;
};

struct RfqImportReading {
  std::vector<RfqImportRow> rows;
  std::vector<std::string> problems;
};

// The extension after the last ".", lower-cased; the whole name when there is none.
std::string rfqImportExtension(const std::string& fileName);
// Whether the file's extension is one the import reads.
bool isRfqImportFile(const std::string& fileName);

// The workbook's sheet named "items" (trimmed, any case), else its first, numbers as typed under
// `convention`; no rows without sheets.
SheetTexts rfqExcelRows(std::string bytes, const NumberConvention& convention);
// The lines of UTF-8 text (malformed bytes replaced) split at LF, CR LF or CR, then into fields.
SheetTexts rfqCsvRows(const std::string& bytes);
// By the file's extension.
SheetTexts rfqSheetRows(const std::string& fileName, std::string bytes, const NumberConvention& convention);

// Quantities and target costs are read as typed under `convention` (the business's separators).
RfqImportReading readRfqImportRows(const SheetTexts& rows, const std::vector<Product>& catalogue,
                                   const NumberConvention& convention);

// The template: "Items" with examples from the catalogue, "Your Products" and "How to fill in". Fails
// with "Could not create the template" when nothing was written.
std::string rfqItemTemplateBytes(const std::vector<Product>& catalogue);


// One item handed back to the creation screen.
struct RfqImportedItem {
  Product product = {};
  double quantity = 0;
  std::optional<double> targetCost = std::nullopt;
  std::string notes = {};
  // A product made by this import, without a selling price yet.
  bool newProduct = false;
};

// What making the missing products gave: the items, one failure text per product text that could not be
// created, and the names of the products made.
struct RfqImportOutcome {
  std::vector<RfqImportedItem> items;
  std::vector<std::string> failures;
  std::vector<std::string> createdNames;
};

// Creates a product from a name and a cost price; fails with the reason.
using RfqProductCreator = std::function<async::Task<Product>(std::string name, double costPrice)>;

// The rows' items: matched rows take their product, the others one product per distinct text (any
// letter case), created one after another under the text of the first row that has it. `progress` hears
// the count of products made or failed after each attempt; `keepGoing` stops before the next creation.
async::Task<RfqImportOutcome> importRfqRows(std::vector<RfqImportRow> rows, RfqProductCreator create,
                                            std::function<void(int done)> progress = {},
                                            std::function<bool()> keepGoing = {});
// The number of distinct product texts (any letter case) among rows without a match.
int rfqNewProductCount(const std::vector<RfqImportRow>& rows);
