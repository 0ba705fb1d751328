#pragma once
// What the employee's own HR page observes: one value per self-service read, each loaded through the one
// `SelfServiceRepository` when first watched and dropped as soon as nothing watches it (every opening of
// the page loads afresh). They are not tied to any other state, and a failure is not retried by itself.
//
//   const auto& summary = watch(mySummaryProvider);
//   refreshMyHr(container());   // after every successful write of the page

#include <memory>
#include <vector>

#include "data/repositories/modules/self_service_repository.hpp"
#include "state/provider.hpp"

inline const state::Provider selfServiceRepositoryProvider{[](state::Ref&) { return std::make_shared<SelfServiceRepository>(); },
                                                           {.name = "selfServiceRepository"}};

extern const state::FutureProvider<MySummary> mySummaryProvider;
extern const state::FutureProvider<std::vector<StaffLeaveRequest>> myLeaveProvider;
extern const state::FutureProvider<std::vector<StaffPayrollPeriod>> myPayslipsProvider;
extern const state::FutureProvider<std::vector<ExpenseClaim>> myClaimsProvider;
extern const state::FutureProvider<MyMoney> myMoneyProvider;
extern const state::FutureProvider<std::vector<StaffAttendance>> myAttendanceProvider;

// Marks the six values for reload, in the order summary, leave, payslips, claims, money, attendance; each
// reloads when next watched and keeps its previous data meanwhile.
void refreshMyHr(state::Container& providers);
