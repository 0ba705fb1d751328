/*
 * Draws the inbox as one lazily built list and turns gestures into calls on the shared inbox
 * notifier. `build` watches the inbox state and, through its helpers, the summary and the
 * definitions. The tabs, the type filter, scrolling and both refreshes don't change that state
 * themselves: they start a notifier call, and the watched state brings the result back. The free
 * functions turn loosely shaped JSON and records into cards, colours and text without needing the
 * screen. The scroll listener captures the screen, so what `initState` adds `dispose` has to
 * remove.
 */
#include "screens/workflows/workflows_screen.hpp"

#include <cstdint>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "core/components/page_states.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text_values.hpp"
#include "core/widgets/list_end.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "providers/workflow_providers.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/workflows/workflow_location.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/pickers.hpp"
#include "ui/router_view.hpp"

namespace {

using namespace ui;
using ordered_json = nlohmann::ordered_json;

const ScreenRegistration<WorkflowsScreen> kWorkflowsScreen{ScreenModule::workflows};

// With tiles estimated at 80 high, this asks for the next page about five tiles before the end.
constexpr double kInboxNextPageDistance = 400;
// Leaves out the "Overdue" card; together they make at most eight, two full rows of the
// four-column grid.
constexpr int kInboxTypeCards = 7;
const Color kBlueGrey = Color::rgb(0x607D8B);

// The order must match `workflow_inbox::kModes`: `modeBar` uses one index for both, so a tab moved
// only here would load another tab's list.
const std::vector<TavrinTabItem>& inboxTabs() {
  static const std::vector<TavrinTabItem> value{
      {.label = "Open", .icon = "inbox"},
      {.label = "Mine", .icon = "person"},
      {.label = "Overdue", .icon = "warning"},
      {.label = "Done", .icon = "check_circle"},
  };
  return value;
}

// Accepts the count as a number or as text: 3 gives "3", 2.5 gives "2.5" and "12" stays "12". A
// missing count, null, a boolean or a nested value gives "0", so the card has a figure whatever
// the answer's shape.
std::string overdueCountText(const ordered_json& summary) {
  const auto found = summary.find("overdue_count");
  if (found == summary.end()) return "0";
  if (found->is_number_integer()) return std::to_string(found->get<std::int64_t>());
  if (found->is_number_float()) return fmt::format("{}", found->get<double>());
  if (found->is_string()) return found->get<std::string>();
  return "0";
}

// The sum of the integer counts of a type's states; anything else counts nothing.
std::int64_t workflowTypeCount(const ordered_json& entry) {
  if (!entry.is_object()) return 0;
  const auto states = entry.find("states");
  if (states == entry.end() || !states->is_array()) return 0;
  // States with counts 3, "2" and 4 add up to 7: the text "2" is passed over, as a fractional
  // number would be.
  std::int64_t total = 0;
  for (const auto& state : *states) {
    if (!state.is_object()) continue;
    const auto count = state.find("count");
    if (count != state.end() && count->is_number_integer()) total += count->get<std::int64_t>();
  }
  return total;
}

// Falls back to the type's key when the entry has no usable name, so a malformed entry still gets
// a card that can be told apart.
std::string workflowTypeLabel(const std::string& key, const ordered_json& entry) {
  if (!entry.is_object()) return key;
  const auto name = entry.find("name");
  // The order of the tests matters: the end iterator must not be dereferenced, and `get_ref`
  // throws on a value that isn't a string.
  if (name == entry.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) return key;
  return name->get<std::string>();
}

// Gives 0 to 15, or -1 for any other character; `tileStateColor` relies on the negative value to
// reject the text.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A column of the 48-point icon, the title and the centred message.
Node inboxEmptyPanel(BuildContext& context, const Key& key, const std::string& icon, const std::string& title,
                     const std::string& message) {
  const Theme& theme = context.theme();
  return Box{.key = key, .padding = EdgeInsets::all(32),
             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                             .children = {Icon{.name = icon, .size = 48, .color = theme.colors.outline},
                                          Text{.text = title, .style = theme.text.titleMedium, .align = TextAlign::center},
                                          Text{.text = message, .style = {.color = theme.colors.onSurfaceVariant},
                                               .align = TextAlign::center}}}};
}

Node inboxStatusChip(BuildContext& context, bool completed) {
  const Theme& theme = context.theme();
  // One tone serves both the text and, at 12% opacity, the background, so the two stay matched in
  // either state.
  const Color tone = completed ? Color::rgb(0x16A34A) : theme.colors.primary;
  return Box{.padding = EdgeInsets::symmetric(8, 3), .color = tone.withOpacity(0.12), .radius = BorderRadius::all(10),
             .child = Text{.text = completed ? "Completed" : "Open", .style = {.size = 11, .weight = 600, .color = tone},
                           .maxLines = 1}};
}

}  // namespace

