/*
 * Holds the staff list and the attendance list and defines the providers of the other staff reads.
 * Both notifiers page through `PagedListNotifier`, which calls back into `fetchPage`, and they
 * replace their state through `copyWith`. Filter changes meet in `refilter`, which resets paging
 * before it loads; clock-in and clock-out meet in `clocked`, which reloads after a success. A
 * delete instead edits the rows in place and reloads only when its outcome is unknown.
 */
#include "providers/modules/staff_provider.hpp"

#include <algorithm>
#include <exception>
#include "async/log.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/auth_provider.hpp"
#include "providers/refresh_on_changes.hpp"
#include "providers/tenant_read.hpp"
#include "data/services/failure_text.hpp"

// The filters are doubly optional: the outer level says whether to change, the inner one what to.
// With department 7 stored, a change that leaves `departmentId` out keeps 7, one holding an empty
// inner value clears it, and one holding 9 sets 9.
StaffState StaffState::copyWith(Change change) const {
  StaffState next = *this;
  if (change.staff) next.staff = std::move(*change.staff);
  if (change.isLoading) next.isLoading = *change.isLoading;
  // Assigned without a test, so each copy that names no error drops the old message.
  next.error = std::move(change.error);
  if (change.currentPage) next.currentPage = *change.currentPage;
  if (change.hasMore) next.hasMore = *change.hasMore;
  if (change.searchQuery) next.searchQuery = std::move(*change.searchQuery);
  if (change.status) next.status = std::move(*change.status);
  if (change.employmentType) next.employmentType = std::move(*change.employmentType);
  if (change.departmentId) next.departmentId = *change.departmentId;
  return next;
}

// Unlike the staff state, leaving `isLoading` out here ends the loading mark, so a copy made while
// a call still runs has to pass true.
AttendanceState AttendanceState::copyWith(Change change) const {
  AttendanceState next = *this;
  if (change.records) next.records = std::move(*change.records);
  next.isLoading = change.isLoading;
  next.error = std::move(change.error);
  if (change.currentPage) next.currentPage = *change.currentPage;
  if (change.hasMore) next.hasMore = *change.hasMore;
  return next;
}

// ---- the staff list ----

StaffNotifier::StaffNotifier(std::shared_ptr<StaffRepository> repository)
    : PagedListNotifier(&StaffState::staff, {.pageSize = StaffRepository::kPageSize}), repository_(std::move(repository)) {}

async::Task<std::vector<StaffProfileListItem>> StaffNotifier::fetchPage(int page, StaffState filters) {
  // The local copy keeps the repository alive for the whole await, even if the notifier goes away.
  auto repository = repository_;
  co_return co_await repository->getStaff(page, std::move(filters.searchQuery), std::move(filters.status),
                                          std::move(filters.employmentType), filters.departmentId);
}

// The state is replaced before the load, so rows of the old filter disappear at once and page 1 is
// asked for under the new one. Filters not named in `change` stay: choosing a status keeps the
// current search. An earlier error goes too, as the callers set none.
async::Task<void> StaffNotifier::refilter(StaffState::Change change) {
  auto self = shared_from_this();
  change.staff = std::vector<StaffProfileListItem>{};
  change.currentPage = 1;
  change.hasMore = true;
  setState(state().copyWith(std::move(change)));
  co_await load(true);
}

async::Task<void> StaffNotifier::search(std::string query) {
  std::optional<std::string> searchQuery;
  // Only a truly empty query becomes none; blanks are passed on as typed.
  if (!query.empty()) searchQuery = std::move(query);
  StaffState::Change change{.searchQuery = std::move(searchQuery)};
  co_await refilter(std::move(change));
}

async::Task<void> StaffNotifier::filterStatus(std::optional<std::string> status) {
  // An empty `status` still fills the outer optional, so it clears the filter instead of leaving
  // it as it was. The employment type and department filters below rely on the same rule.
  StaffState::Change change{.status = std::move(status)};
  co_await refilter(std::move(change));
}

