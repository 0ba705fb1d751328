#pragma once
// What the payroll pages observe: one value per payroll read, each loaded through the one
// `PayrollRepository` on first use and kept until it is invalidated. Every value watches the tenant epoch,
// so a business switch or a sign-out discards them all. The pay runs and the HR overview also reload after
// a burst of "payroll" or "staff_profile" change notices.
//
//   const auto& runs = watch(payRunsProvider);
//   refreshPayroll(container(), runId);   // after a change to a pay run, a payslip or an advance

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/repositories/modules/payroll_repository.hpp"
#include "state/provider.hpp"

inline const state::Provider payrollRepositoryProvider{[](state::Ref&) { return std::make_shared<PayrollRepository>(); },
                                                       {.name = "payrollRepository"}};

using StaffKey = std::optional<std::int64_t>;  // one member, or none for all staff

extern const state::FutureProvider<PayRunList> payRunsProvider;
extern const state::FutureProviderFamily<PayRun, std::int64_t> payRunDetailProvider;
extern const state::FutureProviderFamily<PayslipList, StaffKey> payslipsProvider;
extern const state::FutureProviderFamily<StaffPayrollPeriod, std::int64_t> payslipDetailProvider;
extern const state::FutureProviderFamily<std::vector<SalaryAdvance>, StaffKey> salaryAdvancesProvider;
extern const state::FutureProvider<HrOverview> hrOverviewProvider;
extern const state::FutureProvider<PayrollSettings> payrollSettingsProvider;
extern const state::FutureProvider<std::vector<PayComponent>> payComponentsProvider;
extern const state::FutureProviderFamily<std::vector<StaffPayComponent>, StaffKey> staffPayComponentsProvider;
extern const state::FutureProvider<std::vector<LeavePolicy>> leavePoliciesProvider;
extern const state::FutureProviderFamily<std::vector<StaffLeaveBalances>, StaffKey> leaveBalancesProvider;

// The advance recorded last from this device (`serial` counts the recordings, 0 before the first): the
// advances tabs turn to the stage chip that shows it. A business switch or a sign-out starts it again.
struct RecordedAdvance {
  int serial = 0;
  std::string status;
  bool operator==(const RecordedAdvance&) const = default;
};
extern const state::StateProvider<RecordedAdvance> recordedAdvanceProvider;

// Marks for reload the pay runs, every payslip list, the HR overview, every advance list and, when given,
// the detail of that one pay run. Settings, components, leave and wage entries are left alone.
void refreshPayroll(state::Container& providers, std::optional<std::int64_t> payRunId = std::nullopt);
