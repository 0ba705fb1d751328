#pragma once
// What the staff pages observe: the paged, filtered staff list (`StaffNotifier`), the paged attendance list
// with clock-in and clock-out (`AttendanceNotifier`), and one provider per other staff read.
//
// Every provider but the repository's watches the tenant epoch: a business switch or a sign-out makes the
// list holders anew (empty, without filters, loading page 1) and the reads load again. The asynchronous
// providers load when first watched and keep their value until a page invalidates them after a write; the
// staff dashboard also reloads after a burst of "staff_profile" or "user" change notices.
//
//   const StaffState& list = watch(staffProvider);
//   spawn(read(staffProvider.notifier()).search("ann"));
//   auto opened = co_await read(attendanceProvider.notifier()).clockIn("", memberId, "manual", key);

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/repositories/modules/staff_repository.hpp"
#include "providers/last_write.hpp"
#include "providers/paged_list_notifier.hpp"
#include "state/provider.hpp"

struct StaffState {
  std::vector<StaffProfileListItem> staff = {};  // rows loaded so far, pages appended in server order
  bool isLoading = false;                        // a load or a delete runs
  std::optional<std::string> error = {};         // the last failed operation's message
  int currentPage = 1;                           // the next page to load
  bool hasMore = true;                           // the last page came back full
  std::optional<std::string> searchQuery = {};   // sent as "search"
  std::optional<std::string> status = {};
  std::optional<std::string> employmentType = {};
  std::optional<std::int64_t> departmentId = {};

  // A member left out keeps its value, except `error`: a copy without one has none. The filters can be
  // set to none explicitly (`.status = std::optional<std::string>{}`).
  struct Change {
    std::optional<std::vector<StaffProfileListItem>> staff = {};
    std::optional<bool> isLoading = {};
    std::optional<std::string> error = {};
    std::optional<int> currentPage = {};
    std::optional<bool> hasMore = {};
    std::optional<std::optional<std::string>> searchQuery = {};
    std::optional<std::optional<std::string>> status = {};
    std::optional<std::optional<std::string>> employmentType = {};
    std::optional<std::optional<std::int64_t>> departmentId = {};
  };
  StaffState copyWith(Change change) const;

  bool operator==(const StaffState&) const = default;
};

struct AttendanceState {
  std::vector<StaffAttendance> records = {};
  bool isLoading = false;
  std::optional<std::string> error = {};
  int currentPage = 1;
  bool hasMore = true;

  // `records`, `currentPage` and `hasMore` keep their value when left out; `isLoading` and `error` are
  // set by every copy (false and none when left out).
  struct Change {
    std::optional<std::vector<StaffAttendance>> records = {};
    bool isLoading = false;
    std::optional<std::string> error = {};
    std::optional<int> currentPage = {};
    std::optional<bool> hasMore = {};
  };
  AttendanceState copyWith(Change change) const;

  bool operator==(const AttendanceState&) const = default;
};

// The staff list: pages of 20 under the search and filters; a newer load drops the answer of an older one.
class StaffNotifier : public PagedListNotifier<StaffState, StaffProfileListItem> {
 public:
  explicit StaffNotifier(std::shared_ptr<StaffRepository> repository);

  // The next page, or page 1 again with `refresh`; completes when its answer was handled.
  async::Task<void> loadStaff(bool refresh = false) { return load(refresh); }
  async::Task<void> refresh() { return load(true); }
  // Each sets its filter (an empty search, or none, clears it) and loads page 1 afresh.
  async::Task<void> search(std::string query);
  async::Task<void> filterStatus(std::optional<std::string> status);
  async::Task<void> filterEmploymentType(std::optional<std::string> employmentType);
  async::Task<void> filterDepartment(std::optional<std::int64_t> departmentId);
  async::Task<void> clearFilters();
  // Removes the member on the server and from the rows; false (with `error` and `lastWrite` set) when that
  // failed.
  async::Task<bool> deleteStaff(std::int64_t id);
  // The last removal's failure, which the list's loads leave alone.
  const LastWrite& lastWrite() const { return lastWrite_; }

 protected:
  async::Task<std::vector<StaffProfileListItem>> fetchPage(int page, StaffState filters) override;

 private:
  // The filters as `change` sets them, the rows emptied and paging from page 1, then page 1 loaded.
  async::Task<void> refilter(StaffState::Change change);

  std::shared_ptr<StaffRepository> repository_;
  LastWrite lastWrite_;
};

// The attendance list (pages of 20, every member and approval state), with clock-in and clock-out.
class AttendanceNotifier : public PagedListNotifier<AttendanceState, StaffAttendance> {
 public:
  explicit AttendanceNotifier(std::shared_ptr<StaffRepository> repository);

  async::Task<void> loadAttendance(bool refresh = false) { return load(refresh); }
  async::Task<void> refresh() { return load(true); }
  // The opened record after page 1 was loaded again; none (with `error` set) when the clock-in failed.
  async::Task<std::optional<StaffAttendance>> clockIn(std::string notes, std::int64_t staffId,
                                                      StaffRepository::Key idempotencyKey = std::nullopt);
  // The closed record after page 1 was loaded again; none (with `error` set) when the clock-out failed.
  async::Task<std::optional<StaffAttendance>> clockOut(std::int64_t attendanceId,
                                                       StaffRepository::Key idempotencyKey = std::nullopt);

 protected:
  async::Task<std::vector<StaffAttendance>> fetchPage(int page, AttendanceState filters) override;

 private:
  // Awaits a clock call already started, then reloads page 1; none when the call failed.
  async::Task<std::optional<StaffAttendance>> clocked(async::Task<StaffAttendance> call);

  std::shared_ptr<StaffRepository> repository_;
};

inline const state::Provider staffRepositoryProvider{[](state::Ref&) { return std::make_shared<StaffRepository>(); },
                                                     {.name = "staffRepository"}};

// A new holder for each business; it starts loading page 1 at once.
extern const state::StateNotifierProvider<StaffNotifier> staffProvider;
extern const state::StateNotifierProvider<AttendanceNotifier> attendanceProvider;
// One staff member's profile.
extern const state::FutureProviderFamily<StaffProfile, std::int64_t> staffDetailProvider;
extern const state::FutureProvider<StaffDashboard> staffDashboardProvider;
// The pending invitations, as the server's objects.
extern const state::FutureProvider<std::vector<nlohmann::json>> staffInvitationsProvider;
// The active departments and positions.
extern const state::FutureProvider<std::vector<StaffDepartment>> staffDepartmentsProvider;
extern const state::FutureProvider<std::vector<StaffPosition>> staffPositionsProvider;
extern const state::FutureProvider<std::vector<StaffLeaveRequest>> leaveRequestsProvider;
extern const state::FutureProvider<std::vector<ClockedInStaff>> clockedInStaffProvider;
extern const state::FutureProvider<std::vector<StaffCommission>> commissionsProvider;
extern const state::FutureProvider<std::vector<StaffShiftTemplate>> shiftTemplatesProvider;
extern const state::FutureProvider<std::vector<StaffScheduledShift>> staffShiftsProvider;
extern const state::FutureProvider<std::vector<StaffWageEntry>> wageEntriesProvider;
