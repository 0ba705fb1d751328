#pragma once
// One workflow instance at "/workflows/:id": the business object it runs for, its definition, state, step
// and priority, who started and who holds it, when it falls due, its delegations, escalations, comments
// and history; and what the user may do with it: take one of the transitions the server offers, comment,
// delegate or escalate (as the server allows). The server decides every right; the page only shows them.
//
// One action runs at a time: while a dialog is open or a request is on its way, and after a transition
// until the instance has been read again, every action button is disabled, so a second press can neither
// open a second dialog nor take the same-named transition of the next level.

#include <functional>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/workflows/workflow_records.hpp"
#include "state/container.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

namespace workflow_detail {

// Local time as "2026-12-30 09:05"; the empty text without a time.
std::string dateTimeText(std::optional<Timestamp> at);
// "Started by …", "Assigned to …" and "Due …", those that apply, joined by " - ".
std::string headerLine(const WorkflowInstance& instance);
std::string delegationLine(const WorkflowDelegation& delegation);
std::string escalationLine(const WorkflowEscalation& escalation);
std::string commentLine(const WorkflowComment& comment);
// The transition name, else "State changed".
std::string historyTitle(const WorkflowLog& log);
// "from -> to" (a missing side "-") when the entry has either state, the performer, the time and the comment.
std::string historyLine(const WorkflowLog& log);

// Whether taking a transition may have moved stock: the nested definition's workflow type (as it stands)
// holds "stock", "warehouse" or "goods_receipt", or the definition name (in lower case) holds "stock",
// "warehouse" or "goods receipt".
bool movesStock(const WorkflowInstance& instance);
// Reloads the product and stock figures shown elsewhere: the product list, both low-stock lists, the
// product dashboard, every stock line list, the warehouse dashboard and the stock movements.
void invalidateStockFigures(state::Container& container);

}  // namespace workflow_detail

struct WorkflowDetailProps {
  std::string workflowId = {};
};

class WorkflowDetailScreen final : public ui::ConsumerStatefulViewOf<WorkflowDetailProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  bool busy() const { return busy_; }

 private:
  ui::Node body(ui::BuildContext& context, const WorkflowInstance& instance);
  ui::Node actions(ui::BuildContext& context, const WorkflowInstance& instance);
  void back();
  // Runs `action` unless another one runs; the buttons are disabled until it ends.
  void start(std::function<async::Task<void>()> action, const char* what);
  // A transition, comment, escalation or delegation that failed, for the dialog that sent it to say: its
  // decision settled, the instance read again when the server may hold it or has moved on, and the text to say.
  async::Task<std::string> settleFailedAction(std::string decision, std::exception_ptr failure, std::string message);
  async::Task<void> takeTransition(WorkflowTransition transition, WorkflowInstance instance);
  async::Task<void> addComment();
  async::Task<void> escalateOrDelegate(bool delegating);
  // Until the instance has been read again: the buttons stay disabled meanwhile.
  async::Task<void> reloadInstance();

  bool busy_ = false;
  // One key per decision on the instance ("transition:<step>:<name>:<comment>", "comment:<text>", …): a press
  // again after a lost answer is a retry of the first.
  DecisionKeys keys_{[](const std::string& decision) { return newClientKey("workflow-" + decision.substr(0, decision.find(':'))); }};
};
