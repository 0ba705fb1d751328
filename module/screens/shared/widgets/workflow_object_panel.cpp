/*
 * Shows the state of the workflow attached to one object as a small card. The panel first checks
 * that the business has the workflows module, then watches a query for the object's instance and
 * draws a loading bar, an empty card, the instance or an error with a retry. The query is both
 * what is watched and what refresh and retry invalidate, so a reload goes back through the same
 * watch. The free functions hold the rules for the module check, the query, the colour and the
 * subtitle.
 */
#include "screens/shared/widgets/workflow_object_panel.hpp"

#include <cctype>
#include <vector>

#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/workflow_providers.hpp"
#include "ui/router_view.hpp"

namespace {

using namespace ui;

using tones::kAmber;
using tones::kSlate;
constexpr Color kLightSlate = Color::rgb(0x94A3B8);

// Returns -1 for anything but a hex digit, which callers must test before using the value.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The card: the accent tile with its icon, the title over the subtitle, and the trailing control.
Node frame(BuildContext& context, const WorkflowObjectPanelProps& props, Node content) {
  const KitTones tones = kitTones(context.theme());
  return Box{.padding = props.margin,
             .child = Box{.key = "workflow-panel", .padding = EdgeInsets::all(12), .color = tones.surface,
                          .border = Border{.color = tones.border, .width = 1}, .radius = BorderRadius::all(8),
                          .child = std::move(content)}};
}

// The text column takes the width left between the icon and the trailing control, so long titles
// and subtitles are held to their line limits instead of pushing the control out.
Node face(BuildContext& context, const std::string& icon, Color accent, const std::string& title, const std::string& subtitle,
          Node trailing) {
  const KitTones tones = kitTones(context.theme());
  return Row{.gap = 12,
             .children = {Box{.width = 38.0, .height = 38.0, .color = accent.withOpacity(0.12), .radius = BorderRadius::all(8),
                              .child = Center{.child = Icon{.name = icon, .size = 21, .color = accent}}},
                          Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                   .children = {Text{.text = title, .style = {.weight = 700, .color = tones.strong},
                                                                     .maxLines = 1},
                                                                Text{.key = "workflow-panel-subtitle", .text = subtitle,
                                                                     .style = {.size = 12, .color = tones.muted}, .maxLines = 2}}}},
                          std::move(trailing)}};
}

}  // namespace

// An absent set means nothing is known about the modules and counts as on; a set that is present
// but empty means off.
bool workflowsModuleOn(const std::optional<std::set<std::string>>& moduleKeys) {
  return !moduleKeys || moduleKeys->contains("workflows");
}

// Asks for a page of one, as the panel shows only the first instance.
WorkflowInstanceQuery workflowPanelQuery(const std::string& workflowType, const std::string& model, std::int64_t objectId) {
  return WorkflowInstanceQuery{.workflowType = workflowType, .objectId = std::to_string(objectId), .model = model, .page = 1,
                               .pageSize = 1};
}

// Takes five colour names in any letter case, or a # with exactly six hex digits. Anything else,
// such as #FFF or a name with a space around it, falls back to slate.
Color workflowStateColor(const std::string& text) {
  const std::string name = lowerText(text);
  if (name == "green") return Color::rgb(0x10B981);
  if (name == "yellow") return Color::rgb(0xF59E0B);
  if (name == "red") return Color::rgb(0xEF4444);
  if (name == "purple") return Color::rgb(0x7C3AED);
  if (name == "blue") return Color::rgb(0x2564EB);
  if (text.size() == 7 && text[0] == '#') {
    std::uint32_t rgb = 0;
    for (std::size_t i = 1; i < 7; ++i) {
      const int digit = hexDigit(text[i]);
      if (digit < 0) return kSlate;
      // Shifts the earlier digits up by one hex place: 1 followed by F gives 1 * 16 + 15 = 31.
      rgb = rgb * 16 + static_cast<std::uint32_t>(digit);
    }
    return Color::rgb(rgb);
  }
  return kSlate;
}

