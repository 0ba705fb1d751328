#include "screens/warehouse/warehouse_movements_screen.hpp"

#include <cctype>
#include <cstdio>
#include <utility>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/business_locale.hpp"
#include "core/utils/screen_text.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/local_time.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "providers/stock_movements_provider.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/lists.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;

const ScreenRegistration<WarehouseMovementsScreen> kWarehouseMovementsScreen{ScreenModule::warehouse};

using tones::kPrimaryBlue;
using tones::kGreen;
using tones::kRed;

// The list loads its next page this close to its end.

std::string upper(std::string_view text) {
  std::string caption;
  for (const char c : text) caption.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return caption;
}

Node filterRow(const std::string& label, const KitTones& tones, Node control) {
  return Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {Text{.text = upper(label), .style = {.size = 11, .weight = 600, .color = tones.muted}},
                             std::move(control)}};
}

Node detailChip(const std::string& icon, const std::string& text, const KitTones& tones) {
  return Row{.gap = 4, .mainAxisSize = MainAxisSize::min,
             .children = {Icon{.name = icon, .size = 12, .color = tones.muted},
                          Text{.text = text, .style = {.size = 12, .color = tones.muted}, .maxLines = 1}}};
}

Node movementTile(const StockMovement& movement, const KitTones& tones) {
  const bool inbound = movement.isInbound();
  const Color tone = inbound ? kGreen : kRed;
  const std::string typeLabel = movement.movementTypeDisplay.empty() ? movement.movementType : movement.movementTypeDisplay;
  Nodes details{detailChip("warehouse", movement.warehouseName, tones), detailChip("category", typeLabel, tones),
                detailChip("schedule", movementTimeText(movement.createdAt), tones)};
  if (movement.performedByName && !movement.performedByName->empty()) {
    details.push_back(detailChip("person", *movement.performedByName, tones));
  }
  Node square = Box{.width = 44.0, .height = 44.0, .color = tone.withOpacity(0.1), .radius = BorderRadius::all(10),
                    .child = Center{.child = Icon{.name = inbound ? "move_to_inbox" : "outbox", .size = 22, .color = tone}}};
  Node quantity = Box{.padding = EdgeInsets::symmetric(10, 4), .color = tone.withOpacity(0.1), .radius = BorderRadius::all(12),
                      .child = Text{.text = movement.quantityLabel(), .style = {.size = 13, .weight = 700, .color = tone}, .maxLines = 1}};
  return Box{.key = "movement-" + std::to_string(movement.id), .padding = EdgeInsets::all(12), .color = tones.surface,
             .border = Border{.color = tones.border, .width = 1}, .radius = BorderRadius::all(12),
             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = {Row{.gap = 12,
                                              .children = {std::move(square),
                                                           Expanded{.child = Text{.text = movement.productName,
                                                                                  .style = {.size = 14, .weight = 600, .color = tones.strong},
                                                                                  .maxLines = 1}},
                                                           std::move(quantity)}},
                                          Wrap{.spacing = 16, .runSpacing = 4, .children = std::move(details)}}}};
}

}  // namespace

const std::vector<MovementTypeChoice>& movementTypeChoices() {
  static const std::vector<MovementTypeChoice> choices{
      {"purchase_receipt", "Purchase Receipt", true}, {"sale", "Sale", false},
      {"transfer_in", "Transfer In", true},           {"transfer_out", "Transfer Out", false},
      {"adjustment_in", "Adjustment +", true},        {"adjustment_out", "Adjustment -", false},
      {"return_from_customer", "Customer Return", true}, {"return_to_supplier", "Supplier Return", false},
      {"damaged", "Damaged", false},                  {"expired", "Expired", false},
      {"opening_stock", "Opening Stock", true},       {"production", "Production", true},
  };
  return choices;
}

std::string movementTimeText(Timestamp instant) { return formatLocalMediumDateTime(instant); }

std::string movementRangeText(const DateRange& range) { return BusinessLocale::date(range.start) + " - " + BusinessLocale::date(range.end); }

void WarehouseMovementsScreen::initState() {
  afterFrame([this, alive = lifetime()] {
    if (!alive) return;
    async::spawn(read(warehousesProvider.notifier()).loadWarehouses(), "movement screen warehouses");
    async::spawn(read(stockMovementsProvider.notifier()).loadMovements(), "movement screen next page");
  });
}

void WarehouseMovementsScreen::_applyFilters() {
  auto& notifier = read(stockMovementsProvider.notifier());
  notifier.filterByWarehouse(warehouseFilter_);
  notifier.filterByMovementType(typeFilter_);
  if (dateRange_) {
    notifier.filterByDateRange(localMidnight(dateRange_->start), localMidnight(dateRange_->end));
  } else {
    notifier.filterByDateRange(std::nullopt, std::nullopt);
  }
}

