#pragma once
// The records of the expenses module as the server sends them: an expense, a staff member's claim, an
// expense category tied to a ledger account, the dashboard figures, and one workflow step the server
// offers on an expense or a claim. Each is read once by its tolerant `fromJson` (never fails) and not
// changed afterwards; forms send plain maps and take the server's answer as a new record.
//
//   const Expense expense = Expense::fromJson(answer);
//   if (!expense.expenseDateKnown) ...   // the date shown is the reading time, not the server's

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

// One transition the server's workflow offers now; `name` is the label and goes back as
// "transition_name".
struct WorkflowAction {
  std::string name;
  std::string toState;
  bool requiresComment = false;
  std::string confirmMessage;

  static WorkflowAction fromJson(const nlohmann::json& json);
};

struct Expense {
  std::int64_t id = 0;
  std::string expenseNumber;
  std::int64_t category = 0;
  std::string categoryName;
  std::optional<std::int64_t> supplier;
  std::optional<std::string> supplierName;
  std::optional<std::int64_t> product;
  std::optional<std::string> productName;
  std::optional<std::int64_t> staff;
  std::optional<std::string> staffName;
  Timestamp expenseDate{};  // the reading time when the server sent no readable date
  std::string description;
  double amount = 0;  // net
  std::optional<std::int64_t> account;
  std::string accountCode;
  std::string accountName;
  double taxAmount = 0;
  double totalAmount = 0;  // gross
  std::string paymentMethod;
  std::string paymentMethodDisplay;
  std::optional<std::int64_t> paidFromAccount;
  std::string paidFromAccountCode;
  std::string paidFromAccountName;
  std::string reference;
  std::optional<std::string> receiptUrl;
  std::string status = "draft";
  std::string statusDisplay = "Draft";
  std::optional<std::string> createdByEmail;
  std::optional<std::string> approvedByEmail;
  std::optional<Timestamp> approvedAt;
  std::optional<Timestamp> rejectedAt;
  std::string rejectionReason;
  std::optional<Timestamp> paidAt;
  nlohmann::json customFields = nlohmann::json::object();
  std::string notes;
  std::vector<WorkflowAction> workflowActions;
  std::optional<std::string> workflowInstance;

  // What the server sent as "expense_date" (none when absent or null), and whether it was a readable
  // date. An edit must not send `expenseDate` back as fact when it was not.
  std::optional<std::string> expenseDateText;
  bool expenseDateKnown = false;

  static Expense fromJson(const nlohmann::json& json);

  // The members from `id` to `workflowInstance` but the workflow actions, which are compared by their
  // contents on their own; the date's source text is not among them.
  auto valueFields() const {
    return std::tie(id, expenseNumber, category, categoryName, supplier, supplierName, product, productName, staff,
                    staffName, expenseDate, description, amount, account, accountCode, accountName, taxAmount,
                    totalAmount, paymentMethod, paymentMethodDisplay, paidFromAccount, paidFromAccountCode,
                    paidFromAccountName, reference, receiptUrl, status, statusDisplay, createdByEmail,
                    approvedByEmail, approvedAt, rejectedAt, rejectionReason, paidAt, customFields, notes,
                    workflowInstance);
  }
  bool operator==(const Expense& other) const;
};

#define TAVRIN_EXPENSE_CLAIM_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", rd::integer) \
  F(R, std::string, claimNumber, {}, "claim_number", rd::text) \
  F(R, std::optional<std::int64_t>, staff, {}, "staff", rd::wholeOrNone) \
  F(R, std::optional<std::string>, staffName, {}, "staff_name", rd::optText) \
  F(R, std::string, title, {}, "title", rd::text) \
  F(R, std::string, description, {}, "description", rd::text) \
  F(R, Timestamp, claimDate, {}, "claim_date", rd::dateOrNow) \
  F(R, double, amount, 0, "amount", rd::number) \
  F(R, std::string, status, "submitted", "status", rd::textOr("submitted")) \
  F(R, std::string, statusDisplay, "Submitted", "status_display", rd::textOr("Submitted")) \
  F(R, std::string, notes, {}, "notes", rd::text) \
  F(R, std::vector<WorkflowAction>, workflowActions, {}, "workflow_actions", onValue(actionsOf)) \
  F(R, std::optional<std::string>, workflowInstance, {}, "workflow_instance", rd::optText) \
  F(R, std::optional<std::string>, receipt, {}, "receipt", rd::optText) /* an empty text is none */
struct ExpenseClaim {
  TAVRIN_EXPENSE_CLAIM_FIELDS(TAVRIN_RECORD_MEMBER, ExpenseClaim)

  static ExpenseClaim fromJson(const nlohmann::json& json);

  // The first eleven members, `id` to `notes`.
  auto valueFields() const {
    return std::tie(id, claimNumber, staff, staffName, title, description, claimDate, amount, status, statusDisplay,
                    notes);
  }
  bool operator==(const ExpenseClaim& other) const { return valueFields() == other.valueFields(); }
};

#define TAVRIN_EXPENSE_CATEGORY_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", rd::integer) \
  F(R, std::string, name, {}, "name", rd::text) \
  F(R, std::string, code, {}, "code", rd::text) \
  F(R, std::string, description, {}, "description", rd::text) \
  F(R, std::optional<std::int64_t>, account, {}, "account", rd::wholeOrNone) /* the ledger account its expenses post to */ \
  F(R, std::string, accountCode, {}, "account_code", rd::text) \
  F(R, std::string, accountName, {}, "account_name", rd::text) \
  F(R, std::string, accountType, {}, "account_type", rd::text) \
  F(R, bool, isActive, true, "is_active", rd::flagOrTrue) \
  F(R, std::int64_t, displayOrder, 0, "display_order", rd::integer) \
  F(R, std::int64_t, expenseCount, 0, "expense_count", rd::integer)
struct ExpenseCategory {
  TAVRIN_EXPENSE_CATEGORY_FIELDS(TAVRIN_RECORD_MEMBER, ExpenseCategory)

  static ExpenseCategory fromJson(const nlohmann::json& json);
  bool operator==(const ExpenseCategory&) const = default;
};

// The dashboard's figures; a default-made one is the all-zero dashboard.
struct ExpenseDashboard {
  double totalAmount = 0;
  double totalTax = 0;
  double totalGrossAmount = 0;
  std::int64_t totalCount = 0;
  double monthAmount = 0;
  double monthTax = 0;
  double monthGrossAmount = 0;
  std::int64_t monthCount = 0;
  double recognizedAmount = 0;
  double recognizedTax = 0;
  double recognizedTotalAmount = 0;
  std::int64_t recognizedCount = 0;
  double paidAmount = 0;
  std::int64_t paidCount = 0;
  double approvedUnpaidAmount = 0;
  std::int64_t approvedUnpaidCount = 0;
  double pendingAmount = 0;
  double pendingTotalAmount = 0;
  std::int64_t pendingCount = 0;
  std::vector<nlohmann::json> byStatus;  // row objects, in the server's order
  std::vector<nlohmann::json> byCategory;
  std::vector<nlohmann::json> byMonth;

  static ExpenseDashboard fromJson(const nlohmann::json& json);
  bool operator==(const ExpenseDashboard&) const = default;
};

std::size_t hashValue(const Expense& expense);
std::size_t hashValue(const ExpenseClaim& claim);
std::size_t hashValue(const ExpenseCategory& category);
std::size_t hashValue(const ExpenseDashboard& dashboard);
