/*
 * Holds the option tables for workflow types, assignment types, roles and step types, and turns
 * stored values into labels and dropdown entries. Lists offered in WorkflowAssignmentOptions take
 * precedence where they are not empty, and the fixed lists here are the fallback. Dropdown
 * builders add the current value when the list lacks it, so a stored value outside the lists stays
 * selectable. The shared lists are function-local statics returned by reference, while the lists
 * that get adjusted are returned as copies.
 */
#include "screens/workflows/workflow_types.hpp"

#include <algorithm>

#include "core/utils/text.hpp"

namespace {

// App and model are null together or set together; _contentTypeFor tests app alone and relies on
// that.
struct WorkflowTypeRow {
  const char* value;
  const char* label;
  const char* app;  // null: no content type
  const char* model;
};

// The row order is the order of _workflowTypeOptions, and so of dropdowns filled from it. Values
// have to be unique, since a lookup stops at the first match.
constexpr WorkflowTypeRow kWorkflowTypeRows[] = {
    {"custom", "Custom", nullptr, nullptr},
    {"purchase_requisition", "Purchase Requisition", "purchases", "purchaserequisition"},
    {"request_for_quotation", "Request for Quotation", "purchases", "requestforquotation"},
    {"supplier_quotation", "Supplier Quotation", "purchases", "supplierquotation"},
    {"purchase_order", "Purchase Order", "purchases", "purchaseorder"},
    {"pos_session", "POS Session", "pos_sessions", "possession"},
    {"pos_cash_movement", "Drawer Cash Log", "pos_sessions", "cashmovement"},
    {"leave_request", "Leave Request", "staff", "leaverequest"},
    {"stock_transfer", "Stock Transfer", "warehouse", "stocktransfer"},
    {"stock_adjustment", "Stock Adjustment", "warehouse", "stockadjustment"},
    {"payroll_period", "Payroll Period", "staff", "payrollperiod"},
    {"supplier_invoice", "Supplier Invoice", "purchases", "supplierinvoice"},
    {"expense", "Expense", "expenses", "expense"},
    {"expense_claim", "Expense Claim", "expenses", "expenseclaim"},
};

// The result points into the constant table and stays valid for the whole run; an unknown value
// gives null. Comparing a string_view with the row's value compares characters, not addresses.
const WorkflowTypeRow* workflowTypeRow(std::string_view value) {
  for (const auto& row : kWorkflowTypeRows) {
    if (value == row.value) return &row;
  }
  return nullptr;
}

// The pointer goes into the caller's list, so it must be used before that list is changed or
// destroyed.
const _WorkflowTypeOption* entryWith(const std::vector<_WorkflowTypeOption>& list, std::string_view value) {
  for (const auto& entry : list) {
    if (entry.value == value) return &entry;
  }
  return nullptr;
}

// Fallback wording for values without a label: "team_lead" becomes "team lead", with the case left
// as it is.
std::string underscoresAsSpaces(std::string_view type) { return replaceAll(std::string(type), "_", " "); }

}  // namespace

std::vector<_WorkflowTypeOption> _typeOptionsOf(const std::vector<WorkflowAssignmentOption>& offered) {
  std::vector<_WorkflowTypeOption> list;
  list.reserve(offered.size());
  for (const auto& option : offered) list.push_back({option.value, option.label});
  return list;
}

// Filled on first use and then shared. It includes "custom", so a caller that wants built-in types
// has to skip that entry itself.
const std::vector<_WorkflowTypeOption>& _workflowTypeOptions() {
  static const std::vector<_WorkflowTypeOption> list = [] {
    std::vector<_WorkflowTypeOption> rows;
    for (const auto& row : kWorkflowTypeRows) rows.push_back({row.value, row.label});
    return rows;
  }();
  return list;
}

// An unknown type comes back unchanged, underscores included, unlike the assignment and step
// labels, which replace them.
std::string _workflowTypeLabel(std::string_view workflowType) {
  const WorkflowTypeRow* row = workflowTypeRow(workflowType);
  return row ? std::string(row->label) : std::string(workflowType);
}

