#pragma once
// One budget plan on a page of its own, over the whole window: the plan month by month ("Plan"), the plan
// against the books ("Budget vs actual") and its history. The page offers the workflow steps its status
// allows, the plan's details, its export as a spreadsheet or a PDF and the removal of a draft. Every change
// is sent to the server and the plan is read again; nothing on the page is edited in place.
//
//   co_await accounting::openBudgetDetail(context, planId);   // completes when the user goes back
//
// A step that answers with another plan (a revision: its new draft version) switches the page to that plan.
// Each write keeps its idempotency key until it succeeds, so pressing again after a failure is the same
// write; a second press while a step runs does nothing.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/accounting/budget_records.hpp"
#include "screens/accounting/budget_dialogs.hpp"
#include "screens/accounting/budget_rules.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

namespace accounting {

struct BudgetDetailProps {
  std::int64_t planId = 0;
};

class _BudgetDetailScreen final : public ui::ConsumerStatefulViewOf<BudgetDetailProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  std::int64_t planId() const { return id_ ? *id_ : props().planId; }
  bool stepRunning() const { return stepping_; }
  bool exporting() const { return exporting_; }

 private:
  ui::Nodes actions(const BudgetPlan& plan);
  async::Task<void> run(BudgetAction action, BudgetPlan plan);
  // Takes the step; none once taken, else why not. A failure is shown in the page's bar unless `inDialog`
  // (the dialog that asked for the reason says it).
  async::Task<std::optional<std::string>> step(std::string name, std::string reason, bool inDialog = false);
  async::Task<void> editDetails(BudgetPlan plan);
  // Saves the details dialog's edit: none once saved, else the failure for the dialog to say.
  async::Task<std::optional<std::string>> saveDetails(BudgetPlan plan, BudgetDetailsEdit edit);
  async::Task<void> remove();
  async::Task<void> chooseExport(BudgetPlan plan, ui::Rect anchor);
  async::Task<void> exportPlan(BudgetPlan plan, std::string format);
  void reload();

  std::optional<std::int64_t> id_;
  bool stepping_ = false;
  bool exporting_ = false;
  int tab_ = 0;
  // The steps and the deletion ("approve-4"), one key each until it is recorded; the details' edit.
  DecisionKeys keys_{[](const std::string& write) { return newClientKey("budget-" + write); }};
  WriteKey detailsKey_{"budget-details"};
};

struct BudgetPlanTabProps {
  BudgetPlan plan = {};
  ui::Node header = {};
  std::function<void()> onChanged = {};
};

// The plan's header, three planned totals, the hint and the grid; an editable plan's accounts are added,
// changed and removed through the line dialog, each change sending every line.
class _BudgetPlanTab final : public ui::ConsumerStatefulViewOf<BudgetPlanTabProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  bool saving() const { return saving_; }

 private:
  async::Task<void> editLine(std::optional<BudgetPlanLine> line);
  // Saves the plan's lines; nothing once saved, else why not (for the line dialog to say).
  async::Task<std::optional<std::string>> saveLines(std::vector<BudgetPlanLine> lines);
  bool saving_ = false;
  WriteKey linesKey_{"budget-lines"};  // a change's, kept for the retries of the same list
};

// Shows the plan's page over the window, on the providers and router of `context`; completes when the page
// is closed (back, Escape, or the plan deleted).
async::Task<void> openBudgetDetail(ui::BuildContext& context, std::int64_t planId);

}  // namespace accounting
