// The staff repository against the loopback server: each call's method, path, query and body as the
// server receives them; the success statuses each call accepts, the sentence it fails with otherwise and
// the server's own message for a refusal; list answers of either shape, and a list row that cannot be read.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/modules/staff_repository.hpp"

namespace {

using json = nlohmann::json;
using Call = std::function<async::Task<void>()>;

// GoogleTest builds a new fixture for each test, so no test sees a repository that another one has
// used. The base class brings the prepared answers, the event loop and the record of the last
// request.
class StaffRepositoryTest : public contract::ContractTest {
 protected:
  // As a member of the derived class it is constructed after the ContractTest base and destroyed
  // before it.
  StaffRepository repository;
};

// The chrono types have explicit constructors, so plain integers have to be wrapped one by one.
Date day(int y, unsigned m, unsigned d) { return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)}; }

// Each row gives a call and the method, path, query parts and body that must arrive, with nullptr
// where the call has no payload. The rows also pin what the repository adds by itself: page_size
// 20, the method "pin" for clocking in and out, a break of 30 minutes, status=pending for
// invitations, is_active=true for departments and positions, and remove_user on a delete.
TEST_F(StaffRepositoryTest, EachCallOnTheWire) {
  using Case = contract::CallCase;
  // The lambdas below are coroutines that capture this reference. A coroutine lambda reads its
  // captures through the closure object, not from its own frame, so the closure must stay alive
  // until the task ends; the cases vector takes care of that.
  auto& r = repository;
  // A create is answered with the record it made.
  for (const char* path : {"/api/staff/departments/", "/api/staff/positions/", "/api/staff/leave-requests/",
                           "/api/staff/attendance/clock_in/", "/api/staff/scheduled-shifts/", "/api/staff/wage-entries/"}) {
    // These calls return the record they made, and an object with just an id is enough for their
    // readers.
    answer("POST", path, 201, {{"id", 7}});
  }
  // Empty text and nullopt both leave a staff filter out of the query, but a department of 0 is a
  // value and is sent as department=0. Empty text is not handled alike in bodies: a status change
  // drops an empty termination_reason, while a cancelled leave request sends "reason" as "", and
  // the notes of approvals and payments also go out empty. A shift carries template_id only when a
  // template was given.
  const std::vector<Case> cases{
      {"first staff page", [&r]() -> async::Task<void> { co_await r.getStaff(1, std::string(), std::string(), std::nullopt, std::nullopt); },
       "GET", "/api/staff/staff/", {"page=1", "page_size=20"}, nullptr},
      {"filtered staff page",
       [&r]() -> async::Task<void> { co_await r.getStaff(3, std::string("ann"), std::string("active"), std::string("casual"), 0); },
       "GET", "/api/staff/staff/",
       {"department=0", "employment_type=casual", "page=3", "page_size=20", "search=ann", "status=active"}, nullptr},
      {"profile", [&r]() -> async::Task<void> { co_await r.getStaffProfile(12); }, "GET", "/api/staff/staff/12/", {}, nullptr},
      {"update", [&r]() -> async::Task<void> { json body{{"phone", "0700"}}; co_await r.updateStaff(12, std::move(body)); },
       "PATCH", "/api/staff/staff/12/", {}, {{"phone", "0700"}}},
      {"status with a reason", [&r]() -> async::Task<void> { co_await r.updateStaffStatus(12, "terminated", "Left"); },
       "POST", "/api/staff/staff/12/update_status/", {}, {{"status", "terminated"}, {"termination_reason", "Left"}}},
      {"status without a reason", [&r]() -> async::Task<void> { co_await r.updateStaffStatus(12, "active", ""); },
       "POST", "/api/staff/staff/12/update_status/", {}, {{"status", "active"}}},
      {"delete", [&r]() -> async::Task<void> { co_await r.deleteStaff(12); }, "DELETE", "/api/staff/staff/12/", {},
       {{"remove_user", true}}},
      {"dashboard", [&r]() -> async::Task<void> { co_await r.getDashboard(); }, "GET", "/api/staff/staff/dashboard/", {}, nullptr},
      {"clocked in", [&r]() -> async::Task<void> { co_await r.getClockedInStaff(); }, "GET", "/api/staff/staff/clocked_in/", {}, nullptr},
      {"invitations", [&r]() -> async::Task<void> { co_await r.getStaffInvitations(); }, "GET",
       "/api/staff/staff/invitations/", {"status=pending"}, nullptr},
      {"resend", [&r]() -> async::Task<void> { co_await r.resendStaffInvitation(4); }, "POST",
       "/api/staff/staff/invitations/4/resend/", {}, nullptr},
      {"revoke", [&r]() -> async::Task<void> { co_await r.revokeStaffInvitation(4); }, "POST",
       "/api/staff/staff/invitations/4/revoke/", {}, nullptr},
      {"departments", [&r]() -> async::Task<void> { co_await r.getDepartments(); }, "GET", "/api/staff/departments/",
       {"is_active=true"}, nullptr},
      {"new department", [&r]() -> async::Task<void> { json body{{"name", "Bar"}}; co_await r.createDepartment(std::move(body)); }, "POST",
       "/api/staff/departments/", {}, {{"name", "Bar"}}},
      {"delete department", [&r]() -> async::Task<void> { co_await r.deleteDepartment(2); }, "DELETE",
       "/api/staff/departments/2/", {}, nullptr},
      {"positions", [&r]() -> async::Task<void> { co_await r.getPositions(); }, "GET", "/api/staff/positions/",
       {"is_active=true"}, nullptr},
      {"edit position", [&r]() -> async::Task<void> { json body{{"department", 2}}; co_await r.updatePosition(5, std::move(body)); }, "PATCH",
       "/api/staff/positions/5/", {}, {{"department", 2}}},
      {"leave requests", [&r]() -> async::Task<void> { co_await r.getLeaveRequests(); }, "GET",
       "/api/staff/leave-requests/", {}, nullptr},
      {"new leave request",
       [&r]() -> async::Task<void> { co_await r.createLeaveRequest(12, "annual", day(2024, 7, 1), day(2024, 7, 5), 5, "Trip"); },
       "POST", "/api/staff/leave-requests/", {},
       {{"staff", 12}, {"leave_type", "annual"}, {"start_date", "2024-07-01"}, {"end_date", "2024-07-05"},
        {"days_requested", 5}, {"reason", "Trip"}}},
      {"approve leave", [&r]() -> async::Task<void> { co_await r.approveLeaveRequest(8); }, "POST",
       "/api/staff/leave-requests/8/approve/", {}, nullptr},
      {"reject leave", [&r]() -> async::Task<void> { co_await r.rejectLeaveRequest(8, "Busy week"); }, "POST",
       "/api/staff/leave-requests/8/reject/", {}, {{"reason", "Busy week"}}},
      {"cancel leave", [&r]() -> async::Task<void> { co_await r.cancelLeaveRequest(8, ""); }, "POST",
       "/api/staff/leave-requests/8/cancel/", {}, {{"reason", ""}}},
      {"attendance page", [&r]() -> async::Task<void> { co_await r.getAttendance(); }, "GET", "/api/staff/attendance/",
       {"page=1", "page_size=20"}, nullptr},
      {"attendance of one member",
       [&r]() -> async::Task<void> {
         // Fields not named here keep their defaults. isApproved = false must reach the query as
         // is_approved=false; treating false as not set would list approved rows too. The default
         // query shows the other side, with no approval filter sent at all.
         AttendanceQuery query{.page = 2, .pageSize = 50, .staffId = 12, .isApproved = false};
         co_await r.getAttendance(query);
       },
       "GET", "/api/staff/attendance/", {"is_approved=false", "page=2", "page_size=50", "staff=12"}, nullptr},
      {"approve attendance", [&r]() -> async::Task<void> { std::vector<std::int64_t> ids{3, 4}; co_await r.approveAttendance(ids); }, "POST",
       "/api/staff/attendance/approve/", {}, {{"attendance_ids", {3, 4}}, {"manager_notes", ""}}},
      {"clock in", [&r]() -> async::Task<void> { co_await r.clockIn("", 12); }, "POST",
       "/api/staff/attendance/clock_in/", {}, {{"staff_id", 12}, {"clock_in_method", "pin"}, {"notes", ""}}},
      {"clock out", [&r]() -> async::Task<void> { co_await r.clockOut(30); }, "POST",
       "/api/staff/attendance/clock_out/", {}, {{"attendance_id", 30}, {"clock_out_method", "pin"}, {"notes", ""}}},
      {"shift templates", [&r]() -> async::Task<void> { co_await r.getShiftTemplates(); }, "GET",
       "/api/staff/shift-templates/", {}, nullptr},
      {"shifts", [&r]() -> async::Task<void> { co_await r.getShifts(); }, "GET", "/api/staff/scheduled-shifts/", {}, nullptr},
      {"shift without a template",
       [&r]() -> async::Task<void> { co_await r.createShift(12, day(2024, 7, 2), "08:00", "16:00", std::nullopt, ""); },
       "POST", "/api/staff/scheduled-shifts/", {},
       {{"staff_id", 12}, {"shift_date", "2024-07-02"}, {"start_time", "08:00"}, {"end_time", "16:00"},
        {"break_minutes", 30}, {"notes", ""}}},
      {"shift from a template",
       [&r]() -> async::Task<void> { co_await r.createShift(12, day(2024, 7, 2), "08:00", "16:00", 6, "Cover"); },
       "POST", "/api/staff/scheduled-shifts/", {},
       {{"staff_id", 12}, {"shift_date", "2024-07-02"}, {"start_time", "08:00"}, {"end_time", "16:00"},
        {"template_id", 6}, {"break_minutes", 30}, {"notes", "Cover"}}},
      {"commissions", [&r]() -> async::Task<void> { co_await r.getCommissions(); }, "GET", "/api/staff/commissions/", {}, nullptr},
      {"approve commissions", [&r]() -> async::Task<void> { std::vector<std::int64_t> ids{1}; co_await r.approveCommissions(ids); }, "POST",
       "/api/staff/commissions/approve/", {}, {{"commission_ids", {1}}, {"notes", ""}}},
      {"pay commissions", [&r]() -> async::Task<void> { std::vector<std::int64_t> ids{1, 2}; co_await r.markCommissionsPaid(ids, "cash", "R-9", "June"); },
       "POST", "/api/staff/commissions/mark_paid/", {},
       {{"commission_ids", {1, 2}}, {"payment_method", "cash"}, {"payment_reference", "R-9"}, {"notes", "June"}}},
      {"wage entries", [&r]() -> async::Task<void> { co_await r.getWageEntries(); }, "GET", "/api/staff/wage-entries/", {}, nullptr},
      {"new wage entry",
       [&r]() -> async::Task<void> {
         // Fields left unset still go out, as "" or 0.0, so the server receives the full set of
         // keys. The amount is the caller's figure, here 14 x 2.5 = 35.
         WageEntryInput entry{.staffId = 12, .workDate = day(2024, 7, 3), .wageType = "piece_rate", .activityName = "Picking",
                              .unitLabel = "crate", .quantity = 14, .rate = 2.5, .amount = 35, .status = "submitted"};
         // The entry is a local of the coroutine and is not used after this, so it can be moved.
         co_await r.createWageEntry(std::move(entry));
       },
       "POST", "/api/staff/wage-entries/", {},
       {{"staff_id", 12}, {"work_date", "2024-07-03"}, {"wage_type", "piece_rate"}, {"activity_name", "Picking"},
        {"description", ""}, {"unit_label", "crate"}, {"quantity", 14.0}, {"hours", 0.0}, {"rate", 2.5}, {"amount", 35.0},
        {"source_module", ""}, {"source_reference", ""}, {"status", "submitted"}, {"notes", ""}}},
      {"submit wage entry", [&r]() -> async::Task<void> { co_await r.submitWageEntry(9); }, "POST",
       "/api/staff/wage-entries/9/submit/", {}, nullptr},
      {"approve wages", [&r]() -> async::Task<void> { std::vector<std::int64_t> ids{9}; co_await r.approveWageEntries(ids); }, "POST",
       "/api/staff/wage-entries/approve/", {}, {{"wage_entry_ids", {9}}, {"notes", ""}}},
      {"pay wages", [&r]() -> async::Task<void> { std::vector<std::int64_t> ids{9}; co_await r.markWageEntriesPaid(ids, "mobile_money", "", ""); }, "POST",
       "/api/staff/wage-entries/mark_paid/", {},
       {{"wage_entry_ids", {9}}, {"payment_method", "mobile_money"}, {"payment_reference", ""}, {"notes", ""}}},
  };
  // The table must outlive this call, since the tasks reach the repository through the closures
  // stored in it.
  expectCalls(cases);
}

