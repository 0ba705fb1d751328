#pragma once
// The staff and organisation records as the server sends them: a staff member's full profile, the lighter
// row of the staff list, the HR dashboard counters, departments and positions, and the labels of the staff
// codes the pickers offer.
//
// These records read strictly (`staff_strict`): a text key must hold a text and a flag a boolean, and any
// other type makes the whole read fail with `JsonReadError`. Numbers, identifiers and dates that do not
// parse never fail: they take their defaults.
//
//   const StaffProfile profile = StaffProfile::fromJson(answer);   // throws JsonReadError on a bad type
//   label.text = profile.displayName();

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/auth/user.hpp"
#include "data/models/record_fields.hpp"

// The strict value readers of the staff, organisation and attendance records. Each takes the object and
// the key.
namespace staff_strict {

// A text, or the empty text for absent and null; any other type throws.
std::string text(const nlohmann::json& object, std::string_view key, std::string_view fallback = {});
// A text, null kept as none; any other type throws.
std::optional<std::string> optText(const nlohmann::json& object, std::string_view key);
// A JSON integer or a text holding one; anything else (a fraction included) gives 0.
std::int64_t integer(const nlohmann::json& object, std::string_view key);
// A JSON integer or a text holding one; anything else gives none.
std::optional<std::int64_t> foreignKey(const nlohmann::json& object, std::string_view key);
// Any JSON number or a text holding one; anything else gives 0.
double number(const nlohmann::json& object, std::string_view key);
// A non-empty text read as an ISO 8601 date or time stamp; anything else gives none.
std::optional<Timestamp> timestamp(const nlohmann::json& object, std::string_view key);
// A boolean, or `fallback` for absent and null; any other type throws.
bool flag(const nlohmann::json& object, std::string_view key, bool fallback);

}  // namespace staff_strict

// The position a staff object names: "position_name" when it is a non-empty text, else "position" when
// that is a text, else the "name" of the "position_details" object, else the empty text.
std::string staffPositionLabel(const nlohmann::json& object);

// The status and pay of a staff member: the same keys in the profile and in a list row.
#define TAVRIN_STAFF_STATUS_AND_PAY_FIELDS(F, R) \
  F(R, std::string, status, "active", "status", sf::textOr("active")) \
  F(R, std::string, statusDisplay, {}, "status_display", sf::text) \
  F(R, std::string, payType, "hourly", "pay_type", sf::textOr("hourly")) \
  F(R, std::string, payFrequency, "monthly", "pay_frequency", sf::textOr("monthly")) \
  F(R, double, hourlyRate, 0, "hourly_rate", sf::number) \
  F(R, double, salary, 0, "salary", sf::number) \
  F(R, double, dailyRate, 0, "daily_rate", sf::number) \
  F(R, double, pieceRate, 0, "piece_rate", sf::number)

#define TAVRIN_STAFF_PROFILE_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", sf::integer) \
  F(R, std::optional<std::int64_t>, user, {}, "user", sf::foreignKey) \
  F(R, std::optional<User>, userDetails, {}, "user_details", sf::ofObject(linkedUser)) \
  F(R, std::string, employeeId, {}, "employee_id", sf::text) \
  F(R, std::optional<std::int64_t>, department, {}, "department", sf::foreignKey) \
  F(R, std::string, departmentName, {}, "department_name", sf::text) \
  F(R, std::string, fullName, {}, "full_name", sf::text) \
  F(R, std::string, email, {}, "email", sf::text) \
  F(R, std::string, phone, {}, "phone", sf::text) \
  F(R, std::optional<std::int64_t>, position, {}, "position", sf::foreignKey) /* only when "position" holds an identifier */ \
  F(R, std::string, positionName, {}, "position_name", sf::ofObject(staffPositionLabel)) /* by `staffPositionLabel` */ \
  F(R, std::string, employmentType, {}, "employment_type", sf::text) \
  F(R, std::string, employmentTypeDisplay, {}, "employment_type_display", sf::text) \
  TAVRIN_STAFF_STATUS_AND_PAY_FIELDS(F, R) \
  F(R, double, overtimeMultiplier, 1.5, "overtime_multiplier", overtimeOr) /* 0, missing or unreadable reads 1.5 */ \
  F(R, double, commissionRate, 0, "commission_rate", sf::number) \
  F(R, std::string, taxIdentifier, {}, "tax_identifier", sf::text) \
  F(R, std::string, bankName, {}, "bank_name", sf::text) \
  F(R, std::string, bankAccountName, {}, "bank_account_name", sf::text) \
  F(R, std::string, bankAccountNumber, {}, "bank_account_number", sf::text) \
  F(R, std::string, mobileMoneyProvider, {}, "mobile_money_provider", sf::text) \
  F(R, std::string, mobileMoneyNumber, {}, "mobile_money_number", sf::text) \
  F(R, std::optional<Timestamp>, dateHired, {}, "date_hired", sf::timestamp) \
  F(R, std::optional<Timestamp>, dateTerminated, {}, "date_terminated", sf::timestamp) \
  F(R, std::string, terminationReason, {}, "termination_reason", sf::text) \
  F(R, bool, canGiveDiscount, true, "can_give_discount", sf::flag(true)) \
  F(R, double, maxDiscountPct, 0, "max_discount_pct", sf::number) \
  F(R, bool, canVoidOrders, false, "can_void_orders", sf::flag(false)) \
  F(R, bool, canProcessRefunds, false, "can_process_refunds", sf::flag(false)) \
  F(R, bool, canOpenCloseSession, true, "can_open_close_session", sf::flag(true)) \
  F(R, std::string, emergencyContactName, {}, "emergency_contact_name", sf::text) \
  F(R, std::string, emergencyContactPhone, {}, "emergency_contact_phone", sf::text) \
  F(R, std::string, notes, {}, "notes", sf::text) \
  F(R, std::optional<std::string>, avatar, {}, "avatar", sf::optText) \
  F(R, std::optional<Timestamp>, createdAt, {}, "created_at", sf::timestamp) \
  F(R, std::optional<Timestamp>, updatedAt, {}, "updated_at", sf::timestamp)
