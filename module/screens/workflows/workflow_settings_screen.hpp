#pragma once
// The workflow definitions editor: every definition of the business with the summary pills, a word search
// with hints, filter chips, and one definition's view beside the list from 960 wide (a page of its own on
// a tap when narrower); "New workflow" and "Restore default workflows" open their dialogs and send what
// they close with. `WorkflowSettingsContent` does not scroll and knows nothing of its host: the page at
// "/settings/workflows" scrolls it, and the business settings can show it as one of their tabs.
//
// The list's selection is a definition's identifier, so two definitions of one workflow type are each
// shown, switched and edited for themselves.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/write_key.hpp"
#include "data/models/workflows/workflow_records.hpp"
#include "screens/workflows/workflow_settings_rules.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

enum class _WorkflowFilter { all, active, inactive, autoApproved, hasOpen };

// What the initialise dialog closes with: one built-in type (none: all of them), and whether existing
// definitions are rebuilt.
struct _InitializeWorkflowAction {
  std::optional<std::string> workflowType = {};
  bool force = false;
};

class WorkflowSettingsContent final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  void _refresh();
  async::Task<void> _showCreateDialog();
  async::Task<void> _showInitializeDialog();
  void _openDetailPage(const WorkflowDefinition& definition);

  const std::string& query() const { return _query; }
  bool busy() const { return _busy; }

 private:
  const WorkflowDefinition& _selectedIn(const std::vector<const WorkflowDefinition*>& visible) const;
  bool _passesFilter(const WorkflowDefinition& definition, const nlohmann::ordered_json& summary) const;
  void clearSearch(bool andFilter);

  ui::Node header(ui::BuildContext& context);
  ui::Node listArea(ui::BuildContext& context, const std::vector<const WorkflowDefinition*>& visible,
                    const nlohmann::ordered_json& summary);
  ui::Node list(ui::BuildContext& context, const std::vector<const WorkflowDefinition*>& visible,
                const nlohmann::ordered_json& summary, std::optional<std::int64_t> selected);

  ui::TextController _searchController;
  std::string _query;
  _WorkflowFilter _filter = _WorkflowFilter::all;
  std::optional<std::int64_t> _selectedId;
  bool _busy = false;
  // The key of the last definition made here: its dialog closes before it is sent, so the page keeps it (the
  // same definition made again after a lost answer goes under the first one's key).
  WriteKey _definitionKey{"workflow-definition"};

  // The loaded list sorted by name, and its search texts, made again only when the list changes.
  std::vector<WorkflowDefinition> loadedCopy_;
  std::vector<WorkflowDefinition> sorted_;
  std::unique_ptr<_WorkflowSearchIndex> index_;
};

// The page at "/settings/workflows": the title bar "Workflows" over the scrolling content.
class WorkflowSettingsScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;
};
