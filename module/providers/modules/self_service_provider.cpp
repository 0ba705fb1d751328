#include "providers/modules/self_service_provider.hpp"

namespace {

template <typename T>
state::FutureProvider<T> selfServiceRead(const char* name, async::Task<T> (SelfServiceRepository::*read)()) {
  auto build = [read](state::Ref ref) -> async::Task<T> {
    auto repository = ref.read(selfServiceRepositoryProvider);
    co_return co_await ((*repository).*read)();
  };
  return {std::move(build), {.name = name, .autoDispose = true}};
}

}  // namespace

decltype(mySummaryProvider) mySummaryProvider = selfServiceRead("mySummary", &SelfServiceRepository::summary);
decltype(myLeaveProvider) myLeaveProvider = selfServiceRead("myLeave", &SelfServiceRepository::leave);
decltype(myPayslipsProvider) myPayslipsProvider = selfServiceRead("myPayslips", &SelfServiceRepository::payslips);
decltype(myClaimsProvider) myClaimsProvider = selfServiceRead("myClaims", &SelfServiceRepository::claims);
decltype(myMoneyProvider) myMoneyProvider = selfServiceRead("myMoney", &SelfServiceRepository::money);
decltype(myAttendanceProvider) myAttendanceProvider = selfServiceRead("myAttendance", &SelfServiceRepository::attendance);

void refreshMyHr(state::Container& providers) {
  providers.invalidate(mySummaryProvider);
  providers.invalidate(myLeaveProvider);
  providers.invalidate(myPayslipsProvider);
  providers.invalidate(myClaimsProvider);
  providers.invalidate(myMoneyProvider);
  providers.invalidate(myAttendanceProvider);
}