TEST_F(StaffRepositoryTest, AWriteGoesUnderTheCallersKeyElseUnderItsDecisions) {
  // Both creates need a record in their answer; without one they would fail before the header
  // could be compared.
  answer("POST", "/api/staff/attendance/clock_in/", 201, {{"id", 30}});
  answer("POST", "/api/staff/leave-requests/", 201, {{"id", 50}});
  // A key passed by the caller goes out unchanged, so a caller that repeats the write with the
  // same key lets the server recognise the repeat.
  loop.await(repository.clockIn("", 12, std::string("clock-1")));
  EXPECT_EQ(lastRequest().header("X-Idempotency-Key"), "clock-1");
  loop.await(repository.createLeaveRequest(12, "sick", day(2024, 7, 1), day(2024, 7, 1), 1, "", std::string("leave-1")));
  EXPECT_EQ(lastRequest().header("X-Idempotency-Key"), "leave-1");
  // No key is passed here, so the repository has to make one.
  loop.await(repository.clockOut(30));
  // The key is copied into a string because the next call replaces the last request.
  const std::string decided = lastRequest().header("X-Idempotency-Key");
  EXPECT_FALSE(decided.empty());
  // This guards against a key carried over from the write before it, which would make a clock-out
  // look like a repeat of the leave request.
  EXPECT_NE(decided, "leave-1");
  // Answered: the same decision again is another one.
  loop.await(repository.clockOut(30));
  // Once a decision has been answered, its key is spent. If the second clock-out went under the
  // same key, a server that honours idempotency keys could answer it with the first result and not
  // carry it out.
  EXPECT_NE(lastRequest().header("X-Idempotency-Key"), decided);
}

