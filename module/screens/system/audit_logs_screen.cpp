/*
 * Draws a filterable, paged list of events and derives the whole view from four pieces of state:
 * source, search text, date range and page number. query() packs these into the value that selects
 * an auditLogsProvider entry, and build() watches that entry, so a setState that alters the state
 * also selects the answer to show. The answer goes through body() to a table or to cards, and then
 * to pager(), whose buttons write the page number that query() reads next. The handlers that
 * change a filter also put the page back to 1, because a page number belongs to one set of
 * filters. reload() is for asking again with the query as it stands.
 */
#include "screens/system/audit_logs_screen.hpp"

#include <algorithm>
#include <exception>
#include <memory>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/components/table_card.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/failure_text.hpp"
#include "providers/audit_providers.hpp"
#include "screens/shared/local_today.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/workflows/workflow_audit_screen.hpp"
#include "ui/data_table.hpp"
#include "ui/scroll.hpp"

namespace {

using namespace ui;

// A namespace-scope constant that matters for its construction, which ties the screen to its
// module; nothing else here refers to it, so it can look unused.
const ScreenRegistration<AuditLogsScreen> kAuditLogsScreen{ScreenModule::accessControl};

struct AuditSourceOption {
  const char* value;
  const char* label;
  const char* icon;
};

// The order is the tab order: header() turns a tab index into a row of this table and back. The
// first column is what goes into source_ and the query, and the same words key the counts that
// body() reads. A row added or removed also means changing the 5 and the 4 written out in
// header().
constexpr AuditSourceOption kAuditSources[] = {
    {"all", "All", "all_inbox"},
    {"activity", "Activity", "history"},
    {"permissions", "Access", "admin_panel_settings"},
    {"workflow", "Workflow", "account_tree"},
    {"stock", "Stock", "inventory_2"},
};

// "activity" has no colour of its own and takes the theme's secondary, as does any source name not
// listed here, so a new kind of event still gets a readable pill.
Color auditSourceColor(Color secondary, const std::string& source) {
  if (source == "permissions") return Color::rgb(0x2564EB);
  if (source == "workflow") return Color::rgb(0xF59E0B);
  if (source == "stock") return Color::rgb(0x10B981);
  return secondary;
}

// The source in capitals on a pill of its colour.
Node auditSourcePill(Color secondary, const std::string& source) {
  const Color colour = auditSourceColor(secondary, source);
  // Underscores become spaces before the capitals are applied, so a source of "user_login" would
  // read "USER LOGIN". The background is the text colour at 12% opacity, so one colour choice sets
  // both.
  return Box{.padding = EdgeInsets::symmetric(10, 4), .color = colour.withOpacity(0.12), .radius = BorderRadius::all(999),
             .child = Text{.text = upperAscii(replaceAll(source, "_", " ")), .style = {.size = 11, .weight = 800, .color = colour},
                           .maxLines = 1}};
}

// Stands in for the page while there is no answer: five blocks as wide as the five summary tiles,
// then eight rows, with the same 16 padding as the real list so that the content shifts less when
// it arrives.
Node auditSkeleton() {
  Nodes blocks;
  for (int i = 0; i < 5; ++i) blocks.push_back(SkeletonBlock{.height = 72, .width = 190, .radius = 18});
  Nodes column{Wrap{.spacing = 10, .runSpacing = 10, .children = std::move(blocks)}};
  for (int i = 0; i < 8; ++i) column.push_back(SkeletonPanel{.height = 72, .child = SkeletonListTile{}});
  return Scroll{.key = "audit-loading", .padding = EdgeInsets::all(16),
                .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                .children = std::move(column)}};
}

