/*
 * Shows one warehouse: a header with its key figures and three tabs for stock lines, movements and
 * locations, with toolbar actions allowed by the user's rights. The build step watches the
 * warehouse details and, once they are loaded, fills the body from the provider of the selected
 * tab. Search, filter, sort and page live in one state object per list; callbacks change it
 * through setState, and the rebuild that follows asks for or arranges the list again. Import and
 * removal run as coroutines that outlive a single build, so they check the screen's lifetime after
 * each wait and then invalidate the providers to have the data read again.
 */
#include "screens/warehouse/warehouse_detail_screen.hpp"

#include <any>
#include <utility>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/inventory_providers.hpp"
#include "router/location.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/record_screen.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/warehouse/warehouse_look.hpp"
#include "screens/warehouse/warehouse_product_export.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

using json = nlohmann::json;
using namespace warehouse_look;

namespace {

// Built during static initialisation, so the screen is registered without being called from here.
// The route parameter "warehouseId" fills the prop that the rest of the screen uses as its key.
const ScreenRegistration<WarehouseDetailScreen> kWarehouseDetailScreen{
    ScreenModule::warehouse, recordScreen<WarehouseDetailScreen>("warehouseId", &WarehouseDetailProps::warehouseId)};

// A quantity of the answer as a number, read from a number or a text; 0 when missing or unreadable.
double answeredQuantity(const json& answer, const char* key) {
  // On JSON that is not an object, find returns end(), so an answer of another shape also reads as
  // 0.
  const auto found = answer.find(key);
  if (found == answer.end()) return 0;
  if (found->is_number()) return found->get<double>();
  if (!found->is_string()) return 0;
  try {
    std::size_t used = 0;
    const std::string written = found->get<std::string>();
    // stod reads the leading number and ignores what follows: "12.5" and "12.5 kg" both give 12.5.
    // Text that does not start with a number, or one out of range, throws and ends as 0 below.
    const double value = std::stod(written, &used);
    return used == 0 ? 0 : value;
  } catch (...) {
    return 0;
  }
}

// Only a JSON true counts. A missing field, the text "true" or the number 1 all read as false, and
// the caller then treats the removal as done.
bool needsForce(const json& answer) {
  const auto found = answer.find("needs_force");
  return found != answer.end() && found->is_boolean() && found->get<bool>();
}

// Without a colour the chip uses the theme's muted tone. One shade serves icon, text and, at a
// tenth of its opacity, the background, so a status colour needs to be given only once.
ui::Node infoChip(ui::BuildContext& context, const std::string& icon, const std::string& text,
                  std::optional<ui::Color> color = std::nullopt) {
  using namespace ui;
  const KitTones tones = kitTones(context.theme());
  const Color shade = color.value_or(tones.muted);
  return Box{.padding = EdgeInsets::symmetric(10, 4), .color = shade.withOpacity(0.1), .radius = BorderRadius::all(999),
             .child = Row{.gap = 4, .mainAxisSize = MainAxisSize::min,
                          .children = {Icon{.name = icon, .size = 14, .color = shade},
                                       Text{.text = text, .style = {.size = 11, .weight = 600, .color = shade}, .maxLines = 1}}}};
}

}  // namespace

// Column has to be named by the caller because it appears only in the return type, while Tab is
// deduced. The callbacks keep a reference to the tab and run long after the build that made them,
// so the tab must be a member of the screen and not a local.
template <typename Column, typename Tab>
PagedTabCallbacks<Column> WarehouseDetailScreen::callbacksFor(Tab& tab) {
  // A new search, filter or sort shows the first page; another page size keeps the page number.
  PagedTabCallbacks<Column> callbacks;
  callbacks.onSearchChanged = [this, &tab](std::string text) { setState([&] { tab.search = std::move(text); tab.page = 1; }); };
  callbacks.onFilterChanged = [this, &tab](std::string value) { setState([&] { tab.filter = std::move(value); tab.page = 1; }); };
  callbacks.onSort = [this, &tab](Column column) { setState([&] { tab.sort = tab.sort.toggled(column); tab.page = 1; }); };
  callbacks.onPageChanged = [this, &tab](int page) { setState([&] { tab.page = page; }); };
  callbacks.onPageSizeChanged = [this, &tab](int size) { setState([&] { tab.pageSize = size; }); };
  return callbacks;
}

