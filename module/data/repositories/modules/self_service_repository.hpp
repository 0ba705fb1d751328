#pragma once
// The client of the employee self-service endpoints below /api/staff/me/: every call acts on the staff
// record the server links to the signed-in user (no staff identifier is ever sent). The summary, the
// clock, attendance, leave, expense claims, advance and loan requests with their limits, payslips with
// their PDF, and the emergency contact.
//
// Stateless and online only: reads go through the API client's saved reads, writes are never queued.
// Every answer but a 401 is judged here (a 401 still goes through the client's one token refresh): 200 to
// 299 is the body, any other status fails with `messageOf` of its body. A bare 404 means the user has no
// staff record: it fails as `NotLinkedToStaff`. The writes that create something (a clock press, a leave,
// claim or money request) carry the caller's idempotency key.
//
//   SelfServiceRepository me;
//   const MySummary summary = co_await me.summary();
//   co_await me.clock("in", key);

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/expenses/expense_records.hpp"
#include "data/models/staff/attendance.hpp"
#include "data/models/staff/hr_records.hpp"
#include "data/models/staff/self_service.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/services/api_service.hpp"

// The refusal of a user whose account has no staff record: a 404 that named no reason.
class NotLinkedToStaff : public ApiException {
 public:
  using ApiException::ApiException;
};

// Whether `failure` is a `NotLinkedToStaff`.
bool isNotLinkedToStaff(std::exception_ptr failure);

// A receipt sent with a claim: its bytes and the file name they go under.
struct ClaimReceipt {
  std::string bytes;
  std::string fileName;  // "receipt.jpg" when empty
};

class SelfServiceRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  using Key = std::optional<std::string>;  // "X-Idempotency-Key" of a write, when the caller has one

  static constexpr const char* kNotLinked = "Your account is not linked to a staff record. Ask HR to add you.";

  // The failure text of a refused answer: "error", "detail", "message" (the first that gives a non-blank
  // text; a list its items joined with single spaces), else every value of an object, else the
  // not-linked sentence for a 404 and the status sentence for any other status. Raw bytes are read as
  // UTF-8 JSON first.
  static std::string messageOf(const nlohmann::ordered_json& body, int status);
  static std::string messageOfBytes(std::string_view bytes, int status);

  async::Task<MySummary> summary();
  async::Task<MySummary> updateEmergencyContact(std::string name, std::string phone);
  // `action`: "in", "out", "break_start" or "break_end"; the answer's body.
  async::Task<nlohmann::json> clock(std::string action, Key idempotencyKey = std::nullopt);
  async::Task<std::vector<StaffAttendance>> attendance();
  async::Task<std::vector<StaffLeaveRequest>> leave();
  async::Task<StaffLeaveRequest> requestLeave(std::string leaveType, Date firstDay, Date lastDay, std::string reason,
                                              Key idempotencyKey = std::nullopt);
  async::Task<void> cancelLeave(std::int64_t id);
  async::Task<std::vector<ExpenseClaim>> claims();
  // A multipart form; the part "receipt" only with a receipt.
  async::Task<ExpenseClaim> submitClaim(std::string title, double amount, Date paidOn, std::string description,
                                        std::optional<ClaimReceipt> receipt, Key idempotencyKey = std::nullopt);
  async::Task<void> cancelClaim(std::int64_t id);
  async::Task<MyMoney> money();
  // `kind`: "advance" or "loan".
  async::Task<SalaryAdvance> requestMoney(std::string kind, int repaymentMonths, std::string reason, double amount,
                                          Key idempotencyKey = std::nullopt);
  async::Task<void> withdrawMoney(std::int64_t id);
  async::Task<std::vector<StaffPayrollPeriod>> payslips();
  // The bytes only for a 200 of more than 4 bytes starting "%"; else the failure the answer names.
  async::Task<std::string> payslipPdf(std::int64_t id);

 private:
  // A 2xx answer; any other status fails with `messageOf`.
  async::Task<ApiResponse> answered(net::Method method, std::string path, RequestBody data = {},
                                    Key idempotencyKey = std::nullopt);
  // The body of `answered`.
  async::Task<nlohmann::ordered_json> send(net::Method method, std::string path, RequestBody data = {},
                                           Key idempotencyKey = std::nullopt);
  // The record of a GET of `path` whose body must be an object.
  template <typename Record>
  async::Task<Record> record(std::string path);
  // A 2xx answer of a GET of `path` that `accepts` took before the saved reads kept it (`ApiCall::accepts`);
  // any other status fails with `messageOf`.
  async::Task<ApiResponse> readAnswer(std::string path, std::function<void(const ApiResponse&)> accepts);
  // The record a write's success sent back (`createdBody`, read as the repositories' answers are:
  // `callRethrowingTyped`): one that holds no record, or none that reads as one, may have been recorded.
  template <typename Record>
  async::Task<Record> written(net::Method method, std::string path, RequestBody data, Key idempotencyKey = std::nullopt);
  // The records of a GET whose body (or its "results", or its "items") is a list of objects; anything else
  // fails the read.
  template <typename Record>
  async::Task<std::vector<Record>> records(std::string path);
};
