/*
 * Shows the low-stock report as cards below three counts and a search field. build watches
 * lowStockReportProvider and chooses between the list, the error page and a skeleton; _buildBody
 * then reads the rows with readLowStockRows and narrows them with listLowStock. The search text
 * and the filter live in the screen, and setState after a change runs that path again. _refresh
 * invalidates the report, whose new state reaches the page through the watch in build. Navigation
 * goes through the router found in the context.
 */
#include "screens/products/low_stock_screen.hpp"

#include <cmath>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/json.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "providers/inventory_providers.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/load_failure.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;

const ScreenRegistration<LowStockScreen> kLowStockScreen{ScreenModule::productLists};

using tones::kAmber;
using tones::kRed;

// The chosen filter stays with the screen: the menu is given it in current and reports a choice
// through onChosen, keeping no copy that could drift apart.
struct FilterMenuProps {
  LowStockFilter current = LowStockFilter::all;
  std::function<void(LowStockFilter)> onChosen;
};

// The filter menu: its face shows the current filter; it opens under itself.
class LowStockFilterMenu final : public StatefulViewOf<FilterMenuProps> {
 public:
  Node build(BuildContext&) override {
    return Button{.key = "low-stock-filter",
                  .label = lowStockFilterLabel(props().current),
                  .icon = "filter_list",
                  .variant = ButtonVariant::text,
                  .onPressed = [this] { spawnFor(*this, open(), "low-stock filter"); },
                  .tooltip = "Filter"};
  }

 private:
  async::Task<void> open() {
    // Taken before the wait because the screen may rebuild this button with other props, or drop
    // it, while the menu is open. The copies live in the coroutine, and alive tells afterwards
    // whether the button is still there.
    const auto alive = lifetime();
    const auto onChosen = props().onChosen;
    const LowStockFilter current = props().current;
    MenuOptions menu{.anchor = anchorOf(context()), .alignEnd = true};
    const std::pair<LowStockFilter, const char*> items[] = {{LowStockFilter::all, "All low stock"},
                                                           {LowStockFilter::low, "Low stock"},
                                                           {LowStockFilter::critical, "Critical"},
                                                           {LowStockFilter::out, "Out of stock"}};
    for (const auto& [filter, label] : items) {
      menu.entries.push_back({.value = lowStockFilterValue(filter), .label = label, .checked = filter == current});
    }
    const auto chosen = co_await showMenu(context(), menu);
    // chosen is empty when the menu closes without a choice; the filter then stays as it was.
    if (!alive || !chosen || !onChosen) co_return;
    onChosen(lowStockFilterFrom(*chosen));
  }
};

Node summaryCard(const KitTones& tones, const char* key, const char* icon, Color color, std::size_t count, const char* label) {
  return Expanded{.child = Box{.key = Key(key),
                               .padding = EdgeInsets::all(12),
                               .color = tones.surface,
                               .border = {.color = tones.border, .width = 1},
                               .radius = BorderRadius::all(12),
                               .child = Column{.gap = 4,
                                               .crossAxisAlignment = CrossAxisAlignment::start,
                                               .mainAxisSize = MainAxisSize::min,
                                               .children = {Icon{.name = icon, .size = 20, .color = color},
                                                            Text{.text = std::to_string(count),
                                                                 .style = {.size = 20, .weight = 700, .color = tones.strong},
                                                                 .maxLines = 1},
                                                            Text{.text = label, .style = {.size = 12, .color = tones.muted},
                                                                 .maxLines = 1}}}}};
}

Node stockInfoItem(const KitTones& tones, const std::string& value, const char* label, const std::string& unit) {
  return Expanded{.child = Column{.gap = 2,
                                  .crossAxisAlignment = CrossAxisAlignment::center,
                                  .mainAxisSize = MainAxisSize::min,
                                  .children = {Text{.text = value, .style = {.size = 16, .weight = 700, .color = tones.strong},
                                                    .maxLines = 1, .align = TextAlign::center},
                                               Text{.text = label, .style = {.size = 11, .color = tones.muted}, .maxLines = 1,
                                                    .align = TextAlign::center},
                                               Text{.text = unit, .style = {.size = 11, .color = tones.muted}, .maxLines = 1,
                                                    .align = TextAlign::center}}}};
}

Node divider(const KitTones& tones) { return Box{.width = 1.0, .height = 36.0, .color = tones.border}; }