// Each row prepares one answer, runs one call against it and compares the sentence the user would
// get. The same call appears under several statuses, so the rows of a call read together show
// where success ends.
TEST_F(StaffRepositoryTest, StatusesEachCallAcceptsAndHowItFails) {
  struct Case {
    const char* name;
    std::string method;
    std::string path;
    int status;
    json answer;
    Call call;
    std::string failure;  // empty: succeeds
  };
  auto& r = repository;
  // This is the smallest answer that counts as a record, and it is shared by the rows where the
  // call is meant to read one.
  const json record{{"id", 4}};
  // The filters are nullopt here, where the wire test passes empty text; both ask for an
  // unfiltered page.
  auto staffPage = [&r]() -> async::Task<void> { co_await r.getStaff(1, std::nullopt, std::nullopt, std::nullopt, std::nullopt); };
  auto profile = [&r]() -> async::Task<void> { co_await r.getStaffProfile(4); };
  // Finishing without an exception is not enough for a create, so this call also checks that the
  // id comes from the server's record. In the rows that fail, the exception leaves the coroutine
  // before the check is reached.
  auto leave = [&r]() -> async::Task<void> {
    const auto stored = co_await r.createLeaveRequest(4, "annual", day(2024, 1, 2), day(2024, 1, 3), 2, "");
    EXPECT_EQ(stored.id, 4);
  };
  auto shift = [&r]() -> async::Task<void> { co_await r.createShift(4, day(2024, 1, 2), "08:00", "12:00", std::nullopt, ""); };
  // Only the staff id is set, as the answer's status and body decide these rows, not the entry
  // sent.
  auto wage = [&r]() -> async::Task<void> { WageEntryInput entry{.staffId = 4}; co_await r.createWageEntry(entry); };
  auto department = [&r]() -> async::Task<void> { json body{{"name", "Bar"}}; co_await r.createDepartment(std::move(body)); };
  auto clockIn = [&r]() -> async::Task<void> { co_await r.clockIn("", 4); };
  auto clockOut = [&r]() -> async::Task<void> { co_await r.clockOut(4); };
  // Resending an invitation and cancelling leave succeed on a 204 or an empty 202 as well, since
  // neither needs a record back.
  auto resend = [&r]() -> async::Task<void> { co_await r.resendStaffInvitation(4); };
  auto cancel = [&r]() -> async::Task<void> { co_await r.cancelLeaveRequest(4, ""); };
  // A read does not take every 2xx as success: the staff page fails on 203 and the profile on 202,
  // each with its own sentence. A create answered with success but no record is different, because
  // the server may have stored it. It fails with a warning to check the list first, since a plain
  // failure would invite a second entry. For a refusal, the server's text under detail or error
  // replaces the call's own sentence.
  const std::vector<Case> cases{
      {"staff page 203", "GET", "/api/staff/staff/", 203, json::array(), staffPage, "Failed to load staff"},
      {"staff page refused", "GET", "/api/staff/staff/", 403, {{"detail", "You may not see staff."}}, staffPage,
       "You may not see staff."},
      {"profile 202", "GET", "/api/staff/staff/4/", 202, record, profile, "Staff profile not found"},
      {"profile with a wrong type", "GET", "/api/staff/staff/4/", 200, {{"id", 4}, {"employee_id", 7}}, profile,
       "The server returned an invalid response. Please try again."},
      {"profile answered as a list", "GET", "/api/staff/staff/4/", 200, json::array({record}), profile,
       "The server returned an invalid response. Please try again."},
      {"leave request 201", "POST", "/api/staff/leave-requests/", 201, record, leave, ""},
      {"leave request 200 with its record", "POST", "/api/staff/leave-requests/", 200, record, leave, ""},
      {"leave request 200 without a record", "POST", "/api/staff/leave-requests/", 200, json::array(), leave,
       "It may have been recorded - check the list before trying again"},
      {"leave request refused", "POST", "/api/staff/leave-requests/", 400, {{"error", "Overlaps another request."}}, leave,
       "Overlaps another request."},
      {"shift 200 with its record", "POST", "/api/staff/scheduled-shifts/", 200, record, shift, ""},
      {"shift 204", "POST", "/api/staff/scheduled-shifts/", 204, nullptr, shift,
       "It may have been recorded - check the list before trying again"},
      {"wage entry 200 with its record", "POST", "/api/staff/wage-entries/", 200, record, wage, ""},
      {"wage entry 202 without a record", "POST", "/api/staff/wage-entries/", 202, "queued", wage,
       "It may have been recorded - check the list before trying again"},
      {"department 200", "POST", "/api/staff/departments/", 200, record, department, ""},
      {"department 202", "POST", "/api/staff/departments/", 202, record, department, ""},
      {"clock in 200", "POST", "/api/staff/attendance/clock_in/", 200, record, clockIn, ""},
      {"clock in 202", "POST", "/api/staff/attendance/clock_in/", 202, record, clockIn, ""},
      {"clock out 201", "POST", "/api/staff/attendance/clock_out/", 201, record, clockOut, ""},
      {"resend 201", "POST", "/api/staff/staff/invitations/4/resend/", 201, record, resend, ""},
      {"resend 204", "POST", "/api/staff/staff/invitations/4/resend/", 204, nullptr, resend, ""},
      {"cancel any success", "POST", "/api/staff/leave-requests/4/cancel/", 202, nullptr, cancel, ""},
  };
  for (const auto& c : cases) {
    // Several rows share a method and path, so each new answer has to take the place of the one
    // before it.
    answer(c.method, c.path, c.status, c.answer);
    // failureOf gives "(no failure)" when the call succeeds, so the empty failure text of a row is
    // translated to that before comparing.
    EXPECT_EQ(failureOf(c.call()), c.failure.empty() ? "(no failure)" : c.failure) << c.name;
  }
}

