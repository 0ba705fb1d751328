/*
 * Maps staff operations to HTTP calls under one path prefix and turns their answers into typed
 * records, raw JSON or a yes or no. Most reads hand `readAccepted` a function that checks and
 * parses the answer, lists doing so through `staffRows`. Creates go through `sendCreate`; updates
 * and clocking out go through `sendWrite` and then `writtenRecord`, which is also given a way to
 * read the record again. Approvals and similar steps go through `action`. Every method except
 * `read`, `action` and `remove` passes what it catches to `rethrowTyped`, so those three leave
 * exceptions to their callers.
 */
#include "data/repositories/modules/staff_repository.hpp"

#include <utility>

#include <fmt/format.h>

#include "async/log.hpp"
#include "core/utils/json_fields.hpp"
#include "data/services/api_status.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/page_walk.hpp"
#include "data/services/shared_decisions.hpp"

namespace {

using json = nlohmann::json;

// `rest` carries no leading slash and keeps its trailing one. "staff/7/" becomes
// "/api/staff/staff/7/": the first "staff" is the prefix shared by all sections, the second the
// collection of staff members.
std::string staffPath(std::string_view rest) { return fmt::format("/api/staff/{}", rest); }

// The rows of a list answered with 200 (else the call's own sentence). A row that cannot be read is left
// out and its id logged: one malformed member must not empty the list.
template <typename Record>
std::vector<Record> readableStaffRows(const ApiResponse& answer, const char* sentence) {
  // The status is checked before the body is read, so that an error's body is not taken for a list
  // of rows.
  if (answer.status != 200) failCall(sentence);
  std::vector<Record> records;
  for (const auto& row : BaseRepository::listEntries(json(answer.data))) {
    try {
      // Only a `JsonReadError` costs a single row. Any other exception leaves the loop and fails
      // the whole list.
      records.push_back(Record::fromJson(row));
    } catch (const JsonReadError& error) {
      // Fields are looked up only in an object. A row that is a bare number or text, or an object
      // with no id, is logged with "none".
      const json* id = row.is_object() ? JsonFields(row).find("id") : nullptr;
      async::logWarning("{}: a row (id {}) could not be read and is left out: {}", answer.path,
                        id != nullptr ? id->dump() : "none", error.what());
    }
  }
  return records;
}

// Whether an action's success `status` says it is done: a 200, 201 or 204 (a 201 or 204 taken as not done
// would be said as failed and, pressed again, go out as a new decision under a new key); a 202 is taken for
// processing, not done, so the page reads its list again to show where it stands.
bool actionDone(int status) { return isSuccessStatus(status) && status != 202; }

// Demands one exact status, so with 200 wanted even a 204 fails. This is stricter than
// `actionDone`, and suits reads that need a body to parse.
void needStatus(const ApiResponse& answer, int status, const char* sentence) {
  if (answer.status != status) failCall(sentence);
}

// `readableStaffRows` of a GET of `target` with `query` (null: none); an answer that holds no list fails the
// read before the saved reads keep it, so the copy saved before stays for the next read offline.
template <typename Record>
async::Task<std::vector<Record>> staffRows(ApiService& api, std::string target, json query, const char* sentence) {
  // `target` and `query` are taken by value because a coroutine can be suspended after the
  // caller's own expressions have ended; a reference parameter could then dangle.
  ApiCall call{.queryParameters = std::move(query)};
  // The lambda copies only the pointer to `sentence`. The callers here pass string literals, which
  // last as long as the program, so it is still valid when the answer arrives. A sentence built at
  // run time would need an owner that outlives the read.
  auto read = [sentence](const ApiResponse& answer) { return readableStaffRows<Record>(answer, sentence); };
  co_return co_await readAccepted(api, std::move(target), std::move(call), read);
}

}  // namespace

// Gives back the answer as it came, without checking its status or mapping exceptions; both are
// left to the caller.
async::Task<ApiResponse> StaffRepository::read(std::string target, json query) {
  ApiCall call{.queryParameters = std::move(query)};
  co_return co_await apiService.get(std::move(target), std::move(call));
}

// Posts and reduces the answer to `actionDone`: a 200 gives true, a 202 gives false, and so does a
// refusal that comes back as an answer. False therefore means "not known to be done", not
// necessarily "refused". Exceptions pass through to the calling method's handler.
async::Task<bool> StaffRepository::action(std::string target, RequestBody body, Key idempotencyKey) {
  const ApiResponse answer =
      co_await sendWrite(apiService, net::Method::post, std::move(target), std::move(body), std::move(idempotencyKey));
  co_return actionDone(answer.status);
}

