/*
 * Shows workflow log entries with filters, as a wide table or as narrow cards. The entries and the
 * applied filters live in `workflowLogsProvider`; the screen holds the values of its controls and
 * the page being looked at. A filter change runs through `pushFilters` to the provider's notifier,
 * and the new state comes back through `watch` in `build`. Pages are slices of the entries already
 * loaded, cut by `pageRange`, and `loadMore` fetches further ones. The functions in
 * `workflow_audit` choose the text for an entry, falling back step by step when fields are blank.
 */
#include "screens/workflows/workflow_audit_screen.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <exception>
#include <utility>

#include <fmt/format.h>

#include "async/log.hpp"
#include "core/components/page_states.hpp"
#include "core/components/table_card.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_values.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/failure_text.hpp"
#include "providers/workflow_providers.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/workflows/workflow_location.hpp"
#include "ui/data_table.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/pickers.hpp"
#include "ui/router_view.hpp"
#include "ui/scroll.hpp"

namespace {

using namespace ui;

const ScreenRegistration<WorkflowAuditScreen> kWorkflowAuditScreen{ScreenModule::workflows};

// From this width the filters stand in one row; below it they are stacked. It is also the width
// assumed when the layout sets no limit.
constexpr double kAuditFilterRowWidth = 760;
// From this width the results are a table, below it cards. The columns alone need 1354 (160 + 220
// + 280 + 240 + 210 + 180 + 64), so at 900 the table still scrolls sideways.
constexpr double kAuditTableWidth = 900;

// Serves both the event drop-down and `eventLabel`. "all" exists only for the drop-down:
// `pushFilters` turns it into an absent filter, and `eventLabel` skips it.
const std::vector<std::pair<std::string, std::string>>& auditEvents() {
  static const std::vector<std::pair<std::string, std::string>> value{
      {"all", "All events"},         {"started", "Started"},       {"transition", "Transition"}, {"auto_approval", "Auto approval"},
      {"assignment", "Assignment"}, {"delegation", "Delegation"}, {"escalation", "Escalation"}, {"comment", "Comment"},
  };
  return value;
}

// Unlike the events, "any" is an absent value here, so `priority_` goes to the notifier without
// translation.
const std::vector<DropdownOption>& auditPriorities() {
  static const std::vector<DropdownOption> value{
      {.value = std::nullopt, .label = "Any priority"}, {.value = "low", .label = "Low"}, {.value = "normal", .label = "Normal"},
      {.value = "high", .label = "High"},               {.value = "urgent", .label = "Urgent"},
  };
  return value;
}

// Search text of spaces alone counts as no search, and other text is sent without its outer
// spaces.
std::optional<std::string> noneWhenBlank(const std::string& text) {
  std::string trimmed = trimText(text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::string auditFailureText(std::exception_ptr failure) { return failureText(failure); }

// An error-tinted card with the text and, when given, a "Retry" button.
Node auditInlineError(BuildContext& context, const Key& key, const std::string& text, std::function<void()> retry = {}) {
  const Theme& theme = context.theme();
  Nodes row{Icon{.name = "error_outline", .size = 22, .color = theme.colors.error},
            Expanded{.child = Text{.text = text, .style = {.color = theme.colors.onSurface}}}};
  if (retry) {
    row.push_back(Button{.key = "workflow-audit-retry", .label = "Retry", .icon = "refresh", .variant = ButtonVariant::text,
                         .onPressed = std::move(retry)});
  }
  // The tint is stronger in the dark theme, 0.22 against 0.1.
  return Box{.key = key, .padding = EdgeInsets::all(16), .color = theme.colors.error.withOpacity(theme.isDark() ? 0.22 : 0.1),
             .radius = BorderRadius::all(12), .child = Row{.gap = 12, .children = std::move(row)}};
}

Node auditEmptyState(BuildContext& context) {
  const Theme& theme = context.theme();
  return Box{.key = "workflow-audit-empty", .padding = EdgeInsets::all(32), .color = theme.colors.surface,
             .border = Border{.color = theme.colors.outline.withOpacity(0.35), .width = 1}, .radius = BorderRadius::all(12),
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                             .children = {Icon{.name = "manage_search", .size = 46, .color = theme.colors.outline},
                                          Text{.text = "No workflow activity found", .style = theme.text.titleMedium,
                                               .align = TextAlign::center},
                                          Text{.text = "Try widening the workflow, event, priority, or search filters.",
                                               .style = {.color = theme.colors.onSurfaceVariant}, .align = TextAlign::center}}}};
}

Node auditChip(BuildContext& context, const std::string& icon, const std::string& text) {
  const Theme& theme = context.theme();
  return Box{.padding = EdgeInsets::symmetric(8, 4), .color = theme.colors.surfaceContainerHighest, .radius = BorderRadius::all(10),
             .child = Row{.gap = 4, .mainAxisSize = MainAxisSize::min,
                          .children = {Icon{.name = icon, .size = 14, .color = theme.colors.onSurfaceVariant},
                                       Text{.text = text, .style = {.size = 12, .weight = 500}, .maxLines = 1}}}};
}

Node auditDetailLine(BuildContext& context, const std::string& icon, const std::string& label, const std::string& value) {
  const Color muted = context.theme().colors.onSurfaceVariant;
  // The label has a fixed width, so the values of lines below one another start at the same place.
  return Row{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::start,
             .children = {Icon{.name = icon, .size = 18, .color = muted},
                          SizedBox{.width = 78, .child = Text{.text = label, .style = {.size = 13, .color = muted}, .maxLines = 1}},
                          Expanded{.child = Text{.text = value, .style = {.size = 13}}}}};
}

Node auditCell(const std::string& text, int maxLines, TextStyle style = {}) {
  return Text{.text = text, .style = style, .maxLines = maxLines};
}

}  // namespace

namespace workflow_audit {

// Local time, to the minute. An entry without a time shows a dash, so the table's cell is not
// blank.
std::string formatDateTime(std::optional<Timestamp> at) {
  if (!at) return "\u2014";
  const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(*at));
  std::tm parts{};
  // Fills the caller's own `parts`, where plain `localtime` would share one static buffer.
  // `tm_year` counts from 1900, so 124 prints as 2024, and `tm_mon` counts from 0, which is how it
  // is handed to `monthAbbreviation`.
  localtime_r(&seconds, &parts);
  return fmt::format("{:02} {} {}, {:02}:{:02}", parts.tm_mday, monthAbbreviation(parts.tm_mon), parts.tm_year + 1900,
                     parts.tm_hour, parts.tm_min);
}

// Turns a code into words: "auto_approval" becomes "Auto Approval". Runs of underscores or spaces
// leave blank words, which are skipped, so "a__b" gives "A B".
std::string titleCase(const std::string& text) {
  std::string spaced = text;
  std::replace(spaced.begin(), spaced.end(), '_', ' ');
  std::string out;
  std::size_t start = 0;
  // The `<=` lets an empty rest through as a last blank word. When no space is left, `end` is the
  // text's size, `start` moves one past it and the loop ends.
  while (start <= spaced.size()) {
    const std::size_t end = std::min(spaced.find(' ', start), spaced.size());
    std::string word = spaced.substr(start, end - start);
    if (!trimText(word).empty()) {
      // The cast to `unsigned char` is required: `tolower` and `toupper` are undefined for
      // negative values, which a plain `char` may hold for bytes outside ASCII.
      for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
      if (!out.empty()) out += ' ';
      out += word;
    }
    start = end + 1;
  }
  return out;
}

// A known type takes its label from the list, so "auto_approval" reads "Auto approval" as in the
// drop-down. An unknown one is made readable from its code ("step_skipped" gives "Step Skipped"),
// and a blank one is "Activity".
std::string eventLabel(const std::string& actionType) {
  for (const auto& [value, label] : auditEvents()) {
    if (value != "all" && value == actionType) return label;
  }
  if (trimText(actionType).empty()) return "Activity";
  return titleCase(actionType);
}

// Matches the exact code, and a type not listed gets the "history" icon, so new event types still
// draw with an icon.
std::string eventIcon(const std::string& actionType) {
  static const std::vector<std::pair<std::string, std::string>> icons{
      {"started", "play_arrow"},         {"transition", "swap_horiz"}, {"auto_approval", "auto_awesome"},
      {"assignment", "assignment_ind"}, {"delegation", "redo"},       {"escalation", "priority_high"},
      {"comment", "chat_bubble_outline"},
  };
  for (const auto& [value, icon] : icons) {
    if (value == actionType) return icon;
  }
  return "history";
}

// The name wins, then the type made readable, then a plain word. The type is trimmed first, so one
// of spaces alone doesn't count.
std::string workflowTitle(const WorkflowLog& log) {
  if (std::string name = trimText(log.workflowName); !name.empty()) return name;
  if (std::string type = trimText(log.workflowType); !type.empty()) return titleCase(type);
  return "Workflow";
}

// Goes from the most specific text to the least: the action's own label, the transition's name,
// and last the label of the event type.
std::string actionSummary(const WorkflowLog& log) {
  if (std::string label = trimText(log.actionLabel); !label.empty()) return label;
  if (std::string transition = trimText(log.transitionName); !transition.empty()) return transition;
  return eventLabel(log.actionType);
}

// With neither name nor email the entry is credited to the system, and automatic approvals are
// told apart from other such entries.
std::string actorSummary(const WorkflowLog& log) {
  if (std::string name = trimText(log.performedByName); !name.empty()) return name;
  if (std::string email = trimText(log.performedByEmail); !email.empty()) return email;
  return log.actionType == "auto_approval" ? "System automation" : "System";
}

// Prefers the described change to the bare name of the state. The result may be empty: the card
// then leaves its "State" line out, while the table shows an empty cell.
std::string stateSummary(const WorkflowLog& log) {
  if (std::string change = trimText(log.stateChange); !change.empty()) return change;
  return trimText(log.currentStateName);
}

// Joins what is known of the resource. Model "Invoice", reference "1042", no label and id "7" give
// "Invoice • #1042 • ID 7". The id appears only in place of a missing label.
std::string resourceSummary(const WorkflowLog& log) {
  const std::string model = trimText(log.resourceModelLabel);
  const std::string reference = trimText(log.resourceReference);
  const std::string label = trimText(log.resourceLabel);
  const std::string id = trimText(log.resourceId);
  std::string named = label;
  if (named.empty() && !id.empty()) named = "ID " + id;
  const std::string text = joinNonEmpty({model, reference.empty() ? "" : "#" + reference, named}, " \u2022 ");
  return text.empty() ? "Resource not available" : text;
}

// Rounds up, so one entry more than `kAuditPageSize` makes two pages. Nothing loaded still counts
// as one page, which keeps the upper bound in `currentPage` from falling below 1, as `std::clamp`
// requires.
int pageCount(int loaded) {
  if (loaded <= 0) return 1;
  return (loaded + kAuditPageSize - 1) / kAuditPageSize;
}

// The stored page can lie past the end once the loaded list has become shorter. It is limited on
// reading, so callers needn't correct `page_` whenever the list changes.
int currentPage(int stored, int loaded) { return std::clamp(stored, 1, pageCount(loaded)); }

// Half-open: the first index is included, the second is not. With five entries more than one full
// page, page 2 gives `kAuditPageSize` up to `kAuditPageSize + 5`; with nothing loaded both are 0.
// The limits keep a short last page within the list.
std::pair<int, int> pageRange(int stored, int loaded) {
  const int first = (currentPage(stored, loaded) - 1) * kAuditPageSize;
  return {std::min(first, std::max(loaded, 0)), std::min(first + kAuditPageSize, std::max(loaded, 0))};
}

}  // namespace workflow_audit