namespace workflow_inbox {

std::vector<TavrinStatCard> summaryCards(const ordered_json& summary) {
  std::vector<TavrinStatCard> cards;
  // An answer that isn't an object is treated as an empty one, which still yields the "Overdue"
  // card with "0".
  const ordered_json object = summary.is_object() ? summary : ordered_json::object();
  cards.push_back(TavrinStatCard{.key = "workflow-summary-overdue", .label = "Overdue", .value = overdueCountText(object),
                                 .icon = "warning", .caption = "Workflow items"});
  const auto types = object.find("by_workflow_type");
  if (types == object.end() || !types->is_object()) return cards;
  for (const auto& [key, entry] : types->items()) {
    // `cards` already holds the "Overdue" card, hence `>` and not `>=`. With six types added the
    // size is 7 and a seventh is let in; at size 8 the loop stops.
    if (static_cast<int>(cards.size()) > kInboxTypeCards) break;
    cards.push_back(TavrinStatCard{.key = "workflow-summary-" + key, .label = workflowTypeLabel(key, entry),
                                   .value = std::to_string(workflowTypeCount(entry)), .icon = "account_tree",
                                   .caption = "Workflow items"});
  }
  return cards;
}

Color tileStateColor(const std::string& text) {
  // The length is tested first, so `front` is never called on an empty string. Short forms such as
  // "#abc" end here too.
  if (text.size() != 7 || text.front() != '#') return kBlueGrey;
  std::uint32_t rgb = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const int digit = hexDigit(text[i]);
    if (digit < 0) return kBlueGrey;
    // Each digit moves the earlier ones up by four bits: "#FF9800" goes 0xF, 0xFF, 0xFF9 and so on
    // to 0xFF9800. Six digits reach at most 0xFFFFFF, so 32 bits can't overflow.
    rgb = rgb * 16 + static_cast<std::uint32_t>(digit);
  }
  return Color::rgb(rgb);
}

std::string tileTitle(const WorkflowInstance& instance) {
  return instance.objectRepr.empty() ? "Workflow #" + instance.id : instance.objectRepr;
}

std::string tileSubtitle(const WorkflowInstance& instance) {
  // The "Assigned " prefix is added only when there is an e-mail. Added regardless, it would make
  // the part non-empty, and the line would end in a bare "Assigned".
  return joinNonEmpty({instance.definitionName, instance.currentStateName, wordLabel(instance.priority),
                       instance.assignedToEmail.empty() ? "" : "Assigned " + instance.assignedToEmail},
                      " - ");
}

}  // namespace workflow_inbox

void WorkflowsScreen::initState() { scrollListener_ = scroll_.addListener([this] { onScrolled(); }); }

void WorkflowsScreen::dispose() {
  // -1 stands for no listener. Resetting it below keeps a repeated call from removing the same
  // listener twice.
  if (scrollListener_ >= 0) scroll_.removeListener(scrollListener_);
  scrollListener_ = -1;
}

void WorkflowsScreen::onScrolled() {
  if (!nearListEnd(scroll_, kInboxNextPageDistance)) return;
  const WorkflowInboxState& state = read(workflowInboxProvider);
  // Scrolling near the end can call this many times in a row; the loading test keeps each call
  // from asking for another page while one is on its way.
  if (!state.hasMore || state.isLoading) return;
  async::spawn(read(workflowInboxProvider.notifier()).load(), "next workflow inbox page");
}

void WorkflowsScreen::refreshAll() {
  invalidate(workflowSummaryProvider);
  // The `std::nullopt` argument must be the one `typeFilter` watches, otherwise the drop-down
  // would keep its old definitions.
  invalidate(workflowDefinitionsProvider(std::nullopt));
  async::spawn(read(workflowInboxProvider.notifier()).load(true), "workflow inbox refresh");
}

// Returns a task so that the pull indicator can follow the reload to its end. Only the list is
// awaited; the summary shows its own progress.
async::Task<void> WorkflowsScreen::pullToRefresh() {
  invalidate(workflowSummaryProvider);
  // The load holds its notifier itself; nothing of the screen is touched once it is under way.
  co_await read(workflowInboxProvider.notifier()).load(true);
}

void WorkflowsScreen::open(const WorkflowInstance& instance) {
  const std::optional<std::string> target = workflowInstanceLocation(instance.id);
  auto* page = context().find<RoutePageInfo>();
  // The tap does nothing when the identifier gives no location or the screen isn't on a routed
  // page.
  if (target && page && page->router) page->router->go(*target);
}