async::Task<void> StaffNotifier::filterEmploymentType(std::optional<std::string> employmentType) {
  StaffState::Change change{.employmentType = std::move(employmentType)};
  co_await refilter(std::move(change));
}

async::Task<void> StaffNotifier::filterDepartment(std::optional<std::int64_t> departmentId) {
  StaffState::Change change{.departmentId = departmentId};
  co_await refilter(std::move(change));
}

async::Task<void> StaffNotifier::clearFilters() {
  // Each inner type is spelled out because a bare `{}` or `std::nullopt` would leave the outer
  // optional empty, and `copyWith` would then keep the old filter.
  StaffState::Change change{.searchQuery = std::optional<std::string>{},
                            .status = std::optional<std::string>{},
                            .employmentType = std::optional<std::string>{},
                            .departmentId = std::optional<std::int64_t>{}};
  co_await refilter(std::move(change));
}

// The row leaves the list only after the server call has succeeded, so a failed delete leaves it
// in place. False covers both a refused delete and one whose outcome is unknown.
async::Task<bool> StaffNotifier::deleteStaff(std::int64_t id) {
  auto self = shared_from_this();
  auto repository = repository_;
  lastWrite_.begin();
  setState(state().copyWith({.isLoading = true}));
  // C++ allows no `co_await` inside a catch handler, so the exception is stored and dealt with
  // after it, where the refresh can be awaited.
  std::exception_ptr failure;
  try {
    co_await repository->deleteStaff(id);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Perhaps done (no answer came): the list shows what the server holds, and the delete is not called failed.
    const bool unknown = writeOutcomeOf(failure) == WriteOutcome::unknown;
    if (unknown) co_await refresh();
    // Recorded after the refresh, so that the delete's message is what remains on the reloaded
    // list.
    lastWrite_.fail(failure, writeFailureText(failure));
    setState(state().copyWith({.isLoading = false, .error = lastWrite_.error()}));
    co_return false;
  }
  // Filters the rows as they are after the await, not as they were when the delete began. With
  // rows 3, 5 and 8 and id 5, rows 3 and 8 stay in order.
  std::vector<StaffProfileListItem> kept;
  std::copy_if(state().staff.begin(), state().staff.end(), std::back_inserter(kept),
               [id](const StaffProfileListItem& row) { return row.id != id; });
  setState(state().copyWith({.staff = std::move(kept), .isLoading = false}));
  co_return true;
}

// ---- attendance ----

AttendanceNotifier::AttendanceNotifier(std::shared_ptr<StaffRepository> repository)
    : PagedListNotifier(&AttendanceState::records, {.pageSize = StaffRepository::kPageSize}),
      repository_(std::move(repository)) {}

// The state is not used, as attendance has no filters; the query sets paging alone and leaves its
// other fields at their defaults.
async::Task<std::vector<StaffAttendance>> AttendanceNotifier::fetchPage(int page, AttendanceState) {
  auto repository = repository_;
  AttendanceQuery query{.page = page, .pageSize = StaffRepository::kPageSize};
  co_return co_await repository->getAttendance(std::move(query));
}

// Shared ending of both clock calls. The caller has already set `isLoading`; a failure resets it
// here together with the message, while a success goes on to the reload with it still set.
async::Task<std::optional<StaffAttendance>> AttendanceNotifier::clocked(async::Task<StaffAttendance> call) {
  auto self = shared_from_this();
  std::optional<StaffAttendance> record;
  std::exception_ptr failure;
  try {
    record = co_await call;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    setState(state().copyWith({.isLoading = false, .error = failureText(failure)}));
    co_return std::nullopt;
  }
  // The list is reloaded rather than patched, but the record returned is the clock call's own
  // answer, so it does not depend on being on page 1.
  co_await load(true);
  co_return record;
}