void WorkflowAuditScreen::initState() {
  // The log keeps its filters between visits: the controls show them, so what is listed matches them.
  const WorkflowLogsState& held = read(workflowLogsProvider);
  workflowType_ = held.workflowType;
  // The reverse of what `pushFilters` does: the absent filter becomes "all", the value the
  // drop-down has an option for.
  eventType_ = held.eventType.value_or("all");
  priority_ = held.priority;
  search_.setText(held.search.value_or(""));
}

// A search still waiting in `searchDelay_` holds `this`, so it is cancelled before the screen
// goes.
void WorkflowAuditScreen::dispose() { searchDelay_.cancel(); }

// Redraws at once, so that the button for clearing the search appears or goes with the text, while
// the request itself waits for the delay.
void WorkflowAuditScreen::onSearchChanged() {
  setState();
  searchDelay_.call([this] { pushFilters(); });
}

// Sends all four filters together, whichever of them changed. Controls must therefore set their
// member before calling it.
void WorkflowAuditScreen::pushFilters() {
  // The text is read right below, so a delayed search still pending would only send the same
  // filters again. This happens when a drop-down is changed shortly after typing.
  searchDelay_.cancel();
  const std::optional<std::string> search = noneWhenBlank(search_.text());
  // The page belonged to the old list, and the newly filtered one is looked at from its start.
  setState([&] { page_ = 1; });
  const std::optional<std::string> event = eventType_ == "all" ? std::nullopt : std::optional<std::string>(eventType_);
  async::spawn(read(workflowLogsProvider.notifier()).setFilters(workflowType_, event, priority_, search), "workflow log filters");
}