// The delete counterpart of `action`, judged by the same rule. `deleteStaff` does not use it,
// because it sends a body and returns the answer's JSON rather than a yes or no.
async::Task<bool> StaffRepository::remove(std::string target) {
  const ApiResponse answer = co_await sendDeleteReadBack(apiService, std::move(target));
  co_return actionDone(answer.status);
}

// ---- staff members and invitations ----

async::Task<std::vector<StaffProfileListItem>> StaffRepository::getStaff(int page, std::optional<std::string> search,
                                                                         std::optional<std::string> status,
                                                                         std::optional<std::string> employmentType,
                                                                         std::optional<std::int64_t> departmentId) {
  try {
    json query{{"page", page}, {"page_size", kPageSize}};
    // An empty filter counts as no filter, so its parameter is left out rather than sent blank.
    // With only `search` set to "ann", the query holds page, page_size and search.
    if (search && !search->empty()) query["search"] = std::move(*search);
    if (status && !status->empty()) query["status"] = std::move(*status);
    if (employmentType && !employmentType->empty()) query["employment_type"] = std::move(*employmentType);
    if (departmentId) query["department"] = *departmentId;
    // The task is awaited inside the try block, so a failure that comes up while the request is
    // under way also reaches the handler below.
    co_return co_await staffRows<StaffProfileListItem>(apiService, staffPath("staff/"), std::move(query), "Failed to load staff");
  } catch (...) {
    // `rethrowTyped` has to throw. No `co_return` follows, and a coroutine that owes a value must
    // not run off its end; in the methods returning void, a plain return here would look like
    // success. `std::current_exception` must be called inside the handler, where it still holds
    // the caught exception.
    rethrowTyped(std::current_exception());
  }
}

