#pragma once
// Allowances and deductions: the "Allowances & deductions" view of the payroll set-up tab, the dialog that
// creates or edits a pay component, and the dialog that gives a component to staff members at their own
// amounts. A typed amount that is not a number is marked on its field and nothing is sent.
//
//   ui::spawnFor(*this, showComponentDialog(*this, component), "edit component");
//   ui::spawnFor(*this, showAssignComponentDialog(*this, component), "assign component");

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/staff/staff_pay_records.hpp"
#include "ui/consumer_view.hpp"

// "12.50% of basic" for a percentage of basic pay, else the amount as money.
std::string componentAmountText(const PayComponent& component);

struct ComponentForm {
  std::string name = {};
  std::string code = {};  // the existing component's code; empty for a new one
  std::string kind = "earning";
  std::string calculation = "fixed";
  std::string amount = {};  // as typed
  bool taxable = true;
  bool active = true;
};
// The body sent for the form, or none when the amount is not a number (an empty amount sends "0.00").
std::optional<nlohmann::json> componentBody(const ComponentForm& form);

// One staff member's line of the assignment dialog.
struct AssignmentLine {
  std::int64_t staffId = 0;
  bool ticked = false;
  std::string amount = {};  // as typed; empty means the component's default
};

struct AssignmentWrite {
  std::int64_t staffId = 0;
  std::optional<std::int64_t> assignmentId = {};  // none: a new assignment
  nlohmann::json body = {};
  bool operator==(const AssignmentWrite&) const = default;
};

struct AssignmentPlan {
  std::vector<AssignmentWrite> writes;              // in the order of the lines
  std::map<std::int64_t, std::string> errors;       // staff id → message of an amount that does not read
  bool operator==(const AssignmentPlan&) const = default;
};
// The writes that bring the assignments of `componentId` (by staff id) in line with the lines: a create for
// a ticked member without an assignment, an update for one whose activity or own amount changed, nothing
// otherwise.
AssignmentPlan planAssignments(std::int64_t componentId, const std::vector<AssignmentLine>& lines,
                               const std::map<std::int64_t, StaffPayComponent>& assignments);

// Without `existing`, a new component.
async::Task<void> showComponentDialog(ui::StatefulView& opener, std::optional<PayComponent> existing = std::nullopt);
async::Task<void> showAssignComponentDialog(ui::StatefulView& opener, PayComponent component);

class PayComponentsView final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node listView(ui::BuildContext& context, const std::vector<PayComponent>& components, bool mayManage);
};