// The controls are reset first, because `pushFilters` reads their values. It also sends without
// delay, so clearing the search here doesn't wait as typing does.
void WorkflowAuditScreen::clearFilters() {
  search_.clear();
  setState([&] {
    workflowType_.reset();
    eventType_ = "all";
    priority_.reset();
  });
  pushFilters();
}

async::Task<void> WorkflowAuditScreen::refresh() {
  // Marks the definitions for loading again without waiting for them. Only the log's load is
  // awaited, so the returned task ends with that load.
  invalidate(workflowDefinitionsProvider(std::nullopt));
  // The load holds its notifier itself; nothing of the screen is touched once it is under way.
  co_await read(workflowLogsProvider.notifier()).load(true);
}

// Moves on only in the callback after the load, when the new entries can be there. If none came,
// `currentPage` limits the stored number and the last page stays in view.
void WorkflowAuditScreen::loadMore(int currentPage) {
  spawnFor(*this, read(workflowLogsProvider.notifier()).load(),
           [this, currentPage] { setState([&] { page_ = currentPage + 1; }); }, "next workflow log page");
}

Node WorkflowAuditScreen::openButton(const WorkflowLog& log) {
  // Worked out while drawing and captured by value, so that the press doesn't depend on `log`, a
  // reference that may no longer be valid by then.
  const std::optional<std::string> target = workflowInstanceLocation(log.workflowInstanceId);
  return IconButton{.key = "workflow-audit-open-" + std::to_string(log.id), .icon = "open_in_new",
                    .onPressed = [this, target] {
                      // The router is looked up at the moment of the press, and a screen without a
                      // route page or router simply does nothing.
                      auto* page = context().find<RoutePageInfo>();
                      if (target && page && page->router) page->router->go(*target);
                    },
                    .enabled = target.has_value(), .tooltip = "Open workflow"};
}

