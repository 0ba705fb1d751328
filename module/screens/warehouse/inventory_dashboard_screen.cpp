/*
 * Turns five separately loaded sources into one set of stock figures and lays them out as a
 * dashboard page. Building the page watches the sources, treats a failed one as empty, and passes
 * the data to inventoryDashboardFigures, which looks each loosely named JSON figure up through
 * dashboardNumber and falls back to another source where one reports zero. Cards, chips, insight
 * tiles and captions are then drawn from those figures, while the low-stock rows read their JSON
 * lines directly. Reloading invalidates the sources first and then waits for their next results,
 * and the watching page follows from there.
 */
#include "screens/warehouse/inventory_dashboard_screen.hpp"

#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <utility>

#include <fmt/format.h>

#include "core/utils/typed_number.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/product_search.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/product_providers.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/dashboard_panels.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/scroll.hpp"
#include "ui/scrollbar.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;

const ScreenRegistration<InventoryDashboardScreen> kInventoryDashboardScreen{ScreenModule::warehouse};

using dashboard_panels::insightTile;
using dashboard_panels::Palette;
using dashboard_panels::statusChip;
using dashboard_panels::tile;
using tones::kGreen;
using tones::kAmber;
using tones::kRed;
using tones::kIndigo;
using tones::kTeal;
using tones::kViolet;
constexpr Color kTransferRed = Color::rgb(0xDC2626);

constexpr const char* kPartialWarning =
    "Some inventory metrics could not be loaded. Cached or partial data is shown where available.";

// The value of a source in the data state (a reload keeps the previous one); its empty value otherwise.
template <typename T>
T dataOf(const state::AsyncValue<T>& value) {
  // The error test comes first, so a failed source counts as empty even if it still carries an
  // earlier value. For a JSON source the empty value is null, which dashboardRead answers with
  // nullptr, so figures taken from it end up as 0.
  if (value.hasError() || !value.valueOrNull()) return T{};
  return *value.valueOrNull();
}

// The shared card frame of this page: the header, the quick actions and, through sectionCard, both
// lower sections sit in it, so a change to its border or padding shows in all of them.
Node panel(const Palette& palette, Node content, double padding = 16) {
  return Box{.padding = EdgeInsets::all(padding), .color = palette.card, .border = Border{.color = palette.border, .width = 1},
             .radius = BorderRadius::all(8), .child = std::move(content)};
}

Node sectionCard(const Palette& palette, const std::string& key, const std::string& title, const std::string& caption, Node body,
                 Node trailing = {}) {
  // The title column is expanded to take the width left over, which pushes an optional trailing
  // node to the far edge. An empty trailing node is left out of the row, so it adds no gap either.
  Nodes head{Expanded{.child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                                      .children = {Text{.text = title, .style = {.size = 16, .weight = 700, .color = palette.title}},
                                                   Text{.key = key + "-caption", .text = caption,
                                                        .style = {.size = 13, .color = palette.secondary}}}}}};
  if (trailing) head.push_back(std::move(trailing));
  return Box{.key = key,
             .child = panel(palette, Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                            .children = {Row{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::start,
                                                             .children = std::move(head)},
                                                         std::move(body)}})};
}

// One quick action. It is filled by position, so the order of the fields matters, and the label
// also forms the tile's key, so two actions must not share a label.
struct ActionSpec {
  std::string icon, label;
  Color color;
  std::string route;
};