// Indexes follow the order of the tab items in build and the branches of _buildTabContent: 0
// stock, 1 movements, 2 locations. Adding a tab means changing the upper bound here too, or its
// index is ignored. Both lists go back to page 1, even when the current tab is chosen again, but
// search, filter and sort are kept.
void WarehouseDetailScreen::_setSelectedTab(int index) {
  if (index < 0 || index > 2) return;
  setState([&] {
    _selectedTab = index;
    _stock.page = 1;
    _movements.page = 1;
  });
}

// Details are included because the header's stock value and product count change along with the
// stock. Any new provider this screen watches for warehouse data belongs here as well, since the
// refresh button, the retries and the import and removal flows all rely on this one method.
void WarehouseDetailScreen::_refreshData() {
  const std::int64_t id = props().warehouseId;
  invalidate(warehouseDetailsProvider(id));
  invalidate(warehouseStockItemsProvider(id));
  // Given without a query, unlike its neighbours, so the pages are dropped whatever page, size,
  // search or filter they were asked with.
  invalidate(warehouseStockItemsPageProvider);
  invalidate(warehouseStockMovementsProvider(id));
  invalidate(stockLocationsProvider(std::optional<std::int64_t>(id)));
}

// Opens the import page for this warehouse and waits until it closes. The name is empty while the
// details are not loaded, and is then left out of the query. Without a router page around the
// screen nothing happens.
async::Task<void> WarehouseDetailScreen::_import(std::string warehouseName) {
  auto* page = context().find<ui::RoutePageInfo>();
  if (!page || !page->router) co_return;
  router::QueryParameters query{{"warehouse", std::to_string(props().warehouseId)}};
  if (!warehouseName.empty()) query.emplace_back("warehouse_name", warehouseName);
  // Taken before the wait, because the screen may be gone when the pushed page returns; after
  // that, no member may be touched.
  const auto alive = lifetime();
  const std::any result = co_await page->router->push(router::withQuery("/products/bulk-import", query));
  if (!alive) co_return;
  // The pointer form of any_cast gives null instead of throwing when the page closed with no
  // result or one of another type. Only a returned true triggers the refresh.
  const bool* imported = std::any_cast<bool>(&result);
  if (imported && *imported) _refreshData();
}