Node WorkflowAuditScreen::filterPanel(BuildContext& context, const std::vector<WorkflowDefinition>& definitions, double width) {
  // Left as an empty node while there is no search text, so the field gets a button only when
  // there is something to clear.
  Node clearSearch;
  if (!search_.text().empty()) {
    clearSearch = IconButton{.key = "workflow-audit-clear-search", .icon = "close",
                             .onPressed = [this] {
                               search_.clear();
                               // Handles the cleared field like typed text: a redraw now and the
                               // filters after the delay.
                               onSearchChanged();
                             },
                             .tooltip = "Clear search", .size = 32};
  }
  Node search = TextField{.key = "workflow-audit-search", .controller = &search_, .label = "Search activity",
                          .hint = "Action, resource, workflow, actor, note", .suffix = std::move(clearSearch),
                          .prefixIcon = "search",
                          .onChanged = [this](const std::string&) { onSearchChanged(); }};
  std::vector<DropdownOption> workflows{DropdownOption{.value = std::nullopt, .label = "All workflows"}};
  for (const WorkflowDefinition& definition : definitions) {
    // The search text joins name, type and description, so a definition can be found by any of the
    // three. The value sent as the filter is the type, not the name.
    workflows.push_back(DropdownOption{.value = definition.workflowType, .label = definition.name, .subtitle = definition.workflowType,
                                       .searchText = definition.name + " " + definition.workflowType + " " + definition.description});
  }
  Node workflow = SearchableDropdownField{.key = "workflow-audit-workflow", .options = std::move(workflows), .value = workflowType_,
                                          .onChanged = [this](const std::optional<std::string>& type) {
                                            workflowType_ = type;
                                            pushFilters();
                                          },
                                          .labelText = "Workflow", .searchHintText = "Search workflow definitions",
                                          .clearable = true};
  std::vector<DropdownOption> events;
  for (const auto& [value, label] : auditEvents()) events.push_back(DropdownOption{.value = value, .label = label});
  Node event = Dropdown{.key = "workflow-audit-event", .value = eventType_, .options = std::move(events),
                        .onChanged = [this](const std::optional<std::string>& value) {
                          // `eventType_` is never absent: a cleared choice becomes "all", which
                          // `pushFilters` translates back.
                          eventType_ = value.value_or("all");
                          pushFilters();
                        },
                        .label = "Event"};
  Node priority = Dropdown{.key = "workflow-audit-priority", .value = priority_, .options = auditPriorities(),
                           .onChanged = [this](const std::optional<std::string>& value) {
                             priority_ = value;
                             pushFilters();
                           },
                           .label = "Priority"};
  if (width >= kAuditFilterRowWidth) {
    // The fields' boxes on one line under their labels.
    return Row{.key = "workflow-audit-filters-row", .gap = 12, .crossAxisAlignment = CrossAxisAlignment::end,
               .children = {Expanded{.flex = 2, .child = std::move(search)}, Expanded{.flex = 1, .child = std::move(workflow)},
                            SizedBox{.width = 180, .child = std::move(event)}, SizedBox{.width = 180, .child = std::move(priority)},
                            IconButton{.key = "workflow-audit-clear", .icon = "filter_alt_off", .onPressed = [this] { clearFilters(); },
                                       .tooltip = "Clear filters"}}};
  }
  (void)context;
  // The same controls for narrow widths, with event and priority sharing a line. The clear button
  // has the same key in both layouts, which works because only one of them is built.
  return Column{.key = "workflow-audit-filters-column", .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min,
                .children = {std::move(search), std::move(workflow),
                             Row{.gap = 12, .children = {Expanded{.child = std::move(event)}, Expanded{.child = std::move(priority)}}},
                             Align{.alignment = alignment::centerRight,
                                   .child = Button{.key = "workflow-audit-clear", .label = "Clear", .icon = "filter_alt_off",
                                                   .variant = ButtonVariant::text, .onPressed = [this] { clearFilters(); }}}}};
}

