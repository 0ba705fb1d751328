#include "screens/warehouse/warehouse_detail_tabs.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "screens/pos_session/session_ui.hpp"
#include "screens/shared/widgets/row_menu_button.hpp"
#include "ui/data_table.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "screens/warehouse/warehouse_locations_tab.hpp"
#include "screens/warehouse/warehouse_look.hpp"
#include "ui/lists.hpp"
#include "ui/ui.hpp"

using namespace warehouse_look;

namespace {

// A tab's rows in a card each, or its loading, failed or empty face.
template <typename T, typename Row>
ui::Node rowsOrState(ui::BuildContext& context, const state::AsyncValue<std::vector<T>>* value, const std::string& key,
                     const std::string& emptyTitle, const std::function<void()>& onRetry, Row row) {
  using namespace ui;
  if (!value) return SizedBox{};
  return value->when(
      [&](const std::vector<T>& items) -> Node {
        if (items.empty()) {
          return Scroll{.child = EmptyStateWidget{.key = key + "-empty", .icon = "inventory_2", .title = emptyTitle}};
        }
        return LazyList{.key = key,
                        .itemCount = static_cast<int>(items.size()),
                        .itemBuilder = [items, row](BuildContext& c, int i) -> Node {
                          return row(c, items[static_cast<std::size_t>(i)]);
                        },
                        .estimatedExtent = 64,
                        .gap = 8,
                        .padding = EdgeInsets::only(0, 12, 0, 24)};
      },
      [&](std::exception_ptr, const std::string& message) -> Node {
        return warehouseErrorView(context, message, onRetry, key + "-error");
      },
      []() -> Node { return SkeletonList{.count = 5, .showLeading = false}; });
}

ui::Node lineCard(ui::BuildContext& context, ui::Nodes children, const std::string& key) {
  using namespace ui;
  const KitTones tones = kitTones(context.theme());
  return Box{.key = key, .padding = EdgeInsets::symmetric(12, 10), .color = tones.surface,
             .border = Border{.color = tones.border, .width = 1}, .radius = BorderRadius::all(10),
             .child = Row{.gap = 10, .children = std::move(children)}};
}

ui::Node titled(ui::BuildContext& context, const std::string& title, const std::string& subtitle) {
  using namespace ui;
  const KitTones tones = kitTones(context.theme());
  Nodes lines{Text{.text = title, .style = {.size = 14, .weight = 600, .color = tones.strong}, .maxLines = 1}};
  if (!subtitle.empty()) lines.push_back(Text{.text = subtitle, .style = {.size = 12, .color = tones.muted}, .maxLines = 1});
  return Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}};
}

enum class StockStatus { out, low, in };

StockStatus stockStatusOf(const StockItem& line) {
  if (line.quantityOnHand <= 0) return StockStatus::out;
  return line.isLowStock ? StockStatus::low : StockStatus::in;
}

ui::Node stockBadge(const StockItem& line) {
  switch (stockStatusOf(line)) {
    case StockStatus::out: return pill({}, "Out", kRed);
    case StockStatus::low: return pill({}, "Low", kAmber);
    case StockStatus::in: break;
  }
  return pill({}, "In", kGreen);
}

std::string lowered(std::string value) {
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return value;
}

// The page shown, held between 1 and the number of pages, and the positions the bar counts.
struct PageFigures {
  int page = 1;
  int pages = 1;
  std::int64_t first = 0;
  std::int64_t end = 0;
  std::int64_t count = 0;
};

PageFigures pageFigures(int page, int pageSize, std::int64_t count, std::int64_t totalPages, std::size_t shown) {
  PageFigures figures;
  figures.pages = static_cast<int>(std::clamp<std::int64_t>(totalPages, 1, 9999));
  figures.page = std::clamp(page, 1, figures.pages);
  figures.count = count;
  figures.first = static_cast<std::int64_t>(figures.page - 1) * pageSize;
  figures.end = std::clamp<std::int64_t>(figures.first + static_cast<std::int64_t>(shown), 0, std::max<std::int64_t>(0, count));
  return figures;
}