Node lowStockRow(const Palette& palette, const json& line, int index) {
  const std::string product = dashboardText(line, {"product_name", "name", "product.name", "product_display"}, "Unknown product");
  const std::string warehouse = dashboardText(line, {"warehouse_name", "warehouse.name", "location_name"}, "Warehouse not specified");
  // The first key holding a usable number wins, even when that number is 0: a line with
  // quantity_available 0 and quantity_on_hand 12 shows 0. The order of the keys is therefore the
  // order of preference.
  const double quantity =
      dashboardNumber(line, {"quantity_available", "quantity_on_hand", "stock_quantity", "current_stock", "quantity"});
  const double minimum = dashboardNumber(line, {"reorder_point", "minimum_stock", "min_stock_level"});
  Nodes figures{Text{.text = dashboardWhole(quantity), .style = {.size = 14, .weight = 700, .color = palette.title}, .align = TextAlign::end}};
  // A minimum of 0 stands both for a missing reorder level and for one set to zero; in either case
  // the row shows the quantity alone instead of "min 0".
  if (minimum > 0) {
    figures.push_back(Text{.text = "min " + dashboardWhole(minimum), .style = {.size = 12, .color = palette.secondary},
                           .align = TextAlign::end});
  }
  // The key is made from the row's position, not from the product, so after a reload the same key
  // can belong to another product.
  return tile(palette,
              Row{.key = "inventory-low-row-" + std::to_string(index), .gap = 12,
                  .children = {Box{.width = 38.0, .height = 38.0, .color = kAmber.withOpacity(0.12), .radius = BorderRadius::all(8),
                                   .child = Center{.child = Icon{.name = "warning", .size = 18, .color = kAmber}}},
                               Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start,
                                                        .mainAxisSize = MainAxisSize::min,
                                                        .children = {Text{.text = product, .style = {.size = 14, .weight = 700, .color = palette.title},
                                                                          .maxLines = 1},
                                                                     Text{.text = warehouse, .style = {.size = 12, .color = palette.secondary},
                                                                          .maxLines = 1}}}},
                               Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                                      .children = std::move(figures)}}});
}

// The count comes from the summary and not from the rows drawn, so it can be higher than the
// number of rows listed under it. 1 gives "1 item below reorder level", 2 gives "2 items below
// reorder level".
std::string lowStockCaption(std::size_t lines) {
  if (lines == 0) return "No low-stock items reported right now.";
  return std::to_string(lines) + " item" + (lines == 1 ? "" : "s") + " below reorder level";
}

}  // namespace

// ---- reading the figures ----

const json* dashboardRead(const json& map, std::string_view key) {
  // Follows a dotted key one object at a time. For "product.name" the first pass finds "product"
  // and moves start to 8, the second finds "name" and returns it. The result points into map and
  // is valid only while map lives unchanged. A present null value is returned as a pointer to JSON
  // null, not as nullptr, so callers test for both.
  if (!map.is_object()) return nullptr;
  const json* current = &map;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = key.find('.', start);
    const std::string part(key.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    // A step that lands on something other than an object ends the search: with {"product":
    // "Tea"}, "product.name" is not found, while "product" alone is.
    if (!current->is_object()) return nullptr;
    const auto found = current->find(part);
    if (found == current->end()) return nullptr;
    current = &*found;
    if (dot == std::string_view::npos) return current;
    start = dot + 1;
  }
}

// Tries the keys in order until one gives a number. Nulls, booleans, lists and objects are passed
// over, which lets a short key such as "warehouses" be tried last even if a reply uses that name
// for a list.
double dashboardNumber(const json& map, std::initializer_list<std::string_view> keys) {
  for (const std::string_view key : keys) {
    const json* value = dashboardRead(map, key);
    if (!value) continue;
    if (value->is_number()) return value->get<double>();
    if (!value->is_string()) continue;
    std::string text;
    // Commas are dropped as thousands separators before parsing, so "1,250.50" is read as 1250.50;
    // a comma is never taken as a decimal point. Text that still gives no number does not end the
    // search, and the next key is tried.
    for (const char c : value->get_ref<const std::string&>()) {
      if (c != ',') text.push_back(c);
    }
    if (const auto number = json_value::number(json(trimText(text)))) return *number;
  }
  // A figure that was not found looks the same as a real zero. Callers rely on this when they
  // treat 0 as nothing reported, as firstNonZero and the card captions do.
  return 0;
}

std::string dashboardText(const json& map, std::initializer_list<std::string_view> keys, std::string fallback) {
  for (const std::string_view key : keys) {
    const json* value = dashboardRead(map, key);
    if (!value || value->is_null()) continue;
    // Values that are not strings are shown as their JSON text, so the number 42 becomes "42".
    // Text that is blank after trimming counts as missing, and the search goes on to the next key
    // before it settles for the fallback.
    const std::string text = trimText(value->is_string() ? value->get<std::string>() : value->dump());
    if (!text.empty()) return text;
  }
  return fallback;
}