// The filters depend on the definitions, so a progress line or an error takes their place until
// these are loaded. The results below are drawn separately and don't wait for them.
Node WorkflowAuditScreen::filterArea(BuildContext& context) {
  const auto& definitions = watch(workflowDefinitionsProvider(std::nullopt));
  return definitions.when(
      [&](const std::vector<WorkflowDefinition>& loaded) -> Node {
        // The builder runs later, during layout, when the provider's list behind the reference may
        // have been replaced. It therefore captures a copy of its own.
        const std::vector<WorkflowDefinition> copy = loaded;
        return LayoutBuilder{.key = "workflow-audit-filters",
                             .builder = [this, copy](BuildContext& inner, const Constraints& c) -> Node {
                               // Without a width limit the row's own threshold is used, which
                               // meets the `>=` test in `filterPanel` and gives the one-row
                               // layout.
                               return filterPanel(inner, copy, c.hasBoundedWidth() ? c.maxWidth : kAuditFilterRowWidth);
                             }};
      },
      [&](std::exception_ptr failure, const std::string&) -> Node {
        // No filter can change until the definitions load: "Retry" asks for them again.
        return auditInlineError(context, "workflow-audit-definitions-error",
                                "Could not load workflow definitions: " + auditFailureText(failure),
                                [this] { invalidate(workflowDefinitionsProvider(std::nullopt)); });
      },
      []() -> Node { return LinearProgress{.key = "workflow-audit-definitions-loading", .height = 2}; });
}