Node WorkflowsScreen::summaryArea(BuildContext&) {
  const auto& summary = watch(workflowSummaryProvider);
  // A failed summary shrinks to nothing instead of showing an error, so the list below stays
  // usable without it.
  return summary.when(
      [](const ordered_json& value) -> Node {
        return TavrinStatsGrid{.key = "workflow-summary", .cards = workflow_inbox::summaryCards(value), .wideColumns = 4,
                               .mediumColumns = 2};
      },
      [](std::exception_ptr, const std::string&) -> Node { return SizedBox{.key = "workflow-summary-none", .height = 0}; },
      []() -> Node { return LinearProgress{.key = "workflow-summary-loading", .height = 2}; });
}

Node WorkflowsScreen::modeBar(const WorkflowInboxState& state) {
  // A mode that isn't in `kModes` leaves the first tab selected.
  int selected = 0;
  for (std::size_t i = 0; i < workflow_inbox::kModes.size(); ++i) {
    if (workflow_inbox::kModes[i] == state.mode) selected = static_cast<int>(i);
  }
  return TavrinTabs{.key = "workflow-modes", .selectedIndex = selected,
                    .onChanged = [this](int index) {
                      // Guards the lookup below, since indexing a vector out of range is undefined
                      // behaviour.
                      if (index < 0 || index >= static_cast<int>(workflow_inbox::kModes.size())) return;
                      async::spawn(read(workflowInboxProvider.notifier()).setMode(workflow_inbox::kModes[index]),
                                   "workflow inbox mode");
                    },
                    .items = inboxTabs(), .framed = false, .showDescriptions = false};
}

Node WorkflowsScreen::typeFilter(const WorkflowInboxState& state) {
  const auto* definitions = watch(workflowDefinitionsProvider(std::nullopt)).valueOrNull();
  // Without definitions, still loading or failed, the result is an empty node; `build` tests for
  // it to leave the filter out and adjust the spacing.
  if (!definitions) return {};
  // Choosing this row passes `std::nullopt` to `setWorkflowType`, which means no narrowing by
  // type.
  std::vector<DropdownOption> options{DropdownOption{.value = std::nullopt, .label = "All workflows"}};
  for (const WorkflowDefinition& definition : *definitions) {
    // The value is the definition's type, not its identity, because the inbox is narrowed by type.
    // The search also covers the description, which the row doesn't show.
    options.push_back(DropdownOption{.value = definition.workflowType, .label = definition.name,
                                     .subtitle = definition.workflowType,
                                     .searchText = definition.name + " " + definition.workflowType + " " + definition.description});
  }
  return SearchableDropdownField{.key = "workflow-type-filter", .options = std::move(options), .value = state.workflowType,
                                 .onChanged = [this](const std::optional<std::string>& type) {
                                   async::spawn(read(workflowInboxProvider.notifier()).setWorkflowType(type),
                                                "workflow inbox type");
                                 },
                                 .labelText = "Workflow Type", .searchHintText = "Search workflows",
                                 .prefixIcon = "account_tree", .clearable = true};
}

Node WorkflowsScreen::tile(BuildContext& context, const WorkflowInstance& instance) {
  const Theme& theme = context.theme();
  const Color tone = workflow_inbox::tileStateColor(instance.currentStateColor);
  Nodes trailing;
  if (instance.isOverdue) trailing.push_back(Icon{.name = "warning", .size = 20, .color = Color::rgb(0xFF9800)});
  trailing.push_back(inboxStatusChip(context, instance.isCompleted));
  trailing.push_back(Icon{.name = "chevron_right", .size = 22, .color = theme.colors.onSurfaceVariant});
  // The circle and the trailing row keep their own widths and `Expanded` gives the text what is
  // left, so a long title is cut instead of pushing the chevron out.
  Node body = Box{
      .padding = EdgeInsets::symmetric(16, 12),
      .child = Row{.gap = 14,
                   .children = {Box{.width = 40, .height = 40, .alignment = alignment::center, .color = tone.withOpacity(0.15),
                                    .circle = true, .child = Icon{.name = "account_tree", .size = 20, .color = tone}},
                                Expanded{.child = Column{.gap = 3, .mainAxisSize = MainAxisSize::min,
                                                         .children = {Text{.text = workflow_inbox::tileTitle(instance),
                                                                           .style = {.size = 15, .weight = 600}, .maxLines = 1},
                                                                      Text{.text = workflow_inbox::tileSubtitle(instance),
                                                                           .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                                                                           .maxLines = 2}}}},
                                Row{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = std::move(trailing)}}}};
  // The key follows the instance's identifier, not its position, so a tile keeps its identity when
  // a reload reorders the list. The tap handler captures a copy of the instance, because the
  // state's list may have been replaced by the time of the tap. The outer box's bottom padding is
  // the gap between tiles.
  return Box{.key = "workflow-tile-" + instance.id, .padding = EdgeInsets::only(0, 0, 0, 10),
             .child = Box{.color = theme.colors.surface, .border = Border{.color = theme.colors.outline.withOpacity(0.35), .width = 1},
                          .radius = BorderRadius::all(12),
                          .child = Tappable{.onTap = [this, instance] { open(instance); }, .label = workflow_inbox::tileTitle(instance),
                                            .hoverColor = theme.colors.primary.withOpacity(0.05), .radius = BorderRadius::all(12),
                                            .child = std::move(body)}}};
}

