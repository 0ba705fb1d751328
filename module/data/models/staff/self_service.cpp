/*
 * Turns a server answer into the signed-in employee's shifts, leave balances, summary and request
 * limits. The summary reads its simple fields through a table built from the header's field macro,
 * then fills the nested records and lists by hand, passing each nested object or row to its own
 * type's reader. Two local helpers tell a missing limit apart from 0.
 */
#include "data/models/staff/self_service.hpp"

#include <charconv>

#include "core/utils/json_fields.hpp"
#include "data/models/json_field_table.hpp"
#include "data/models/staff/hr_records.hpp"

namespace {

using json = nlohmann::json;

// A decimal that may be absent: a number, or a text that reads as one; none for anything else.
std::optional<double> selfServiceOptionalDecimal(const json& value) {
  // Turned away before the number reader sees it, so true or false cannot become a limit.
  if (value.is_boolean()) return std::nullopt;
  return json_value::number(value);
}

// A whole number written as one: a JSON integer, or a text of digits with an optional sign.
std::optional<std::int64_t> selfServiceWholeText(const json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // `from_chars` accepts a minus but no plus, so the plus is stepped over here.
  if (first != last && *first == '+') ++first;
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(first, last, number);
  // Requiring `end == last` refuses "6.0", where parsing stops at the dot; an overflowing number
  // fails through `error`.
  if (error != std::errc() || end != last || first == last) return std::nullopt;
  return number;
}

}  // namespace

std::string MyShift::fiveCharacters(const std::string& text) {
  std::string five = text.substr(0, 5);
  five.resize(5, ' ');
  return five;
}

MyShift MyShift::fromJson(const json& object) {
  const JsonFields f(object);
  return {.date = hr_read::date(f.value("date")),
          .start = fiveCharacters(hr_read::text(f.value("start"))),
          .end = fiveCharacters(hr_read::text(f.value("end")))};
}

MyLeaveBalance MyLeaveBalance::fromJson(const json& object) {
  const JsonFields f(object);
  // The type is tested before `get<bool>`, which throws on other types.
  const json& paid = f.value("is_paid");
  return {.leaveType = hr_read::text(f.value("leave_type")),
          .label = hr_read::text(f.value("label")),
          .entitled = hr_read::real(f.value("entitled")),
          .taken = hr_read::real(f.value("taken")),
          .pending = hr_read::real(f.value("pending")),
          .remaining = selfServiceOptionalDecimal(f.value("remaining")),
          .isPaid = !(paid.is_boolean() && !paid.get<bool>())};
}

namespace {

const auto kMySummaryFields = std::tuple{TAVRIN_MY_SUMMARY_FIELDS(TAVRIN_RECORD_FIELD, MySummary)};

}  // namespace

MySummary MySummary::fromJson(const json& object) {
  const JsonFields f(object);
  using hr_read::text;
  // Must come first: the rows without a key are assigned onto this record below.
  MySummary s = readFields<MySummary>(object, kMySummaryFields);
  if (const json& open = f.value("attendance"); open.is_object()) s.attendance = StaffAttendance::fromJson(open);
  s.leaveBalances = readListSkipping(f.value("leave_balances"), MyLeaveBalance::fromJson);
  if (const json& slip = f.value("latest_payslip"); slip.is_object()) s.latestPayslip = StaffPayrollPeriod::fromJson(slip);
  s.moneyOwed = hr_read::real(f.value("money_owed"));
  s.upcomingShifts = readListSkipping(f.value("upcoming_shifts"), MyShift::fromJson);
  return s;
}

MoneyLimits MoneyLimits::fromJson(const json& object) {
  const JsonFields f(object);
  // `value_or(12)` replaces only an unreadable month count; "0" stays 0.
  return {.advanceMax = selfServiceOptionalDecimal(f.value("advance_max")),
          .loanMax = selfServiceOptionalDecimal(f.value("loan_max")),
          .loanMaxMonths = selfServiceWholeText(f.value("loan_max_months")).value_or(12),
          .loanInterestRate = hr_read::real(f.value("loan_interest_rate"))};
}
