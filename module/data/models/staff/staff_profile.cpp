#include "data/models/staff/staff_profile.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/staff/staff_fields.hpp"

namespace {

using json = nlohmann::json;
namespace sf = staff_fields;

// A whole number held by a JSON integer or by a text; none for anything else.
std::optional<std::int64_t> staffStrictWhole(const json& value) {
  if (value.is_number_integer() || value.is_string()) return json_value::integer(value);
  return std::nullopt;
}

// The linked user: the sign-in reader's user when the object reads as one, else only its name and e-mail
// (a staff answer may leave out what the sign-in answer always has, such as the id).
std::optional<User> linkedUser(const json& object) {
  const JsonFields fields(object);
  const json* details = fields.find("user_details");
  if (details == nullptr || !details->is_object()) return std::nullopt;
  try {
    return User::fromLoginJson(*details);
  } catch (const JsonReadError&) {
    User user;
    user.name = staff_strict::text(*details, "name");
    user.email = staff_strict::text(*details, "email");
    return user;
  }
}

// The overtime multiplier; 0 or none reads as 1.5.
double overtimeOr(const json& object, const char* key) {
  const double overtime = staff_strict::number(object, key);
  return overtime == 0 ? 1.5 : overtime;
}

}  // namespace

namespace staff_strict {

std::string text(const json& object, std::string_view key, std::string_view fallback) {
  return JsonFields(object).strictText(key, fallback);
}

std::optional<std::string> optText(const json& object, std::string_view key) {
  return JsonFields(object).strictOptText(key);
}

std::int64_t integer(const json& object, std::string_view key) {
  return staffStrictWhole(JsonFields(object).value(key)).value_or(0);
}

std::optional<std::int64_t> foreignKey(const json& object, std::string_view key) {
  return staffStrictWhole(JsonFields(object).value(key));
}

double number(const json& object, std::string_view key) {
  return json_value::number(JsonFields(object).value(key)).value_or(0);
}

std::optional<Timestamp> timestamp(const json& object, std::string_view key) {
  const json& value = JsonFields(object).value(key);
  if (!value.is_string() || value.get_ref<const std::string&>().empty()) return std::nullopt;
  return parseIsoTimestamp(value.get_ref<const std::string&>());
}

bool flag(const json& object, std::string_view key, bool fallback) {
  return JsonFields(object).strictFlag(key, fallback);
}

}  // namespace staff_strict

std::string staffPositionLabel(const json& object) {
  const JsonFields fields(object);
  const json& named = fields.value("position_name");
  if (named.is_string() && !named.get_ref<const std::string&>().empty()) return named.get<std::string>();
  const json& position = fields.value("position");
  if (position.is_string()) return position.get<std::string>();
  const json& details = fields.value("position_details");
  if (details.is_object()) return staff_strict::text(details, "name");
  return {};
}

