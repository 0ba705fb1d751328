#pragma once
// The payroll records around pay runs: salary advances and staff loans with their repayments, leave
// policies and balances, pay components and their assignment to staff, wage entries, and the HR overview.
// They read with the payroll rules of `hr_read` (see payroll.hpp); only the HR overview can fail, when one
// of its nested groups is a value that is not an object.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/staff/payroll.hpp"

struct AdvanceRepaymentRow {
  double amount = 0;

  bool operator==(const AdvanceRepaymentRow&) const = default;
};

// A salary advance ("advance") or a staff loan ("loan").
struct SalaryAdvance {
  std::int64_t id = 0;
  std::string staffName;
  std::string kind;
  std::string kindDisplay;
  std::string reference;
  double amount = 0;
  double installment = 0;
  double balance = 0;
  double repaid = 0;
  std::optional<Timestamp> issuedOn;
  std::string reason;
  std::string status;  // "requested", "approved", "active", "settled", "rejected", "cancelled"
  std::string statusDisplay;
  std::vector<AdvanceRepaymentRow> repayments;
  std::int64_t repaymentMonths = 1;  // 0 or absent reads 1
  double interestRate = 0;
  double interestAmount = 0;
  double totalRepayable = 0;
  std::string decisionNote;

  static SalaryAdvance fromJson(const nlohmann::json& json);

  bool isRequested() const { return status == "requested"; }
  bool isApproved() const { return status == "approved"; }
  bool isActive() const { return status == "active"; }
  bool isLoan() const { return kind == "loan"; }
  // The share repaid (0 to 1) of the total repayable, or of the amount when there is no total.
  double progress() const;

  bool operator==(const SalaryAdvance&) const = default;
};

struct LeavePolicy {
  std::int64_t id = 0;
  std::string label;  // "leave_type_display"
  double daysPerYear = 0;
  bool isPaid = false;
  bool isActive = false;

  static LeavePolicy fromJson(const nlohmann::json& json);

  bool operator==(const LeavePolicy&) const = default;
};

struct LeaveBalance {
  std::string leaveType;
  std::string label;
  double entitled = 0;
  double taken = 0;
  double pending = 0;
  std::optional<double> remaining;

  static LeaveBalance fromJson(const nlohmann::json& json);

  // The share of the entitlement taken (0 to 1); 0 without an entitlement.
  double usedShare() const;

  bool operator==(const LeaveBalance&) const = default;
};

struct StaffLeaveBalances {
  std::string employeeId;
  std::string name;
  std::string department;
  std::vector<LeaveBalance> balances;

  static StaffLeaveBalances fromJson(const nlohmann::json& json);

  // The first balance of that leave type, or none.
  std::optional<LeaveBalance> of(std::string_view leaveType) const;

  bool operator==(const StaffLeaveBalances&) const = default;
};

struct PayComponent {
  std::int64_t id = 0;
  std::string name;
  std::string code;
  std::string kind;         // "earning" or "deduction"
  std::string calculation;  // "fixed" or "percent_of_basic"
  double amount = 0;        // the amount, or the percentage
  bool isTaxable = false;
  bool isActive = false;
  std::int64_t staffCount = 0;

  static PayComponent fromJson(const nlohmann::json& json);

  bool operator==(const PayComponent&) const = default;
};

struct StaffPayComponent {
  std::int64_t id = 0;
  std::int64_t staff = 0;
  std::int64_t component = 0;
  std::string componentName;
  std::string componentKind;
  std::string componentCalculation;
  std::optional<double> amount;  // none when not set for this member
  double effectiveAmount = 0;
  bool isActive = false;

  static StaffPayComponent fromJson(const nlohmann::json& json);

  bool operator==(const StaffPayComponent&) const = default;
};

struct StaffWageEntry {
  std::int64_t id = 0;
  std::string staffName;  // "staff_full_name", else "staff_name"
  std::string workDate;   // year-month-day as sent
  std::string wageType;
  std::string wageTypeDisplay;
  std::string activityName;
  std::string description;
  std::string unitLabel;
  double quantity = 0;
  double hours = 0;
  double rate = 0;
  double amount = 0;
  std::string status;  // "draft", "submitted", "approved", "paid"
  std::string statusDisplay;

  static StaffWageEntry fromJson(const nlohmann::json& json);

  bool isPendingApproval() const { return status == "draft" || status == "submitted"; }
  // The first non-empty of the activity, the description and the type's label, else the type code.
  std::string displayTitle() const;

  bool operator==(const StaffWageEntry&) const = default;
};

struct HrCount {
  std::string label;
  std::int64_t count = 0;

  bool operator==(const HrCount&) const = default;
};

struct HrLeaveRow {
  std::int64_t id = 0;
  std::string name;
  std::string leaveTypeDisplay;
  std::optional<Timestamp> startDate;
  std::optional<Timestamp> endDate;

  static HrLeaveRow fromJson(const nlohmann::json& json);

  bool operator==(const HrLeaveRow&) const = default;
};

struct PayrollTrendPoint {
  std::string month;
  double gross = 0;
  double net = 0;

  bool operator==(const PayrollTrendPoint&) const = default;
};

struct HrOverview {
  std::int64_t activeStaff = 0;
  std::int64_t staffOnLeave = 0;
  std::int64_t joinedThisMonth = 0;
  std::int64_t departments = 0;
  std::int64_t clockedInNow = 0;
  std::vector<HrCount> byDepartment;
  std::vector<HrCount> byEmploymentType;
  std::vector<HrLeaveRow> onLeaveToday;
  std::vector<HrLeaveRow> upcomingLeave;
  std::int64_t pendingLeaveRequests = 0;
  std::int64_t pendingAttendance = 0;
  std::int64_t pendingWageEntries = 0;
  std::int64_t pendingPayRuns = 0;
  std::int64_t pendingMoneyRequests = 0;
  std::int64_t pendingClaims = 0;
  std::int64_t activeAdvances = 0;
  double advancesOutstanding = 0;
  std::optional<PayRun> latestPayRun;
  std::vector<PayrollTrendPoint> payrollTrend;

  // Throws `JsonReadError` when "headcount", "pending" or "advances" holds a value that is not an object.
  static HrOverview fromJson(const nlohmann::json& json);

  bool operator==(const HrOverview&) const = default;
};
