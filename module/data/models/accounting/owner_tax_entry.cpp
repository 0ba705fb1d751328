#include "data/models/accounting/owner_tax_entry.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/accounting/accounting_readers.hpp"

namespace {

namespace field = accounting_field;

const auto kEntryFields = std::tuple{
    jsonField("id", &OwnerTaxEntry::id, field::integer),
    jsonField("entry_number", &OwnerTaxEntry::entryNumber, field::text),
    jsonField("kind", &OwnerTaxEntry::kind, field::text),
    jsonField("kind_display", &OwnerTaxEntry::kindDisplay, field::text),
    jsonField("entry_date", &OwnerTaxEntry::entryDate, field::date),
    jsonField("description", &OwnerTaxEntry::description, field::text),
    jsonField("amount", &OwnerTaxEntry::amount, field::number),
    jsonField("money_account_name", &OwnerTaxEntry::moneyAccountName, field::text),
    jsonField("party", &OwnerTaxEntry::party, field::text),
    jsonField("status", &OwnerTaxEntry::status, field::text),
    jsonField("payment_method", &OwnerTaxEntry::paymentMethod, field::text),
    jsonField("money_account", &OwnerTaxEntry::moneyAccount, field::optInteger),
    jsonField("offset", &OwnerTaxEntry::offset, field::text),
    jsonField("reference", &OwnerTaxEntry::reference, field::text),
    jsonField("notes", &OwnerTaxEntry::notes, field::text),
    jsonField("journal_entry_number", &OwnerTaxEntry::journalEntryNumber, field::text),
};

}  // namespace

std::string ownerTaxKindLabel(std::string_view kind) {
  for (const auto& [value, label] : kOwnerTaxKinds) {
    if (value == kind) return std::string(label);
  }
  return std::string(kind);
}

std::string OwnerTaxEntry::kindText() const { return kindDisplay.empty() ? ownerTaxKindLabel(kind) : kindDisplay; }

OwnerTaxEntry OwnerTaxEntry::fromJson(const nlohmann::json& json) {
  return readFields<OwnerTaxEntry>(json, kEntryFields);
}
