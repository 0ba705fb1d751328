#include "data/models/accounting/owner_tax_entry.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/accounting/accounting_readers.hpp"

namespace field = accounting_read;

std::string ownerTaxKindLabel(std::string_view kind) {
  for (const auto& [value, label] : kOwnerTaxKinds) {
    if (value == kind) return std::string(label);
  }
  return std::string(kind);
}

std::string OwnerTaxEntry::kindText() const { return kindDisplay.empty() ? ownerTaxKindLabel(kind) : kindDisplay; }

OwnerTaxEntry OwnerTaxEntry::fromJson(const nlohmann::json& json) {
  const JsonFields f(json);
  OwnerTaxEntry entry;
  entry.id = field::integer(f.value("id"));
  entry.entryNumber = field::text(f.value("entry_number"));
  entry.kind = field::text(f.value("kind"));
  entry.kindDisplay = field::text(f.value("kind_display"));
  entry.entryDate = _date(f.value("entry_date"));
  entry.description = field::text(f.value("description"));
  entry.amount = field::number(f.value("amount"));
  entry.moneyAccountName = field::text(f.value("money_account_name"));
  entry.party = field::text(f.value("party"));
  entry.status = field::text(f.value("status"));
  entry.paymentMethod = field::text(f.value("payment_method"));
  entry.moneyAccount = field::optionalInteger(f.value("money_account"));
  entry.offset = field::text(f.value("offset"));
  entry.reference = field::text(f.value("reference"));
  entry.notes = field::text(f.value("notes"));
  entry.journalEntryNumber = field::text(f.value("journal_entry_number"));
  return entry;
}