std::string dashboardWhole(double value) {
  // Whole values are printed without decimals: 12.0 gives "12", while 12.34 is first rounded to
  // "12.3". The bound of 1e15 keeps the cast within the range of long long, since converting a
  // double outside that range is undefined; NaN and infinities fail the test and never reach the
  // cast.
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
    return std::to_string(static_cast<long long>(value));
  }
  return inTypedForm(fmt::format("{:.1f}", value));
}

InventoryDashboardFigures inventoryDashboardFigures(const json& productFigures, const json& warehouseFigures,
                                                    const LowStockSummary& lowStock, const std::vector<json>& expiring,
                                                    const std::vector<StockTransfer>& transfers) {
  // Lets a later source stand in when an earlier one reports nothing: {0, 5400} gives 5400, and
  // {300, 5400} gives 300. The last return is reached only when every number is zero, so it yields
  // 0. The list must hold at least one number, because its first element is read there.
  auto firstNonZero = [](std::initializer_list<double> numbers) {
    for (const double number : numbers) {
      if (number != 0) return number;
    }
    return *numbers.begin();
  };
  double open = 0;
  for (const auto& transfer : transfers) {
    // Anything except these two exact statuses counts as open, including a status this code does
    // not know. Statuses pending, received and in_transit would give 2.
    if (transfer.status != "received" && transfer.status != "cancelled") ++open;
  }
  InventoryDashboardFigures figures;
  figures.totalProducts = dashboardNumber(productFigures, {"total_products", "products_total", "product_count", "count"});
  figures.activeProducts = dashboardNumber(productFigures, {"active_products", "products_active", "active_count"});
  // Products and lines are kept apart: the chip and the card show the number of products, the
  // caption of the preview shows the number of lines.
  figures.lowStockProducts = lowStock.products;
  figures.lowStockLines = lowStock.lines;
  figures.outOfStock = dashboardNumber(warehouseFigures, {"out_of_stock_items", "out_of_stock_count", "out_of_stock"});
  figures.warehouses = dashboardNumber(warehouseFigures, {"total_warehouses", "warehouse_count", "warehouses"});
  figures.stockRecords = dashboardNumber(warehouseFigures, {"total_stock_items", "stock_item_count", "stock_items", "items_count"});
  figures.inventoryValue =
      firstNonZero({dashboardNumber(warehouseFigures, {"total_stock_value", "stock_value", "inventory_value", "total_inventory_value"}),
                    dashboardNumber(productFigures, {"inventory_value", "total_inventory_value", "stock_value"})});
  // The warehouse's own figure is preferred over the count made above. If it reports 3 while the
  // list holds 5 open transfers, the page shows 3; if it reports 0 or nothing, the page shows 5.
  figures.openTransfers =
      firstNonZero({dashboardNumber(warehouseFigures, {"pending_transfers", "transfers_pending", "open_transfers"}), open});
  // The cast is needed because a size_t may not be narrowed to double inside a braced list.
  figures.expiringItems = firstNonZero({dashboardNumber(warehouseFigures, {"expiring_soon", "expiring_soon_count"}),
                                        static_cast<double>(expiring.size())});
  figures.categories = dashboardNumber(productFigures, {"total_categories", "category_count", "categories"});
  figures.units = dashboardNumber(productFigures, {"total_units", "unit_count", "units"});
  return figures;
}

namespace {
// Waits for one source's next result; its failure is the source's to show.
template <typename Selection>
async::Task<void> settle(state::Container& container, Selection selection) {
  // The read happens before the first suspension, so the request is already under way when settle
  // returns its task to the caller. The container is held by reference and must outlive the task;
  // the selection is a copy kept in the coroutine.
  auto next = container.read(selection);
  try {
    // Catching the failure here keeps one failed source from ending the refresh before the
    // remaining ones have been waited for.
    co_await std::move(next);
  } catch (const std::exception&) {
    // Shown through the source's error state.
  }
}
}  // namespace