namespace {

const auto kStaffProfileFields = std::tuple{
    jsonField("id", &StaffProfile::id, sf::integer),
    jsonField("user", &StaffProfile::user, sf::foreignKey),
    jsonField("user_details", &StaffProfile::userDetails, sf::ofObject(linkedUser)),
    jsonField("employee_id", &StaffProfile::employeeId, sf::text),
    jsonField("department", &StaffProfile::department, sf::foreignKey),
    jsonField("department_name", &StaffProfile::departmentName, sf::text),
    jsonField("full_name", &StaffProfile::fullName, sf::text),
    jsonField("email", &StaffProfile::email, sf::text),
    jsonField("phone", &StaffProfile::phone, sf::text),
    jsonField("position", &StaffProfile::position, sf::foreignKey),
    jsonField("position_name", &StaffProfile::positionName, sf::ofObject(staffPositionLabel)),
    jsonField("employment_type", &StaffProfile::employmentType, sf::text),
    jsonField("employment_type_display", &StaffProfile::employmentTypeDisplay, sf::text),
    jsonField("status", &StaffProfile::status, sf::textOr("active")),
    jsonField("status_display", &StaffProfile::statusDisplay, sf::text),
    jsonField("pay_type", &StaffProfile::payType, sf::textOr("hourly")),
    jsonField("pay_frequency", &StaffProfile::payFrequency, sf::textOr("monthly")),
    jsonField("hourly_rate", &StaffProfile::hourlyRate, sf::number),
    jsonField("salary", &StaffProfile::salary, sf::number),
    jsonField("daily_rate", &StaffProfile::dailyRate, sf::number),
    jsonField("piece_rate", &StaffProfile::pieceRate, sf::number),
    jsonField("overtime_multiplier", &StaffProfile::overtimeMultiplier, overtimeOr),
    jsonField("commission_rate", &StaffProfile::commissionRate, sf::number),
    jsonField("tax_identifier", &StaffProfile::taxIdentifier, sf::text),
    jsonField("bank_name", &StaffProfile::bankName, sf::text),
    jsonField("bank_account_name", &StaffProfile::bankAccountName, sf::text),
    jsonField("bank_account_number", &StaffProfile::bankAccountNumber, sf::text),
    jsonField("mobile_money_provider", &StaffProfile::mobileMoneyProvider, sf::text),
    jsonField("mobile_money_number", &StaffProfile::mobileMoneyNumber, sf::text),
    jsonField("date_hired", &StaffProfile::dateHired, sf::timestamp),
    jsonField("date_terminated", &StaffProfile::dateTerminated, sf::timestamp),
    jsonField("termination_reason", &StaffProfile::terminationReason, sf::text),
    jsonField("can_give_discount", &StaffProfile::canGiveDiscount, sf::flag(true)),
    jsonField("max_discount_pct", &StaffProfile::maxDiscountPct, sf::number),
    jsonField("can_void_orders", &StaffProfile::canVoidOrders, sf::flag(false)),
    jsonField("can_process_refunds", &StaffProfile::canProcessRefunds, sf::flag(false)),
    jsonField("can_open_close_session", &StaffProfile::canOpenCloseSession, sf::flag(true)),
    jsonField("emergency_contact_name", &StaffProfile::emergencyContactName, sf::text),
    jsonField("emergency_contact_phone", &StaffProfile::emergencyContactPhone, sf::text),
    jsonField("notes", &StaffProfile::notes, sf::text),
    jsonField("avatar", &StaffProfile::avatar, sf::optText),
    jsonField("created_at", &StaffProfile::createdAt, sf::timestamp),
    jsonField("updated_at", &StaffProfile::updatedAt, sf::timestamp),
};

}  // namespace

StaffProfile StaffProfile::fromJson(const json& json) {
  requireObject(json, "a staff profile");
  return readFields<StaffProfile>(json, kStaffProfileFields);
}

std::string StaffProfile::displayName() const {
  if (!fullName.empty()) return fullName;
  if (userDetails) return userDetails->name.empty() ? userDetails->email : userDetails->name;
  return employeeId;
}

namespace {

const auto kStaffProfileListItemFields = std::tuple{
    jsonField("id", &StaffProfileListItem::id, sf::integer),
    jsonField("employee_id", &StaffProfileListItem::employeeId, sf::text),
    jsonField("full_name", &StaffProfileListItem::fullName, sf::text),
    jsonField("email", &StaffProfileListItem::email, sf::text),
    jsonField("department_name", &StaffProfileListItem::departmentName, sf::text),
    jsonField("position_id", &StaffProfileListItem::positionId, sf::foreignKey),
    jsonField("position_name", &StaffProfileListItem::positionName, sf::ofObject(staffPositionLabel)),
    jsonField("employment_type", &StaffProfileListItem::employmentType, sf::text),
    jsonField("status", &StaffProfileListItem::status, sf::textOr("active")),
    jsonField("status_display", &StaffProfileListItem::statusDisplay, sf::text),
    jsonField("pay_type", &StaffProfileListItem::payType, sf::textOr("hourly")),
    jsonField("pay_frequency", &StaffProfileListItem::payFrequency, sf::textOr("monthly")),
    jsonField("hourly_rate", &StaffProfileListItem::hourlyRate, sf::number),
    jsonField("salary", &StaffProfileListItem::salary, sf::number),
    jsonField("daily_rate", &StaffProfileListItem::dailyRate, sf::number),
    jsonField("piece_rate", &StaffProfileListItem::pieceRate, sf::number),
    jsonField("commission_rate", &StaffProfileListItem::commissionRate, sf::number),
    jsonField("avatar", &StaffProfileListItem::avatar, sf::optText),
};

}  // namespace

