#pragma once
// The card a record's page shows for the record's approval workflow: the first workflow instance the
// server holds for the record (by workflow type, model and id), with its definition, state, the number of
// transitions the user may take and whether it is overdue, and "Open" to the instance's page. Loading,
// failure and "no instance" have faces of their own; a page that changes the record's status invalidates
// `workflowInstancesProvider` for `workflowPanelQuery` of the same record, and the card reloads. In a
// business whose modules leave out "workflows" the card is empty and asks the server nothing.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "data/models/workflows/workflow_records.hpp"
#include "data/repositories/workflow_repository.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

struct WorkflowObjectPanelProps {
  std::string workflowType = {};
  std::string model = {};
  std::int64_t objectId = 0;
  std::string title = {};
  std::string emptyText = {};
  ui::EdgeInsets margin = {};
};

// Whether the business's switched-on modules (absent: not known) include "workflows".
bool workflowsModuleOn(const std::optional<std::set<std::string>>& moduleKeys);
// The query of the card: the type, the id as decimal text, the model, page 1 of size 1.
WorkflowInstanceQuery workflowPanelQuery(const std::string& workflowType, const std::string& model, std::int64_t objectId);
// A state's colour: the names green, yellow, red, purple and blue (any case), "#" and six hex digits, else
// slate grey.
ui::Color workflowStateColor(const std::string& text);
// Definition, state, "n action(s) available", "Completed" and "Overdue", the blank ones left out, joined by
// " - ".
std::string workflowInstanceSubtitle(const WorkflowInstance& instance);

class WorkflowObjectPanel final : public ui::ConsumerViewOf<WorkflowObjectPanelProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
};