// Expects 0 <= `first` <= `last` <= the number of logs, because the slice is cut with plain
// iterator arithmetic. The builder in `results` limits both before calling.
Node WorkflowAuditScreen::table(BuildContext& context, const std::vector<WorkflowLog>& logs, int first, int last) {
  const Theme& theme = context.theme();
  // The cells are built after this method has returned, so the page's entries are copied out of
  // the provider's list. The shared pointer lets copies of the `cells` function use one vector.
  auto rows = std::make_shared<std::vector<WorkflowLog>>(logs.begin() + first, logs.begin() + last);
  const TextStyle muted{.size = 11, .color = theme.colors.onSurfaceVariant};
  DataTable grid{
      .key = "workflow-audit-table",
      .columns = {{.label = "When", .width = 160}, {.label = "Workflow", .width = 220}, {.label = "Resource", .width = 280},
                  {.label = "Action", .width = 240}, {.label = "Actor", .width = 210}, {.label = "State", .width = 180},
                  {.label = "", .width = 64}},
      .rowCount = static_cast<int>(rows->size()),
      .cells = [this, rows, muted](int row, int column) -> Node {
        const WorkflowLog& log = (*rows)[static_cast<std::size_t>(row)];
        switch (column) {
          case 0: return auditCell(workflow_audit::formatDateTime(log.createdAt), 1);
          case 1: {
            Nodes lines{Text{.text = workflow_audit::workflowTitle(log), .style = {.weight = 600}, .maxLines = 1}};
            // The raw type stands under the title when it isn't blank. For an entry without a name
            // the title is made from that type, so "stock_check" appears below "Stock Check".
            if (std::string type = trimText(log.workflowType); !type.empty()) {
              lines.push_back(Text{.text = log.workflowType, .style = muted, .maxLines = 1});
            }
            return Column{.gap = 2, .mainAxisAlignment = MainAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                          .children = std::move(lines)};
          }
          case 2: return auditCell(workflow_audit::resourceSummary(log), 2);
          case 3: return auditCell(workflow_audit::actionSummary(log), 2);
          case 4: return auditCell(workflow_audit::actorSummary(log), 2);
          case 5: return auditCell(workflow_audit::stateSummary(log), 2);
          // The last column, which has no heading. Its button is disabled when the entry has no
          // workflow to open, so each row keeps the same shape.
          default: return openButton(log);
        }
      },
      .rowHeight = 64,
      .headerColor = theme.colors.surfaceContainerHighest,
  };
  // The page's rows in full (the page scrolls, not the table), with room for the sideways bar.
  const double height = grid.headerHeight + grid.rowHeight * static_cast<double>(rows->size()) + 14;
  // At least the window less 32, and never narrower than its columns, so the last one can be scrolled to.
  double columns = 2 * grid.horizontalPadding;
  for (const DataColumn& column : grid.columns) columns += column.width;
  // In a window 1200 wide the first value is 1168, less than the 1354 of the columns, so the
  // columns and their padding decide and the table scrolls sideways. In a window wide enough, the
  // first value wins and the table fills it.
  const double width = std::max(context.metrics().size.width - 32, columns);
  // The grid and its scroller get the same width. This has to be set before the grid is moved into
  // the scroller below; the height was taken from it earlier for the same reason.
  grid.minWidth = width;
  return TableCard{.key = "workflow-audit-table-card",
                   .child = SizedBox{.height = height,
                                     .child = AppDataTableScroll{.table = std::move(grid), .sideInset = 32, .minTableWidth = width}}};
}

Node WorkflowAuditScreen::card(BuildContext& context, const WorkflowLog& log) {
  const Theme& theme = context.theme();
  const TextStyle muted{.size = 12, .color = theme.colors.onSurfaceVariant};
  Nodes head{Box{.width = 40, .height = 40, .alignment = alignment::center, .color = theme.colors.primaryContainer, .circle = true,
                 .child = Icon{.name = workflow_audit::eventIcon(log.actionType), .size = 20, .color = theme.colors.onPrimaryContainer}},
             Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                      .children = {Text{.text = workflow_audit::actionSummary(log), .style = {.weight = 700}},
                                                   Text{.text = workflow_audit::workflowTitle(log) + " \u2022 " +
                                                                workflow_audit::formatDateTime(log.createdAt),
                                                        .style = muted}}}}};
  // Unlike the table, the card leaves the button out when there is nothing to open, as no column
  // has to be kept. It must be added before `head` is moved into the row below.
  if (workflowInstanceLocation(log.workflowInstanceId)) head.push_back(openButton(log));
  Nodes chips{auditChip(context, "category", workflow_audit::eventLabel(log.actionType))};
  // An entry without a priority gets no priority chip, while the event and the completed or open
  // state are shown in each card.
  if (std::string priority = trimText(log.priority); !priority.empty()) {
    chips.push_back(auditChip(context, "flag", workflow_audit::titleCase(priority)));
  }
  chips.push_back(log.isCompleted ? auditChip(context, "check_circle", "Completed") : auditChip(context, "pending_actions", "Open"));
  Nodes lines{Row{.gap = 12, .children = std::move(head)}, Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)},
              auditDetailLine(context, "inventory_2", "Resource", workflow_audit::resourceSummary(log)),
              auditDetailLine(context, "person", "Actor", workflow_audit::actorSummary(log))};
  // Resource and actor have fallback texts and are always listed; state and note can be blank and
  // then take no line.
  if (std::string state = workflow_audit::stateSummary(log); !state.empty()) {
    lines.push_back(auditDetailLine(context, "route", "State", state));
  }
  if (std::string note = trimText(log.comment); !note.empty()) lines.push_back(auditDetailLine(context, "notes", "Note", note));
  return Box{.key = "workflow-audit-card-" + std::to_string(log.id), .padding = EdgeInsets::all(16), .color = theme.colors.surface,
             .border = Border{.color = theme.colors.outline.withOpacity(0.35), .width = 1}, .radius = BorderRadius::all(12),
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(lines)}};
}