// The fixed width of 190 lets the Wrap in body() decide how many tiles fit on a line. The key is
// taken from the caller because all the tiles share this builder and differ only in their data.
Node auditSummaryTile(BuildContext& context, const std::string& key, const std::string& icon, const std::string& label,
                      std::int64_t value) {
  const Theme& theme = context.theme();
  return Box{.key = key, .padding = EdgeInsets::all(14), .width = 190, .color = theme.colors.surface,
             .border = Border{.color = theme.colors.outline.withOpacity(0.3), .width = 1}, .radius = BorderRadius::all(14),
             .child = Row{.gap = 10,
                          .children = {Icon{.name = icon, .size = 22, .color = theme.colors.primary},
                                       Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                .children = {Text{.text = label, .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                                                                                  .maxLines = 1},
                                                                             Text{.text = std::to_string(value), .style = {.size = 20, .weight = 800},
                                                                                  .maxLines = 1}}}}}}};
}

// A source absent from the answer's map counts as 0. The lookup uses find because the page is
// const and operator[] would have to insert.
std::int64_t auditSourceCount(const AuditLogPage& page, const char* source) {
  const auto found = page.sources.find(source);
  return found == page.sources.end() ? 0 : found->second;
}

}  // namespace

namespace audit_logs {

// The check for a missing time is made here, so the formatter shared with the workflow audit
// screen is given only a time that is set.
std::string timeText(const std::optional<Timestamp>& at) { return at ? workflow_audit::formatDateTime(at) : "-"; }

// All three parts are trimmed first, so a field holding just spaces counts as missing. With name
// "Tea" and id "7" the result is "Tea (#7)"; with type "Order" and id "7" but no name it is "Order
// #7". A type alone gives "-", since it does not point at any one thing.
std::string resourceText(const AuditLogEntry& entry) {
  const std::string name = trimText(entry.resourceName);
  const std::string id = trimText(entry.resourceId);
  const std::string type = trimText(entry.resourceType);
  if (!name.empty() && !id.empty()) return name + " (#" + id + ")";
  if (!name.empty()) return name;
  if (!type.empty() && !id.empty()) return type + " #" + id;
  if (!id.empty()) return id;
  return "-";
}

std::string actionText(const AuditLogEntry& entry) { return entry.actionLabel.empty() ? entry.action : entry.actionLabel; }

// Works from the page number and size in the answer, not from the screen's own page_, so the label
// describes the rows really on display. Page 3 of size 50 with 20 results and a count of 120
// starts at offset 100 and gives 101 and 120.
std::pair<std::int64_t, std::int64_t> pagerRange(const AuditLogPage& page) {
  const std::int64_t start = (page.page - 1) * page.pageSize;
  // The upper bound is itself held at 0 or more because std::clamp requires the low bound not to
  // exceed the high one; a negative count would break that.
  const std::int64_t last = std::clamp<std::int64_t>(start + static_cast<std::int64_t>(page.results.size()), 0,
                                                     std::max<std::int64_t>(page.count, 0));
  return {start + 1, last};
}

std::string rangeLabel(const DateRange& range) {
  auto day = [](const Date& date) {
    // Months in std::chrono count from 1, while the abbreviation is looked up from 0, hence the
    // minus one: March is 3 and is passed as 2. The year is left out, so the label alone does not
    // tell one year's range from another's.
    return fmt::format("{:02} {}", unsigned(date.day()), monthAbbreviation(static_cast<int>(unsigned(date.month())) - 1));
  };
  return day(range.start) + " - " + day(range.end);
}

}  // namespace audit_logs

// When the server comes back the same page is asked for again: reload(false) leaves page_ alone,
// so the reader keeps their place. The lifetime token is handed over with the callback because the
// callback uses this screen.
void AuditLogsScreen::initState() {
  serverReturn_.start(lifetime(), [this] { reload(false); }, ServerReturnReload::On::serverReturn);
}

// Ends what initState() started, so the reload callback is not left registered for a screen that
// has gone.
void AuditLogsScreen::dispose() { serverReturn_.stop(); }

// Built afresh at each call from the current state, the search text being read straight from its
// controller. build() and reload() both rely on it: as long as nothing changes between them, they
// name the same provider entry. The two dates are set together or left out together.
AuditLogQuery AuditLogsScreen::query() const {
  return AuditLogQuery{.source = source_, .search = search_.text(),
                       .startDate = range_ ? std::optional<Date>(range_->start) : std::nullopt,
                       .endDate = range_ ? std::optional<Date>(range_->end) : std::nullopt,
                       .page = page_, .pageSize = 50};
}