ui::Node stockFilterBar(ui::BuildContext&, const StockItemsTabInput& input) {
  using namespace ui;
  const auto callbacks = input.callbacks;
  std::vector<DropdownOption> statuses{{.value = "all", .label = "All Stock"},
                                       {.value = "in", .label = "In Stock"},
                                       {.value = "low", .label = "Low Stock"},
                                       {.value = "out", .label = "Out of Stock"}};
  std::vector<DropdownOption> sizes;
  for (int size : {10, 15, 25, 50}) sizes.push_back({.value = std::to_string(size), .label = std::to_string(size) + " / page"});
  return Row{.gap = 8,
             .children = {Expanded{.child = TextField{.key = "warehouse-stock-search",
                                                      .controller = input.searchField,
                                                      .hint = "Search by product name...",
                                                      .prefixIcon = "search",
                                                      .clearButton = true,
                                                      .onChanged = [callbacks](const std::string& text) {
                                                        if (callbacks.onSearchChanged) callbacks.onSearchChanged(text);
                                                      }}},
                          SizedBox{.width = 170, .height = 44,
                                   .child = Dropdown{.key = "warehouse-stock-status", .value = input.tab->filter,
                                                     .options = std::move(statuses),
                                                     .onChanged = [callbacks](const std::optional<std::string>& value) {
                                                       if (value && callbacks.onFilterChanged) callbacks.onFilterChanged(*value);
                                                     }}},
                          SizedBox{.width = 130, .height = 44,
                                   .child = Dropdown{.key = "warehouse-stock-page-size",
                                                     .value = std::to_string(input.tab->pageSize),
                                                     .options = std::move(sizes),
                                                     .onChanged = [callbacks](const std::optional<std::string>& value) {
                                                       if (value && callbacks.onPageSizeChanged) callbacks.onPageSizeChanged(std::stoi(*value));
                                                     }}}}};
}

// Whether the page's lines were narrowed on the device by a filter the server never sees.
std::string filteredHere(const StockTabState& tab) {
  return tab.filter == "in" || tab.filter == "out" ? " (filtered on this page)" : "";
}