// A change answered with no body (a 204, an empty 200) was made without the record coming back: the record
// is read again from the server. A body that is no record stays a failure.
TEST_F(StaffRepositoryTest, AChangeAnsweredWithoutItsRecordReadsItAgain) {
  auto& r = repository;
  // Each row names the change, the path that is read afterwards, the answer to that read and the
  // text expected from the returned record. A staff member is read from the member's own path,
  // whereas departments, positions and attendance are read from their lists and the row with the
  // right id is picked out.
  expectReadAgain({
      {"staff member", "PATCH", "/api/staff/staff/4/", "/api/staff/staff/4/", {{"id", 4}, {"full_name", "Ann Banda"}},
       [&r]() -> async::Task<std::string> {
         // The change sends only a first name, so the full name "Ann Banda" can come only from the
         // second read and not from an echo of the body.
         json body{{"first_name", "Ann"}};
         co_return (co_await r.updateStaff(4, std::move(body))).fullName;
       },
       "Ann Banda"},
      {"department", "PATCH", "/api/staff/departments/4/", "/api/staff/departments/",
       json::array({{{"id", 3}, {"name", "Bar"}}, {{"id", 4}, {"name", "Kitchen"}}}),
       [&r]() -> async::Task<std::string> {
         // The sent name equals the expected one, so the list decides this row: id 3, "Bar",
         // stands first, and taking the first row instead of matching id 4 would give the wrong
         // name.
         json body{{"name", "Kitchen"}};
         co_return (co_await r.updateDepartment(4, std::move(body))).name;
       },
       "Kitchen"},
      {"position", "PATCH", "/api/staff/positions/4/", "/api/staff/positions/", json::array({{{"id", 4}, {"name", "Chef"}}}),
       [&r]() -> async::Task<std::string> {
         // Here too the body and the expected name agree; what the row adds is that a position is
         // looked up in the positions list.
         json body{{"name", "Chef"}};
         co_return (co_await r.updatePosition(4, std::move(body))).name;
       },
       "Chef"},
      {"clock out", "POST", "/api/staff/attendance/clock_out/", "/api/staff/attendance/",
       json::array({{{"id", 4}, {"staff_name", "Ann Banda"}, {"status", "clocked_out"}}}),
       [&r]() -> async::Task<std::string> { co_return (co_await r.clockOut(4)).staffName; }, "Ann Banda"},
  });
}