void AuditLogsScreen::reload(bool resetPage) {
  // The page has to change before query() is called on the next line; otherwise the entry dropped
  // would be the one for the old page. From page 3 a submitted search drops and then shows page 1
  // of the new text.
  if (resetPage) page_ = 1;
  invalidate(auditLogsProvider(query()));
  // Nothing in the state may have changed in a way the view knows of, for example the text in the
  // search controller, so a rebuild is asked for to make build() watch the entry that query()
  // names now.
  setState();
}

// Decides which of the two empty messages body() shows. Search text made of spaces alone does not
// count as a filter; a page number beyond 1 does not either.
bool AuditLogsScreen::filterActive() const { return source_ != "all" || !trimView(search_.text()).empty() || range_.has_value(); }

// The controller is emptied before setState, so the rebuild that follows already sees an empty
// search along with the default source, no range and page 1. No reload() is needed, because the
// changed query selects a different entry by itself.
void AuditLogsScreen::clearFilters() {
  search_.clear();
  setState([&] {
    source_ = "all";
    range_.reset();
    page_ = 1;
  });
}

async::Task<void> AuditLogsScreen::pickDateRange() {
  // Taken before the wait, since the dialog can stay open for longer than the screen lives. After
  // co_await this token is tested first, and no member is touched unless it still holds.
  const auto alive = lifetime();
  const Date today = localToday();
  const int year = static_cast<int>(today.year());
  // 604800 seconds are seven days. The subtraction is made on the clock time and the result turned
  // into a local date, so with today the 12th the suggested range runs from the 5th to the 12th,
  // both ends named.
  const Date weekAgo = localDateOf(wallClockNow() - std::chrono::seconds(604800));
  // Opens on the range already chosen, or on the last week when there is none. The limits move
  // with the current year: in 2030 the picker spans 1 January 2027 to 1 January 2031.
  DatePickerOptions options{.initial = range_ ? range_->end : today,
                            .first = Date{std::chrono::year{year - 3}, std::chrono::January, std::chrono::day{1}},
                            .last = Date{std::chrono::year{year + 1}, std::chrono::January, std::chrono::day{1}},
                            .title = "Choose a date range",
                            .initialRange = range_ ? *range_ : DateRange{weekAgo, today}};
  const std::optional<DateRange> picked = co_await showDateRangePicker(context(), std::move(options));
  // No value means that the dialog gave no range; the earlier range and page then stay as they
  // were.
  if (!alive || !picked) co_return;
  DateRange chosen = *picked;
  // The rest of the screen takes start as the earlier day, so a range given backwards is turned
  // round before it is stored: the 20th to the 3rd becomes the 3rd to the 20th.
  if (chosen.end < chosen.start) std::swap(chosen.start, chosen.end);
  // Range and page change in one setState, so no build can pair the new dates with the old page
  // number.
  setState([&] {
    range_ = chosen;
    page_ = 1;
  });
}