// Removes in up to two steps: first without force, then, if the answer says stock remains, with
// force after a second confirmation. Both parameters are taken by value because the coroutine uses
// them after its waits, when the list that supplied the line may have been rebuilt.
async::Task<void> WarehouseDetailScreen::_removeFromWarehouse(StockItem line, std::string warehouseName) {
  const auto alive = lifetime();
  feedback::Confirmation first{
      .title = "Remove " + line.productName + "?",
      .text = line.productName + " will no longer be in " + warehouseName +
              ". It stays in the catalog and in your other warehouses.",
      .confirmLabel = "Remove",
      .destructive = true};
  const bool confirmed = co_await feedback::confirm(context(), std::move(first));
  if (!alive || !confirmed) co_return;
  auto repository = read(warehouseRepositoryProvider);
  std::string failure;
  bool failed = false;
  bool stale = false;
  try {
    // With force false, an answer without needs_force means the product is already removed, and
    // control falls through to the refresh and the green message.
    json answer = co_await repository->removeProductFromWarehouse(line.warehouseId, line.productId, false);
    if (!alive) co_return;
    if (needsForce(answer)) {
      // For example, 12.5 on hand and 0 reserved mentions only the 12.5; the part about orders
      // appears once reserved is above 0.
      const double onHand = answeredQuantity(answer, "quantity_on_hand");
      const double reserved = answeredQuantity(answer, "quantity_reserved");
      std::string text = warehouseName + " still holds " + line.quantityWithUnit(onHand) + " of " + line.productName;
      if (reserved > 0) text += ", with " + line.quantityWithUnit(reserved) + " held for orders";
      text += ". Removing it anyway writes that stock off as an adjustment (recorded in the stock history). To keep "
              "it, transfer it to another warehouse first.";
      feedback::Confirmation second{.title = "Stock still in " + warehouseName,
                                      .text = std::move(text),
                                      .confirmLabel = "Write off and remove",
                                      .destructive = true};
      const bool writeOff = co_await feedback::confirm(context(), std::move(second));
      // Declining here ends the flow with no forced call, no message and no refresh.
      if (!alive || !writeOff) co_return;
      // This answer is not examined: returning normally counts as success, and an exception goes
      // to the same handler as the first call's.
      co_await repository->removeProductFromWarehouse(line.warehouseId, line.productId, true);
    }
  } catch (const std::exception& error) {
    failed = true;
    failure = writeFailureText(error);
    // current_exception is only set while the handler runs, so the verdict is stored here and
    // acted on after the lifetime check.
    stale = failureLeavesPageStale(std::current_exception());
  }
  // The handler can be reached after the screen has closed, so this check must come before any use
  // of context() or _refreshData.
  if (!alive) co_return;
  if (failed) {
    feedback::showRed(context(), failure);
    // A removal whose answer was lost may have been made: the stock is read again.
    if (stale) _refreshData();
    co_return;
  }
  _refreshData();
  feedback::showGreen(context(), line.productName + " removed from " + warehouseName);
}

// Draws the loaded warehouse's name, code, type and status chips. The name is flexible and limited
// to one line, so a long one gives way to the DEFAULT badge beside it. The chips sit in a sideways
// scroller of fixed height, so a narrow window does not wrap them.
ui::Node WarehouseDetailScreen::header(ui::BuildContext& context, const Warehouse& warehouse) {
  using namespace ui;
  const KitTones tones = kitTones(context.theme());
  const std::string type(wireValue(warehouse.warehouseType));
  const Color color = typeColor(type);
  Nodes name{Flexible{.child = Text{.text = warehouse.name, .style = {.size = 17, .weight = 700, .color = tones.strong},
                                    .maxLines = 1}}};
  if (warehouse.isDefault) {
    name.push_back(Box{.padding = EdgeInsets::symmetric(6, 2), .color = kBlue.withOpacity(0.1), .radius = BorderRadius::all(6),
                       .child = Text{.text = "DEFAULT", .style = {.size = 10, .weight = 700, .color = kBlue}}});
  }
  // The city decides: without one the chip says no location is set, even if a country is filled
  // in.
  Nodes chips{infoChip(context, "location_on",
                       warehouse.city.empty() ? std::string("No location set") : warehouse.city + ", " + warehouse.country)};
  if (!warehouse.phone.empty()) chips.push_back(infoChip(context, "phone", warehouse.phone));
  chips.push_back(warehouse.isActive ? infoChip(context, "check_circle", "Active", kGreen)
                                     : infoChip(context, "cancel", "Inactive", kRed));
  chips.push_back(infoChip(context, "payments", "Value " + PriceFormatter::format(warehouse.stockValue), kBlue));
  chips.push_back(infoChip(context, "inventory_2", countText(warehouse.totalProducts, "product")));
  Node first = Row{.gap = 12,
                   .children = {Box{.width = 38.0, .height = 38.0, .color = color.withOpacity(0.1), .radius = BorderRadius::all(10),
                                    .child = Center{.child = Icon{.name = "warehouse", .size = 22, .color = color}}},
                                Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                         .children = {Row{.gap = 8, .children = std::move(name)},
                                                                      Text{.text = warehouse.code,
                                                                           .style = {.size = 12, .color = tones.muted}}}}},
                                pill({}, longTypeLabel(type), color)}};
  return Box{.key = "warehouse-header", .padding = EdgeInsets::symmetric(16, 12), .color = tones.surface,
             .border = Border{.color = tones.border, .width = 1},
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = {std::move(first),
                                          SizedBox{.height = 26.0, .child = TavrinHorizontalScroller{.children = std::move(chips)}}}}};
}

