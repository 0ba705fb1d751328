#pragma once
// What the owner, grant and tax adjustments page and its record dialog derive from their data: the kinds'
// icons and colours, the totals by kind, the filter, an entry's subtitle, who may record or cancel, and the
// record dialog's live checks and the entry it sends.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "data/models/accounting/owner_tax_entry.hpp"
#include "data/repositories/modules/owner_tax_repository.hpp"
#include "ui/geometry.hpp"

struct User;

struct OwnerTaxKindLook {
  std::string icon;
  ui::Color color;
};
// Withholding tax and any other value share the receipt look.
OwnerTaxKindLook ownerTaxKindLook(const std::string& kind);

// The total of each kind, in the order of `kOwnerTaxKinds`, over the entries that are not cancelled.
std::array<double, kOwnerTaxKinds.size()> ownerTaxTotals(const std::vector<OwnerTaxEntry>& entries);
// Whether the entry shows under the filter ("all" or a kind).
bool ownerTaxPasses(const OwnerTaxEntry& entry, const std::string& filter);
// Number, kind, date ("5 Mar 2026"), party, account and "cancelled", those that apply, joined with " - ".
std::string ownerTaxSubtitle(const OwnerTaxEntry& entry);

// The writes a user may start from the page: recording (and importing) needs the add right, cancelling the
// change right (of the adjustments, or of journal entries).
struct OwnerTaxRights {
  bool record = false;
  bool cancel = false;
  bool operator==(const OwnerTaxRights&) const = default;
};
OwnerTaxRights ownerTaxRights(const User* user);

// ---- the record dialog ----

struct AdjustmentInputs {
  std::string kind = "owner_drawing";
  std::string outcome = "receivable";  // withholding tax: "receivable" or "payment"
  std::optional<std::int64_t> account = {};
  Timestamp date = {};
  std::string amountText = {};
  std::string description = {};
  std::string party = {};
  std::string reference = {};
};

// Money leaves the business: a drawing, or withholding tax.
bool adjustmentMoneyLeaves(const std::string& kind);
// Withholding tax needs an account only when it was paid from one; every other kind always.
bool adjustmentNeedsAccount(const std::string& kind, const std::string& outcome);
// The first thing missing, none when the entry can be posted.
std::optional<std::string> adjustmentMissing(const AdjustmentInputs& inputs);
// What `create` is given (texts trimmed; the account only when one is needed).
OwnerTaxDraft adjustmentDraft(const AdjustmentInputs& inputs);
std::string adjustmentHelp(const std::string& kind);
std::string adjustmentPartyLabel(const std::string& kind);