Node AuditLogsScreen::header(BuildContext& context) {
  const Theme& theme = context.theme();
  const bool wide = ResponsiveBreakpoints::isDesktop(context);
  // Narrow layouts give each control the window's width less 64. The floor of 0 keeps a very
  // narrow window from producing a negative width.
  const double full = std::max(0.0, context.metrics().size.width - 64);
  // Stays at 0, the "All" tab, if source_ matches no row of the table.
  int selected = 0;
  std::vector<TavrinTabItem> items;
  for (int i = 0; i < 5; ++i) {
    items.push_back(TavrinTabItem{.label = kAuditSources[i].label, .icon = kAuditSources[i].icon});
    if (source_ == kAuditSources[i].value) selected = i;
  }
  Nodes controls{
      SizedBox{.width = wide ? 360 : full,
               .child = TextField{.key = "audit-search", .controller = &search_, .hint = "Search actor, action, module or resource",
                                  .prefixIcon = "search", .onSubmitted = [this](const std::string&) { reload(true); }}},
      SizedBox{.width = wide ? 520 : full,
               .child = TavrinTabs{.key = "audit-sources", .selectedIndex = selected,
                                   .onChanged = [this](int index) {
                                     setState([&] {
                                       // The index is held within 0 and 4 before it is used,
                                       // because an index outside the five rows would read past
                                       // the array.
                                       source_ = kAuditSources[std::clamp(index, 0, 4)].value;
                                       page_ = 1;
                                     });
                                   },
                                   .items = std::move(items), .framed = false, .showDescriptions = false}},
      Button{.key = "audit-range", .label = range_ ? audit_logs::rangeLabel(*range_) : "Date range", .icon = "date_range",
             .variant = ButtonVariant::outlined, .onPressed = [this] { spawnFor(*this, pickDateRange(), "audit date range"); }}};
  // Drawn only while a range is set. It drops the range alone and leaves source and search, unlike
  // clearFilters(), and goes back to page 1 because the wider result is paged differently.
  if (range_) {
    controls.push_back(IconButton{.key = "audit-range-clear", .icon = "close",
                                  .onPressed = [this] {
                                    setState([&] {
                                      range_.reset();
                                      page_ = 1;
                                    });
                                  },
                                  .tooltip = "Clear date range"});
  }
  Node titleRow = Row{.gap = 12,
                      .children = {Box{.width = 48, .height = 48, .alignment = alignment::center,
                                       .color = theme.colors.primary.withOpacity(0.1), .radius = BorderRadius::all(12),
                                       .child = Icon{.name = "manage_search", .size = 26, .color = theme.colors.primary}},
                                   Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                            .children = {Text{.text = "Audit Logs", .style = {.size = 22, .weight = 800}, .maxLines = 1},
                                                                         Text{.text = "Trace actions across access control, workflows, inventory and user activity.",
                                                                              .style = {.color = theme.colors.onSurfaceVariant}}}}},
                                   WorkspaceRefreshButton{.key = "audit-refresh", .icon = "refresh", .tooltip = "Refresh audit logs",
                                                          .onPressed = [this] { reload(false); },
                                                          .variant = RefreshButtonVariant::tonal}}};
  return Box{.key = "audit-header", .padding = EdgeInsets::all(16), .color = theme.colors.surface,
             .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = {std::move(titleRow), Wrap{.spacing = 8, .runSpacing = 8,
                                                                    .crossAxisAlignment = CrossAxisAlignment::center,
                                                                    .children = std::move(controls)}}}};
}

Node AuditLogsScreen::table(BuildContext& context, const AuditLogPage& page) {
  const Theme& theme = context.theme();
  // The cell builder can run after this method has returned, when the page reference may no longer
  // be valid, so it holds its own copy of the rows. The shared pointer means that copying the
  // closure does not copy the entries again.
  auto rows = std::make_shared<std::vector<AuditLogEntry>>(page.results);
  DataTable grid{
      .key = "audit-table",
      .columns = {{.label = "Time", .width = 170}, {.label = "Actor", .width = 200}, {.label = "Source", .width = 140},
                  {.label = "Action", .width = 240}, {.label = "Resource", .width = 260}, {.label = "IP", .width = 140}},
      .rowCount = static_cast<int>(rows->size()),
      .cells = [rows, secondary = theme.colors.secondary](int row, int column) -> Node {
        const AuditLogEntry& entry = (*rows)[static_cast<std::size_t>(row)];
        // The column numbers follow the order of the columns listed above, so the two must be
        // changed together. The default branch is column 5, the IP address.
        switch (column) {
          case 0: return Text{.text = audit_logs::timeText(entry.createdAt), .maxLines = 1};
          case 1: return Text{.text = entry.actor.name, .maxLines = 1};
          case 2: return Align{.alignment = alignment::centerLeft, .child = auditSourcePill(secondary, entry.source)};
          case 3: return Text{.text = audit_logs::actionText(entry), .maxLines = 2};
          case 4: return Text{.text = audit_logs::resourceText(entry), .maxLines = 2};
          default: return Text{.text = entry.ipAddress.empty() ? "-" : entry.ipAddress, .maxLines = 1};
        }
      },
      .rowHeight = 56,
      .headerColor = theme.colors.surfaceContainerHighest,
  };
  // The table sits inside the vertical scroll that body() builds, so it is given a height that
  // holds all its rows: 50 rows of 56 take 2800, plus the header and 14 more.
  const double height = grid.headerHeight + grid.rowHeight * static_cast<double>(rows->size()) + 14;
  const double width = context.metrics().size.width - 48;
  // Both width settings get the same figure, the window less the 48 also passed as sideInset. This
  // must come before the return, where the grid is moved away.
  grid.minWidth = width;
  return SizedBox{.height = height, .child = AppDataTableScroll{.table = std::move(grid), .sideInset = 48, .minTableWidth = width}};
}

