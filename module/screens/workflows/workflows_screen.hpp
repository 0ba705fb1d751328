#pragma once
// The workflow inbox at "/workflows": the summary figures, the four lists (open, the user's own, overdue,
// done) narrowed by workflow type, and a tile per instance that leads to its page. The lists, their pages
// and the chosen mode and type belong to the business's one `WorkflowInboxNotifier`, so leaving the inbox
// and coming back shows them as they were; the screen adds the layout, paging by scrolling and the two
// refresh gestures (the Refresh button reloads the summary, the definitions and the list; a pull only the
// summary and the list).

#include <string>
#include <vector>

#include "core/components/standard_page.hpp"
#include "core/utils/json.hpp"
#include "data/models/workflows/workflow_records.hpp"
#include "ui/consumer_view.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"

struct WorkflowInboxState;

namespace workflow_inbox {

// "Overdue" with `overdue_count`, then one card per workflow type of `by_workflow_type` (the first seven,
// in the answer's order) counting the integer `count` of its states; at most eight cards.
std::vector<TavrinStatCard> summaryCards(const nlohmann::ordered_json& summary);
// "#" and six hexadecimal digits as that colour, anything else (named colours included) blue grey.
ui::Color tileStateColor(const std::string& text);
// The object's description, else "Workflow #" and the identifier.
std::string tileTitle(const WorkflowInstance& instance);
// Definition, state, priority and "Assigned <e-mail>", the empty ones left out, joined by " - ".
std::string tileSubtitle(const WorkflowInstance& instance);

// The mode values in the order of their tabs.
inline const std::vector<std::string> kModes{"open", "mine", "overdue", "completed"};

}  // namespace workflow_inbox

class WorkflowsScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  ui::ScrollController& scrollController() { return scroll_; }

 protected:
  void initState() override;
  void dispose() override;

 private:
  // Within 400 pixels of the end, with more to come and nothing loading: the next page.
  void onScrolled();
  void refreshAll();
  async::Task<void> pullToRefresh();
  void open(const WorkflowInstance& instance);

  ui::Node summaryArea(ui::BuildContext& context);
  ui::Node modeBar(const WorkflowInboxState& state);
  ui::Node typeFilter(const WorkflowInboxState& state);
  ui::Node tile(ui::BuildContext& context, const WorkflowInstance& instance);

  ui::ScrollController scroll_;
  int scrollListener_ = -1;
};