Node WorkflowAuditScreen::results(BuildContext& context, const WorkflowLogsState& state) {
  // The order of these checks matters. An error fills the area only when there are no entries, so
  // a failed later load leaves the loaded ones readable; likewise the skeleton appears only while
  // there is nothing to show. The empty state comes last, once neither an error nor a load
  // explains the missing entries.
  if (state.error && state.logs.empty()) {
    return auditInlineError(context, "workflow-audit-error", "Could not load workflow log: " + *state.error);
  }
  if (state.logs.empty() && state.isLoading) return SkeletonList{.key = "workflow-audit-loading", .count = 6, .leadingSize = 40};
  if (state.logs.empty()) return auditEmptyState(context);
  const int loaded = static_cast<int>(state.logs.size());
  // The limited page, not `page_` itself, goes to the pager and to `loadMore`, so the number shown
  // matches the slice from `pageRange`.
  const int current = workflow_audit::currentPage(page_, loaded);
  const auto [first, last] = workflow_audit::pageRange(page_, loaded);
  Node shown = LayoutBuilder{.key = "workflow-audit-results", .builder = [this, first, last](BuildContext& inner, const Constraints& c) -> Node {
    // Layout may run after the provider's list has changed, so the builder reads the list afresh
    // and limits the captured range to it. With a range of 20 to 40 and 5 entries left, both ends
    // become 5 and nothing is drawn, instead of reading past the end.
    const std::vector<WorkflowLog>& logs = read(workflowLogsProvider).logs;
    const int end = std::min(last, static_cast<int>(logs.size()));
    const int start = std::min(first, end);
    // An unlimited width counts as wide and gets the table.
    if (!c.hasBoundedWidth() || c.maxWidth >= kAuditTableWidth) return table(inner, logs, start, end);
    Nodes cards;
    for (int i = start; i < end; ++i) cards.push_back(card(inner, logs[static_cast<std::size_t>(i)]));
    return Column{.key = "workflow-audit-cards", .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                  .mainAxisSize = MainAxisSize::min, .children = std::move(cards)};
  }};
  // The total is the number of entries loaded so far; `hasMore` tells the pager that it may grow.
  // Changing to a loaded page only redraws, while `onLoadMore` asks the notifier for further
  // entries.
  Node pager = TablePaginationBar{.key = "workflow-audit-pager", .currentPage = current,
                                  .pageCount = workflow_audit::pageCount(loaded), .totalCount = loaded, .pageSize = 20,
                                  .hasMore = state.hasMore, .isLoading = state.isLoading, .itemWord = "entries",
                                  .onPageChanged = [this](int page) { setState([&] { page_ = page; }); },
                                  .onLoadMore = [this, current] { loadMore(current); }};
  return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {std::move(shown), std::move(pager)}};
}

Node WorkflowAuditScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  // Watched, not just read, so each change of the log's state draws the screen again. `results`
  // gets this state, and its layout builder reads the provider once more.
  const WorkflowLogsState& state = watch(workflowLogsProvider);
  AppBar bar{.key = "workflow-audit-bar", .title = "Workflow Activity Log",
             .actions = {WorkspaceRefreshButton{.key = "workflow-audit-refresh", .icon = "refresh", .tooltip = "Refresh",
                                                .onPressed = [this] { return refresh(); }}}};
  // Filters, results and pager scroll as one page, which is why the table is given its full
  // height.
  Node list = Scroll{.key = "workflow-audit-scroll", .padding = EdgeInsets::all(16),
                     .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                     .children = {filterArea(context), results(context, state)}}};
  // The bar's button and the pull gesture both return the task of `refresh`, so each can follow
  // the reload to its end.
  return Box{.color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {std::move(bar), Expanded{.child = WorkspaceRefreshIndicator{
                                                                       .key = "workflow-audit-pull",
                                                                       .onRefresh = [this] { return refresh(); },
                                                                       .child = std::move(list)}}}}};
}