// The narrow counterpart of a table row, using the same text helpers so that both layouts word an
// event alike. The key is the position on the page, not an id of the event.
Node AuditLogsScreen::card(BuildContext& context, const AuditLogEntry& entry, int index) {
  const Theme& theme = context.theme();
  Nodes lines{Row{.gap = 8,
                  .children = {auditSourcePill(theme.colors.secondary, entry.source), Spacer{},
                               Text{.text = audit_logs::timeText(entry.createdAt),
                                    .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .maxLines = 1}}},
              Text{.text = audit_logs::actionText(entry), .style = {.weight = 700}},
              Text{.text = "Actor: " + entry.actor.name},
              Text{.text = "Resource: " + audit_logs::resourceText(entry)}};
  // A missing address drops the line altogether, where the table has to fill its cell with "-".
  if (!entry.ipAddress.empty()) lines.push_back(Text{.text = "IP: " + entry.ipAddress});
  return Box{.key = "audit-card-" + std::to_string(index), .padding = EdgeInsets::all(14), .color = theme.colors.surface,
             .border = Border{.color = theme.colors.outline.withOpacity(0.3), .width = 1}, .radius = BorderRadius::all(14),
             .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(lines)}};
}

Node AuditLogsScreen::pager(BuildContext&, const AuditLogPage& page) {
  // With nothing to count there is no range to word, so an empty box takes the pager's place.
  if (page.count <= 0) return SizedBox{.key = "audit-pager-empty"};
  const auto [first, last] = audit_logs::pagerRange(page);
  // Copied out of the page because the button callbacks run later, when the page reference may be
  // gone. They hold page numbers given by the server, so the screen never works out for itself
  // whether another page exists; no value disables the button.
  const std::optional<std::int64_t> previous = page.previous;
  const std::optional<std::int64_t> next = page.next;
  return Row{.key = "audit-pager", .gap = 8, .mainAxisAlignment = MainAxisAlignment::end,
             .children = {Text{.key = "audit-pager-range",
                               .text = std::to_string(first) + "-" + std::to_string(last) + " of " + std::to_string(page.count)},
                          IconButton{.key = "audit-pager-previous", .icon = "chevron_left",
                                     .onPressed = [this, previous] {
                                       if (previous) setState([&] { page_ = static_cast<int>(*previous); });
                                     },
                                     .enabled = previous.has_value(), .tooltip = "Previous page"},
                          IconButton{.key = "audit-pager-next", .icon = "chevron_right",
                                     .onPressed = [this, next] {
                                       if (next) setState([&] { page_ = static_cast<int>(*next); });
                                     },
                                     .enabled = next.has_value(), .tooltip = "Next page"}}};
}

