/*
 * Pure functions that turn entries, users and dialog inputs into what the adjustments page shows
 * and sends. The kind string steers many of them, and an unknown one falls through to a default
 * instead of failing. For the dialog, `adjustmentNeedsAccount` is the shared rule:
 * `adjustmentMissing` demands an account by it and `adjustmentDraft` drops one by it, so the check
 * and the sent entry agree.
 */
#include "screens/accounting/owner_tax_rules.hpp"

#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/utils/text_values.hpp"
#include "data/models/auth/user.hpp"
#include "data/services/local_time.hpp"
#include "screens/shared/page_sections.hpp"

OwnerTaxKindLook ownerTaxKindLook(const std::string& kind) {
  if (kind == "owner_drawing") return {"north_east", ui::Color::argb(0xFFF59E0B)};
  if (kind == "owner_contribution") return {"south_west", ui::Color::argb(0xFF10B981)};
  if (kind == "grant_received") return {"volunteer_activism", ui::Color::argb(0xFF3B82F6)};
  return {"receipt_long", ui::Color::argb(0xFF7C3AED)};
}

std::array<double, kOwnerTaxKinds.size()> ownerTaxTotals(const std::vector<OwnerTaxEntry>& entries) {
  std::array<double, kOwnerTaxKinds.size()> totals{};
  // An entry of a kind outside `kOwnerTaxKinds` adds to no total. A drawing of 100, a cancelled
  // drawing of 50 and a grant of 20 give 100 for drawings and 20 for grants.
  for (const auto& entry : entries) {
    if (entry.isCancelled()) continue;
    for (std::size_t i = 0; i < kOwnerTaxKinds.size(); ++i) {
      if (entry.kind == kOwnerTaxKinds[i].first) totals[i] += entry.amount;
    }
  }
  return totals;
}

bool ownerTaxPasses(const OwnerTaxEntry& entry, const std::string& filter) {
  return filter == "all" || entry.kind == filter;
}

std::string ownerTaxSubtitle(const OwnerTaxEntry& entry) {
  std::string out = entry.entryNumber;
  // Empty parts leave no separator behind, so an entry without a party shows no doubled dash.
  const auto add = [&out](const std::string& part) {
    if (!part.empty()) out += " - " + part;
  };
  add(entry.kindText());
  if (entry.entryDate) add(isoDateAsText(formatLocalDate(*entry.entryDate)));
  add(entry.party);
  add(entry.moneyAccountName);
  if (entry.isCancelled()) add("cancelled");
  return out;
}

OwnerTaxRights ownerTaxRights(const User* user) {
  // Without a user both rights stay false.
  if (!user) return {};
  return {.record = user->hasAnyPermission({"add_ownertaxentry", "add_journalentry"}),
          .cancel = user->hasAnyPermission({"change_ownertaxentry", "change_journalentry"})};
}

bool adjustmentMoneyLeaves(const std::string& kind) { return kind == "owner_drawing" || kind == "withholding_tax"; }

bool adjustmentNeedsAccount(const std::string& kind, const std::string& outcome) {
  return kind != "withholding_tax" || outcome == "payment";
}

std::optional<std::string> adjustmentMissing(const AdjustmentInputs& inputs) {
  // Unreadable text counts as 0, and the negated test turns away zero, negative amounts and
  // not-a-number alike. The order of the checks decides which message shows first.
  if (!(readTypedNumber(inputs.amountText).value_or(0) > 0)) return "Enter the amount.";
  if (trimText(inputs.description).empty()) return "Describe it.";
  if (adjustmentNeedsAccount(inputs.kind, inputs.outcome) && !inputs.account) {
    return adjustmentMoneyLeaves(inputs.kind) ? "Choose the account it was paid from."
                                              : "Choose the account it was received into.";
  }
  return std::nullopt;
}

// `offset` carries the outcome for every kind, even where the dialog does not ask for it. An
// account picked before switching to a withheld customer payment is left out here. The amount
// falls back to 0 for unreadable text, so callers run `adjustmentMissing` first.
OwnerTaxDraft adjustmentDraft(const AdjustmentInputs& inputs) {
  return {.date = inputs.date,
          .description = trimText(inputs.description),
          .kind = inputs.kind,
          .moneyAccount = adjustmentNeedsAccount(inputs.kind, inputs.outcome) ? inputs.account : std::nullopt,
          .offset = inputs.outcome,
          .amount = readTypedNumber(inputs.amountText).value_or(0),
          .party = trimText(inputs.party),
          .reference = trimText(inputs.reference)};
}

std::string adjustmentHelp(const std::string& kind) {
  if (kind == "owner_drawing") return "Money the owners took for personal use. Reduces owner equity, not profit.";
  if (kind == "owner_contribution") return "Money the owners put into the business. Increases owner equity.";
  if (kind == "grant_received") {
    return "Funding from a donor or programme. Post according to the business grant policy, commonly grant income or "
           "deferred income.";
  }
  if (kind == "withholding_tax") {
    return "Tax a customer withheld from your payment. Track it as a tax receivable/settlement and keep the "
           "withholding certificate.";
  }
  return "";
}

std::string adjustmentPartyLabel(const std::string& kind) {
  if (kind == "withholding_tax") return "Customer who withheld it";
  if (kind == "grant_received") return "Funder";
  return "Owner / director";
}
