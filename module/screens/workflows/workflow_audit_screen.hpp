#pragma once
// The workflow activity log at "/workflows/audit": what happened in the business's workflows (starts,
// transitions, automatic approvals, assignments, delegations, escalations, comments), filtered by
// workflow, event, priority and a search, shown twenty at a time over the entries loaded so far, as a
// table on wide places and as cards on narrow ones. An entry of an instance opens the instance's page.
//
// The entries and their filters belong to the business's one `WorkflowLogsNotifier`: the controls start
// from its filters, and every change reaches it through `pushFilters` (a typed search 350 ms after the
// last keystroke, the drop-downs and "Clear filters" at once).

#include <optional>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "core/utils/date_time.hpp"
#include "data/models/workflows/workflow_records.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/ui.hpp"

struct WorkflowLogsState;

namespace workflow_audit {

// The texts of an entry; every text is trimmed before it is tested or shown.
// "dd MMM yyyy, HH:mm" in local time; "—" without a time.
std::string formatDateTime(std::optional<Timestamp> at);
std::string titleCase(const std::string& text);
// The event's label: the seven known ones, "Activity" for none, else the type title-cased.
std::string eventLabel(const std::string& actionType);
std::string eventIcon(const std::string& actionType);
std::string workflowTitle(const WorkflowLog& log);
std::string actionSummary(const WorkflowLog& log);
std::string actorSummary(const WorkflowLog& log);
std::string stateSummary(const WorkflowLog& log);
std::string resourceSummary(const WorkflowLog& log);

// Client pages of twenty over the loaded entries.
inline constexpr int kAuditPageSize = 20;
// At least 1.
int pageCount(int loaded);
// The stored page held within 1 and the page count.
int currentPage(int stored, int loaded);
// The positions [first, last) of the current page's entries.
std::pair<int, int> pageRange(int stored, int loaded);

}  // namespace workflow_audit

class WorkflowAuditScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  int storedPage() const { return page_; }

 protected:
  void initState() override;
  void dispose() override;

 private:
  void onSearchChanged();
  void pushFilters();
  void clearFilters();
  async::Task<void> refresh();
  void loadMore(int currentPage);

  ui::Node filterArea(ui::BuildContext& context);
  ui::Node filterPanel(ui::BuildContext& context, const std::vector<WorkflowDefinition>& definitions, double width);
  ui::Node results(ui::BuildContext& context, const WorkflowLogsState& state);
  ui::Node table(ui::BuildContext& context, const std::vector<WorkflowLog>& logs, int first, int last);
  ui::Node card(ui::BuildContext& context, const WorkflowLog& log);
  ui::Node openButton(const WorkflowLog& log);

  ui::TextController search_;
  async::Debouncer searchDelay_{std::chrono::milliseconds(350)};
  std::optional<std::string> workflowType_;
  std::string eventType_ = "all";
  std::optional<std::string> priority_;
  int page_ = 1;
};