// Icon, text and the 12 percent tint share statusColor, which the card's border and progress bar
// use too, so an entry carries one colour throughout.
Node statusBadge(const LowStockEntry& entry) {
  const Color color = entry.statusColor();
  return Box{.padding = EdgeInsets::symmetric(8, 4),
             .color = color.withOpacity(0.12),
             .radius = BorderRadius::all(12),
             .child = Row{.gap = 4,
                          .mainAxisSize = MainAxisSize::min,
                          .children = {Icon{.name = entry.statusIcon(), .size = 14, .color = color},
                                       Text{.text = entry.statusText(), .style = {.size = 12, .weight = 600, .color = color},
                                            .maxLines = 1}}}};
}

}  // namespace

// Does nothing when the context holds no routed page or router. The push is spawned, so the tap
// handler returns at once and nothing here waits for the opened page.
void LowStockScreen::open(const std::string& location) {
  auto* page = context().find<RoutePageInfo>();
  if (!page || !page->router) return;
  async::spawn(page->router->push(location), "low-stock link");
}

void LowStockScreen::_goBack() {
  auto* page = context().find<RoutePageInfo>();
  if (!page || !page->router) return;
  // With no page below, as when this screen was the first location opened, there is nothing to
  // return to, so the dashboard is opened instead.
  if (page->router->canPop()) {
    page->router->pop();
  } else {
    page->router->go("/pos/dashboard");
  }
}

// Both providers are invalidated before the read, so that the awaited future belongs to the new
// load. Waiting for it makes this task last as long as the load, which is what the refresh button
// and the pull indicator are handed. The summary is not shown on this page, but left alone it
// could keep figures older than the report.
async::Task<void> LowStockScreen::_refresh() {
  invalidate(lowStockReportProvider);
  invalidate(lowStockSummaryProvider);
  try {
    co_await read(lowStockReportProvider.future());
  } catch (const std::exception&) {
    // The provider's error state shows it.
  }
}

// The search is held twice: search_ is what the field shows and searchText_ what the list is
// narrowed by. Both are reset, since clearing one alone could leave an empty field over a narrowed
// list.
void LowStockScreen::_clearFilters() {
  search_.clear();
  setState([&] {
    searchText_.clear();
    filter_ = LowStockFilter::all;
  });
}

Node LowStockScreen::_buildAppBar(BuildContext&) {
  // The lambda passes on the task of _refresh and is no coroutine itself, so its closure may be
  // gone while the load still runs.
  Nodes actions{WorkspaceRefreshButton{.key = "low-stock-refresh", .icon = "refresh", .tooltip = "Refresh",
                                       .onPressed = [this]() -> async::Task<void> { return _refresh(); }}};
  if (filter_ != LowStockFilter::all || !searchText_.empty()) {
    actions.push_back(IconButton{.key = "low-stock-clear", .icon = "filter_alt_off", .onPressed = [this] { _clearFilters(); },
                                 .tooltip = "Clear filters"});
  }
  actions.push_back(view<LowStockFilterMenu>(FilterMenuProps{
      .current = filter_, .onChosen = [this](LowStockFilter filter) { setState([&] { filter_ = filter; }); }}));
  return AppBar{.title = "Low Stock Alerts",
                .leading = IconButton{.key = "low-stock-back", .icon = "arrow_back", .onPressed = [this] { _goBack(); },
                                      .tooltip = "Back"},
                .actions = std::move(actions)};
}

// Shown only once a load has settled in an error. Try Again starts _refresh, and while that loads
// build replaces this page with the skeleton or with rows loaded earlier.
Node LowStockScreen::_buildErrorWidget(BuildContext& context, const std::string& error) {
  const KitTones tones = kitTones(context.theme());
  return Center{.child = Box{.padding = EdgeInsets::all(24),
                             .child = Column{.gap = 12,
                                             .crossAxisAlignment = CrossAxisAlignment::center,
                                             .mainAxisSize = MainAxisSize::min,
                                             .children = {Icon{.name = "error_outline", .size = 48, .color = kRed},
                                                          Text{.text = "Failed to load low stock items",
                                                               .style = {.size = 17, .weight = 700, .color = tones.strong},
                                                               .align = TextAlign::center},
                                                          Text{.text = withoutExceptionPrefix(error),
                                                               .style = {.size = 14, .color = tones.muted}, .align = TextAlign::center},
                                                          Button{.key = "low-stock-retry", .label = "Try Again", .icon = "refresh",
                                                                 .onPressed = [this] { spawnFor(*this, _refresh(), "low-stock reload"); }}}}}};
}

