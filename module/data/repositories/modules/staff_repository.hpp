#pragma once
// The client of the server's staff area below /api/staff/: staff members and their status, the HR
// dashboard, who is on shift, invitations, departments and positions, leave requests, attendance with
// clock-in and clock-out, shift templates and scheduled shifts, sales commissions and wage entries.
//
// Stateless and online only: reads are plain GETs (the API client's saved-reads cache answers them while
// the server is out of reach), writes need the server and are never queued. Each call accepts only the
// success statuses it names and fails with its own sentence ("Failed to load staff") on another one; a
// refused request fails with the server's message; an answer that cannot be read fails with the generic
// message. Calls that answer a flag give true for a success that says the action is done (a 200, 201 or
// 204), and false for a 202, taken for processing but not done yet: a refusal is a failure, never false.
// Every failure is an `ApiException`.
//
// Lists take a bare array or the "results" of a page object. A list row that cannot be read is left out
// (and its id logged), so one malformed record never empties the list; a single record that cannot be
// read fails its call.
//
//   StaffRepository staff;
//   auto rows = co_await staff.getStaff(2, "ann", "active", std::nullopt, std::nullopt);
//   auto opened = co_await staff.clockIn("Morning shift", 14, "manual", key);

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/staff/attendance.hpp"
#include "data/models/staff/hr_records.hpp"
#include "data/models/staff/staff_pay_records.hpp"
#include "data/models/staff/staff_profile.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/services/api_service.hpp"

// The filters of an attendance page.
struct AttendanceQuery {
  int page = 1;
  int pageSize = 20;
  std::optional<std::int64_t> staffId = std::nullopt;
  std::optional<bool> isApproved = std::nullopt;
};

// A wage earned for a day's work, as the wage form sends it.
struct WageEntryInput {
  std::int64_t staffId = 0;
  Date workDate{};
  std::string wageType = {};
  std::string activityName = {};
  std::string description = {};
  std::string unitLabel = {};
  double quantity = 0;
  double hours = 0;
  double rate = 0;
  double amount = 0;
  std::string status = "draft";  // "draft" or "submitted"
  std::string notes = {};
};

class StaffRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  static constexpr int kPageSize = 20;
  using Key = std::optional<std::string>;  // "X-Idempotency-Key" of a create, when the caller has one

  // ---- staff members and invitations ----
  // One page of 20; the search, status and employment type go only when set and not empty, the department
  // whenever it is set.
  async::Task<std::vector<StaffProfileListItem>> getStaff(int page, std::optional<std::string> search,
                                                          std::optional<std::string> status,
                                                          std::optional<std::string> employmentType,
                                                          std::optional<std::int64_t> departmentId);
  // Every staff member (of the status, when given), page after page of 20 until the server says there
  // is no more; a page past the last that it refuses ends the list. A list longer than the walk's limit
  // fails rather than stopping short without notice, and a refused first page fails it.
  static constexpr int kAllStaffPages = 1000;
  async::Task<std::vector<StaffProfileListItem>> getAllStaff(std::optional<std::string> status = std::nullopt);
  async::Task<StaffProfile> getStaffProfile(std::int64_t id);
  async::Task<StaffProfile> updateStaff(std::int64_t id, nlohmann::json body);
  // The termination reason goes only when not empty.
  async::Task<bool> updateStaffStatus(std::int64_t id, std::string status, std::string terminationReason);
  // The server's answer object, or {"message": "Staff member deleted."} when it sent none.
  async::Task<nlohmann::json> deleteStaff(std::int64_t id);
  async::Task<StaffDashboard> getDashboard();
  async::Task<std::vector<ClockedInStaff>> getClockedInStaff();
  // The pending invitations, as the server's objects (rows that are no object are left out).
  async::Task<std::vector<nlohmann::json>> getStaffInvitations();
  async::Task<void> resendStaffInvitation(std::int64_t id);
  async::Task<void> revokeStaffInvitation(std::int64_t id);

  // ---- departments and positions (the active ones) ----
  async::Task<std::vector<StaffDepartment>> getDepartments();
  async::Task<StaffDepartment> createDepartment(nlohmann::json body, Key idempotencyKey = std::nullopt);
  async::Task<StaffDepartment> updateDepartment(std::int64_t id, nlohmann::json body);
  async::Task<bool> deleteDepartment(std::int64_t id);
  async::Task<std::vector<StaffPosition>> getPositions();
  async::Task<StaffPosition> createPosition(nlohmann::json body, Key idempotencyKey = std::nullopt);
  async::Task<StaffPosition> updatePosition(std::int64_t id, nlohmann::json body);
  async::Task<bool> deletePosition(std::int64_t id);

  // ---- leave requests ----
  async::Task<std::vector<StaffLeaveRequest>> getLeaveRequests();
  // Any success that carries the stored request counts: the server may answer 200 as well as 201.
  async::Task<StaffLeaveRequest> createLeaveRequest(std::int64_t staffId, std::string leaveType, Date startDate,
                                                    Date endDate, int daysRequested, std::string reason,
                                                    Key idempotencyKey = std::nullopt);
  async::Task<bool> approveLeaveRequest(std::int64_t id);
  async::Task<bool> rejectLeaveRequest(std::int64_t id, std::string reason);
  // Any success status.
  async::Task<void> cancelLeaveRequest(std::int64_t id, std::string reason);

  // ---- attendance and clock ----
  async::Task<std::vector<StaffAttendance>> getAttendance(AttendanceQuery query = {});
  async::Task<bool> approveAttendance(std::vector<std::int64_t> ids);
  // Both record the clock as made with this program ("pin"); the clock-in's notes always go, empty or not.
  async::Task<StaffAttendance> clockIn(std::string notes, std::int64_t staffId, Key idempotencyKey = std::nullopt);
  async::Task<StaffAttendance> clockOut(std::int64_t attendanceId, Key idempotencyKey = std::nullopt);

  // ---- shifts ----
  async::Task<std::vector<StaffShiftTemplate>> getShiftTemplates();
  async::Task<std::vector<StaffScheduledShift>> getShifts();
  // "template_id" only when a template is given; "break_minutes" is always 30. Any success that carries
  // the stored shift counts.
  async::Task<StaffScheduledShift> createShift(std::int64_t staffId, Date shiftDate, std::string startTime,
                                               std::string endTime, std::optional<std::int64_t> templateId,
                                               std::string notes, Key idempotencyKey = std::nullopt);

  // ---- commissions ----
  async::Task<std::vector<StaffCommission>> getCommissions();
  async::Task<bool> approveCommissions(std::vector<std::int64_t> ids);
  async::Task<bool> markCommissionsPaid(std::vector<std::int64_t> ids, std::string paymentMethod,
                                        std::string paymentReference, std::string notes,
                                        Key idempotencyKey = std::nullopt);

  // ---- wage entries ----
  async::Task<std::vector<StaffWageEntry>> getWageEntries();
  // Any success that carries the stored entry counts.
  async::Task<StaffWageEntry> createWageEntry(WageEntryInput entry, Key idempotencyKey = std::nullopt);
  async::Task<bool> submitWageEntry(std::int64_t id);
  async::Task<bool> approveWageEntries(std::vector<std::int64_t> ids);
  async::Task<bool> markWageEntriesPaid(std::vector<std::int64_t> ids, std::string paymentMethod,
                                        std::string paymentReference, std::string notes,
                                        Key idempotencyKey = std::nullopt);

 private:
  async::Task<ApiResponse> read(std::string path, nlohmann::json query = nullptr);
  // A POST of `body` (none for an empty one) answered with a flag: true once done (not for a 202). The key, when given, goes
  // as "X-Idempotency-Key".
  async::Task<bool> action(std::string path, RequestBody body = {}, Key idempotencyKey = std::nullopt);
  // A DELETE answered with a flag: true once done (not for a 202).
  async::Task<bool> remove(std::string path);
};
