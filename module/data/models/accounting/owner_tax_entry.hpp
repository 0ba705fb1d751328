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

// The four kinds, (wire value, label), in the order every list of kinds shows them.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kOwnerTaxKinds{{
    {"owner_drawing", "Owner drawing"},
    {"owner_contribution", "Owner contribution"},
    {"grant_received", "Grant received"},
    {"withholding_tax", "Withholding tax"},
}};

// The label of a kind; any other value unchanged.
std::string ownerTaxKindLabel(std::string_view kind);

struct OwnerTaxEntry {
  std::int64_t id = 0;
  std::string entryNumber;
  std::string kind;
  std::string kindDisplay;
  std::optional<Timestamp> entryDate;  // none when missing or unreadable
  std::string description;
  double amount = 0;
  std::string moneyAccountName;
  std::string party;
  std::string status;  // "void" once cancelled
  std::string paymentMethod;
  std::optional<std::int64_t> moneyAccount;
  std::string offset;  // "receivable" or "payment" for withholding tax
  std::string reference;
  std::string notes;
  std::string journalEntryNumber;

  bool isCancelled() const { return status == "void"; }
  // The server's label of the kind, else the label table's.
  std::string kindText() const;

  static OwnerTaxEntry fromJson(const nlohmann::json& json);
  bool operator==(const OwnerTaxEntry&) const = default;
};