// A 200, 201 or 204 is the action done (said as not done, the page would call a decision the server took
// failed); a 202, taken for processing, is not done yet.
TEST_F(StaffRepositoryTest, FlagsAreTrueOnceDoneAndRefusalsFail) {
  struct Case {
    const char* name;
    std::string method;
    std::string path;
    int status;
    // Unlike the coroutine lambdas above, these are plain functions that hand back the
    // repository's own task, so the bool it yields reaches the test directly.
    std::function<async::Task<bool>()> call;
    bool flag;
  };
  auto& r = repository;
  // The pairs to compare are approve with 200 and 202, and delete with 204 and 202: the action is
  // the same kind, and only the status turns the flag. Payment of commissions is given a key by
  // the caller, which does not affect the flag.
  const std::vector<Case> cases{
      {"approve 200", "POST", "/api/staff/leave-requests/8/approve/", 200, [&r] { return r.approveLeaveRequest(8); }, true},
      {"approve 202", "POST", "/api/staff/leave-requests/8/approve/", 202, [&r] { return r.approveLeaveRequest(8); }, false},
      {"reject 204", "POST", "/api/staff/leave-requests/8/reject/", 204, [&r] { return r.rejectLeaveRequest(8, "Busy week"); }, true},
      {"status 201", "POST", "/api/staff/staff/4/update_status/", 201, [&r] { return r.updateStaffStatus(4, "active", ""); }, true},
      {"commissions paid 201", "POST", "/api/staff/commissions/mark_paid/", 201,
       [&r] { return r.markCommissionsPaid({3}, "cash", "", "", "commission-key"); }, true},
      {"delete department 204", "DELETE", "/api/staff/departments/2/", 204, [&r] { return r.deleteDepartment(2); }, true},
      {"delete position 202", "DELETE", "/api/staff/positions/2/", 202, [&r] { return r.deletePosition(2); }, false},
      {"submit wage 200", "POST", "/api/staff/wage-entries/9/submit/", 200, [&r] { return r.submitWageEntry(9); }, true},
  };
  for (const auto& c : cases) {
    // The body is an empty object in every row, so the flag can come only from the status.
    answer(c.method, c.path, c.status, json::object());
    EXPECT_EQ(loop.await(c.call()), c.flag) << c.name;
  }
  // A refusal throws with the server's text and does not return false. False is what a 202 gives,
  // so a page can tell "not done yet" from "not allowed".
  answer("POST", "/api/staff/leave-requests/8/approve/", 400, {{"detail", "Already decided."}});
  EXPECT_EQ(failureOf(repository.approveLeaveRequest(8)), "Already decided.");
}