void WarehouseMovementsScreen::_clearFilters() {
  setState([&] {
    warehouseFilter_.reset();
    typeFilter_.reset();
    dateRange_.reset();
  });
  read(stockMovementsProvider.notifier()).clearFilters();
}

async::Task<void> WarehouseMovementsScreen::_selectDateRange() {
  const auto alive = lifetime();
  const Date today = localDateOf(wallClockNow());
  DatePickerOptions options{.initial = dateRange_ ? dateRange_->start : today,
                            .first = Date{std::chrono::year(2020) / 1 / 1}, .last = today, .title = "Select date range"};
  const std::optional<DateRange> picked = co_await showDateRangePicker(context(), std::move(options));
  if (!alive || !picked) co_return;
  setState([&] { dateRange_ = picked; });
  _applyFilters();
}

void WarehouseMovementsScreen::_onScroll() {
  const StockMovementsState& state = read(stockMovementsProvider);
  if (!state.isLoading && state.hasMore) {
    async::spawn(read(stockMovementsProvider.notifier()).loadMovements(), "next movement page");
  }
}

Node WarehouseMovementsScreen::header(BuildContext& context, bool) {
  const Theme& theme = context.theme();
  const KitTones tones = kitTones(theme);
  Node filters = IconButton{.key = "movements-filters", .icon = "tune",
                            .onPressed = [this] { setState([&] { showFilters_ = !showFilters_; }); }, .tooltip = "Filters",
                            .size = 38, .iconSize = 18.0, .color = showFilters_ ? kPrimaryBlue : tones.strong,
                            .background = showFilters_ ? kPrimaryBlue.withOpacity(0.1) : Color{},
                            .outline = Border{.color = showFilters_ ? kPrimaryBlue : tones.border, .width = 1}, .radius = 10};
  Node refresh = WorkspaceRefreshButton{.key = "movements-refresh", .icon = "refresh", .tooltip = "Refresh",
                                        .onPressed = [this]() -> async::Task<void> {
                                          return read(stockMovementsProvider.notifier()).refresh();
                                        },
                                        .variant = RefreshButtonVariant::outlined};
  return Row{.gap = 8,
             .children = {Expanded{.child = Text{.text = "Stock Movements",
                                                 .style = theme.text.titleLarge.merge({.size = 24.0, .weight = 700, .color = tones.strong}),
                                                 .maxLines = 1}},
                          std::move(filters), std::move(refresh)}};
}

Node WarehouseMovementsScreen::filterPanel(BuildContext& context, bool) {
  const KitTones tones = kitTones(context.theme());
  const WarehousesState& warehouses = watch(warehousesProvider);
  std::vector<DropdownOption> places{{.value = std::nullopt, .label = "All Warehouses"}};
  for (const auto& warehouse : warehouses.warehouses) {
    places.push_back({.value = std::to_string(warehouse.id), .label = warehouse.name, .subtitle = warehouse.code,
                      .searchText = warehouse.name + " " + warehouse.code + " " + warehouse.city + " " + warehouse.country});
  }
  Node warehouse = SearchableDropdownField{
      .key = "movements-warehouse", .options = std::move(places),
      .value = warehouseFilter_ ? std::optional<std::string>(std::to_string(*warehouseFilter_)) : std::nullopt,
      .onChanged = [this](const std::optional<std::string>& picked) {
        setState([&] { warehouseFilter_ = picked ? std::optional<std::int64_t>(std::stoll(*picked)) : std::nullopt; });
        _applyFilters();
      },
      .hintText = "All Warehouses", .searchHintText = "Search warehouses", .clearable = true};
  std::vector<DropdownOption> types{{.value = std::nullopt, .label = "All Types"}};
  for (const auto& choice : movementTypeChoices()) {
    types.push_back({.value = std::string(choice.value), .label = std::string(choice.label),
                     .icon = choice.inbound ? "arrow_downward" : "arrow_upward"});
  }
  Node type = Dropdown{.key = "movements-type", .value = typeFilter_, .options = std::move(types),
                       .onChanged = [this](const std::optional<std::string>& picked) {
                         setState([&] { typeFilter_ = picked; });
                         _applyFilters();
                       },
                       .hint = "All Types"};
  Nodes dateLine{Icon{.name = "calendar_today", .size = 16, .color = tones.muted},
                 Expanded{.child = Text{.key = "movements-range-text",
                                        .text = dateRange_ ? movementRangeText(*dateRange_) : "Select date range",
                                        .style = {.size = 13, .color = dateRange_ ? tones.strong : tones.muted}, .maxLines = 1}}};
  if (dateRange_) {
    dateLine.push_back(IconButton{.key = "movements-range-clear", .icon = "close",
                                  .onPressed = [this] {
                                    setState([&] { dateRange_.reset(); });
                                    _applyFilters();
                                  },
                                  .tooltip = "Clear dates", .size = 28, .iconSize = 14.0, .color = tones.muted});
  }
  Node dates = Tappable{.key = "movements-range", .onTap = [this] { spawnFor(*this, _selectDateRange(), "date range"); },
                        .label = "Date Range", .radius = BorderRadius::all(8),
                        .child = Box{.padding = EdgeInsets::symmetric(10, 0), .height = 40.0,
                                     .border = Border{.color = tones.border, .width = 1}, .radius = BorderRadius::all(8),
                                     .child = Row{.gap = 8, .children = std::move(dateLine)}}};
  Nodes rows{Row{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::start,
                 .children = {Expanded{.child = filterRow("Warehouse", tones, std::move(warehouse))},
                              Expanded{.child = filterRow("Movement Type", tones, std::move(type))}}},
             filterRow("Date Range", tones, std::move(dates))};
  if (filtersInUse()) {
    rows.push_back(Row{.mainAxisAlignment = MainAxisAlignment::end,
                       .children = {Button{.key = "movements-clear-all", .label = "Clear all filters", .variant = ButtonVariant::text,
                                           .onPressed = [this] { _clearFilters(); }, .foreground = kRed}}});
  }
  return Box{.key = "movements-filter-panel", .padding = EdgeInsets::all(12), .color = tones.surface,
             .border = Border{.color = tones.border, .width = 1}, .radius = BorderRadius::all(12),
             .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(rows)}};
}