Node LowStockScreen::card(BuildContext& context, const LowStockEntry& entry, bool mayEdit, bool mayAdjust) {
  const KitTones tones = kitTones(context.theme());
  const Color color = entry.statusColor();
  // Copied into the handlers below, which run after this call has returned and so must not hold on
  // to entry.
  const std::string id = std::to_string(entry.productId);
  // Without a product id there is no product page to open, so the card is returned with neither
  // buttons nor a tap, whatever the permissions.
  const bool linked = entry.productId > 0;
  // 3 available against a reorder point of 8 gives a ratio of 0.375, shown as 38% after rounding,
  // in red because 3 is not above half of 8. Without a reorder point the figure becomes a dash and
  // the percentage gives way to "Needs review", while the bar still shows 0.1 for an entry that
  // has stock.
  Nodes rows{
      Row{.gap = 8,
          .crossAxisAlignment = CrossAxisAlignment::start,
          .children = {Expanded{.child = Column{.gap = 2,
                                                .mainAxisSize = MainAxisSize::min,
                                                .children = {Text{.text = entry.name,
                                                                  .style = {.size = 15, .weight = 700, .color = tones.strong},
                                                                  .maxLines = 2},
                                                             Text{.text = entry.subtitle(), .style = {.size = 12, .color = tones.muted},
                                                                  .maxLines = 1}}}},
                       statusBadge(entry)}},
      Row{.gap = 4,
          .children = {stockInfoItem(tones, lowStockQuantityText(entry.onHand), "On Hand", entry.unit), divider(tones),
                       stockInfoItem(tones, lowStockQuantityText(entry.available), "Available", entry.unit), divider(tones),
                       stockInfoItem(tones, entry.reorderPoint > 0 ? lowStockQuantityText(entry.reorderPoint) : "\u2014", "Reorder Point",
                                     entry.unit)}},
      Row{.children = {Expanded{.child = Text{.text = "Stock Level", .style = {.size = 12, .color = tones.muted}}},
                       Text{.text = entry.reorderPoint > 0 ? std::to_string(static_cast<int>(std::lround(entry.stockRatio() * 100))) + "%"
                                                           : std::string("Needs review"),
                            .style = {.size = 12, .weight = 600, .color = color}}}},
      LinearProgress{.value = entry.stockRatio(), .height = 6, .color = color, .background = color.withOpacity(0.15)}};
  Nodes buttons;
  if (mayEdit && linked) {
    buttons.push_back(Button{.key = Key("low-stock-edit-" + id), .label = "Edit Product", .icon = "edit",
                             .variant = ButtonVariant::outlined, .onPressed = [this, id] { open("/products/" + id + "/edit"); }});
  }
  if (mayAdjust && linked) {
    buttons.push_back(Button{.key = Key("low-stock-adjust-" + id), .label = "Adjust Stock", .icon = "inventory",
                             .onPressed = [this, id] { open("/products/" + id + "/stock-adjustment"); }});
  }
  if (!buttons.empty()) rows.push_back(Wrap{.spacing = 8, .runSpacing = 8, .alignment = WrapAlignment::end, .children = std::move(buttons)});
  Node box = Box{.padding = EdgeInsets::all(14),
                 .color = tones.surface,
                 .border = {.color = color.withOpacity(0.35), .width = 1},
                 .radius = BorderRadius::all(12),
                 .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                 .children = std::move(rows)}};
  if (!linked) return box;
  return Tappable{.onTap = [this, id] { open("/products/" + id); }, .label = entry.name, .radius = BorderRadius::all(12),
                  .child = std::move(box)};
}

