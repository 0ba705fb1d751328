#pragma once
// The supplier import's rows: the header matched to the supplier fields by their synonyms, each data row
// checked and normalised into the body of one supplier create, one message per faulty row, and the rows
// that repeat a supplier the device already holds (same name and phone) passed over.
//
//   SupplierImportPayload out = buildSupplierImportPayload(rows, "MW", cachedSuppliers);
//   if (out.errors.empty()) for (auto& body : out.suppliers) create(body);

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/json.hpp"
#include "data/models/purchases/supplier.hpp"

// The import columns, in order: the body key and the label the screen shows.
struct SupplierImportColumn {
  const char* key;
  const char* label;
  bool required;
};
extern const SupplierImportColumn kSupplierImportColumns[14];

struct SupplierImportPayload {
  std::vector<nlohmann::ordered_json> suppliers;
  std::vector<std::string> errors;
  // "Row N: already exists." for each row of a supplier the device holds (or an earlier row gave).
  std::vector<std::string> skipped;
};

namespace supplier_import {

std::string normalizeHeader(std::string_view text);
// The index of the field's column: for each synonym in order, the first header equal to it once both are
// normalised.
std::optional<std::size_t> columnFor(const std::vector<std::string>& headers, std::string_view field);
std::optional<std::string> normalizeSupplierType(std::string_view text);
std::optional<std::string> normalizeSupplierStatus(std::string_view text);
std::optional<std::string> normalizePaymentTerms(std::string_view text);

}  // namespace supplier_import

// The rows of a sheet (the first the header) as supplier bodies and row messages. A blank country is
// `businessCountryCode`; `existing` are the suppliers held on the device, matched on their trimmed,
// lower-case name and their phone digits.
SupplierImportPayload buildSupplierImportPayload(const std::vector<std::vector<std::string>>& rows,
                                                 const std::string& businessCountryCode,
                                                 const std::vector<SupplierListItem>& existing = {});