Node WarehouseMovementsScreen::body(BuildContext&, bool) {
  const StockMovementsState& state = watch(stockMovementsProvider);
  if (state.isLoading && state.movements.empty()) return SkeletonList{.key = "movements-loading", .count = 6};
  if (state.movements.empty()) {
    if (filtersInUse()) {
      return EmptyStateWidget{.key = "movements-empty", .icon = "search_off", .title = "No movements match your filters",
                              .message = "Try adjusting your filters", .actionLabel = "Clear filters",
                              .onAction = [this] { _clearFilters(); }};
    }
    return EmptyStateWidget{.key = "movements-empty", .icon = "history", .title = "No stock movements yet",
                            .message = "Stock movements will appear when inventory changes"};
  }
  const std::vector<StockMovement> movements = state.movements;
  const bool more = state.hasMore;
  const bool loading = state.isLoading;
  return LazyList{.key = "movements-list",
                  .itemCount = static_cast<int>(movements.size()) + (more ? 1 : 0),
                  .itemBuilder = [movements, loading](BuildContext& c, int i) -> Node {
                    if (static_cast<std::size_t>(i) >= movements.size()) {
                      if (!loading) return SizedBox{.height = 1.0};
                      return Center{.child = Box{.padding = EdgeInsets::all(12), .child = CircularProgress{.size = 20, .strokeWidth = 2}}};
                    }
                    return movementTile(movements[static_cast<std::size_t>(i)], kitTones(c.theme()));
                  },
                  .estimatedExtent = 96,
                  .gap = 10,
                  .padding = EdgeInsets::only(0, 0, 0, 24),
                  .controller = &scroll_};
}

Node WarehouseMovementsScreen::build(BuildContext& context) {
  const bool dark = context.theme().isDark();
  const KitTones tones = kitTones(context.theme());
  const StockMovementsState& state = watch(stockMovementsProvider);
  Nodes stats{Text{.key = "movements-count", .text = countText(static_cast<double>(state.movements.size()), "movement"),
                   .style = {.size = 13, .color = tones.strong}},
              Spacer{}};
  if (state.isLoading) stats.push_back(SizedBox{.width = 14.0, .height = 14.0, .child = CircularProgress{.size = 14, .strokeWidth = 2}});
  Nodes column{header(context, dark)};
  if (showFilters_) column.push_back(filterPanel(context, dark));
  column.push_back(Row{.key = "movements-stats", .children = std::move(stats)});
  column.push_back(Expanded{.child = body(context, dark)});
  return SnackBarHost{.child = Box{.padding = EdgeInsets::all(ResponsiveBreakpoints::isMobile(context) ? 12 : 16),
                                   .color = context.theme().colors.background,
                                   .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                   .children = std::move(column)}}};
}
