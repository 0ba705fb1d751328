#pragma once
// "Salary advance or staff loan": books an advance or loan already paid out (repayments start on the next
// payslip) or saves a request to approve and pay out later. The business's payroll settings are shown as
// guidance (the built-in ones when they cannot be read); the amount is not checked against them. The dialog
// saves while it is open, under one idempotency key; then every payroll value reloads (also when the
// outcome is unknown). A refusal or an unknown outcome is said inside the dialog and keeps what was typed,
// which also stays until it is recorded: the dialog closed and opened again (for the same member, or for
// anyone) brings it back.
//
//   ui::spawnFor(*this, showCreateAdvanceDialog(*this, member.id));   // or std::nullopt: the user picks

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "async/task.hpp"
#include "data/models/staff/payroll.hpp"
#include "ui/consumer_view.hpp"

// The amount typed: trimmed, every "," removed; text that does not read (or is below 0) is 0.
double advanceAmountOf(std::string_view typed);

// The longest repayment a loan may be offered: the setting, and at least one month.
int advanceMonthsCap(std::int64_t loanMaxMonths);
// The months a loan starts with: 3, or the cap when lower.
int advanceStartMonths(std::int64_t loanMaxMonths);

struct AdvancePreview {
  double interest = 0;  // simple interest on the whole amount, loans only
  double total = 0;
  double monthly = 0;   // a loan's instalment; an advance's whole total
  std::string line;     // empty while the amount is not above 0
};
AdvancePreview advancePreview(bool loan, double amount, double interestRate, int months);

// The small text under the kind choice.
std::string advanceExplanation(bool loan, const PayrollSettings& settings);

// `staffId` none: nobody is chosen and the user searches the business's staff.
async::Task<void> showCreateAdvanceDialog(ui::StatefulView& opener, std::optional<std::int64_t> staffId);