// Only the selected tab's provider is watched, so the other tabs' data is not requested from here.
// The first two tabs receive pointers to the screen's own state, search fields and scroll
// controllers, which therefore survive rebuilds.
ui::Node WarehouseDetailScreen::_buildTabContent(ui::BuildContext& context, const Warehouse& warehouse, bool wide,
                                                 bool manage) {
  const std::int64_t id = warehouse.id.value_or(props().warehouseId);
  auto retry = [this] { _refreshData(); };
  if (_selectedTab == 1) {
    const auto& movements = watch(warehouseStockMovementsProvider(id));
    MovementsTabInput input{.movements = &movements, .wide = wide, .tab = &_movements};
    input.callbacks = callbacksFor<MovementSortColumn>(_movements);
    // Copied before the member is replaced on the next line; the wrapper calls this copy, and
    // calling the member instead would make it call itself.
    const auto search = input.callbacks.onSearchChanged;
    input.callbacks.onSearchChanged = [this, search](std::string text) {
      // Text typed in the field already matches and is left alone. Only a change from elsewhere,
      // such as clearing the filters, is written back into the field.
      if (_movementSearchField.text() != text) _movementSearchField.setText(text);
      search(std::move(text));
    };
    input.searchField = &_movementSearchField;
    input.onRetry = retry;
    input.horizontalScroll = &_horizontalScroll;
    input.verticalScroll = &_verticalScroll;
    return movementsTab(context, input);
  }
  if (_selectedTab == 2) {
    const auto& locations = watch(stockLocationsProvider(std::optional<std::int64_t>(id)));
    return locationsTab(context, LocationsTabInput{.warehouse = &warehouse, .locations = &locations, .manage = manage,
                                                   .onRefresh = retry});
  }
  // Page, size, search and filter are part of the query, so changing one of them watches a
  // different result. Sort is not part of it and reaches the tab only through its state. An empty
  // search is sent as no search.
  WarehouseStockItemsQuery query{.warehouseId = id, .page = _stock.page, .pageSize = _stock.pageSize,
                                 .search = _stock.search.empty() ? std::nullopt : std::optional<std::string>(_stock.search),
                                 .stockFilter = _stock.filter};
  const auto& page = watch(warehouseStockItemsPageProvider(query));
  StockItemsTabInput input{.page = &page, .wide = wide, .tab = &_stock};
  input.callbacks = callbacksFor<StockItemSortColumn>(_stock);
  // Typing waits 300 ms before the new query; clearing the text (the field's cross or "Clear filters")
  // asks at once.
  input.callbacks.onSearchChanged = [this](std::string text) {
    if (_stockSearchField.text() != text) _stockSearchField.setText(text);
    // Holds its own copy of the text because it may run after this call has returned. The
    // comparison avoids a needless return to page 1: typing "a" and deleting it before the delay
    // ends leaves the search as it was.
    auto apply = [this, text] {
      if (text != _stock.search) setState([&] { _stock.search = text; _stock.page = 1; });
    };
    if (text.empty()) {
      // Drops a search still waiting; otherwise text typed just before clearing would be applied
      // afterwards and filter the list again.
      _stockSearchDelay.cancel();
      apply();
    } else {
      _stockSearchDelay.call(apply);
    }
  };
  input.searchField = &_stockSearchField;
  input.onRetry = retry;
  // Without the manage right onRemove stays unset, so the tab is given no way to start a removal.
  if (manage) {
    // The name is copied because the callback runs later, when a refresh may have replaced the
    // warehouse this reference points to.
    const std::string name = warehouse.name;
    input.onRemove = [this, name](const StockItem& line) {
      ui::spawnFor(*this, _removeFromWarehouse(line, name), "product removal");
    };
  }
  input.horizontalScroll = &_horizontalScroll;
  input.verticalScroll = &_verticalScroll;
  return stockItemsTab(context, input);
}