async::Task<void> refreshInventoryDashboard(state::Container& container) {
  // All sources are invalidated before any is read, so that the reads below wait for new results
  // and not for those already held. A source added to the page has to be added both here and to
  // the waits.
  container.invalidate(productDashboardStatsProvider);
  container.invalidate(warehouseDashboardProvider);
  container.invalidate(lowStockSummaryProvider);
  container.invalidate(expiringSoonProvider);
  container.invalidate(stockTransfersProvider);
  // All five are asked at once (tasks start when made); then each is waited for.
  std::vector<async::Task<void>> waits;
  waits.push_back(settle(container, productDashboardStatsProvider.future()));
  waits.push_back(settle(container, warehouseDashboardProvider.future()));
  waits.push_back(settle(container, lowStockSummaryProvider.future()));
  waits.push_back(settle(container, expiringSoonProvider.future()));
  waits.push_back(settle(container, stockTransfersProvider.future()));
  // Waiting in order costs no extra time, because the requests already run side by side: with
  // answers after 1, 2 and 3 seconds the loop ends after about 3, not 6. The refresh is finished
  // only when the slowest source has answered or failed.
  for (auto& wait : waits) co_await std::move(wait);
}

// ---- the page ----

Node InventoryDashboardScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const Palette palette = dashboard_panels::paletteFor(theme.isDark());
  const Color primary = theme.colors.primary;
  const auto& productSource = watch(productDashboardStatsProvider);
  const auto& warehouseSource = watch(warehouseDashboardProvider);
  const auto& lowStockSource = watch(lowStockSummaryProvider);
  const auto& expiringSource = watch(expiringSoonProvider);
  const auto& transferSource = watch(stockTransfersProvider);
  const bool mayCreateProducts = watch(canProvider(AppAction::productCreate));
  const bool mayTakeStock = watch(canProvider(AppAction::stockTake));
  // One source still loading is enough to show the progress bar. The rest of the page is drawn all
  // the same, with the figures at hand, and build runs again as the watched sources change.
  const bool loading = productSource.isLoading() || warehouseSource.isLoading() || lowStockSource.isLoading() ||
                       expiringSource.isLoading() || transferSource.isLoading();
  // One failed source raises the warning while the figures of the others stay on the page.
  const bool partial = productSource.hasError() || warehouseSource.hasError() || lowStockSource.hasError() ||
                       expiringSource.hasError() || transferSource.hasError();
  const LowStockSummary* lowStockValue = lowStockSource.hasError() ? nullptr : lowStockSource.valueOrNull();
  const LowStockSummary noLowStock;
  const LowStockSummary& lowStock = lowStockValue ? *lowStockValue : noLowStock;
  const InventoryDashboardFigures figures = inventoryDashboardFigures(
      dataOf(productSource), dataOf(warehouseSource), lowStock, dataOf(expiringSource), dataOf(transferSource));
  const std::string value = PriceFormatter::formatCompact(figures.inventoryValue);
  const bool desktop = ResponsiveBreakpoints::isDesktop(context);
  state::Container* providers = &container();
  // This lambda returns the task and is not a coroutine itself, so its capture is not needed once
  // the call has returned. The container behind the pointer must still live until the refresh
  // ends.
  auto refresh = [providers]() -> async::Task<void> { return refreshInventoryDashboard(*providers); };
  // Makes a tap handler for a route. The route is copied into the handler, and the page's context
  // is asked for at the time of the tap. The handler holds this, so it must not be called after
  // the view is gone.
  auto go = [this](std::string route) -> std::function<void()> {
    return [this, route] { goFromPage(this->context(), route); };
  };

  // Header: the title, the status rail and the refresh button; stacked and centred below 720 wide.
  dashboard_panels::Header heading{
      .title = "Inventory dashboard",
      .line = "Products, warehouses, stock health, movements and reorder pressure in one place.",
      .chips = {statusChip("inventory-chip-value", "inventory_2", value, primary),
                statusChip("inventory-chip-products", "apps", dashboardWhole(figures.totalProducts) + " " + countNoun(figures.totalProducts, "product"), kGreen)},
      .refreshKey = "inventory-refresh",
      .refreshVariant = ButtonVariant::outlined,
      .loading = loading,
      .onRefresh = [providers] { async::spawn(refreshInventoryDashboard(*providers), "inventory dashboard refresh"); }};
  if (figures.lowStockProducts < 1) {
    heading.chips.push_back(statusChip("inventory-chip-low", "verified", "Stock healthy", kGreen));
  } else {
    heading.chips.push_back(statusChip("inventory-chip-low", "warning", std::to_string(figures.lowStockProducts) + " low stock", kAmber));
  }
  // The builder runs during layout, after build may have returned, so palette and heading are
  // captured by value. The width it tests is what the panel's padding leaves: a panel 740 wide
  // offers at most 708, which already gives the stacked form.
  auto header = [palette, heading](BuildContext&, const Constraints& constraints) -> Node {
    return dashboard_panels::header(palette, heading, constraints.maxWidth >= 720);
  };

  // Nodes appear in the order they are added, so the header stays on top, and the progress bar and
  // the warning, when present, come between it and the cards.
  Nodes page{panel(palette, LayoutBuilder{.key = "inventory-header", .builder = header})};
  if (loading) page.push_back(LinearProgress{.key = "inventory-progress", .height = 4, .color = primary});
  if (partial) page.push_back(dashboard_panels::partialWarning(palette, "inventory-warning", kPartialWarning));

  // The four metric cards.
  const int columns = desktop ? 4 : 2;
  const double gap = desktop ? 16 : 12;
  // A caption with a count is used only when the count is above zero. Since 0 can also mean that
  // nothing was reported, a general sentence takes its place.
  std::vector<TavrinStatCard> cards{
      {.key = "inventory-card-value", .label = "Inventory value", .value = value, .icon = "inventory_2", .color = primary,
       .caption = "Current stock valuation", .onTap = go("/warehouse/stock-levels")},
      {.key = "inventory-card-products", .label = "Product catalogue", .value = dashboardWhole(figures.totalProducts), .icon = "apps",
       .color = kGreen,
       .caption = figures.activeProducts > 0 ? dashboardWhole(figures.activeProducts) + " " + countNoun(figures.activeProducts, "active product") : "Products ready for stock control",
       .onTap = go("/products/list")},
      {.key = "inventory-card-low", .label = "Low stock", .value = std::to_string(figures.lowStockProducts), .icon = "warning",
       .color = kAmber,
       .caption = figures.outOfStock > 0 ? dashboardWhole(figures.outOfStock) + " out of stock" : "Items below reorder level",
       .onTap = go("/products/low-stock")},
      {.key = "inventory-card-warehouses", .label = "Warehouses", .value = dashboardWhole(figures.warehouses), .icon = "warehouse",
       .color = kIndigo,
       .caption = figures.stockRecords > 0 ? dashboardWhole(figures.stockRecords) + " " + countNoun(figures.stockRecords, "stock record") : "Storage locations and balances",
       .onTap = go("/warehouse/warehouses")},
  };
  page.push_back(dashboard_panels::metricGrid("inventory-metrics", std::move(cards), columns, gap));

  // Quick actions, two of them by right.
  std::vector<ActionSpec> actions{{"apps", "Products", primary, "/products/list"}};
  // Without the right the tile is left out, not disabled. The list holds eight actions with both
  // rights and six with neither; the others keep their order.
  if (mayCreateProducts) actions.push_back({"add_box", "New product", kGreen, "/products/create"});
  actions.push_back({"warning", "Low stock", kAmber, "/products/low-stock"});
  actions.push_back({"inventory_2", "Stock", kTeal, "/warehouse/stock-levels"});
  actions.push_back({"swap_horiz", "Movements", kViolet, "/warehouse/movements"});
  if (mayTakeStock) actions.push_back({"checklist", "Stock takes", kViolet, "/warehouse/stock-takes"});
  actions.push_back({"local_shipping", "Transfers", kTransferRed, "/warehouse/transfers"});
  actions.push_back({"warehouse", "Warehouses", kIndigo, "/warehouse/warehouses"});
  Nodes tiles;
  for (const auto& action : actions) {
    tiles.push_back(dashboard_panels::quickActionTile(palette, "inventory-action-" + lowerText(action.label), action.icon, action.label,
                                                      action.color, go(action.route)));
  }
  // The tiles sit in a row of minimal width inside a sideways scroll of fixed height, so on a
  // narrow screen they scroll instead of being squeezed or wrapped.
  page.push_back(Box{.key = "inventory-quick-actions",
                     .child = panel(palette, Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                    .children = {Text{.text = "Quick actions", .style = {.size = 16, .weight = 700, .color = palette.title}},
                                                                 Text{.text = "Common inventory tasks are grouped here for fast access.",
                                                                      .style = {.size = 13, .color = palette.secondary}, .align = TextAlign::center},
                                                                 SizedBox{.height = 84.0,
                                                                          .child = SidewaysScroll{
                                                                                          .child = Row{.gap = 10, .mainAxisSize = MainAxisSize::min,
                                                                                                       .children = std::move(tiles)}}}}})});

  // Operational health and the low-stock preview.
  Node operations = sectionCard(
      palette, "inventory-operations", "Operational health", "Fast checks for catalogue structure and warehouse activity.",
      Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
             .children = {insightTile(palette, {"inventory-insight-catalogue", "category", primary, "Catalogue structure",
                                                 dashboardWhole(figures.categories) + " " + countNoun(figures.categories, "category", "categories") + " • " +
                                                     dashboardWhole(figures.units) + " " + countNoun(figures.units, "unit"),
                                                 "Manage categories", go("/products/categories"), "-detail"}),
                          insightTile(palette, {"inventory-insight-transfers", "local_shipping", kAmber, "Transfers needing attention",
                                                 dashboardWhole(figures.openTransfers) + " open " + countNoun(figures.openTransfers, "transfer"), "View transfers",
                                                 go("/warehouse/transfers"), "-detail"}),
                          insightTile(palette, {"inventory-insight-expiry", "event_busy", kRed, "Expiry watch",
                                                 dashboardWhole(figures.expiringItems) + " " + countNoun(figures.expiringItems, "item") + " expiring soon", "Review stock",
                                                 go("/warehouse/stock-levels"), "-detail"})}});
  Nodes rows;
  // Both bounds are needed: the summary may hold fewer lines than the preview allows, and any
  // beyond kLowStockSummaryLines are not drawn.
  for (std::size_t i = 0; i < lowStock.first.size() && i < kLowStockSummaryLines; ++i) {
    rows.push_back(lowStockRow(palette, lowStock.first[i], static_cast<int>(i)));
  }
  Node previewBody =
      rows.empty() ? Node(Column{.key = "inventory-healthy", .gap = 6, .crossAxisAlignment = CrossAxisAlignment::center,
                                 .mainAxisSize = MainAxisSize::min,
                                 .children = {Icon{.name = "verified", .size = 40, .color = kGreen.withOpacity(0.9)},
                                              Text{.text = "Stock looks healthy", .style = {.size = 14, .weight = 700, .color = palette.title}},
                                              Text{.text = "No low-stock warnings were returned by the inventory service.",
                                                   .style = {.size = 13, .color = palette.secondary}, .align = TextAlign::center}}})
                   : Node(Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                 .children = std::move(rows)});
  Node preview = sectionCard(palette, "inventory-low-stock", "Low-stock attention", lowStockCaption(figures.lowStockLines),
                             std::move(previewBody),
                             Button{.key = "inventory-low-open", .label = "Open", .icon = "open_in_new", .variant = ButtonVariant::text,
                                    .onPressed = go("/products/low-stock")});
  // On a desktop the two sections share the width 3 to 2 after the gap: 1016 wide with a gap of 16
  // gives 600 and 400. Elsewhere they are stacked at full width, operations first. Each node is
  // moved into the page exactly once on either path.
  if (desktop) {
    page.push_back(Row{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::start,
                       .children = {Expanded{.flex = 3, .child = std::move(operations)}, Expanded{.flex = 2, .child = std::move(preview)}}});
  } else {
    page.push_back(std::move(operations));
    page.push_back(std::move(preview));
  }

  // The page receives the refresh as a task it can wait for, whereas the header button spawns the
  // same reload and returns at once.
  return dashboard_panels::page("inventory-dashboard", refresh, primary, desktop, gap, std::move(page));
}
