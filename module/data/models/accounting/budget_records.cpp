/*
 * Reads budget plans, the budget-versus-actual report and the budget check from JSON, and writes
 * plan lines back. Two kinds of reading are mixed: texts, amounts and flags fall back to a
 * default, while whole numbers and calendar dates throw `JsonReadError` when they cannot be read.
 * `BudgetFields` holds these rules; the field tables reach them through small adapters, and the
 * hand-written readers call them directly. An error inside a nested record passes up through the
 * list helpers, so it fails the whole plan or report.
 */
#include "data/models/accounting/budget_records.hpp"

#include <cmath>
#include <string_view>
#include <tuple>

#include "core/utils/json_fields.hpp"
#include "core/utils/money.hpp"
#include "data/models/accounting/accounting_readers.hpp"
#include "data/models/json_field_table.hpp"

namespace {

using json = nlohmann::json;

// The budget readers. Every one looks at the value of one key of the record's object.
class BudgetFields {
 public:
  explicit BudgetFields(const json& object) : fields_(object) {}

  std::string text(std::string_view key) const { return accounting_read::text(fields_.value(key)); }
  double amount(std::string_view key) const { return accounting_read::number(fields_.value(key)); }
  // Stricter than `_bool`: only a JSON true counts, so 1 and "true" both give false.
  bool flag(std::string_view key) const {
    const json& value = fields_.value(key);
    return value.is_boolean() && value.get<bool>();
  }
  // A JSON number, its fraction dropped; `fallback` stands for a missing or null value when given.
  std::int64_t integer(std::string_view key, std::optional<std::int64_t> fallback = std::nullopt) const {
    const json& value = fields_.value(key);
    // The fallback covers null only. A text such as "5" throws even when a fallback is given, and
    // a null without one throws as well.
    if (value.is_null() && fallback) return *fallback;
    return wholeNumber(value, key);
  }
  std::optional<std::int64_t> optionalInteger(std::string_view key) const {
    const json& value = fields_.value(key);
    if (value.is_null()) return std::nullopt;
    return wholeNumber(value, key);
  }
  Date date(std::string_view key) const { return strictDate(fields_.value(key), key); }
  // Unlike `date`, this gives none for a value that cannot be read, so a bad time stamp does not
  // fail the record.
  std::optional<Timestamp> timestamp(std::string_view key) const { return _date(fields_.value(key)); }
  const json& value(std::string_view key) const { return fields_.value(key); }

  static std::int64_t wholeNumber(const json& value, std::string_view key) {
    if (!value.is_number()) throw JsonReadError(std::string(key) + " is not a number");
    // Integers skip the conversion to double, which would round values beyond 2^53.
    if (value.is_number_integer()) return value.get<std::int64_t>();
    // Truncation is toward zero: 12.9 gives 12 and -12.9 gives -12.
    return static_cast<std::int64_t>(std::trunc(value.get<double>()));
  }
  static Date strictDate(const json& value, std::string_view key) {
    // "2025-01-15", or the date of a time stamp ("2025-01-15T08:00:00Z").
    const auto date = parseIsoDate(accounting_read::text(value));
    if (!date) throw JsonReadError(std::string(key) + " is not a date");
    return *date;
  }

 private:
  JsonFields fields_;
};

// The objects of a list, each read by `read`; items that are no object are skipped, and anything but a
// list gives none. A record that cannot be read fails the whole list.
template <typename Read>
auto objectsOf(const json& value, Read read) {
  // The element type is whatever `read` returns, without reference or const, so one helper serves
  // records and plain values alike.
  std::vector<std::decay_t<std::invoke_result_t<Read&, const json&>>> records;
  if (!value.is_array()) return records;
  for (const auto& item : value) {
    if (item.is_object()) records.push_back(read(item));
  }
  return records;
}

// The items of a list (a missing or null list is empty), each read by `read`.
template <typename Read>
auto itemsOf(const json& value, Read read) {
  std::vector<std::decay_t<std::invoke_result_t<Read&, const json&>>> items;
  if (!value.is_array()) return items;
  items.reserve(value.size());
  // Nothing is skipped here, so item i of the result comes from item i of the list. With a reader
  // that gives 0 for null, [10, null, 30] becomes 10, 0, 30, where dropping the null would shift
  // the 30 forward.
  for (const auto& item : value) items.push_back(read(item));
  return items;
}

// Makes a table reader out of a `BudgetFields` method that takes just the key. `integer` also
// takes a fallback, which is why it has its own adapter in `integerOr`.
template <auto Method>
inline constexpr auto by = readerBy<BudgetFields, Method>;
const auto kText = by<&BudgetFields::text>;
const auto kAmount = by<&BudgetFields::amount>;
const auto kFlag = by<&BudgetFields::flag>;
const auto kDate = by<&BudgetFields::date>;
const auto kStamp = by<&BudgetFields::timestamp>;
const auto kOptInteger = by<&BudgetFields::optionalInteger>;
constexpr auto integerOr(std::optional<std::int64_t> fallback = std::nullopt) {
  // The fallback is captured by value, because the returned reader outlives this call inside the
  // table.
  return [fallback](const json& object, const char* key) { return BudgetFields(object).integer(key, fallback); };
}
// A list's objects (`objectsOf`) or items (`itemsOf`), each read by `read`.
template <typename Read>
constexpr auto objectsAt(Read read) {
  return [read](const json& object, const char* key) { return objectsOf(BudgetFields(object).value(key), read); };
}
template <typename Read>
constexpr auto itemsAt(Read read) {
  return [read](const json& object, const char* key) { return itemsOf(BudgetFields(object).value(key), read); };
}

// The amounts go back as texts with two decimals.
const auto amountTexts = [](const std::vector<double>& amounts) {
  // Starts as an explicit array so that an empty list of amounts is written as [] and not as null.
  json texts = json::array();
  for (const double amount : amounts) texts.push_back(twoDecimalText(amount));
  return texts;
};

const auto kLineFields = std::tuple{TAVRIN_BUDGET_PLAN_LINE_FIELDS(TAVRIN_RECORD_FIELD, BudgetPlanLine)};

const auto kEventFields = std::tuple{TAVRIN_BUDGET_EVENT_ITEM_FIELDS(TAVRIN_RECORD_FIELD, BudgetEventItem)};

const auto kPlanFields = std::tuple{TAVRIN_BUDGET_PLAN_FIELDS(TAVRIN_RECORD_FIELD, BudgetPlan)};

const auto kRowFields = std::tuple{TAVRIN_BUDGET_VS_ACTUAL_ROW_FIELDS(TAVRIN_RECORD_FIELD, BudgetVsActualRow)};

}  // namespace

