/*
 * Reads owner and tax entries through one field table and finds the label of a kind by scanning
 * kOwnerTaxKinds.
 */
#include "data/models/accounting/owner_tax_entry.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/accounting/accounting_readers.hpp"

namespace {

namespace field = accounting_field;

const auto kEntryFields = std::tuple{TAVRIN_OWNER_TAX_ENTRY_FIELDS(TAVRIN_RECORD_FIELD, OwnerTaxEntry)};

}  // namespace

std::string ownerTaxKindLabel(std::string_view kind) {
  for (const auto& [value, label] : kOwnerTaxKinds) {
    if (value == kind) return std::string(label);
  }
  return std::string(kind);
}

// With kind "grant_received" and no "kind_display" this gives "Grant received".
std::string OwnerTaxEntry::kindText() const { return kindDisplay.empty() ? ownerTaxKindLabel(kind) : kindDisplay; }

OwnerTaxEntry OwnerTaxEntry::fromJson(const nlohmann::json& json) {
  return readFields<OwnerTaxEntry>(json, kEntryFields);
}