Node WorkflowsScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const WorkflowInboxState& state = watch(workflowInboxProvider);

  // The items of the one scrolling list: the summary, the mode bar, the type filter, then the content.
  Nodes head;
  head.push_back(Box{.padding = EdgeInsets::only(0, 0, 0, 16), .child = summaryArea(context)});
  // Built before the mode bar is added, as its presence decides the bar's bottom padding: 12 above
  // a filter, 16 above the content.
  Node filter = typeFilter(state);
  head.push_back(Box{.padding = EdgeInsets::only(0, 0, 0, filter ? 12 : 16), .child = modeBar(state)});
  if (filter) head.push_back(Box{.padding = EdgeInsets::only(0, 0, 0, 16), .child = std::move(filter)});

  bool tiles = false;
  // The order of these cases matters. An error takes over the content only when there are no
  // instances, so a failed later page leaves the loaded tiles in place. Loading is tested before
  // plain emptiness, so the first load shows a skeleton and not "No workflow items".
  if (state.error && state.instances.empty()) {
    head.push_back(inboxEmptyPanel(context, "workflow-inbox-error", "error_outline", "Could not load workflows", *state.error));
  } else if (state.instances.empty() && state.isLoading) {
    head.push_back(SkeletonList{.key = "workflow-inbox-loading", .count = 5});
  } else if (state.instances.empty()) {
    head.push_back(inboxEmptyPanel(context, "workflow-inbox-empty", "inbox", "No workflow items",
                                   "Approvals and tracked processes will appear here."));
  } else {
    tiles = true;
  }
  Node footer;
  // Loading comes first, so the button gives way to the spinner while a page is fetched. The
  // button does the same as scrolling, and also serves a list too short to scroll.
  if (tiles && state.isLoading) {
    footer = Box{.key = "workflow-inbox-more-loading", .padding = EdgeInsets::all(16), .child = Center{.child = CircularProgress{.size = 28}}};
  } else if (tiles && state.hasMore) {
    footer = Center{.key = "workflow-inbox-more",
                    .child = Button{.key = "workflow-load-more", .label = "Load more", .variant = ButtonVariant::text,
                                    .onPressed = [this] {
                                      async::spawn(read(workflowInboxProvider.notifier()).load(), "next workflow inbox page");
                                    }}};
  }

  // Taken before `head` is moved into the item builder, after which its size could no longer be
  // relied on.
  const int headCount = static_cast<int>(head.size());
  const int tileCount = tiles ? static_cast<int>(state.instances.size()) : 0;
  // With the filter shown, 20 tiles and a footer this is 3 + 20 + 1 = 24: indexes 0 to 2 are the
  // head, 3 to 22 the tiles and 23 the footer. The item builder splits the index by the same sums,
  // so the two must change together.
  const int count = headCount + tileCount + (footer ? 1 : 0);
  Node list = LazyList{
      .key = "workflow-inbox-list",
      .itemCount = count,
      // Tiles are built from the list held when they are built (the state may have moved on since this build).
      .itemBuilder = [this, head = std::move(head), headCount, tileCount, footer](BuildContext& item, int index) -> Node {
        if (index < headCount) return head[static_cast<std::size_t>(index)];
        if (index - headCount < tileCount) {
          const std::vector<WorkflowInstance>& instances = read(workflowInboxProvider).instances;
          const auto at = static_cast<std::size_t>(index - headCount);
          // If the list has become shorter than `tileCount`, the surplus rows take no height
          // instead of reading past its end.
          return at < instances.size() ? tile(item, instances[at]) : Node(SizedBox{.height = 0});
        }
        // Reached only when `count` included a footer, so it isn't empty here.
        return footer;
      },
      .estimatedExtent = 80,
      .padding = EdgeInsets::all(16),
      .controller = &scroll_,
  };
  // Kept outside the list, so the title and the Refresh button stay in place while the content
  // scrolls.
  AppBar bar{.key = "workflow-inbox-bar", .title = "Workflow Inbox",
             .actions = {WorkspaceRefreshButton{.key = "workflow-inbox-refresh", .icon = "refresh", .tooltip = "Refresh",
                                                .onPressed = [this] { refreshAll(); }}}};
  return Box{.color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {std::move(bar),
                                          Expanded{.child = WorkspaceRefreshIndicator{
                                                       .key = "workflow-inbox-pull",
                                                       .onRefresh = [this]() { return pullToRefresh(); },
                                                       .child = std::move(list)}}}}};
}