ui::Node stockTable(ui::BuildContext& context, const StockItemsTabInput& input, const PaginatedApiResponse<StockItem>& page,
                    const std::vector<StockItem>& lines) {
  using namespace ui;
  const KitTones tones = kitTones(context.theme());
  const auto callbacks = input.callbacks;
  const StockTabState& tab = *input.tab;
  auto sortBy = [callbacks](StockItemSortColumn column) {
    return std::function<void()>([callbacks, column] { if (callbacks.onSort) callbacks.onSort(column); });
  };
  std::vector<DataColumn> columns{{.label = "Product", .width = 260, .onSort = sortBy(StockItemSortColumn::productName)},
                                  {.label = "On Hand", .width = 110, .numeric = true, .onSort = sortBy(StockItemSortColumn::onHand)},
                                  {.label = "Reserved", .width = 110, .numeric = true, .onSort = sortBy(StockItemSortColumn::reserved)},
                                  {.label = "Available", .width = 110, .numeric = true, .onSort = sortBy(StockItemSortColumn::available)},
                                  {.label = "Avg Cost", .width = 130, .numeric = true, .onSort = sortBy(StockItemSortColumn::avgCost)},
                                  {.label = "Stock Value", .width = 150, .numeric = true, .onSort = sortBy(StockItemSortColumn::stockValue)},
                                  {.label = "Status", .width = 100, .onSort = sortBy(StockItemSortColumn::status)}};
  const auto onRemove = input.onRemove;
  if (onRemove) columns.push_back({.label = "", .width = 64});
  const PageFigures figures = pageFigures(tab.page, tab.pageSize, page.count, page.totalPages, lines.size());
  auto cells = [lines, onRemove, tones](int row, int column) -> Node {
    const StockItem& line = lines[static_cast<std::size_t>(row)];
    switch (column) {
      case 0: {
        Nodes parts{Text{.text = line.productName, .style = {.weight = 600, .color = tones.strong}, .maxLines = 1}};
        const std::string unit = line.unitShortLabel();
        if (!unit.empty()) parts.push_back(Text{.text = "Counted in " + unit, .style = {.size = 11, .color = tones.muted}, .maxLines = 1});
        return Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(parts)};
      }
      case 1: return Text{.text = formatStockQuantity(line.quantityOnHand)};
      case 2: return Text{.text = formatStockQuantity(line.quantityReserved), .style = {.color = tones.muted}};
      case 3: return Text{.text = formatStockQuantity(line.quantityAvailable), .style = {.weight = 700, .color = kGreen}};
      case 4: return Text{.text = PriceFormatter::format(line.averageCost), .style = {.size = 12, .color = tones.muted}};
      case 5: return Text{.text = PriceFormatter::format(line.stockValue), .style = {.color = kBlue}};
      case 6: return stockBadge(line);
      default:
        return IconButton{.key = "stock-remove-" + std::to_string(line.productId), .icon = "remove_circle_outline",
                          .onPressed = [onRemove, line] { onRemove(line); }, .tooltip = "Remove from this warehouse",
                          .color = kRed};
    }
  };
  const std::string showing = "Showing " + std::to_string(figures.first + 1) + " - " + std::to_string(figures.end) + " of " +
                              std::to_string(figures.count) + " items" + filteredHere(tab);
  return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {Expanded{.child = Box{.border = Border{.color = tones.border, .width = 1},
                                                   .radius = BorderRadius::all(10),
                                                   .child = DataTable{.key = "warehouse-stock-table",
                                                                      .columns = std::move(columns),
                                                                      .rowCount = static_cast<int>(lines.size()),
                                                                      .cells = cells,
                                                                      .minWidth = 1040,
                                                                      .sortColumnIndex = static_cast<int>(tab.sort.column),
                                                                      .sortAscending = tab.sort.ascending,
                                                                      .controller = input.verticalScroll,
                                                                      .horizontalController = input.horizontalScroll}}},
                             Row{.children = {Expanded{.child = Text{.key = "warehouse-stock-showing", .text = showing,
                                                                     .style = {.size = 12, .color = tones.muted}}},
                                              Pager{.key = "warehouse-stock-pager", .page = figures.page,
                                                    .pageCount = figures.pages, .onPage = callbacks.onPageChanged}}}}};
}

ui::Node stockStat(ui::BuildContext& context, const std::string& label, const std::string& value,
                   std::optional<ui::Color> color = std::nullopt) {
  using namespace ui;
  const KitTones tones = kitTones(context.theme());
  return Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                  .children = {Text{.text = label, .style = {.size = 11, .color = tones.muted}},
                                               Text{.text = value, .style = {.weight = 600, .color = color.value_or(tones.strong)},
                                                    .maxLines = 1}}}};
}