// Runs on each build that has rows to show, so every change of the search reads and narrows them
// again. rows is used only during the call; what the list needs later is held by reading and
// shown.
Node LowStockScreen::_buildBody(BuildContext& context, const std::vector<json>& rows) {
  const KitTones tones = kitTones(context.theme());
  auto reading = std::make_shared<const LowStockReading>(readLowStockRows(rows));
  // This message is for a report without entries while nothing is searched or filtered. With a
  // search or filter set, the page keeps its list form, so the field stays there to be changed.
  if (reading->entries.empty() && searchText_.empty() && filter_ == LowStockFilter::all) {
    return WorkspaceRefreshIndicator{
        .onRefresh = [this]() -> async::Task<void> { return _refresh(); },
        .child = Scroll{.child = EmptyStateWidget{.key = "low-stock-empty",
                                                  .icon = "check_circle",
                                                  .title = "No Low Stock Items",
                                                  .message = "All warehouse stock records currently have sufficient stock levels.",
                                                  .actionLabel = "Refresh",
                                                  .onAction = [this] { spawnFor(*this, _refresh(), "low-stock reload"); }}}};
  }
  // Watched, not read once, so a change of permission rebuilds the page with or without the
  // buttons.
  const bool mayEdit = watch(canProvider(AppAction::productEdit));
  const bool mayAdjust = watch(canProvider(AppAction::stockAdjust));
  auto shown = std::make_shared<const std::vector<const LowStockEntry*>>(listLowStock(*reading, searchText_, filter_));
  Node summary = Row{.gap = 10,
                     .crossAxisAlignment = CrossAxisAlignment::stretch,
                     .children = {summaryCard(tones, "low-stock-count", "inventory_2", kAmber, reading->lowStockProducts, "Low Stock"),
                                  summaryCard(tones, "low-stock-critical", "warning", kRed, reading->critical, "Critical"),
                                  summaryCard(tones, "low-stock-out", "block", kRed, reading->outOfStock, "Out of Stock")}};
  Node search = TextField{.key = "low-stock-search",
                          .controller = &search_,
                          .hint = "Find by product, SKU or warehouse",
                          .prefixIcon = "search",
                          .onChanged = [this](const std::string& text) { setState([&] { searchText_ = text; }); }};
  // Index 0 is the summary, 1 the search field, and entries start at 2: five entries give a count
  // of 7, and index 6 shows the entry at position 4. With none shown the count is 3 and index 2
  // carries the no-match text.
  const int fixed = 2;
  const int count = fixed + (shown->empty() ? 1 : static_cast<int>(shown->size()));
  // The list can call this after _buildBody has returned. reading is captured although the body
  // never names it: shown holds pointers into its entries, which would dangle if the reading were
  // released. As shared pointers, both stay cheap to copy along with the lambda.
  auto items = [this, reading, shown, summary = std::move(summary), search = std::move(search), mayEdit, mayAdjust](
                   BuildContext& c, int index) -> Node {
    if (index == 0) return summary;
    if (index == 1) return search;
    if (shown->empty()) {
      return Box{.padding = EdgeInsets::all(32),
                 .child = Center{.child = Text{.key = "low-stock-no-match", .text = "Nothing matches that.",
                                               .style = {.color = kitTones(c.theme()).muted}}}};
    }
    return card(c, *(*shown)[static_cast<std::size_t>(index - fixed)], mayEdit, mayAdjust);
  };
  return WorkspaceRefreshIndicator{
      .onRefresh = [this]() -> async::Task<void> { return _refresh(); },
      .child = Align{.alignment = alignment::topCenter, .child = Box{.maxWidth = 980,
                                   .child = LazyList{.key = "low-stock-list", .itemCount = count, .itemBuilder = std::move(items),
                                                     .estimatedExtent = 220, .gap = 12, .padding = EdgeInsets::all(16)}}}};
}

Node LowStockScreen::build(BuildContext& context) {
  const auto& report = watch(lowStockReportProvider);
  const KitTones tones = kitTones(context.theme());
  Node body;
  // Rows that are still held stay on the page during a reload, even one that follows an error.
  // Once a reload has failed and is over, the error page takes their place, so old figures do not
  // pass for current ones.
  if (const auto* rows = report.valueOrNull(); rows && !(report.hasError() && !report.isLoading())) {
    body = _buildBody(context, *rows);
  } else if (report.hasError() && !report.isLoading()) {
    body = _buildErrorWidget(context, loadFailureText("the low stock report", report.error()));
  } else if (report.isLoading()) {
    // Reached without rows only. A retry after a failed first load can have an error and be
    // loading at once; the skeleton wins then, because the error branch requires the load to be
    // over.
    body = Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.key = "low-stock-loading", .count = 6}};
  } else {
    // No rows, no error and no load under way: an empty set of rows leads _buildBody to its empty
    // state, or to the no-match text when a search or filter is set.
    body = _buildBody(context, {});
  }
  // The app bar sits outside the body, so back, refresh and the filter menu are there in every
  // state.
  return Box{.color = tones.canvas,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {_buildAppBar(context), Expanded{.child = std::move(body)}}}};
}