// "purchase_order" gives purchases and purchaseorder. "custom" and unknown types give nothing; the
// null test comes first because custom's row has no app or model to build from.
std::optional<_WorkflowContentType> _contentTypeFor(std::string_view workflowType) {
  const WorkflowTypeRow* row = workflowTypeRow(workflowType);
  if (!row || !row->app) return std::nullopt;
  return _WorkflowContentType{row->app, row->model};
}

// "roles" is left out here, yet _requiresAssignmentTargets and the dropdown still handle it for
// definitions that already use it.
const std::vector<_WorkflowTypeOption>& _fixedAssignmentTypes() {
  static const std::vector<_WorkflowTypeOption> list{
      {"positions", "Positions"},
      {"users", "Specific Users"},
      {"groups", "Groups"},
      {"initiator", "Initiator"},
      {"department_manager", "Department Manager"},
      {"metadata_user", "Metadata User"},
      {"any_allowed", "Any Allowed User"},
  };
  return list;
}

// True for the four types that name concrete targets. The others, such as "initiator", and unknown
// types need no target list.
bool _requiresAssignmentTargets(std::string_view assignmentType) {
  return assignmentType == "roles" || assignmentType == "positions" || assignmentType == "users" ||
         assignmentType == "groups";
}

std::string _assignmentTypeLabel(std::string_view assignmentType) {
  if (const auto* entry = entryWith(_fixedAssignmentTypes(), assignmentType)) return entry->label;
  return underscoresAsSpaces(assignmentType);
}

// Starts from the offered types, or the fixed ones when options is null or empty, and works on a
// copy so the shared list stays intact.
std::vector<_WorkflowTypeOption> _assignmentTypeDropdownOptions(const WorkflowAssignmentOptions* options,
                                                                std::string_view current) {
  std::vector<_WorkflowTypeOption> list = options && !options->assignmentTypes.empty()
                                              ? _typeOptionsOf(options->assignmentTypes)
                                              : _fixedAssignmentTypes();
  // "roles" is removed even when it was offered, unless the current value is already "roles"; it
  // can be kept but not newly chosen.
  if (current != "roles") std::erase_if(list, [](const _WorkflowTypeOption& entry) { return entry.value == "roles"; });
  // An empty current value means nothing is chosen yet, so no entry is added for it.
  if (current.empty() || entryWith(list, current)) return list;
  list.push_back({std::string(current), current == "roles" ? "Legacy user-type roles" : _assignmentTypeLabel(current)});
  return list;
}

const std::vector<_WorkflowTypeOption>& _fixedRoles() {
  static const std::vector<_WorkflowTypeOption> list{
      {"admin", "Admin"},     {"manager", "Manager"}, {"cashier", "Cashier"},
      {"stock_keeper", "Stock Keeper"}, {"viewer", "Viewer"}, {"supplier", "Supplier"},
  };
  return list;
}

const std::vector<_WorkflowTypeOption>& _fixedStepTypes() {
  static const std::vector<_WorkflowTypeOption> list{
      {"start", "Start"},   {"task", "Task"},         {"approval", "Approval"},
      {"review", "Review"}, {"notification", "Notification"}, {"end", "End"},
  };
  return list;
}

// "auto_approval" is not in the fixed step types, so it gets its label here; the fallback would
// give a lower-case "auto approval".
std::string _stepTypeLabel(std::string_view stepType) {
  if (stepType == "auto_approval") return "Auto approval";
  if (const auto* entry = entryWith(_fixedStepTypes(), stepType)) return entry->label;
  return underscoresAsSpaces(stepType);
}

std::vector<_WorkflowTypeOption> _stepTypeOptions(const WorkflowAssignmentOptions* options, std::string_view current) {
  std::vector<_WorkflowTypeOption> list =
      options && !options->stepTypes.empty() ? _typeOptionsOf(options->stepTypes) : _fixedStepTypes();
  // A current "auto_approval" missing from the list is added as "Auto approval", so the dropdown
  // can show the stored step type.
  if (!current.empty() && !entryWith(list, current)) list.push_back({std::string(current), _stepTypeLabel(current)});
  return list;
}