async::Task<std::vector<StaffProfileListItem>> StaffRepository::getAllStaff(std::optional<std::string> status) {
  try {
    json query = json::object();
    if (status && !status->empty()) query["status"] = std::move(*status);
    // Only the status filter is put in the query here; the page size and the page limit are given
    // to the walk as settings of their own.
    PageWalk walk{.path = staffPath("staff/"), .query = std::move(query), .pageSize = kPageSize,
                  .fullPage = PageWalk::FullPage::continuesWhenUntold, .maxPages = kAllStaffPages,
                  .refusalEnds = true};
    // The walk collects rows as raw JSON and they become records only once it has ended, so a row
    // that cannot be read does not interrupt the paging.
    walk.readRows = everyListEntry;
    const WalkedPages pages = co_await walkPages(std::move(walk));
    // When not even one page was read, this is a failed load. Returning an empty vector would tell
    // the page that there are no staff.
    if (pages.pages == 0) failCall("Failed to load staff");
    // Reaching the page limit with more to come is an error, because a cut-off list would look
    // like the full one. Both tests are needed: a list that ends exactly on the last allowed page
    // is complete and is returned.
    if (!pages.complete && pages.pages >= kAllStaffPages) {
      failCall("The staff list is longer than this device reads at once. Narrow it with a search.");
    }
    std::vector<StaffProfileListItem> staff;
    // An upper bound: unreadable rows are skipped below, so the result can be shorter than the
    // rows walked.
    staff.reserve(pages.rows.size());
    for (const auto& row : pages.rows) {
      try {
        staff.push_back(StaffProfileListItem::fromJson(row));
      } catch (const JsonReadError& error) {
        async::logWarning("A staff row could not be read and is left out: {}", error.what());
      }
    }
    co_return staff;
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<StaffProfile> StaffRepository::getStaffProfile(std::int64_t id) {
  try {
    // This check runs on the answer inside `readAccepted`, so a wrong status or an unreadable
    // profile fails the read itself. Every status but 200 gives the same sentence, not only a 404.
    auto profile = [](const ApiResponse& answer) {
      needStatus(answer, 200, "Staff profile not found");
      return StaffProfile::fromJson(answerObject(answer));
    };
    co_return co_await readAccepted(apiService, staffPath(fmt::format("staff/{}/", id)), profile);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<StaffProfile> StaffRepository::updateStaff(std::int64_t id, json body) {
  try {
    const ApiResponse answer =
        co_await sendWrite(apiService, net::Method::patch, staffPath(fmt::format("staff/{}/", id)), std::move(body));
    // Given as a callable so that the extra GET is made only if `writtenRecord` calls it. It
    // captures `this`, so the repository must outlive the pending update.
    auto readAgain = [this, id]() { return getStaffProfile(id); };
    co_return co_await writtenRecord<StaffProfile>(answer, "Failed to update staff member", readAgain);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<bool> StaffRepository::updateStaffStatus(std::int64_t id, std::string status, std::string terminationReason) {
  try {
    // One pair in double braces makes an object, {"status": ...}, because the JSON library reads a
    // list of pairs that start with a text as an object.
    json body{{"status", std::move(status)}};
    // The reason is added only when there is one; otherwise the key is absent rather than an empty
    // text.
    if (!terminationReason.empty()) body["termination_reason"] = std::move(terminationReason);
    co_return co_await action(staffPath(fmt::format("staff/{}/update_status/", id)), std::move(body));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<json> StaffRepository::deleteStaff(std::int64_t id) {
  try {
    // This delete carries a body: `remove_user` is set on each call and is not the caller's
    // choice.
    json body{{"remove_user", true}};
    // Its answer lost, the delete went through when the staff member is gone from the server.
    const ApiResponse answer = co_await sendDeleteReadBack(apiService, staffPath(fmt::format("staff/{}/", id)), std::move(body));
    needSuccess(answer, "Failed to delete staff member");
    // An answer without an object, such as a 204 with no body, is replaced by a message of the
    // same general shape, so the caller gets an object either way.
    if (answer.data.is_object()) co_return json(answer.data);
    co_return json{{"message", "Staff member deleted."}};
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<StaffDashboard> StaffRepository::getDashboard() {
  try {
    // Parsing happens within the read, as for the staff profile, so an answer that is no dashboard
    // fails there and not later in the page.
    auto dashboard = [](const ApiResponse& answer) {
      needStatus(answer, 200, "Failed to load staff dashboard");
      return StaffDashboard::fromJson(answerObject(answer));
    };
    co_return co_await readAccepted(apiService, staffPath("staff/dashboard/"), dashboard);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<std::vector<ClockedInStaff>> StaffRepository::getClockedInStaff() {
  try {
    // The null query means that no parameters are sent. Other lists below that take no filter do
    // the same.
    co_return co_await staffRows<ClockedInStaff>(apiService, staffPath("staff/clocked_in/"), nullptr, "Failed to load clocked-in staff");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<std::vector<json>> StaffRepository::getStaffInvitations() {
  try {
    // Invitations have no record type here and are handed on as JSON objects. Entries that are not
    // objects are dropped without a log line, unlike in `readableStaffRows`.
    auto invitations = [](const ApiResponse& answer) {
      needStatus(answer, 200, "Failed to load staff invitations");
      std::vector<json> rows;
      for (const auto& row : listEntries(json(answer.data))) {
        if (row.is_object()) rows.push_back(row);
      }
      return rows;
    };
    // Only pending invitations are asked for. The narrowing is left to the server; the rows are
    // not checked for their status afterwards.
    ApiCall call{.queryParameters = {{"status", "pending"}}};
    co_return co_await readAccepted(apiService, staffPath("staff/invitations/"), std::move(call), invitations);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<void> StaffRepository::resendStaffInvitation(std::int64_t id) {
  try {
    // The path alone says what to do, so the body is empty. The method returns nothing, which
    // makes an exception the only sign of failure.
    const ApiResponse answer = co_await sendWrite(apiService, net::Method::post, staffPath(fmt::format("staff/invitations/{}/resend/", id)), RequestBody());
    needSuccess(answer, "Failed to resend invitation");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<void> StaffRepository::revokeStaffInvitation(std::int64_t id) {
  try {
    // Works as the resend does, with the invitation named in the path and `needSuccess` deciding
    // whether to fail.
    const ApiResponse answer = co_await sendWrite(apiService, net::Method::post, staffPath(fmt::format("staff/invitations/{}/revoke/", id)), RequestBody());
    needSuccess(answer, "Failed to revoke invitation");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// ---- departments and positions ----

async::Task<std::vector<StaffDepartment>> StaffRepository::getDepartments() {
  try {
    // Asks for active departments only. `updateDepartment` reads back through this method, so this
    // filter also limits which records its read-back can find.
    json query{{"is_active", true}};
    co_return co_await staffRows<StaffDepartment>(apiService, staffPath("departments/"), std::move(query), "Failed to load departments");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<StaffDepartment> StaffRepository::createDepartment(json body, Key idempotencyKey) {
  try {
    // The caller's key goes with the request, so that a repeat of the same decision can be
    // recognised as one create and not two. A new department needs a new key.
    co_return co_await sendCreate<StaffDepartment>(apiService, staffPath("departments/"), std::move(body),
                                                 std::move(idempotencyKey), "Failed to create department");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<StaffDepartment> StaffRepository::updateDepartment(std::int64_t id, json body) {
  try {
    const ApiResponse answer = co_await sendWrite(apiService, net::Method::patch,
                                                 staffPath(fmt::format("departments/{}/", id)), std::move(body));
    // Departments are read back from the list, where `listedRecord` picks the one with this id.
    // The lambda is itself a coroutine, and its captures live in the lambda object rather than in
    // the coroutine's frame, so that object must stay alive until the task it returned has
    // finished. As a named local it lives until this method ends.
    auto readAgain = [this, id]() -> async::Task<StaffDepartment> { co_return listedRecord(co_await getDepartments(), id); };
    co_return co_await writtenRecord<StaffDepartment>(answer, "Failed to update department", readAgain);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<bool> StaffRepository::deleteDepartment(std::int64_t id) {
  try {
    // True after a 200 or 204, false after a 202, when the department may still be listed.
    co_return co_await remove(staffPath(fmt::format("departments/{}/", id)));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<std::vector<StaffPosition>> StaffRepository::getPositions() {
  try {
    // As with departments, this filter also decides what the read-back in `updatePosition` can
    // find.
    json query{{"is_active", true}};
    co_return co_await staffRows<StaffPosition>(apiService, staffPath("positions/"), std::move(query), "Failed to load positions");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<StaffPosition> StaffRepository::createPosition(json body, Key idempotencyKey) {
  try {
    co_return co_await sendCreate<StaffPosition>(apiService, staffPath("positions/"), std::move(body),
                                                 std::move(idempotencyKey), "Failed to create position");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<StaffPosition> StaffRepository::updatePosition(std::int64_t id, json body) {
  try {
    const ApiResponse answer = co_await sendWrite(apiService, net::Method::patch,
                                                 staffPath(fmt::format("positions/{}/", id)), std::move(body));
    // Follows the read-back in `updateDepartment`, with the same need for the lambda and the
    // repository to outlive the awaited task.
    auto readAgain = [this, id]() -> async::Task<StaffPosition> { co_return listedRecord(co_await getPositions(), id); };
    co_return co_await writtenRecord<StaffPosition>(answer, "Failed to update position", readAgain);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<bool> StaffRepository::deletePosition(std::int64_t id) {
  try {
    co_return co_await remove(staffPath(fmt::format("positions/{}/", id)));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// ---- leave requests ----

async::Task<std::vector<StaffLeaveRequest>> StaffRepository::getLeaveRequests() {
  try {
    co_return co_await staffRows<StaffLeaveRequest>(apiService, staffPath("leave-requests/"), nullptr, "Failed to load records");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<StaffLeaveRequest> StaffRepository::createLeaveRequest(std::int64_t staffId, std::string leaveType,
                                                                   Date startDate, Date endDate, int daysRequested,
                                                                   std::string reason, Key idempotencyKey) {
  try {
    // `daysRequested` is sent as given and is not worked out from the dates. A request from Monday
    // to Friday with 3 days goes out as 3, so the caller must keep the two in step.
    json body{{"staff", staffId},
              {"leave_type", std::move(leaveType)},
              {"start_date", formatIsoDate(startDate)},
              {"end_date", formatIsoDate(endDate)},
              {"days_requested", daysRequested},
              {"reason", std::move(reason)}};
    co_return co_await sendCreate<StaffLeaveRequest>(apiService, staffPath("leave-requests/"), std::move(body),
                                                 std::move(idempotencyKey), "Failed to create leave request");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<bool> StaffRepository::approveLeaveRequest(std::int64_t id) {
  try {
    // No body and no key are passed, so the defaults of `action` apply; the id in the path is the
    // whole request.
    co_return co_await action(staffPath(fmt::format("leave-requests/{}/approve/", id)));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<bool> StaffRepository::rejectLeaveRequest(std::int64_t id, std::string reason) {
  try {
    // The reason is sent even when it is empty, unlike the termination reason in
    // `updateStaffStatus`.
    json body{{"reason", std::move(reason)}};
    co_return co_await action(staffPath(fmt::format("leave-requests/{}/reject/", id)), std::move(body));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<void> StaffRepository::cancelLeaveRequest(std::int64_t id, std::string reason) {
  try {
    json body{{"reason", std::move(reason)}};
    co_await action(staffPath(fmt::format("leave-requests/{}/cancel/", id)), std::move(body));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// ---- attendance and clock ----

async::Task<std::vector<StaffAttendance>> StaffRepository::getAttendance(AttendanceQuery filter) {
  try {
    json query{{"page", filter.page}, {"page_size", filter.pageSize}};
    if (filter.staffId) query["staff"] = *filter.staffId;
    // This tests whether the filter is set, not its value: false is sent as is_approved=false and
    // asks for unapproved records, while an unset filter leaves the parameter out and asks for
    // both.
    if (filter.isApproved) query["is_approved"] = *filter.isApproved;
    co_return co_await staffRows<StaffAttendance>(apiService, staffPath("attendance/"), std::move(query), "Failed to load attendance");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<bool> StaffRepository::approveAttendance(std::vector<std::int64_t> ids) {
  try {
    // All ids go in one request and come back as one yes or no, so the result does not say which
    // record failed. The notes field is sent empty.
    json body{{"attendance_ids", std::move(ids)}, {"manager_notes", ""}};
    co_return co_await action(staffPath("attendance/approve/"), std::move(body));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<StaffAttendance> StaffRepository::clockIn(std::string notes, std::int64_t staffId, Key idempotencyKey) {
  try {
    // The method is fixed to "pin" for clocking in here, and `clockOut` sends the same value under
    // its own field name.
    json body{{"staff_id", staffId}, {"clock_in_method", "pin"}, {"notes", std::move(notes)}};
    co_return co_await sendCreate<StaffAttendance>(apiService, staffPath("attendance/clock_in/"), std::move(body),
                                                 std::move(idempotencyKey), "Failed to clock in");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<StaffAttendance> StaffRepository::clockOut(std::int64_t attendanceId, Key idempotencyKey) {
  try {
    json body{{"attendance_id", attendanceId}, {"clock_out_method", "pin"}, {"notes", ""}};
    // Clocking out changes an existing attendance record, so it is sent as a write and read with
    // `writtenRecord`, where `clockIn` creates a record and uses `sendCreate`.
    const ApiResponse answer = co_await sendWrite(apiService, net::Method::post, staffPath("attendance/clock_out/"),
                                                 std::move(body), std::move(idempotencyKey));
    auto readAgain = [this, attendanceId]() -> async::Task<StaffAttendance> {
      // The re-read uses the default attendance filter, which covers one page; `listedRecord`
      // looks for the id among those rows only. Changing the defaults of `AttendanceQuery` changes
      // what can be found here.
      co_return listedRecord(co_await getAttendance(), attendanceId);
    };
    co_return co_await writtenRecord<StaffAttendance>(answer, "Failed to clock out", readAgain);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// ---- shifts ----

async::Task<std::vector<StaffShiftTemplate>> StaffRepository::getShiftTemplates() {
  try {
    co_return co_await staffRows<StaffShiftTemplate>(apiService, staffPath("shift-templates/"), nullptr, "Failed to load records");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<std::vector<StaffScheduledShift>> StaffRepository::getShifts() {
  try {
    co_return co_await staffRows<StaffScheduledShift>(apiService, staffPath("scheduled-shifts/"), nullptr, "Failed to load records");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<StaffScheduledShift> StaffRepository::createShift(std::int64_t staffId, Date shiftDate, std::string startTime,
                                                              std::string endTime, std::optional<std::int64_t> templateId,
                                                              std::string notes, Key idempotencyKey) {
  try {
    // The times are passed on as text and not compared, so a night shift from 22:00 to 06:00 goes
    // out unchanged under its one shift date. The break is 30 minutes for each shift created here.
    json body{{"staff_id", staffId},
              {"shift_date", formatIsoDate(shiftDate)},
              {"start_time", std::move(startTime)},
              {"end_time", std::move(endTime)},
              {"break_minutes", 30},
              {"notes", std::move(notes)}};
    // Without a template the field is left out altogether, not sent as null.
    if (templateId) body["template_id"] = *templateId;
    co_return co_await sendCreate<StaffScheduledShift>(apiService, staffPath("scheduled-shifts/"), std::move(body),
                                                 std::move(idempotencyKey), "Failed to create shift");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// ---- commissions ----

async::Task<std::vector<StaffCommission>> StaffRepository::getCommissions() {
  try {
    co_return co_await staffRows<StaffCommission>(apiService, staffPath("commissions/"), nullptr, "Failed to load records");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<bool> StaffRepository::approveCommissions(std::vector<std::int64_t> ids) {
  try {
    // One request covers the whole batch, and its single result stands for all the ids.
    json body{{"commission_ids", std::move(ids)}, {"notes", ""}};
    co_return co_await action(staffPath("commissions/approve/"), std::move(body));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<bool> StaffRepository::markCommissionsPaid(std::vector<std::int64_t> ids, std::string paymentMethod,
                                                       std::string paymentReference, std::string notes,
                                                       Key idempotencyKey) {
  try {
    json body{{"commission_ids", std::move(ids)},
              {"payment_method", std::move(paymentMethod)},
              {"payment_reference", std::move(paymentReference)},
              {"notes", std::move(notes)}};
    // The key is passed on here, unlike in `approveCommissions`. A repeat of the same payment must
    // carry the same key, or it counts as a new decision.
    co_return co_await action(staffPath("commissions/mark_paid/"), std::move(body), std::move(idempotencyKey));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// ---- wage entries ----

async::Task<std::vector<StaffWageEntry>> StaffRepository::getWageEntries() {
  try {
    co_return co_await staffRows<StaffWageEntry>(apiService, staffPath("wage-entries/"), nullptr, "Failed to load records");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<StaffWageEntry> StaffRepository::createWageEntry(WageEntryInput entry, Key idempotencyKey) {
  try {
    // Quantity, hours, rate and amount are sent side by side and none is derived from the others:
    // 8 hours at a rate of 12 does not fill in 96, so the caller must set the amount. The two
    // source fields are sent empty, and the first status is the caller's choice.
    json body{{"staff_id", entry.staffId},
              {"work_date", formatIsoDate(entry.workDate)},
              {"wage_type", std::move(entry.wageType)},
              {"activity_name", std::move(entry.activityName)},
              {"description", std::move(entry.description)},
              {"unit_label", std::move(entry.unitLabel)},
              {"quantity", entry.quantity},
              {"hours", entry.hours},
              {"rate", entry.rate},
              {"amount", entry.amount},
              {"source_module", ""},
              {"source_reference", ""},
              {"status", std::move(entry.status)},
              {"notes", std::move(entry.notes)}};
    co_return co_await sendCreate<StaffWageEntry>(apiService, staffPath("wage-entries/"), std::move(body),
                                                 std::move(idempotencyKey), "Failed to create wage entry");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<bool> StaffRepository::submitWageEntry(std::int64_t id) {
  try {
    // Submitting acts on a single entry by its path, whereas approving and paying below take a
    // list of ids in the body.
    co_return co_await action(staffPath(fmt::format("wage-entries/{}/submit/", id)));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<bool> StaffRepository::approveWageEntries(std::vector<std::int64_t> ids) {
  try {
    // The list is sent under `wage_entry_ids`; the commission calls use the same layout but name
    // it `commission_ids`.
    json body{{"wage_entry_ids", std::move(ids)}, {"notes", ""}};
    co_return co_await action(staffPath("wage-entries/approve/"), std::move(body));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<bool> StaffRepository::markWageEntriesPaid(std::vector<std::int64_t> ids, std::string paymentMethod,
                                                       std::string paymentReference, std::string notes,
                                                       Key idempotencyKey) {
  try {
    json body{{"wage_entry_ids", std::move(ids)},
              {"payment_method", std::move(paymentMethod)},
              {"payment_reference", std::move(paymentReference)},
              {"notes", std::move(notes)}};
    // The same flow as `markCommissionsPaid`, including the key: reuse it when repeating this
    // payment and take a new one for another.
    co_return co_await action(staffPath("wage-entries/mark_paid/"), std::move(body), std::move(idempotencyKey));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}