ui::Node stockCards(ui::BuildContext& context, const StockItemsTabInput& input, const PaginatedApiResponse<StockItem>& page,
                    const std::vector<StockItem>& lines) {
  using namespace ui;
  const KitTones tones = kitTones(context.theme());
  const StockTabState& tab = *input.tab;
  const PageFigures figures = pageFigures(tab.page, tab.pageSize, page.count, page.totalPages, lines.size());
  const auto onRemove = input.onRemove;
  auto card = [lines, onRemove](BuildContext& c, int i) -> Node {
    const StockItem& line = lines[static_cast<std::size_t>(i)];
    const KitTones tones = kitTones(c.theme());
    Nodes first{Expanded{.child = Text{.text = line.productName, .style = {.size = 14, .weight = 600, .color = tones.strong},
                                       .maxLines = 1}},
                stockBadge(line)};
    if (onRemove) {
      first.push_back(ui::view<RowMenuButton>(
          RowMenuProps{.actions = {{.value = "remove", .label = "Remove from this warehouse", .icon = "remove_circle_outline",
                                    .destructive = true, .onSelected = [onRemove, line] { onRemove(line); }}}},
          "stock-more-" + std::to_string(line.productId)));
    }
    return Box{.key = "stock-line-" + std::to_string(line.id), .padding = EdgeInsets::all(12), .color = tones.surface,
               .border = Border{.color = tones.border, .width = 1}, .radius = BorderRadius::all(10),
               .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                               .children = {Row{.gap = 8, .children = std::move(first)},
                                            Row{.gap = 8, .children = {stockStat(c, "On Hand", line.quantityWithUnit(line.quantityOnHand)),
                                                                       stockStat(c, "Reserved", line.quantityWithUnit(line.quantityReserved)),
                                                                       stockStat(c, "Available", line.quantityWithUnit(line.quantityAvailable), kGreen)}},
                                            Row{.gap = 8, .children = {stockStat(c, "Avg Cost", PriceFormatter::format(line.averageCost)),
                                                                       stockStat(c, "Stock Value", PriceFormatter::format(line.stockValue), kBlue)}}}}};
  };
  const auto go = input.callbacks.onPageChanged;
  const int current = figures.page;
  return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {Expanded{.child = LazyList{.key = "warehouse-stock", .itemCount = static_cast<int>(lines.size()),
                                                        .itemBuilder = card, .estimatedExtent = 130, .gap = 8,
                                                        .controller = input.verticalScroll}},
                             Row{.gap = 4,
                                 .children = {Expanded{.child = Text{.key = "warehouse-stock-showing",
                                                                     .text = std::to_string(figures.count) + " items" + filteredHere(tab),
                                                                     .style = {.size = 12, .color = tones.muted}}},
                                              IconButton{.key = "warehouse-stock-previous", .icon = "chevron_left",
                                                         .onPressed = [go, current] { if (go) go(current - 1); },
                                                         .enabled = current >= 2, .tooltip = "Previous page"},
                                              Text{.text = std::to_string(current) + " / " + std::to_string(figures.pages)},
                                              IconButton{.key = "warehouse-stock-next", .icon = "chevron_right",
                                                         .onPressed = [go, current] { if (go) go(current + 1); },
                                                         .enabled = current < figures.pages, .tooltip = "Next page"}}}}};
}

}  // namespace

std::vector<StockItem> applyStockItemFilters(const std::vector<StockItem>& lines, const StockTabState& tab) {
  std::vector<StockItem> kept;
  const std::string search = lowered(tab.search);
  for (const StockItem& line : lines) {
    if (!search.empty() && lowered(line.productName).find(search) == std::string::npos &&
        lowered(line.productSku).find(search) == std::string::npos) {
      continue;
    }
    const StockStatus status = stockStatusOf(line);
    if ((tab.filter == "low" && status != StockStatus::low) || (tab.filter == "out" && status != StockStatus::out) ||
        (tab.filter == "in" && status != StockStatus::in)) {
      continue;
    }
    kept.push_back(line);
  }
  auto key = [column = tab.sort.column](const StockItem& a, const StockItem& b) -> int {
    auto order = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (column) {
      case StockItemSortColumn::productName: return order(a.productName, b.productName);
      case StockItemSortColumn::onHand: return order(a.quantityOnHand, b.quantityOnHand);
      case StockItemSortColumn::reserved: return order(a.quantityReserved, b.quantityReserved);
      case StockItemSortColumn::available: return order(a.quantityAvailable, b.quantityAvailable);
      case StockItemSortColumn::avgCost: return order(a.averageCost, b.averageCost);
      case StockItemSortColumn::stockValue: return order(a.stockValue, b.stockValue);
      case StockItemSortColumn::status: return order(static_cast<int>(stockStatusOf(a)), static_cast<int>(stockStatusOf(b)));
    }
    return 0;
  };
  const bool ascending = tab.sort.ascending;
  std::stable_sort(kept.begin(), kept.end(), [&](const StockItem& a, const StockItem& b) {
    const int c = key(a, b);
    return ascending ? c < 0 : c > 0;
  });
  return kept;
}