StaffProfileListItem StaffProfileListItem::fromJson(const json& json) {
  requireObject(json, "a staff row");
  return readFields<StaffProfileListItem>(json, kStaffProfileListItemFields);
}

namespace {

const auto kStaffDashboardFields = std::tuple{
    jsonField("total_active_staff", &StaffDashboard::totalActiveStaff, sf::integer),
    jsonField("total_on_leave", &StaffDashboard::totalOnLeave, sf::integer),
    jsonField("clocked_in_today", &StaffDashboard::clockedInToday, sf::integer),
    jsonField("pending_leave_requests", &StaffDashboard::pendingLeaveRequests, sf::integer),
    jsonField("pending_attendance_approvals", &StaffDashboard::pendingAttendanceApprovals, sf::integer),
    jsonField("pending_payroll_approvals", &StaffDashboard::pendingPayrollApprovals, sf::integer),
    jsonField("total_payroll_this_month", &StaffDashboard::totalPayrollThisMonth, sf::number),
    jsonField("departments_count", &StaffDashboard::departmentsCount, sf::integer),
};

}  // namespace

StaffDashboard StaffDashboard::fromJson(const json& json) {
  requireObject(json, "the staff dashboard");
  return readFields<StaffDashboard>(json, kStaffDashboardFields);
}

namespace {

const auto kStaffDepartmentFields = std::tuple{
    jsonField("id", &StaffDepartment::id, sf::integer),
    jsonField("name", &StaffDepartment::name, sf::text),
    jsonField("code", &StaffDepartment::code, sf::text),
    jsonField("description", &StaffDepartment::description, sf::text),
    jsonField("is_active", &StaffDepartment::isActive, sf::flag(true)),
    jsonField("manager_name", &StaffDepartment::managerName, sf::text),
    jsonField("staff_count", &StaffDepartment::staffCount, sf::integer),
};

}  // namespace

StaffDepartment StaffDepartment::fromJson(const json& json) {
  requireObject(json, "a department");
  return readFields<StaffDepartment>(json, kStaffDepartmentFields);
}

namespace {

const auto kStaffPositionFields = std::tuple{
    jsonField("id", &StaffPosition::id, sf::integer),
    jsonField("name", &StaffPosition::name, sf::text),
    jsonField("code", &StaffPosition::code, sf::text),
    jsonField("description", &StaffPosition::description, sf::text),
    jsonField("department", &StaffPosition::department, sf::optInteger),
    jsonField("department_name", &StaffPosition::departmentName, sf::text),
    jsonField("is_active", &StaffPosition::isActive, sf::flag(true)),
    jsonField("staff_count", &StaffPosition::staffCount, sf::integer),
};

}  // namespace

StaffPosition StaffPosition::fromJson(const json& json) {
  requireObject(json, "a position");
  return readFields<StaffPosition>(json, kStaffPositionFields);
}

const std::vector<StaffCodeLabel>& staffStatusOptions() {
  static const std::vector<StaffCodeLabel> options{
      {"active", "Active"}, {"on_leave", "On leave"}, {"suspended", "Suspended"}, {"terminated", "Terminated"}};
  return options;
}

const std::vector<StaffCodeLabel>& employmentTypeOptions() {
  static const std::vector<StaffCodeLabel> options{{"full_time", "Full time"},
                                                   {"part_time", "Part time"},
                                                   {"contract", "Contract"},
                                                   {"casual", "Casual"},
                                                   {"intern", "Intern"}};
  return options;
}

const std::vector<StaffCodeLabel>& payTypeOptions() {
  static const std::vector<StaffCodeLabel> options{{"salary", "Salary"},         {"hourly", "Hourly"},
                                                   {"daily", "Daily wage"},      {"piece_rate", "Piece rate"},
                                                   {"activity", "Activity/task wage"}, {"mixed", "Mixed"}};
  return options;
}

const std::vector<StaffCodeLabel>& payFrequencyOptions() {
  static const std::vector<StaffCodeLabel> options{
      {"weekly", "Weekly"}, {"bi_weekly", "Bi-weekly"}, {"monthly", "Monthly"}, {"on_demand", "On demand"}};
  return options;
}

std::string staffCodeLabel(const std::vector<StaffCodeLabel>& options, std::string_view code) {
  for (const auto& [value, label] : options) {
    if (code == value) return label;
  }
  return std::string(code);
}