// The toolbar is built from rights and the route's id alone, so its buttons are there while
// details load or after they failed. Only the body depends on the state of the details.
ui::Node WarehouseDetailScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const std::int64_t id = props().warehouseId;
  const auto& details = watch(warehouseDetailsProvider(id));
  const bool manage = watch(canProvider(AppAction::warehouseManage));
  const bool import = watch(canProvider(AppAction::productImport));
  const bool exportRight = watch(canProvider(AppAction::warehouseExport));
  const bool wide = ResponsiveBreakpoints::isDesktop(context);
  // Null until details have been loaded. The import then goes without a name, while the export
  // falls back to the word "warehouse".
  const Warehouse* loaded = details.valueOrNull();
  const std::string name = loaded ? loaded->name : std::string();

  Nodes actions;
  if (exportRight) {
    const std::string exportName = loaded ? loaded->name : std::string("warehouse");
    actions.push_back(PageActionButton{
        .key = "warehouse-export", .icon = "download", .label = "Export",
        .tooltip = "Export products (Excel, ready to import)",
        .onPressed = [this, id, exportName] {
          // The export receives the lifetime and the provider container as arguments, so it can go
          // on without reaching through the screen.
          async::spawn(exportWarehouseProducts(this->context(), lifetime(), container(), id, exportName),
                       "warehouse products export");
        }});
  }
  if (import) {
    actions.push_back(PageActionButton{.key = "warehouse-import", .icon = "upload", .label = "Import",
                                       .tooltip = "Import products into this warehouse",
                                       .onPressed = [this, name] { ui::spawnFor(*this, _import(name), "product import"); }});
  }
  if (manage) {
    actions.push_back(PageActionButton{.key = "warehouse-edit", .icon = "edit", .label = "Edit", .tooltip = "Edit warehouse",
                                       .onPressed = [this, id] {
                                         pushFromPage(this->context(), "/warehouse/warehouses/" + std::to_string(id) + "/edit");
                                       }});
  }
  // Added regardless of rights, since it only reads data again.
  actions.push_back(WorkspaceRefreshButton{.key = "warehouse-refresh", .icon = "refresh", .tooltip = "Refresh",
                                           .onPressed = [this] { _refreshData(); }});

  // The three handlers cover loaded, failed and loading, in that order. They capture locals by
  // reference, which holds because when returns the finished node here; the button callbacks
  // inside capture only this, as they run later.
  Node body = details.when(
      [&](const Warehouse& warehouse) -> Node {
        return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                      .children = {header(context, warehouse),
                                   Box{.padding = EdgeInsets::only(16, 12, 16, 0),
                                       .child = TavrinTabs{.key = "warehouse-tabs",
                                                           .selectedIndex = _selectedTab,
                                                           .onChanged = [this](int index) { _setSelectedTab(index); },
                                                           .items = {{.label = "Stock Items", .icon = "inventory"},
                                                                     {.label = "Movements", .icon = "swap_horiz"},
                                                                     {.label = "Locations", .icon = "place"}},
                                                           .showDescriptions = false}},
                                   Expanded{.child = Box{.padding = EdgeInsets::only(16, 12, 16, 8),
                                                         .child = _buildTabContent(context, warehouse, wide, manage)}}}};
      },
      [&](std::exception_ptr, const std::string& message) -> Node {
        // Retrying invalidates all of the screen's providers and not just the details, so the tabs
        // start from new data too.
        return warehouseErrorView(context, message, [this] { _refreshData(); });
      },
      []() -> Node { return SkeletonScreen{.showHeader = true, .statCount = 3, .rowCount = 5}; });

  return SnackBarHost{
      .child = Box{.color = context.theme().colors.background,
                   .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                   .children = {AppBar{.title = "Warehouse Details",
                                                       .leading = IconButton{.key = "warehouse-back", .icon = "arrow_back",
                                                                             .onPressed = [this] { closePage(this->context()); },
                                                                             .tooltip = "Back"},
                                                       .actions = std::move(actions)},
                                                Expanded{.child = std::move(body)}}}}};
}
