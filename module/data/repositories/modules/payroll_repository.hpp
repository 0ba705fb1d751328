#pragma once
// The client of the server's payroll endpoints below /api/staff/: pay runs and their life-cycle actions,
// the staff a new run may take, the pay-run workbooks, payslips, the statutory settings, pay components
// and their assignment, leave policies and balances, salary advances and staff loans, and the HR overview.
//
// Stateless and online only: reads go through the API client's saved reads, writes are never queued. Every
// answer but a 401 is taken in and judged here (a 401 still goes through the client's one token refresh
// and repeat): 200 to 299 is the body, any other status fails with `messageFrom` of its body. A list whose
// body has another shape reads as empty, an object answer that is no object as {}. Every failure is an
// `ApiException` whose text is the message for the user.
//
//   PayrollRepository payroll;
//   const PayRunList runs = co_await payroll.getPayRuns();
//   const PayRunActionResult made = co_await payroll.createPayRun("monthly", name, payDay, end, start, {}, key);

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/staff/payroll.hpp"
#include "data/models/staff/staff_pay_records.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/services/api_service.hpp"

// The first page of pay runs (up to 100), and whether the server has more after it.
struct PayRunList {
  std::vector<PayRun> runs = {};
  bool more = false;

  bool operator==(const PayRunList&) const = default;
};

// The first page of payslips (up to 200), and whether the server has more after it.
struct PayslipList {
  std::vector<StaffPayrollPeriod> payslips = {};
  bool more = false;

  bool operator==(const PayslipList&) const = default;
};

// The staff a new pay run may take for a frequency and period.
struct PayRunEligibility {
  std::int64_t otherFrequencyCount = 0;  // staff paid on another schedule
  std::vector<EligibleStaff> staff = {};

  bool operator==(const PayRunEligibility&) const = default;
};

class PayrollRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  static constexpr int kPayRunPageSize = 100;
  static constexpr int kPayslipPageSize = 200;
  using Key = std::optional<std::string>;  // "X-Idempotency-Key" of a creation, when the caller has one

  // The failure text of an answer: "error", "detail", "message" (the first that gives a non-blank text; a
  // list gives its items joined with single spaces), else every entry of an object, else the items of a
  // non-empty list, else the status sentence. A body of raw bytes is read as UTF-8 JSON first.
  static std::string messageFrom(const nlohmann::ordered_json& body, int status);
  static std::string messageFromBytes(std::string_view bytes, int status);
  // The bytes of a workbook answer: only a 200 of more than 4 bytes starting "PK\x03\x04"; else the failure text.
  static std::pair<std::optional<std::string>, std::string> workbookOf(int status, std::string bytes);

  // ---- pay runs ----
  async::Task<PayRunList> getPayRuns();
  async::Task<PayRun> getPayRun(std::int64_t id);
  // "staff_ids" only when `staffIds` holds some; "notes" always, empty.
  async::Task<PayRunActionResult> createPayRun(std::string frequency, std::string name, Date payDate, Date periodEnd,
                                               Date periodStart, std::optional<std::vector<std::int64_t>> staffIds,
                                               Key idempotencyKey = std::nullopt);
  async::Task<PayRun> updatePayRun(std::int64_t id, std::string name, std::optional<Date> payDate);
  async::Task<PayRunEligibility> eligibleStaff(std::string frequency, Date periodEnd, Date periodStart);
  async::Task<PayRunActionResult> submit(std::int64_t id);
  async::Task<PayRunActionResult> approve(std::int64_t id);
  async::Task<PayRunActionResult> returnToDraft(std::int64_t id);
  async::Task<PayRunActionResult> cancel(std::int64_t id);
  async::Task<PayRunActionResult> recompute(std::int64_t id);
  async::Task<PayRunActionResult> addStaff(std::int64_t id, std::vector<std::int64_t> staffIds);
  async::Task<PayRunActionResult> removePayslip(std::int64_t id, std::int64_t payslipId);
  async::Task<PayRunActionResult> markPaid(std::int64_t id, std::string notes, Date paymentDate,
                                           std::string paymentMethod, std::string paymentReference,
                                           Key idempotencyKey = std::nullopt);
  async::Task<PayRunActionResult> emailPayslips(std::int64_t id);
  async::Task<std::string> registerWorkbook(std::int64_t id);
  async::Task<std::string> paymentScheduleWorkbook(std::int64_t id);

  // ---- payslips ----
  async::Task<std::vector<StaffPayrollPeriod>> getPayslips(std::optional<std::int64_t> staffId = std::nullopt);
  // The same first page with whether the server holds more.
  async::Task<PayslipList> getPayslipList(std::optional<std::int64_t> staffId = std::nullopt);
  async::Task<StaffPayrollPeriod> getPayslip(std::int64_t id);
  async::Task<StaffPayrollPeriod> recomputePayslip(std::int64_t id);
  async::Task<StaffPayrollPeriod> adjustPayslip(std::int64_t id, std::optional<double> manualDeduction,
                                                std::optional<std::string> notes);
  // The answer's "message", or "Payslip emailed".
  async::Task<std::string> emailPayslip(std::int64_t id);

  // ---- settings, components and leave ----
  async::Task<PayrollSettings> getSettings();
  async::Task<PayrollSettings> saveSettings(PayrollSettings settings);
  async::Task<std::vector<PayComponent>> getComponents();
  async::Task<PayComponent> saveComponent(nlohmann::json body, std::optional<std::int64_t> id = std::nullopt,
                                          Key idempotencyKey = std::nullopt);
  async::Task<std::vector<StaffPayComponent>> getStaffComponents(std::optional<std::int64_t> staffId = std::nullopt);
  async::Task<StaffPayComponent> saveStaffComponent(nlohmann::json body, std::optional<std::int64_t> id = std::nullopt);
  async::Task<std::vector<LeavePolicy>> getLeavePolicies();
  async::Task<LeavePolicy> updateLeavePolicy(std::int64_t id, bool isPaid, double daysPerYear);
  async::Task<std::vector<StaffLeaveBalances>> getLeaveBalances(std::optional<std::int64_t> staffId = std::nullopt);
  async::Task<HrOverview> getOverview();

  // ---- advances and loans ----
  async::Task<std::vector<SalaryAdvance>> getAdvances(std::optional<std::int64_t> staffId = std::nullopt);
  async::Task<SalaryAdvance> createAdvance(std::int64_t staffId, std::string kind, double amount, int repaymentMonths,
                                           std::string reason, bool payNow, std::optional<Date> issuedOn,
                                           std::string paymentMethod, std::string paymentReference,
                                           Key idempotencyKey = std::nullopt);
  async::Task<SalaryAdvance> approveAdvance(std::int64_t id);
  async::Task<SalaryAdvance> rejectAdvance(std::int64_t id, std::string note);
  async::Task<SalaryAdvance> cancelAdvance(std::int64_t id);
  async::Task<SalaryAdvance> payOutAdvance(std::int64_t id, Date paidOn, std::string paymentMethod,
                                           std::string paymentReference, Key idempotencyKey = std::nullopt);
  async::Task<SalaryAdvance> updateAdvanceInstallment(std::int64_t id, double installment);

 private:
  // The body of a 2xx answer; any other status fails with `messageFrom`. Only a GET sends `query`, and
  // `accepts` (`ApiCall::accepts`).
  async::Task<nlohmann::ordered_json> send(net::Method method, std::string path, nlohmann::json query = nullptr,
                                           RequestBody data = {}, Key idempotencyKey = std::nullopt,
                                           std::function<void(const ApiResponse&)> accepts = {});
  // The body of a GET of `path` with `query` read by `read` (`readAcceptedThrough`): judged before the saved
  // reads keep it, so an answer it refuses fails the read and leaves the copy saved before; a status other than
  // 2xx fails as `send` does.
  template <typename Read>
  auto readBody(std::string path, nlohmann::json query, Read read)
      -> async::Task<std::decay_t<std::invoke_result_t<Read&, const nlohmann::json&>>>;
  // The body of a write's success: an object as it came, {} for none; any other body tells nothing of what
  // the server did, so the write may have been recorded (`AnsweredWithoutRecord`).
  async::Task<nlohmann::json> object(net::Method method, std::string path, RequestBody data = {},
                                     Key idempotencyKey = std::nullopt);
  // A GET whose body (or its "results") is a list: its object items in order; anything else none.
  async::Task<nlohmann::json> rows(std::string path, nlohmann::json query = nullptr);
  async::Task<PayRunActionResult> runAction(std::int64_t id, std::string_view action, nlohmann::json body = nullptr,
                                            Key idempotencyKey = std::nullopt);
  // The advance `id` read again from the list, for a write answered without it.
  std::function<async::Task<SalaryAdvance>()> advanceReadAgain(std::int64_t id);
  async::Task<SalaryAdvance> advanceAction(std::int64_t id, std::string_view action, nlohmann::json body = nullptr,
                                           Key idempotencyKey = std::nullopt);
  async::Task<std::string> file(std::string path);
};
