#include "data/models/expenses/expense_records.hpp"

#include <algorithm>
#include <tuple>

#include "core/utils/json_fields.hpp"
#include "data/models/accounting/accounting_readers.hpp"
#include "state/hashing.hpp"

namespace {

using json = nlohmann::json;
namespace field = accounting_read;


// An optional time stamp: none when absent or null; a value that does not read as a date is the reading
// time, as the server's records have it.
std::optional<Timestamp> optionalStamp(const json& value) {
  if (value.is_null()) return std::nullopt;
  return field::dateOrNow(value, currentTimestamp());
}

// The value of `key`, or of `fallback` when `key` is absent or null.
const json& valueOr(const JsonFields& fields, const char* key, const char* fallback) {
  return fields.find(key) ? fields.value(key) : fields.value(fallback);
}

std::vector<WorkflowAction> actionsOf(const json& value) { return readListSkipping(value, WorkflowAction::fromJson); }

auto actionKey(const WorkflowAction& action) {
  return std::tie(action.name, action.toState, action.requiresComment, action.confirmMessage);
}

template <typename Tuple>
std::size_t hashTuple(const Tuple& members) {
  return std::apply([](const auto&... member) { return state::hashOf(member...); }, members);
}

}  // namespace

WorkflowAction WorkflowAction::fromJson(const json& source) {
  const JsonFields f(source);
  return WorkflowAction{.name = field::text(f.value("name")),
                        .toState = field::text(f.value("to_state")),
                        .requiresComment = _bool(f.value("requires_comment"), false),
                        .confirmMessage = field::text(f.value("confirm_message"))};
}

Expense Expense::fromJson(const json& source) {
  const JsonFields f(source);
  Expense e;
  e.id = field::integer(f.value("id"));
  e.expenseNumber = field::text(f.value("expense_number"));
  e.category = field::integer(f.value("category"));
  e.categoryName = field::text(f.value("category_name"));
  e.supplier = field::wholeOrNone(f.value("supplier"));
  e.supplierName = field::optionalText(f.value("supplier_name"));
  e.product = field::wholeOrNone(f.value("product"));
  e.productName = field::optionalText(f.value("product_name"));
  e.staff = field::wholeOrNone(f.value("staff"));
  e.staffName = field::optionalText(f.value("staff_name"));
  const json& date = f.value("expense_date");
  e.expenseDateText = field::optionalText(date);
  const std::optional<Timestamp> given = _date(date);
  e.expenseDateKnown = given.has_value();
  e.expenseDate = given.value_or(currentTimestamp());
  e.description = field::text(f.value("description"));
  e.amount = field::number(f.value("amount"));
  e.account = field::wholeOrNone(f.value("account"));
  e.accountCode = field::text(f.value("account_code"));
  e.accountName = field::text(f.value("account_name"));
  e.taxAmount = field::number(f.value("tax_amount"));
  e.totalAmount = f.find("total_amount") ? field::number(f.value("total_amount")) : e.amount + e.taxAmount;
  e.paymentMethod = field::text(f.value("payment_method"));
  e.paymentMethodDisplay = field::text(f.value("payment_method_display"));
  e.paidFromAccount = field::wholeOrNone(f.value("paid_from_account"));
  e.paidFromAccountCode = field::text(f.value("paid_from_account_code"));
  e.paidFromAccountName = field::text(f.value("paid_from_account_name"));
  e.reference = field::text(f.value("reference"));
  e.receiptUrl = field::optionalText(f.value("receipt_url"));
  e.status = field::text(f.value("status"), "draft");
  e.statusDisplay = field::text(f.value("status_display"), "Draft");
  e.createdByEmail = field::optionalText(f.value("created_by_email"));
  e.approvedByEmail = field::optionalText(f.value("approved_by_email"));
  e.approvedAt = optionalStamp(f.value("approved_at"));
  e.rejectedAt = optionalStamp(f.value("rejected_at"));
  e.rejectionReason = field::text(f.value("rejection_reason"));
  e.paidAt = optionalStamp(f.value("paid_at"));
  e.customFields = field::object(f.value("custom_fields"));
  e.notes = field::text(f.value("notes"));
  e.workflowActions = actionsOf(f.value("workflow_actions"));
  e.workflowInstance = field::optionalText(f.value("workflow_instance"));
  return e;
}

bool Expense::operator==(const Expense& other) const {
  return valueFields() == other.valueFields() &&
         std::equal(workflowActions.begin(), workflowActions.end(), other.workflowActions.begin(),
                    other.workflowActions.end(),
                    [](const WorkflowAction& a, const WorkflowAction& b) { return actionKey(a) == actionKey(b); });
}