// The whole staff list (the pickers' and the leave dialog's): a page past the last that the server refuses
// ends it, but a gateway's 503 on a page is the server out of reach and fails the list rather than leaving
// it short as if it were whole.
TEST_F(StaffRepositoryTest, TheWholeStaffListFailsOnAGatewaysAnswerRatherThanStoppingShort) {
  // Both runs serve the same full first page and differ only in how page 2 is answered, so the
  // status alone decides between a complete list and a failure.
  for (const int second : {503, 404}) {
    SCOPED_TRACE("page 2 answered " + std::to_string(second));
    // The status is captured by value, so the handler has its own copy for as long as the script
    // is in place.
    script([second](const httplib::Request& request) -> std::optional<contract::Answer> {
      // The handler speaks only for the staff list and gives no answer for other paths.
      if (request.path != "/api/staff/staff/") return std::nullopt;
      // Each page other than the first gets the status under test, with a readable detail in both
      // runs, so the text cannot be what separates them.
      if (request.get_param_value("page") != "1") return contract::Answer{.status = second, .body = {{"detail", "Not here."}}};
      json rows = json::array();
      // Twenty rows fill a page at the page_size of 20 that getStaff sends. A shorter page could
      // be taken as the last one, and page 2 would then not be asked for.
      for (int id = 1; id <= 20; ++id) rows.push_back({{"id", id}, {"full_name", "Member " + std::to_string(id)}});
      // The answer holds no next link or count, so the end of the list has to be found by asking
      // for another page.
      return contract::Answer{.body = {{"results", rows}}};
    });
    if (second == 404) {
      // The 404 ends the list, and the 20 rows already read are kept.
      EXPECT_EQ(loop.await(repository.getAllStaff()).size(), 20u);
    } else {
      // Returning the 20 rows here would hide from the picker that more members may exist, so the
      // call has to throw.
      EXPECT_THROW(loop.await(repository.getAllStaff()), std::exception) << "a list cut short by a 503 was taken as whole";
    }
  }
}

