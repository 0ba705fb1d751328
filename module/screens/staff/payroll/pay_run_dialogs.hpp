#pragma once
// The dialogs of the pay-run page's actions: the problems the server reported for single employees, the
// employees to add to a draft, and the run's name and pay day. None calls the server; a tap outside answers
// like Cancel.
//
//   co_await showPayRunProblems(context(), result);
//   const auto ids = co_await showAddEmployeesDialog(context(), candidates);

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "screens/shared/save_sheet.hpp"
#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "data/models/staff/payroll.hpp"
#include "data/models/staff/staff_profile.hpp"
#include "ui/ui.hpp"

// Titled with the answer's message (else "Some payslips did not move"), one row per skipped employee;
// completes when "OK" or a tap outside has closed it.
async::Task<void> showPayRunProblems(ui::BuildContext& context, PayRunActionResult result);

// "Add employees": the ticked identifiers in the order they were ticked; none for "Cancel", or "Add" with
// nothing ticked.
async::Task<std::optional<std::vector<std::int64_t>>> showAddEmployeesDialog(ui::BuildContext& context,
                                                                             std::vector<StaffProfileListItem> candidates);

struct PayRunEdit {
  std::string name = {};  // trimmed, may be empty
  Date payDay = {};

  bool operator==(const PayRunEdit&) const = default;
};

// "Edit pay run": the name and the pay day (picked between 1 January 2020 and `today` plus 400 days).
// "Save" sends them through `save` with the dialog open: once saved it closes with them, else it stays with
// what was entered and says why (the message `save` gives). None for "Cancel".
async::Task<std::optional<PayRunEdit>> showEditPayRunDialog(ui::BuildContext& context, std::string name, Date payDay,
                                                            Date today, SaveOf<PayRunEdit> save);