ui::Node warehouseErrorView(ui::BuildContext& context, const std::string& message, std::function<void()> onRetry,
                            const std::string& key) {
  using namespace ui;
  const KitTones tones = kitTones(context.theme());
  return Center{.child = Box{.key = key, .padding = EdgeInsets::all(24), .maxWidth = 480,
                             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center,
                                             .mainAxisSize = MainAxisSize::min,
                                             .children = {Icon{.name = "error_outline", .size = 44, .color = kRed},
                                                          Text{.text = "Failed to load data",
                                                               .style = {.size = 16, .weight = 700, .color = tones.strong}},
                                                          Text{.text = message, .style = {.size = 12, .color = tones.muted},
                                                               .align = TextAlign::center},
                                                          Button{.key = key + "-retry", .label = "Retry", .icon = "refresh",
                                                                 .onPressed = std::move(onRetry)}}}}};
}

ui::Node stockItemsTab(ui::BuildContext& context, const StockItemsTabInput& input) {
  using namespace ui;
  if (!input.page || !input.tab) return SizedBox{};
  const StockTabState& tab = *input.tab;
  const Node filters = stockFilterBar(context, input);
  // The filter bar stays while a page loads or comes back empty, so typing in the search field never
  // loses the field.
  auto withFilters = [&](Node body) -> Node {
    return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                  .children = {filters, Expanded{.child = std::move(body)}}};
  };
  const auto* page = input.page->valueOrNull();
  if (!page) {
    if (input.page->hasError()) return warehouseErrorView(context, input.page->errorMessage(), input.onRetry, "warehouse-stock-error");
    return withFilters(SkeletonList{.count = 6, .showLeading = false});
  }
  const std::vector<StockItem> lines = applyStockItemFilters(page->results, tab);
  if (lines.empty()) {
    const bool filtered = !tab.search.empty() || tab.filter != "all";
    const auto callbacks = input.callbacks;
    const std::int64_t pages = std::max<std::int64_t>(1, page->totalPages);
    // The filters of the page may hide every line of this page while later pages hold some.
    const bool morePages = filtered && pages > 1;
    if (filtered) {
      return withFilters(Scroll{.child = EmptyStateWidget{
                                    .key = "warehouse-stock-empty",
                                    .icon = "search_off",
                                    .title = "No items match your filters",
                                    .message = morePages ? "None on this page of " + std::to_string(page->count) +
                                                               " items; try another page or adjust your filters"
                                                         : "Try adjusting your filters",
                                    .actionLabel = "Clear filters",
                                    .onAction = [callbacks] {
                                      if (callbacks.onSearchChanged) callbacks.onSearchChanged("");
                                      if (callbacks.onFilterChanged) callbacks.onFilterChanged("all");
                                    }}});
    }
    return withFilters(Scroll{.child = EmptyStateWidget{.key = "warehouse-stock-empty", .icon = "inventory_2",
                                                        .title = "No stock items found",
                                                        .message = "Stock will appear when products are added"}});
  }
  return withFilters(input.wide ? stockTable(context, input, *page, lines) : stockCards(context, input, *page, lines));
}

ui::Node movementsTab(ui::BuildContext& context, const MovementsTabInput& input) {
  using namespace ui;
  return rowsOrState(context, input.movements, "warehouse-movements", "No movements yet", input.onRetry,
                     [](BuildContext& c, const StockMovement& movement) -> Node {
                       const Color color = movement.isInbound() ? kGreen : kRed;
                       return lineCard(c,
                                       {titled(c, movement.productName,
                                               movement.movementTypeDisplay + " · " + session_ui::localDate(movement.createdAt)),
                                        Text{.text = movement.quantityLabel(), .style = {.weight = 700, .color = color}}},
                                       "movement-" + std::to_string(movement.id));
                     });
}

ui::Node locationsTab(ui::BuildContext&, const LocationsTabInput& input) {
  if (!input.warehouse || !input.locations) return ui::SizedBox{};
  return ui::view<WarehouseLocationsTab>(WarehouseLocationsTabProps{.warehouse = *input.warehouse, .locations = *input.locations,
                                                                    .manage = input.manage, .onRefresh = input.onRefresh},
                                         "warehouse-locations-tab");
}
