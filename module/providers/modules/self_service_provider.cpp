/*
 * Defines the providers of the employee's own HR values from one template, each calling a
 * different `SelfServiceRepository` read, and a function that invalidates them together.
 */
#include "providers/modules/self_service_provider.hpp"

#include <type_traits>

namespace {

// `T` is what the read's task yields: for `leave` it is the vector of leave requests, so the value
// type follows the repository's signature.
template <auto read, typename T = typename std::invoke_result_t<decltype(read), SelfServiceRepository&>::value_type>
state::FutureProvider<T> selfServiceRead(const char* name) {
  auto build = [](state::Ref ref) -> async::Task<T> {
    // The local pointer keeps the repository alive until the answer arrives. `read` is a template
    // argument, so the lambda needs no capture that could dangle.
    auto repository = ref.read(selfServiceRepositoryProvider);
    co_return co_await ((*repository).*read)();
  };
  return {std::move(build), {.name = name, .autoDispose = true}};
}

}  // namespace

decltype(mySummaryProvider) mySummaryProvider = selfServiceRead<&SelfServiceRepository::summary>("mySummary");
decltype(myLeaveProvider) myLeaveProvider = selfServiceRead<&SelfServiceRepository::leave>("myLeave");
decltype(myPayslipsProvider) myPayslipsProvider = selfServiceRead<&SelfServiceRepository::payslips>("myPayslips");
decltype(myClaimsProvider) myClaimsProvider = selfServiceRead<&SelfServiceRepository::claims>("myClaims");
decltype(myMoneyProvider) myMoneyProvider = selfServiceRead<&SelfServiceRepository::money>("myMoney");
decltype(myAttendanceProvider) myAttendanceProvider = selfServiceRead<&SelfServiceRepository::attendance>("myAttendance");

// The list is kept by hand: a provider added above is reloaded after a write only if it is added
// here too.
void refreshMyHr(state::Container& providers) {
  providers.invalidate(mySummaryProvider);
  providers.invalidate(myLeaveProvider);
  providers.invalidate(myPayslipsProvider);
  providers.invalidate(myClaimsProvider);
  providers.invalidate(myMoneyProvider);
  providers.invalidate(myAttendanceProvider);
}
