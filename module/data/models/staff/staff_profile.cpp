#include "data/models/staff/staff_profile.hpp"

#include "core/utils/json_fields.hpp"

namespace {

using json = nlohmann::json;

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

StaffProfile StaffProfile::fromJson(const json& json) {
  requireObject(json, "a staff profile");
  using staff_strict::flag, staff_strict::foreignKey, staff_strict::integer, staff_strict::number,
      staff_strict::optText, staff_strict::text, staff_strict::timestamp;
  StaffProfile p;
  p.id = integer(json, "id");
  p.user = foreignKey(json, "user");
  p.userDetails = linkedUser(json);
  p.employeeId = text(json, "employee_id");
  p.department = foreignKey(json, "department");
  p.departmentName = text(json, "department_name");
  p.fullName = text(json, "full_name");
  p.email = text(json, "email");
  p.phone = text(json, "phone");
  p.position = foreignKey(json, "position");
  p.positionName = staffPositionLabel(json);
  p.employmentType = text(json, "employment_type");
  p.employmentTypeDisplay = text(json, "employment_type_display");
  p.status = text(json, "status", "active");
  p.statusDisplay = text(json, "status_display");
  p.payType = text(json, "pay_type", "hourly");
  p.payFrequency = text(json, "pay_frequency", "monthly");
  p.hourlyRate = number(json, "hourly_rate");
  p.salary = number(json, "salary");
  p.dailyRate = number(json, "daily_rate");
  p.pieceRate = number(json, "piece_rate");
  const double overtime = number(json, "overtime_multiplier");
  p.overtimeMultiplier = overtime == 0 ? 1.5 : overtime;
  p.commissionRate = number(json, "commission_rate");
  p.taxIdentifier = text(json, "tax_identifier");
  p.bankName = text(json, "bank_name");
  p.bankAccountName = text(json, "bank_account_name");
  p.bankAccountNumber = text(json, "bank_account_number");
  p.mobileMoneyProvider = text(json, "mobile_money_provider");
  p.mobileMoneyNumber = text(json, "mobile_money_number");
  p.dateHired = timestamp(json, "date_hired");
  p.dateTerminated = timestamp(json, "date_terminated");
  p.terminationReason = text(json, "termination_reason");
  p.canGiveDiscount = flag(json, "can_give_discount", true);
  p.maxDiscountPct = number(json, "max_discount_pct");
  p.canVoidOrders = flag(json, "can_void_orders", false);
  p.canProcessRefunds = flag(json, "can_process_refunds", false);
  p.canOpenCloseSession = flag(json, "can_open_close_session", true);
  p.emergencyContactName = text(json, "emergency_contact_name");
  p.emergencyContactPhone = text(json, "emergency_contact_phone");
  p.notes = text(json, "notes");
  p.avatar = optText(json, "avatar");
  p.createdAt = timestamp(json, "created_at");
  p.updatedAt = timestamp(json, "updated_at");
  return p;
}

std::string StaffProfile::displayName() const {
  if (!fullName.empty()) return fullName;
  if (userDetails) return userDetails->name.empty() ? userDetails->email : userDetails->name;
  return employeeId;
}

StaffProfileListItem StaffProfileListItem::fromJson(const json& json) {
  requireObject(json, "a staff row");
  using staff_strict::flag, staff_strict::foreignKey, staff_strict::integer, staff_strict::number,
      staff_strict::optText, staff_strict::text, staff_strict::timestamp;
  StaffProfileListItem row;
  row.id = integer(json, "id");
  row.employeeId = text(json, "employee_id");
  row.fullName = text(json, "full_name");
  row.email = text(json, "email");
  row.departmentName = text(json, "department_name");
  row.positionId = foreignKey(json, "position_id");
  row.positionName = staffPositionLabel(json);
  row.employmentType = text(json, "employment_type");
  row.status = text(json, "status", "active");
  row.statusDisplay = text(json, "status_display");
  row.payType = text(json, "pay_type", "hourly");
  row.payFrequency = text(json, "pay_frequency", "monthly");
  row.hourlyRate = number(json, "hourly_rate");
  row.salary = number(json, "salary");
  row.dailyRate = number(json, "daily_rate");
  row.pieceRate = number(json, "piece_rate");
  row.commissionRate = number(json, "commission_rate");
  row.avatar = optText(json, "avatar");
  return row;
}

StaffDashboard StaffDashboard::fromJson(const json& json) {
  requireObject(json, "the staff dashboard");
  using staff_strict::integer;
  return {
      .totalActiveStaff = integer(json, "total_active_staff"),
      .totalOnLeave = integer(json, "total_on_leave"),
      .clockedInToday = integer(json, "clocked_in_today"),
      .pendingLeaveRequests = integer(json, "pending_leave_requests"),
      .pendingAttendanceApprovals = integer(json, "pending_attendance_approvals"),
      .pendingPayrollApprovals = integer(json, "pending_payroll_approvals"),
      .totalPayrollThisMonth = staff_strict::number(json, "total_payroll_this_month"),
      .departmentsCount = integer(json, "departments_count"),
  };
}

StaffDepartment StaffDepartment::fromJson(const json& json) {
  requireObject(json, "a department");
  using staff_strict::flag, staff_strict::foreignKey, staff_strict::integer, staff_strict::number,
      staff_strict::optText, staff_strict::text, staff_strict::timestamp;
  return {
      .id = integer(json, "id"),
      .name = text(json, "name"),
      .code = text(json, "code"),
      .description = text(json, "description"),
      .isActive = flag(json, "is_active", true),
      .managerName = text(json, "manager_name"),
      .staffCount = integer(json, "staff_count"),
  };
}

StaffPosition StaffPosition::fromJson(const json& json) {
  requireObject(json, "a position");
  using staff_strict::flag, staff_strict::foreignKey, staff_strict::integer, staff_strict::number,
      staff_strict::optText, staff_strict::text, staff_strict::timestamp;
  std::optional<std::int64_t> department;
  if (JsonFields(json).find("department") != nullptr) department = integer(json, "department");
  return {
      .id = integer(json, "id"),
      .name = text(json, "name"),
      .code = text(json, "code"),
      .description = text(json, "description"),
      .department = department,
      .departmentName = text(json, "department_name"),
      .isActive = flag(json, "is_active", true),
      .staffCount = integer(json, "staff_count"),
  };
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