// The summary and the pager are drawn around whatever the middle holds: an empty notice, the table
// on desktop widths, or cards. The total comes from the answer's count and covers more than the
// rows on this page.
Node AuditLogsScreen::body(BuildContext& context, const AuditLogPage& page) {
  const Theme& theme = context.theme();
  Nodes column{Wrap{.key = "audit-summary", .spacing = 10, .runSpacing = 10,
                    .children = {auditSummaryTile(context, "audit-total", "summarize", "Total events", page.count),
                                 auditSummaryTile(context, "audit-count-activity", "history", "Activity", auditSourceCount(page, "activity")),
                                 auditSummaryTile(context, "audit-count-permissions", "admin_panel_settings", "Access",
                                                  auditSourceCount(page, "permissions")),
                                 auditSummaryTile(context, "audit-count-workflow", "account_tree", "Workflow",
                                                  auditSourceCount(page, "workflow")),
                                 auditSummaryTile(context, "audit-count-stock", "inventory_2", "Stock", auditSourceCount(page, "stock"))}}};
  if (page.results.empty()) {
    Nodes empty{Icon{.name = "manage_search", .size = 56, .color = theme.colors.outline}};
    // An empty result under a filter offers a way back, while an empty log with no filter has
    // nothing to clear and so gets no button.
    if (filterActive()) {
      empty.push_back(Text{.text = "No audit events match this filter", .style = {.size = 16, .weight = 700}, .align = TextAlign::center});
      empty.push_back(Text{.text = "Clear the filters or widen your date range.", .style = {.color = theme.colors.onSurfaceVariant},
                           .align = TextAlign::center});
      empty.push_back(Button{.key = "audit-clear-filters", .label = "Clear filters", .variant = ButtonVariant::outlined,
                             .onPressed = [this] { clearFilters(); }});
    } else {
      empty.push_back(Text{.text = "No audit events yet", .style = {.size = 16, .weight = 700}, .align = TextAlign::center});
      empty.push_back(Text{.text = "Actions will appear here as staff use the business.",
                           .style = {.color = theme.colors.onSurfaceVariant}, .align = TextAlign::center});
    }
    column.push_back(Box{.key = "audit-empty", .padding = EdgeInsets::all(40),
                         .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center,
                                         .mainAxisSize = MainAxisSize::min, .children = std::move(empty)}});
  } else if (ResponsiveBreakpoints::isDesktop(context)) {
    column.push_back(table(context, page));
  } else {
    Nodes cards;
    for (std::size_t i = 0; i < page.results.size(); ++i) cards.push_back(card(context, page.results[i], static_cast<int>(i)));
    column.push_back(Column{.key = "audit-cards", .gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                            .mainAxisSize = MainAxisSize::min, .children = std::move(cards)});
  }
  column.push_back(pager(context, page));
  return WorkspaceRefreshIndicator{
      .key = "audit-pull", .onRefresh = [this] { reload(false); },
      .child = Scroll{.key = "audit-list", .padding = EdgeInsets::all(16),
                      .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                      .children = std::move(column)}}};
}

// The header stays outside the three-way choice below, so source, search and range can still be
// changed while an answer is loading or after it failed.
Node AuditLogsScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  // Watching with the current query is what ties state to data: when a setState changes any part
  // of the query, the next build watches another entry, and the answer for the earlier filters is
  // no longer the one shown.
  const auto& value = watch(auditLogsProvider(query()));
  Node shown = value.when([&](const AuditLogPage& page) -> Node { return body(context, page); },
                          [&](std::exception_ptr error, const std::string&) -> Node {
                            return Center{.child = Column{
                                              .key = "audit-error", .gap = 10, .crossAxisAlignment = CrossAxisAlignment::center,
                                              .mainAxisSize = MainAxisSize::min,
                                              .children = {Icon{.name = "error_outline", .size = 48, .color = theme.colors.error},
                                                           Text{.text = "Could not load audit logs", .style = {.size = 16, .weight = 700}},
                                                           Text{.key = "audit-error-message", .text = failureText(error),
                                                                .align = TextAlign::center},
                                                           Button{.key = "audit-retry", .label = "Retry", .icon = "refresh",
                                                                  .onPressed = [this] { reload(false); }}}}};
                          },
                          []() -> Node { return auditSkeleton(); });
  return Box{.color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {header(context), Expanded{.child = std::move(shown)}}}};
}
