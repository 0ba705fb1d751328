#include "data/models/accounting/budget_records.hpp"

#include <cmath>
#include <string_view>

#include "core/utils/json_fields.hpp"
#include "core/utils/money.hpp"
#include "data/models/accounting/accounting_readers.hpp"

namespace {

using json = nlohmann::json;

// The budget readers. Every one looks at the value of one key of the record's object.
class BudgetFields {
 public:
  explicit BudgetFields(const json& object) : fields_(object) {}

  std::string text(std::string_view key) const { return accounting_read::text(fields_.value(key)); }
  double amount(std::string_view key) const { return accounting_read::number(fields_.value(key)); }
  bool flag(std::string_view key) const {
    const json& value = fields_.value(key);
    return value.is_boolean() && value.get<bool>();
  }
  // A JSON number, its fraction dropped; `fallback` stands for a missing or null value when given.
  std::int64_t integer(std::string_view key, std::optional<std::int64_t> fallback = std::nullopt) const {
    const json& value = fields_.value(key);
    if (value.is_null() && fallback) return *fallback;
    return wholeNumber(value, key);
  }
  std::optional<std::int64_t> optionalInteger(std::string_view key) const {
    const json& value = fields_.value(key);
    if (value.is_null()) return std::nullopt;
    return wholeNumber(value, key);
  }
  Date date(std::string_view key) const { return strictDate(fields_.value(key), key); }
  std::optional<Timestamp> timestamp(std::string_view key) const { return _date(fields_.value(key)); }
  const json& value(std::string_view key) const { return fields_.value(key); }

  static std::int64_t wholeNumber(const json& value, std::string_view key) {
    if (!value.is_number()) throw JsonReadError(std::string(key) + " is not a number");
    if (value.is_number_integer()) return value.get<std::int64_t>();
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
  for (const auto& item : value) items.push_back(read(item));
  return items;
}

}  // namespace

// ---- plans ----

BudgetPlanLine BudgetPlanLine::fromJson(const json& object) {
  const BudgetFields f(object);
  BudgetPlanLine line;
  line.account = f.integer("account");
  line.accountCode = f.text("account_code");
  line.accountName = f.text("account_name");
  line.accountType = f.text("account_type");
  line.notes = f.text("notes");
  line.amounts = itemsOf(f.value("amounts"), [](const json& item) { return accounting_read::number(item); });
  return line;
}

json BudgetPlanLine::toJson() const {
  json texts = json::array();
  for (const double amount : amounts) texts.push_back(twoDecimalText(amount));
  json line = json::object();
  line["account"] = account;
  line["notes"] = notes;
  line["amounts"] = std::move(texts);
  return line;
}

double BudgetPlanLine::total() const {
  double sum = 0;
  for (const double amount : amounts) sum += amount;
  return sum;
}

BudgetPlanLine BudgetPlanLine::copyWith(std::vector<double> newAmounts, std::string newNotes) const {
  BudgetPlanLine line = *this;
  line.amounts = std::move(newAmounts);
  line.notes = std::move(newNotes);
  return line;
}

BudgetEventItem BudgetEventItem::fromJson(const json& object) {
  const BudgetFields f(object);
  return {.action = f.text("action"),
          .comment = f.text("comment"),
          .performedByName = f.text("performed_by_name"),
          .createdAt = f.timestamp("created_at")};
}

BudgetPlan BudgetPlan::fromJson(const json& object) {
  const BudgetFields f(object);
  BudgetPlan plan;
  plan.id = f.integer("id");
  plan.name = f.text("name");
  plan.startDate = f.date("start_date");
  plan.endDate = f.date("end_date");
  plan.status = f.text("status");
  plan.statusLabel = f.text("status_label");
  plan.control = f.text("control");
  plan.controlLabel = f.text("control_label");
  plan.version = f.integer("version", 1);
  plan.revisionOf = f.optionalInteger("revision_of");
  plan.revisionReason = f.text("revision_reason");
  plan.notes = f.text("notes");
  plan.preparedByName = f.text("prepared_by_name");
  plan.submittedByName = f.text("submitted_by_name");
  plan.submittedAt = f.timestamp("submitted_at");
  plan.approvedByName = f.text("approved_by_name");
  plan.approvedAt = f.timestamp("approved_at");
  plan.rejectedByName = f.text("rejected_by_name");
  plan.rejectionReason = f.text("rejection_reason");
  plan.incomeTotal = f.amount("income_total");
  plan.expenseTotal = f.amount("expense_total");
  plan.lineCount = f.integer("line_count", 0);
  plan.hasRevisionInProgress = f.flag("has_revision_in_progress");
  plan.months = itemsOf(f.value("months"), [](const json& item) { return BudgetFields::strictDate(item, "months"); });
  plan.lines = objectsOf(f.value("lines"), BudgetPlanLine::fromJson);
  plan.events = objectsOf(f.value("events"), BudgetEventItem::fromJson);
  return plan;
}

// ---- budget versus actual ----

BudgetMonthFigure BudgetMonthFigure::fromJson(const json& object) {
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
  const BudgetFields f(object);
  f.integer("account_id");
  BudgetVsActualRow row;
  row.code = f.text("code");
  row.name = f.text("name");
  row.kind = f.text("kind");
  row.budgetTotal = f.amount("budget_total");
  row.budgetToDate = f.amount("budget_to_date");
  row.actualToDate = f.amount("actual_to_date");
  row.actualTotal = f.amount("actual_total");
  row.committed = f.amount("committed");
  row.variance = f.amount("variance");
  row.available = f.amount("available");
  row.forecast = f.amount("forecast");
  row.flag = f.text("flag");
  row.months = objectsOf(f.value("months"), BudgetMonthFigure::fromJson);
  return row;
}

std::string BudgetVsActualRow::flagLabel() const {
  if (flag == "over") return "Over budget";
  if (flag == "ahead") return "Spending ahead of plan";
  if (flag == "near") return "90% used";
  if (flag == "behind") return "Behind plan";
  if (flag == "unbudgeted") return "Not in the budget";
  return "On track";
}

BudgetVsActual BudgetVsActual::fromJson(const json& object) {
  const BudgetFields f(object);
  BudgetVsActual report;
  if (!f.value("through").is_null()) report.through = f.date("through");
  report.rows = objectsOf(f.value("rows"), BudgetVsActualRow::fromJson);
  if (const json& summary = f.value("summary"); summary.is_object()) {
    for (const auto& [key, value] : summary.items()) report.summary[key] = accounting_read::number(value);
  }
  report.monthly = objectsOf(f.value("monthly"), BudgetMonthTotals::fromJson);
  if (const json& attention = f.value("attention"); attention.is_object()) {
    for (const auto& [key, value] : attention.items()) report.attention[key] = BudgetFields::wholeNumber(value, key);
  }
  return report;
}

// ---- budget check ----

BudgetCheck BudgetCheck::fromJson(const json& object) {
  const BudgetFields f(object);
  return {.budgeted = f.flag("budgeted"),
          .planName = f.text("plan_name"),
          .control = f.text("control"),
          .accountName = f.text("account_name"),
          .available = f.amount("available"),
          .after = f.amount("after"),
          .over = f.flag("over")};
}