// ---- plans ----

BudgetPlanLine BudgetPlanLine::fromJson(const json& object) { return readFields<BudgetPlanLine>(object, kLineFields); }

// Writing goes through the same table as reading, so a change to an entry affects both directions.
json BudgetPlanLine::toJson() const { return writeFields<json>(*this, kLineFields); }

double BudgetPlanLine::total() const {
  double sum = 0;
  for (const double amount : amounts) sum += amount;
  return sum;
}

// Replaces both the amounts and the notes in a copy and leaves this line as it was. A caller who
// changes only one must pass the current value of the other.
BudgetPlanLine BudgetPlanLine::copyWith(std::vector<double> newAmounts, std::string newNotes) const {
  BudgetPlanLine line = *this;
  line.amounts = std::move(newAmounts);
  line.notes = std::move(newNotes);
  return line;
}

BudgetEventItem BudgetEventItem::fromJson(const json& object) { return readFields<BudgetEventItem>(object, kEventFields); }

BudgetPlan BudgetPlan::fromJson(const json& object) { return readFields<BudgetPlan>(object, kPlanFields); }

// ---- budget versus actual ----

BudgetMonthFigure BudgetMonthFigure::fromJson(const json& object) {
  // The month is required and throws when it is no date, while an amount that is missing or
  // unreadable counts as 0.
  const BudgetFields f(object);
  return {.month = f.date("month"), .budget = f.amount("budget"), .actual = f.amount("actual"),
          .committed = f.amount("committed")};
}

BudgetMonthTotals BudgetMonthTotals::fromJson(const json& object) {
  const BudgetFields f(object);
  return {.month = f.date("month"), .expenseBudget = f.amount("expense_budget"),
          .expenseActual = f.amount("expense_actual")};
}

BudgetVsActualRow BudgetVsActualRow::fromJson(const json& object) {
  // The account must be a number, though the row does not keep it.
  BudgetFields(object).integer("account_id");
  // Reached only when "account_id" holds a number, since the call above throws for a missing, null
  // or text value.
  return readFields<BudgetVsActualRow>(object, kRowFields);
}

std::string BudgetVsActualRow::flagLabel() const {
  if (flag == "over") return "Over budget";
  if (flag == "ahead") return "Spending ahead of plan";
  if (flag == "near") return "90% used";
  if (flag == "behind") return "Behind plan";
  if (flag == "unbudgeted") return "Not in the budget";
  // Also the answer for an empty or unknown flag, so a new flag value shows as on track until it
  // gets its own line above.
  return "On track";
}

BudgetVsActual BudgetVsActual::fromJson(const json& object) {
  const BudgetFields f(object);
  BudgetVsActual report;
  // A missing or null "through" leaves the member at its default, but one that is present and is
  // no date fails the report.
  if (!f.value("through").is_null()) report.through = f.date("through");
  report.rows = objectsOf(f.value("rows"), BudgetVsActualRow::fromJson);
  if (const json& summary = f.value("summary"); summary.is_object()) {
    // Summary values are read leniently: "12.5" gives 12.5 and an unreadable text gives 0, with
    // its key still entered.
    for (const auto& [key, value] : summary.items()) report.summary[key] = accounting_read::number(value);
  }
  report.monthly = objectsOf(f.value("monthly"), BudgetMonthTotals::fromJson);
  if (const json& attention = f.value("attention"); attention.is_object()) {
    // Attention counts are strict, unlike the summary: 3 is taken, but "3" or null throws and
    // fails the whole report.
    for (const auto& [key, value] : attention.items()) report.attention[key] = BudgetFields::wholeNumber(value, key);
  }
  return report;
}

// ---- budget check ----

BudgetCheck BudgetCheck::fromJson(const json& object) {
  // Only lenient readers are used here, so an object without these keys gives a check that is
  // neither budgeted nor over, with empty texts and zero amounts.
  const BudgetFields f(object);
  return {.budgeted = f.flag("budgeted"),
          .planName = f.text("plan_name"),
          .control = f.text("control"),
          .accountName = f.text("account_name"),
          .available = f.amount("available"),
          .after = f.amount("after"),
          .over = f.flag("over")};
}
