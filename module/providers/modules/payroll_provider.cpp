/*
 * Defines the payroll values by handing a `PayrollRepository` method to `tenantRead`, or to
 * `tenantReadOf` when the value has a key. The local helpers fix the repository provider, leaving
 * just the method and the name to give. The last recorded advance is plain state and not a read,
 * and `refreshPayroll` invalidates the values a payroll change affects.
 */
#include "providers/modules/payroll_provider.hpp"

#include "providers/auth_provider.hpp"
#include "providers/refresh_on_changes.hpp"
#include "providers/tenant_read.hpp"

namespace {

// A value of the current business loaded by `read` of the payroll repository.
template <auto read>
auto payrollRead(const char* name) {
  // The method is a template argument, so a wrong one fails to compile instead of failing at run
  // time.
  return tenantRead<payrollRepositoryProvider, read>({.name = name});
}

// A value per key of the current business loaded by `read` of the payroll repository.
template <auto read>
auto payrollReadOf(const char* name) {
  return tenantReadOf<payrollRepositoryProvider, read>({.name = name});
}

}  // namespace

// `decltype` takes the type, `const` included, from the header's declaration, so the two cannot
// drift apart. This value and the HR overview call `tenantRead` directly because the helper has no
// place for the change types.
decltype(payRunsProvider) payRunsProvider =
    tenantRead<payrollRepositoryProvider, &PayrollRepository::getPayRuns, "payroll staff_profile">({.name = "payRuns"});
decltype(hrOverviewProvider) hrOverviewProvider =
    tenantRead<payrollRepositoryProvider, &PayrollRepository::getOverview, "payroll staff_profile">({.name = "hrOverview"});
decltype(payRunDetailProvider) payRunDetailProvider = payrollReadOf<&PayrollRepository::getPayRun>("payRunDetail");
// No staff member is a key of its own: the list for all staff and the list for member 7 are
// separate entries.
decltype(payslipsProvider) payslipsProvider = payrollReadOf<&PayrollRepository::getPayslipList>("payslips");
decltype(payslipDetailProvider) payslipDetailProvider = payrollReadOf<&PayrollRepository::getPayslip>("payslipDetail");
decltype(salaryAdvancesProvider) salaryAdvancesProvider = payrollReadOf<&PayrollRepository::getAdvances>("salaryAdvances");
decltype(payrollSettingsProvider) payrollSettingsProvider = payrollRead<&PayrollRepository::getSettings>("payrollSettings");
decltype(payComponentsProvider) payComponentsProvider = payrollRead<&PayrollRepository::getComponents>("payComponents");
decltype(staffPayComponentsProvider) staffPayComponentsProvider =
    payrollReadOf<&PayrollRepository::getStaffComponents>("staffPayComponents");
decltype(leavePoliciesProvider) leavePoliciesProvider = payrollRead<&PayrollRepository::getLeavePolicies>("leavePolicies");
decltype(leaveBalancesProvider) leaveBalancesProvider = payrollReadOf<&PayrollRepository::getLeaveBalances>("leaveBalances");

const state::StateProvider<RecordedAdvance> recordedAdvanceProvider{[](state::Ref& ref) {
                                                                      // The value is made again at serial 0 with an empty
                                                                      // status, so a recording in one business does not
                                                                      // steer the tabs of the next.
                                                                      ref.watch(tenantEpochProvider);
                                                                      return RecordedAdvance{};
                                                                    },
                                                                    {.name = "recordedAdvance"}};

void refreshPayroll(state::Container& providers, std::optional<std::int64_t> payRunId) {
  providers.invalidate(payRunsProvider);
  // Naming the family without a key covers every staff key, so the caller need not know whose
  // payslips changed.
  providers.invalidate(payslipsProvider);
  providers.invalidate(hrOverviewProvider);
  providers.invalidate(salaryAdvancesProvider);
  // Tests whether an id was given, not its value; without one, an open pay run detail keeps what
  // it shows.
  if (payRunId) providers.invalidate(payRunDetailProvider(*payRunId));
}