async::Task<std::optional<StaffAttendance>> AttendanceNotifier::clockIn(std::string notes, std::int64_t staffId,
                                                                        StaffRepository::Key idempotencyKey) {
  auto self = shared_from_this();
  auto repository = repository_;
  // Marks the list as loading before the call is made, and drops the message of an earlier
  // failure, since this copy names no error.
  setState(state().copyWith({.isLoading = true}));
  co_return co_await clocked(
      repository->clockIn(std::move(notes), staffId, std::move(idempotencyKey)));
}

async::Task<std::optional<StaffAttendance>> AttendanceNotifier::clockOut(std::int64_t attendanceId,
                                                                         StaffRepository::Key idempotencyKey) {
  auto self = shared_from_this();
  auto repository = repository_;
  setState(state().copyWith({.isLoading = true}));
  co_return co_await clocked(repository->clockOut(attendanceId, std::move(idempotencyKey)));
}

// ---- providers ----

const state::StateNotifierProvider<StaffNotifier> staffProvider{
    [](state::Ref& ref) {
      // A changed epoch builds a new notifier, so rows and filters of one business do not carry
      // over to the next.
      ref.watch(tenantEpochProvider);
      auto notifier = std::make_shared<StaffNotifier>(ref.read(staffRepositoryProvider));
      // A fresh state has `currentPage` 1, so the plain load asks for page 1 without being a
      // refresh. It runs detached, and watchers get the notifier before the rows are in.
      async::spawn(notifier->loadStaff(), "staff first page");
      return notifier;
    },
    {.name = "staff"}};

const state::StateNotifierProvider<AttendanceNotifier> attendanceProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      auto notifier = std::make_shared<AttendanceNotifier>(ref.read(staffRepositoryProvider));
      async::spawn(notifier->loadAttendance(), "attendance first page");
      return notifier;
    },
    {.name = "attendance"}};

namespace {

// A provider of the current business that loads with `read` of the staff repository.
template <auto read>
auto staffRead(const char* name) {
  // Names no change types, so providers made with it do not follow change notices; a page that
  // writes has to invalidate them.
  return tenantRead<staffRepositoryProvider, read>({.name = name});
}

}  // namespace

// Keyed by staff id, so each member's profile is a separate value. `decltype` takes the type from
// the header's declaration, which keeps the two in step.
decltype(staffDetailProvider) staffDetailProvider =
    tenantReadOf<staffRepositoryProvider, &StaffRepository::getStaffProfile>({.name = "staffDetail"});
decltype(staffDashboardProvider) staffDashboardProvider =
    tenantRead<staffRepositoryProvider, &StaffRepository::getDashboard, "staff_profile user">({.name = "staffDashboard"});
decltype(staffInvitationsProvider) staffInvitationsProvider =
    staffRead<&StaffRepository::getStaffInvitations>("staffInvitations");
decltype(staffDepartmentsProvider) staffDepartmentsProvider =
    staffRead<&StaffRepository::getDepartments>("staffDepartments");
decltype(staffPositionsProvider) staffPositionsProvider = staffRead<&StaffRepository::getPositions>("staffPositions");
decltype(leaveRequestsProvider) leaveRequestsProvider = staffRead<&StaffRepository::getLeaveRequests>("leaveRequests");
decltype(clockedInStaffProvider) clockedInStaffProvider =
    staffRead<&StaffRepository::getClockedInStaff>("clockedInStaff");
decltype(commissionsProvider) commissionsProvider = staffRead<&StaffRepository::getCommissions>("commissions");
decltype(shiftTemplatesProvider) shiftTemplatesProvider =
    staffRead<&StaffRepository::getShiftTemplates>("shiftTemplates");
decltype(staffShiftsProvider) staffShiftsProvider = staffRead<&StaffRepository::getShifts>("staffShifts");
decltype(wageEntriesProvider) wageEntriesProvider = staffRead<&StaffRepository::getWageEntries>("wageEntries");