ExpenseClaim ExpenseClaim::fromJson(const json& source) {
  const JsonFields f(source);
  ExpenseClaim c;
  c.id = field::integer(f.value("id"));
  c.claimNumber = field::text(f.value("claim_number"));
  c.staff = field::wholeOrNone(f.value("staff"));
  c.staffName = field::optionalText(f.value("staff_name"));
  c.title = field::text(f.value("title"));
  c.description = field::text(f.value("description"));
  c.claimDate = field::dateOrNow(f.value("claim_date"), currentTimestamp());
  c.amount = field::number(f.value("amount"));
  c.status = field::text(f.value("status"), "submitted");
  c.statusDisplay = field::text(f.value("status_display"), "Submitted");
  c.notes = field::text(f.value("notes"));
  c.workflowActions = actionsOf(f.value("workflow_actions"));
  c.workflowInstance = field::optionalText(f.value("workflow_instance"));
  c.receipt = field::optionalText(f.value("receipt"));
  if (c.receipt && c.receipt->empty()) c.receipt.reset();
  return c;
}

ExpenseCategory ExpenseCategory::fromJson(const json& source) {
  const JsonFields f(source);
  return ExpenseCategory{.id = field::integer(f.value("id")),
                         .name = field::text(f.value("name")),
                         .code = field::text(f.value("code")),
                         .description = field::text(f.value("description")),
                         .account = field::wholeOrNone(f.value("account")),
                         .accountCode = field::text(f.value("account_code")),
                         .accountName = field::text(f.value("account_name")),
                         .accountType = field::text(f.value("account_type")),
                         .isActive = _bool(f.value("is_active"), true),
                         .displayOrder = field::integer(f.value("display_order")),
                         .expenseCount = field::integer(f.value("expense_count"))};
}

ExpenseDashboard ExpenseDashboard::fromJson(const json& source) {
  const JsonFields f(source);
  auto amount = [&](const char* key) { return field::number(f.value(key)); };
  auto count = [&](const char* key) { return field::integer(f.value(key)); };
  return ExpenseDashboard{
      .totalAmount = amount("total_amount"),
      .totalTax = amount("total_tax"),
      .totalGrossAmount = field::number(valueOr(f, "total_gross_amount", "total_amount")),
      .totalCount = count("total_count"),
      .monthAmount = amount("month_amount"),
      .monthTax = amount("month_tax"),
      .monthGrossAmount = field::number(valueOr(f, "month_gross_amount", "month_amount")),
      .monthCount = count("month_count"),
      .recognizedAmount = amount("recognized_amount"),
      .recognizedTax = amount("recognized_tax"),
      .recognizedTotalAmount = amount("recognized_total_amount"),
      .recognizedCount = count("recognized_count"),
      .paidAmount = amount("paid_amount"),
      .paidCount = count("paid_count"),
      .approvedUnpaidAmount = amount("approved_unpaid_amount"),
      .approvedUnpaidCount = count("approved_unpaid_count"),
      .pendingAmount = amount("pending_amount"),
      .pendingTotalAmount = field::number(valueOr(f, "pending_total_amount", "pending_amount")),
      .pendingCount = count("pending_count"),
      .byStatus = field::objectRows(f.value("by_status")),
      .byCategory = field::objectRows(f.value("by_category")),
      .byMonth = field::objectRows(f.value("by_month")),
  };
}

std::size_t hashValue(const Expense& expense) {
  std::size_t seed = hashTuple(expense.valueFields());
  for (const auto& action : expense.workflowActions) state::combineHash(seed, hashTuple(actionKey(action)));
  return seed;
}

std::size_t hashValue(const ExpenseClaim& claim) {
  return hashTuple(claim.valueFields());
}

std::size_t hashValue(const ExpenseCategory& c) {
  return state::hashOf(c.id, c.name, c.code, c.description, c.account, c.accountCode, c.accountName, c.accountType,
                       c.isActive, c.displayOrder, c.expenseCount);
}

std::size_t hashValue(const ExpenseDashboard& d) {
  return state::hashOf(d.totalAmount, d.totalTax, d.totalGrossAmount, d.totalCount, d.monthAmount, d.monthTax,
                       d.monthGrossAmount, d.monthCount, d.recognizedAmount, d.recognizedTax, d.recognizedTotalAmount,
                       d.recognizedCount, d.paidAmount, d.paidCount, d.approvedUnpaidAmount, d.approvedUnpaidCount,
                       d.pendingAmount, d.pendingTotalAmount, d.pendingCount, d.byStatus, d.byCategory, d.byMonth);
}
