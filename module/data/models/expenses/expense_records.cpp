/*
 * Builds expense, claim, category and dashboard records from the server's JSON and supplies their
 * hashes. Expenses, claims and categories go through key tables; an expense's total and a claim's
 * receipt are then settled in a second step. The dashboard is read key by key, with three totals
 * falling back to a related amount. Equality and hashing of an expense share `valueFields()` and
 * `actionKey`, and those of a claim share `valueFields()`, so both must keep using the same parts.
 */
#include "data/models/expenses/expense_records.hpp"

#include <algorithm>
#include <tuple>

#include "core/utils/json_fields.hpp"
#include "data/models/accounting/accounting_readers.hpp"
#include "state/hashing.hpp"

namespace {

using json = nlohmann::json;
namespace field = accounting_read;
namespace rd = accounting_field;


// An optional time stamp: none when absent or null; a value that does not read as a date is the reading
// time, as the server's records have it.
std::optional<Timestamp> optionalStamp(const json& value) {
  if (value.is_null()) return std::nullopt;
  return field::dateOrNow(value, currentTimestamp());
}

// The value of `key`, or of `fallback` when `key` is absent or null.
const json& valueOr(const JsonFields& fields, const char* key, const char* fallback) {
  // Only absence or null brings in the fallback: with "total_amount" 120 and no
  // "total_gross_amount" the gross is 120, but a sent gross of 0 stays 0.
  return fields.find(key) ? fields.value(key) : fields.value(fallback);
}

std::vector<WorkflowAction> actionsOf(const json& value) { return readListSkipping(value, WorkflowAction::fromJson); }

constexpr auto optStamp = onValue(optionalStamp);

// The expense's keys but its date and total, which read from more than their own key.
const auto kExpenseFields = std::tuple{
    jsonField("id", &Expense::id, rd::integer),
    jsonField("expense_number", &Expense::expenseNumber, rd::text),
    jsonField("category", &Expense::category, rd::integer),
    jsonField("category_name", &Expense::categoryName, rd::text),
    jsonField("supplier", &Expense::supplier, rd::wholeOrNone),
    jsonField("supplier_name", &Expense::supplierName, rd::optText),
    jsonField("product", &Expense::product, rd::wholeOrNone),
    jsonField("product_name", &Expense::productName, rd::optText),
    jsonField("staff", &Expense::staff, rd::wholeOrNone),
    jsonField("staff_name", &Expense::staffName, rd::optText),
    jsonField("description", &Expense::description, rd::text),
    jsonField("amount", &Expense::amount, rd::number),
    jsonField("account", &Expense::account, rd::wholeOrNone),
    jsonField("account_code", &Expense::accountCode, rd::text),
    jsonField("account_name", &Expense::accountName, rd::text),
    jsonField("tax_amount", &Expense::taxAmount, rd::number),
    jsonField("payment_method", &Expense::paymentMethod, rd::text),
    jsonField("payment_method_display", &Expense::paymentMethodDisplay, rd::text),
    jsonField("paid_from_account", &Expense::paidFromAccount, rd::wholeOrNone),
    jsonField("paid_from_account_code", &Expense::paidFromAccountCode, rd::text),
    jsonField("paid_from_account_name", &Expense::paidFromAccountName, rd::text),
    jsonField("reference", &Expense::reference, rd::text),
    jsonField("receipt_url", &Expense::receiptUrl, rd::optText),
    jsonField("status", &Expense::status, rd::textOr("draft")),
    jsonField("status_display", &Expense::statusDisplay, rd::textOr("Draft")),
    jsonField("created_by_email", &Expense::createdByEmail, rd::optText),
    jsonField("approved_by_email", &Expense::approvedByEmail, rd::optText),
    jsonField("approved_at", &Expense::approvedAt, optStamp),
    jsonField("rejected_at", &Expense::rejectedAt, optStamp),
    jsonField("rejection_reason", &Expense::rejectionReason, rd::text),
    jsonField("paid_at", &Expense::paidAt, optStamp),
    jsonField("custom_fields", &Expense::customFields, rd::object),
    jsonField("notes", &Expense::notes, rd::text),
    jsonField("workflow_actions", &Expense::workflowActions, onValue(actionsOf)),
    jsonField("workflow_instance", &Expense::workflowInstance, rd::optText),
    rd::givenDate("expense_date", &Expense::expenseDate, &Expense::expenseDateKnown, &Expense::expenseDateText),
};

// The macro's text uses `rd`, `onValue` and `actionsOf`, which are looked up where it is expanded,
// so this line must stay below their declarations.
const auto kClaimFields = std::tuple{TAVRIN_EXPENSE_CLAIM_FIELDS(TAVRIN_RECORD_FIELD, ExpenseClaim)};

const auto kExpenseRecordsCategoryFields = std::tuple{TAVRIN_EXPENSE_CATEGORY_FIELDS(TAVRIN_RECORD_FIELD, ExpenseCategory)};

// `WorkflowAction` has no equality of its own, so `==` and `hashValue` both go through this tuple
// of its four members. It holds references and must not outlive the action. A member added to the
// struct counts in neither until it is added here.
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
  auto e = readFields<Expense>(source, kExpenseFields);
  // Needs `amount` and `taxAmount`, so it comes after the table. An amount of 100 with tax 16 and
  // no "total_amount" gives 116; a total the server did send is taken even if it differs from the
  // sum.
  e.totalAmount = f.find("total_amount") ? field::number(f.value("total_amount")) : e.amount + e.taxAmount;
  return e;
}