struct StaffProfile {
  TAVRIN_STAFF_PROFILE_FIELDS(TAVRIN_RECORD_MEMBER, StaffProfile)

  static StaffProfile fromJson(const nlohmann::json& json);

  // The full name; else the linked user's name, or their e-mail when the name is empty; else the staff
  // number.
  std::string displayName() const;

  bool operator==(const StaffProfile&) const = default;
};

#define TAVRIN_STAFF_PROFILE_LIST_ITEM_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", sf::integer) \
  F(R, std::string, employeeId, {}, "employee_id", sf::text) \
  F(R, std::string, fullName, {}, "full_name", sf::text) \
  F(R, std::string, email, {}, "email", sf::text) \
  F(R, std::string, departmentName, {}, "department_name", sf::text) \
  F(R, std::optional<std::int64_t>, positionId, {}, "position_id", sf::foreignKey) /* from "position_id"; "position" is only a label here */ \
  F(R, std::string, positionName, {}, "position_name", sf::ofObject(staffPositionLabel)) \
  F(R, std::string, employmentType, {}, "employment_type", sf::text) \
  TAVRIN_STAFF_STATUS_AND_PAY_FIELDS(F, R) \
  F(R, double, commissionRate, 0, "commission_rate", sf::number) \
  F(R, std::optional<std::string>, avatar, {}, "avatar", sf::optText)
struct StaffProfileListItem {
  TAVRIN_STAFF_PROFILE_LIST_ITEM_FIELDS(TAVRIN_RECORD_MEMBER, StaffProfileListItem)

  static StaffProfileListItem fromJson(const nlohmann::json& json);

  bool isActive() const { return status == "active"; }

  bool operator==(const StaffProfileListItem&) const = default;
};

#define TAVRIN_STAFF_DASHBOARD_FIELDS(F, R) \
  F(R, std::int64_t, totalActiveStaff, 0, "total_active_staff", sf::integer) \
  F(R, std::int64_t, totalOnLeave, 0, "total_on_leave", sf::integer) \
  F(R, std::int64_t, clockedInToday, 0, "clocked_in_today", sf::integer) \
  F(R, std::int64_t, pendingLeaveRequests, 0, "pending_leave_requests", sf::integer) \
  F(R, std::int64_t, pendingAttendanceApprovals, 0, "pending_attendance_approvals", sf::integer) \
  F(R, std::int64_t, pendingPayrollApprovals, 0, "pending_payroll_approvals", sf::integer) \
  F(R, double, totalPayrollThisMonth, 0, "total_payroll_this_month", sf::number) \
  F(R, std::int64_t, departmentsCount, 0, "departments_count", sf::integer)
struct StaffDashboard {
  TAVRIN_STAFF_DASHBOARD_FIELDS(TAVRIN_RECORD_MEMBER, StaffDashboard)

  static StaffDashboard fromJson(const nlohmann::json& json);

  bool operator==(const StaffDashboard&) const = default;
};

#define TAVRIN_STAFF_DEPARTMENT_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", sf::integer) \
  F(R, std::string, name, {}, "name", sf::text) \
  F(R, std::string, code, {}, "code", sf::text) \
  F(R, std::string, description, {}, "description", sf::text) \
  F(R, bool, isActive, true, "is_active", sf::flag(true)) \
  F(R, std::string, managerName, {}, "manager_name", sf::text) \
  F(R, std::int64_t, staffCount, 0, "staff_count", sf::integer)
struct StaffDepartment {
  TAVRIN_STAFF_DEPARTMENT_FIELDS(TAVRIN_RECORD_MEMBER, StaffDepartment)

  static StaffDepartment fromJson(const nlohmann::json& json);

  bool operator==(const StaffDepartment&) const = default;
};

#define TAVRIN_STAFF_POSITION_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", sf::integer) \
  F(R, std::string, name, {}, "name", sf::text) \
  F(R, std::string, code, {}, "code", sf::text) \
  F(R, std::string, description, {}, "description", sf::text) \
  F(R, std::optional<std::int64_t>, department, {}, "department", sf::optInteger) /* null is none; a value that is no identifier reads 0 */ \
  F(R, std::string, departmentName, {}, "department_name", sf::text) \
  F(R, bool, isActive, true, "is_active", sf::flag(true)) \
  F(R, std::int64_t, staffCount, 0, "staff_count", sf::integer)
struct StaffPosition {
  TAVRIN_STAFF_POSITION_FIELDS(TAVRIN_RECORD_MEMBER, StaffPosition)

  static StaffPosition fromJson(const nlohmann::json& json);

  bool operator==(const StaffPosition&) const = default;
};

// A staff code and its label in the pickers.
using StaffCodeLabel = std::pair<const char*, const char*>;

// The codes of each staff field, in the order the pickers list them.
const std::vector<StaffCodeLabel>& staffStatusOptions();
const std::vector<StaffCodeLabel>& employmentTypeOptions();
const std::vector<StaffCodeLabel>& payTypeOptions();
const std::vector<StaffCodeLabel>& payFrequencyOptions();
// The label of `code` among `options`; the code itself when it is not listed.
std::string staffCodeLabel(const std::vector<StaffCodeLabel>& options, std::string_view code);
