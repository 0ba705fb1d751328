#pragma once
// The "New pay run" dialog: the pay frequency and the period (month chips or week presets, or picked
// dates), a proposed name, the staff the server offers for that period with who is included, and "Work
// out payslips", which has the server create the run and its payslips. After a creation the pay runs
// reload, a snack bar tells who was left out, and the new run's page opens over the caller.
//
//   ui::spawnFor(*this, showCreatePayRunDialog(*this));
//
// The rules the dialog follows are plain functions here, so they can be checked on their own.

#include <cstdint>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "data/models/staff/payroll.hpp"
#include "ui/consumer_view.hpp"

struct PayRunPeriod {
  Date start{};
  Date end{};
  Date payDay{};

  bool operator==(const PayRunPeriod&) const = default;
};

// The calendar month of `day`: its 1st to its last day, paid on the last.
PayRunPeriod payRunMonthPreset(Date day);
// `weeks` weeks from the Monday of the week of `today` (Monday starts the week), paid on the last day.
PayRunPeriod payRunWeekPreset(Date today, int weeks);
// The period a frequency ("monthly", "weekly", "bi_weekly") starts with on `today`.
PayRunPeriod payRunPresetFor(const std::string& frequency, Date today);
// "March 2025 payroll" for a monthly run; "Payroll 3 Mar - 16 Mar 2025" for a weekly or bi-weekly one.
std::string payRunProposedName(const std::string& frequency, Date start, Date end);
// Dates as the dialog shows them: "1 Mar 25", and a month chip's "Mar 2025".
std::string payRunFieldDate(Date day);
std::string payRunMonthChip(Date day);
// A frequency in words, lower case: "bi_weekly" reads "bi weekly".
std::string payRunFrequencyWords(const std::string& frequency);
// The period after a picked "From" or "To" day: the other end follows when it would lie on the wrong side.
PayRunPeriod payRunWithStart(PayRunPeriod period, Date start);
PayRunPeriod payRunWithEnd(PayRunPeriod period, Date end);

// The ids of the staff who may be ticked (those not already paid), in the server's order.
std::vector<std::int64_t> payRunTickable(const std::vector<EligibleStaff>& eligible);
// Whether `selected` is every tickable member: then the creation sends no staff list.
bool payRunAllChosen(const std::vector<std::int64_t>& selected, const std::vector<EligibleStaff>& eligible);
// "Select all / none": empties a full selection, else adds every tickable member not yet in it.
std::vector<std::int64_t> payRunToggleAll(std::vector<std::int64_t> selected, const std::vector<EligibleStaff>& eligible);
// The subtitle of a member's tick row.
std::string payRunStaffSubtitle(const EligibleStaff& member);
// The warning after a creation that left staff out; empty when nobody was.
std::string payRunSkippedWarning(const std::vector<SkippedStaff>& skipped);

// Opens the dialog over `opener`; completes when it has closed and, after a creation, the follow-up ran.
async::Task<void> showCreatePayRunDialog(ui::StatefulView& opener);