// Builds a line such as "Leave request - Review - 2 actions available - Overdue".
std::string workflowInstanceSubtitle(const WorkflowInstance& instance) {
  std::vector<std::string> parts{instance.definitionName, instance.currentStateName};
  if (const std::size_t count = instance.availableTransitions.size(); count > 0) {
    parts.push_back(std::to_string(count) + " action" + (count == 1 ? "" : "s") + " available");
  }
  // The panel shows the object's first instance, a finished one too: say so.
  if (instance.isCompleted) parts.push_back("Completed");
  if (instance.isOverdue) parts.push_back("Overdue");
  std::string joined;
  for (const auto& part : parts) {
    // Blank parts are skipped before the separator is added, so a missing state name leaves no
    // doubled or leading dash.
    if (trimText(part).empty()) continue;
    if (!joined.empty()) joined += " - ";
    joined += part;
  }
  return joined;
}

Node WorkflowObjectPanel::build(BuildContext& context) {
  const WorkflowObjectPanelProps& p = props();
  // A business without the workflows module has no instances to ask for: the card is neither loaded nor
  // shown. Without module information every module counts as switched on.
  const auto& modules = watch(activeBusinessModuleKeysProvider);
  if (!workflowsModuleOn(modules)) return SizedBox{};
  // While the business's first module list is on its way, nothing is asked yet.
  if (!modules && watch(activeBusinessModulesProvider).isLoading()) {
    return frame(context, p, LinearProgress{.key = "workflow-panel-loading", .height = 2});
  }
  const WorkflowInstanceQuery query = workflowPanelQuery(p.workflowType, p.model, p.objectId);
  const auto& instances = watch(workflowInstancesProvider(query));
  // Captures the query by value, since the buttons call this long after build has returned.
  auto reload = [this, query] { invalidate(workflowInstancesProvider(query)); };
  return instances.when(
      [&](const std::vector<WorkflowInstance>& found) -> Node {
        if (found.empty()) {
          const Color slate = context.theme().isDark() ? kLightSlate : kSlate;
          // The button expects a task, but the reload only marks the data as stale, so the task is
          // complete at once; progress shows through the watched provider.
          Node refresh = WorkspaceRefreshButton{.key = "workflow-panel-refresh", .icon = "refresh", .tooltip = "Refresh",
                                                .onPressed = [reload]() -> async::Task<void> {
                                                  reload();
                                                  return async::ready();
                                                }};
          return frame(context, p, face(context, "account_tree", slate, p.title, p.emptyText, std::move(refresh)));
        }
        const WorkflowInstance& instance = found.front();
        const bool late = instance.isOverdue;
        // Being overdue overrides the colour of the state, together with the icon below.
        const Color accent = late ? kAmber : workflowStateColor(instance.currentStateColor);
        const std::string target = "/workflows/" + instance.id;
        Node open = Button{.key = "workflow-panel-open", .label = "Open", .icon = "open_in_new", .onPressed = [this, target] {
                             // The router is looked up at the press, not during the build; outside
                             // a routed page the button does nothing.
                             if (auto* page = this->context().find<RoutePageInfo>(); page && page->router) page->router->go(target);
                           }};
        return frame(context, p,
                     face(context, late ? "warning" : "account_tree", accent, p.title, workflowInstanceSubtitle(instance),
                          std::move(open)));
      },
      [&](std::exception_ptr, const std::string&) -> Node {
        // Invalidates the same query, so a successful retry replaces this card with the instance.
        Node retry = IconButton{.key = "workflow-panel-retry", .icon = "refresh", .onPressed = reload, .tooltip = "Retry"};
        return frame(context, p, face(context, "account_tree", kAmber, p.title, "Could not load workflow state", std::move(retry)));
      },
      [&]() -> Node { return frame(context, p, LinearProgress{.key = "workflow-panel-loading", .height = 2}); });
}
