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

struct StaffProfile {
  std::int64_t id = 0;
  std::optional<std::int64_t> user;
  std::optional<User> userDetails;
  std::string employeeId;
  std::optional<std::int64_t> department;
  std::string departmentName;
  std::string fullName;
  std::string email;
  std::string phone;
  std::optional<std::int64_t> position;  // only when "position" holds an identifier
  std::string positionName;              // by `staffPositionLabel`
  std::string employmentType;
  std::string employmentTypeDisplay;
  std::string status = "active";
  std::string statusDisplay;
  std::string payType = "hourly";
  std::string payFrequency = "monthly";
  double hourlyRate = 0;
  double salary = 0;
  double dailyRate = 0;
  double pieceRate = 0;
  double overtimeMultiplier = 1.5;  // 0, missing or unreadable reads 1.5
  double commissionRate = 0;
  std::string taxIdentifier;
  std::string bankName;
  std::string bankAccountName;
  std::string bankAccountNumber;
  std::string mobileMoneyProvider;
  std::string mobileMoneyNumber;
  std::optional<Timestamp> dateHired;
  std::optional<Timestamp> dateTerminated;
  std::string terminationReason;
  bool canGiveDiscount = true;
  double maxDiscountPct = 0;
  bool canVoidOrders = false;
  bool canProcessRefunds = false;
  bool canOpenCloseSession = true;
  std::string emergencyContactName;
  std::string emergencyContactPhone;
  std::string notes;
  std::optional<std::string> avatar;
  std::optional<Timestamp> createdAt;
  std::optional<Timestamp> updatedAt;

  static StaffProfile fromJson(const nlohmann::json& json);

  // The full name; else the linked user's name, or their e-mail when the name is empty; else the staff
  // number.
  std::string displayName() const;

  bool operator==(const StaffProfile&) const = default;
};

struct StaffProfileListItem {
  std::int64_t id = 0;
  std::string employeeId;
  std::string fullName;
  std::string email;
  std::string departmentName;
  std::optional<std::int64_t> positionId;  // from "position_id"; "position" is only a label here
  std::string positionName;
  std::string employmentType;
  std::string status = "active";
  std::string statusDisplay;
  std::string payType = "hourly";
  std::string payFrequency = "monthly";
  double hourlyRate = 0;
  double salary = 0;
  double dailyRate = 0;
  double pieceRate = 0;
  double commissionRate = 0;
  std::optional<std::string> avatar;

  static StaffProfileListItem fromJson(const nlohmann::json& json);

  bool isActive() const { return status == "active"; }

  bool operator==(const StaffProfileListItem&) const = default;
};

struct StaffDashboard {
  std::int64_t totalActiveStaff = 0;
  std::int64_t totalOnLeave = 0;
  std::int64_t clockedInToday = 0;
  std::int64_t pendingLeaveRequests = 0;
  std::int64_t pendingAttendanceApprovals = 0;
  std::int64_t pendingPayrollApprovals = 0;
  double totalPayrollThisMonth = 0;
  std::int64_t departmentsCount = 0;

  static StaffDashboard fromJson(const nlohmann::json& json);

  bool operator==(const StaffDashboard&) const = default;
};

struct StaffDepartment {
  std::int64_t id = 0;
  std::string name;
  std::string code;
  std::string description;
  bool isActive = true;
  std::string managerName;
  std::int64_t staffCount = 0;

  static StaffDepartment fromJson(const nlohmann::json& json);

  bool operator==(const StaffDepartment&) const = default;
};

struct StaffPosition {
  std::int64_t id = 0;
  std::string name;
  std::string code;
  std::string description;
  std::optional<std::int64_t> department;  // null is none; a value that is no identifier reads 0
  std::string departmentName;
  bool isActive = true;
  std::int64_t staffCount = 0;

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