bool Expense::operator==(const Expense& other) const {
  // The action lists are compared only when the value fields agree. Passing both end iterators
  // makes lists of different lengths unequal instead of reading past the shorter one, and the
  // order of the actions counts too.
  return valueFields() == other.valueFields() &&
         std::equal(workflowActions.begin(), workflowActions.end(), other.workflowActions.begin(),
                    other.workflowActions.end(),
                    [](const WorkflowAction& a, const WorkflowAction& b) { return actionKey(a) == actionKey(b); });
}

ExpenseClaim ExpenseClaim::fromJson(const json& source) {
  auto c = readFields<ExpenseClaim>(source, kClaimFields);
  // An empty text would otherwise count as a receipt for code that only asks whether `receipt`
  // holds a value.
  if (c.receipt && c.receipt->empty()) c.receipt.reset();
  return c;
}

ExpenseCategory ExpenseCategory::fromJson(const json& source) { return readFields<ExpenseCategory>(source, kExpenseRecordsCategoryFields); }

ExpenseDashboard ExpenseDashboard::fromJson(const json& source) {
  const JsonFields f(source);
  auto amount = [&](const char* key) { return field::number(f.value(key)); };
  auto count = [&](const char* key) { return field::integer(f.value(key)); };
  // Designated initialisers must follow the order in which the struct declares its members.
  // `recognizedTotalAmount` has no fallback, unlike the total, month and pending figures that use
  // `valueOr`: without its key it does not take over `recognizedAmount`.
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

// The actions are folded in after the value fields, matching what `operator==` compares. The
// date's source text and `expenseDateKnown` are in neither, so two expenses that differ only there
// are equal and hash alike.
std::size_t hashValue(const Expense& expense) {
  std::size_t seed = hashTuple(expense.valueFields());
  for (const auto& action : expense.workflowActions) state::combineHash(seed, hashTuple(actionKey(action)));
  return seed;
}

// Claims that differ only in their workflow actions, workflow instance or receipt compare equal
// and hash alike, since `valueFields()` leaves these out.
std::size_t hashValue(const ExpenseClaim& claim) {
  return hashTuple(claim.valueFields());
}

// Lists the members by hand while equality is defaulted. A field added to the category macro
// enters the comparison at once, but counts in the hash only when it is added here as well.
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