TEST_F(StaffRepositoryTest, ListShapesAndRowsThatCannotBeRead) {
  const json rows = json::array({{{"id", 1}, {"full_name", "Ann"}}, {{"id", 2}, {"full_name", "Bo"}}});
  // The helper asks the server anew on each call, so the answer has to be prepared before it is
  // used. It collects names in the order received, which lets the checks below cover order as well
  // as content.
  auto names = [this] {
    std::vector<std::string> listed;
    for (const auto& row : loop.await(repository.getStaff(1, std::nullopt, std::nullopt, std::nullopt, std::nullopt))) {
      listed.push_back(row.fullName);
    }
    return listed;
  };
  // First a bare array, then the same rows inside a paged object under results; both must give the
  // same list.
  answer("GET", "/api/staff/staff/", 200, rows);
  EXPECT_EQ(names(), (std::vector<std::string>{"Ann", "Bo"}));
  answer("GET", "/api/staff/staff/", 200, {{"count", 2}, {"next", nullptr}, {"previous", nullptr}, {"results", rows}});
  EXPECT_EQ(names(), (std::vector<std::string>{"Ann", "Bo"}));
  // An object without results is an invalid response. Reading it as an empty list would show a
  // staff of nobody instead of an error.
  answer("GET", "/api/staff/staff/", 200, {{"count", 2}});
  EXPECT_EQ(failureOf(repository.getStaff(1, std::nullopt, std::nullopt, std::nullopt, std::nullopt)),
            "The server returned an invalid response. Please try again.");
  // One malformed member (a number under a text key) and a row that is no object are left out.
  answer("GET", "/api/staff/staff/", 200,
         json::array({{{"id", 1}, {"full_name", "Ann"}}, {{"id", 3}, {"full_name", 42}}, "x", {{"id", 2}, {"full_name", "Bo"}}}));
  // Two of the four rows survive, in their order. In a list an unreadable row costs only itself,
  // whereas the same kind of wrong type fails a single profile as a whole.
  EXPECT_EQ(names(), (std::vector<std::string>{"Ann", "Bo"}));

  // The leave reader is tolerant and accepts a row with just an id, so only the bare 7 is dropped.
  answer("GET", "/api/staff/leave-requests/", 200, json::array({{{"id", 5}}, 7}));
  EXPECT_EQ(loop.await(repository.getLeaveRequests()).size(), 1u);
  // Invitations are handed on as JSON and not read into a type: the row without an email stays,
  // and only the entry that is no object goes.
  answer("GET", "/api/staff/staff/invitations/", 200, json::array({{{"id", 1}, {"email", "a@b.c"}}, "pending", {{"id", 2}}}));
  const auto invitations = loop.await(repository.getStaffInvitations());
  // ASSERT ends the test here if the size is wrong, as indexing an empty vector below would be
  // undefined.
  ASSERT_EQ(invitations.size(), 2u);
  // The list is const, and operator[] on a const JSON object requires the key to exist, which
  // holds for the first row.
  EXPECT_EQ(invitations[0]["email"], "a@b.c");

  answer("DELETE", "/api/staff/staff/12/", 204, nullptr);
  // A 204 has no body, so the repository supplies the message itself. The extra parentheses keep
  // the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(loop.await(repository.deleteStaff(12)), (json{{"message", "Staff member deleted."}}));
  // When the server does send a body, its message is passed on and the built-in sentence is not
  // used.
  answer("DELETE", "/api/staff/staff/12/", 200, {{"message", "Removed Ann."}, {"user_removed", true}});
  EXPECT_EQ(loop.await(repository.deleteStaff(12))["message"], "Removed Ann.");
}

}  // namespace
