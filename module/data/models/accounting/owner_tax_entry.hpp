#pragma once
// Owner drawings, owner contributions, grants received and withholding tax: money that moves into or out of
// the business without being a sale or an expense. The server books each entry when it is created and
// reverses it when it is cancelled ("void"); cancelled entries stay listed.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

// The four kinds, (wire value, label), in the order every list of kinds shows them.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kOwnerTaxKinds{{
    {"owner_drawing", "Owner drawing"},
    {"owner_contribution", "Owner contribution"},
    {"grant_received", "Grant received"},
    {"withholding_tax", "Withholding tax"},
}};

// The label of a kind; any other value unchanged.
std::string ownerTaxKindLabel(std::string_view kind);

#define TAVRIN_OWNER_TAX_ENTRY_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", field::integer) \
  F(R, std::string, entryNumber, {}, "entry_number", field::text) \
  F(R, std::string, kind, {}, "kind", field::text) \
  F(R, std::string, kindDisplay, {}, "kind_display", field::text) \
  F(R, std::optional<Timestamp>, entryDate, {}, "entry_date", field::date) /* none when missing or unreadable */ \
  F(R, std::string, description, {}, "description", field::text) \
  F(R, double, amount, 0, "amount", field::number) \
  F(R, std::string, moneyAccountName, {}, "money_account_name", field::text) \
  F(R, std::string, party, {}, "party", field::text) \
  F(R, std::string, status, {}, "status", field::text) /* "void" once cancelled */ \
  F(R, std::string, paymentMethod, {}, "payment_method", field::text) \
  F(R, std::optional<std::int64_t>, moneyAccount, {}, "money_account", field::optInteger) \
  F(R, std::string, offset, {}, "offset", field::text) /* "receivable" or "payment" for withholding tax */ \
  F(R, std::string, reference, {}, "reference", field::text) \
  F(R, std::string, notes, {}, "notes", field::text) \
  F(R, std::string, journalEntryNumber, {}, "journal_entry_number", field::text)
struct OwnerTaxEntry {
  TAVRIN_OWNER_TAX_ENTRY_FIELDS(TAVRIN_RECORD_MEMBER, OwnerTaxEntry)

  bool isCancelled() const { return status == "void"; }
  // The server's label of the kind, else the label table's.
  std::string kindText() const;

  static OwnerTaxEntry fromJson(const nlohmann::json& json);
  bool operator==(const OwnerTaxEntry&) const = default;
};
