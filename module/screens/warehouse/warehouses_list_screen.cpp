/*
 * Draws the warehouses as a list or a grid with search, a type and an active filter, and the
 * actions to create, edit, set as default and delete. The lines, the search text and the applied
 * filters live in the state of `warehousesProvider`; the view itself keeps just the layout choice,
 * whether the panel is open, and copies of the filter values for its controls. Input goes to the
 * notifier, and `build` watches the state and redraws from it. Coroutines that use the view after
 * a wait take its lifetime first and test it after each wait. The two user rights are read in
 * `build` and passed down, so rows without a right never get the callback for it.
 */
#include "screens/warehouse/warehouses_list_screen.hpp"

#include <any>
#include <utility>
#include <vector>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/warehouse/warehouse_look.hpp"
#include "ui/lists.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/scrollbar.hpp"
#include "ui/ui.hpp"

using namespace warehouse_look;

namespace {

// Nothing below reads this object: it is here for the effect of constructing it, so it must stay
// although it looks unused.
const ScreenRegistration<WarehouseListScreen> kWarehouseListScreen{ScreenModule::warehouse};

// Gives the plain digits used in both widget keys and routes: id 42 yields "warehouse-42" and
// "/warehouse/warehouses/42/edit".
std::string warehousesListScreenIdText(std::int64_t id) { return std::to_string(id); }

// The actions of a row; each may be absent.
struct RowActions {
  // An empty function means the action is not offered, so test it before calling: calling an empty
  // `std::function` throws.
  std::function<void()> onEdit;
  std::function<void()> onSetDefault;
  std::function<void()> onDelete;
  // Lets `listTile` leave out the "more" button for a user who holds neither right.
  bool any() const { return onEdit || onSetDefault || onDelete; }
};

// The "more" button of a row: the entries its actions allow, the default warehouse offered neither
// "Set as Default" nor "Delete".
struct WarehouseRowMenuProps {
  // Filled by the user's rights alone; the rule for the default warehouse is applied later, in
  // `open()`, from `isDefault`.
  RowActions actions;
  bool isDefault = false;
};

class WarehouseRowMenu final : public ui::StatefulViewOf<WarehouseRowMenuProps> {
 public:
  ui::Node build(ui::BuildContext&) override {
    // The button callback is an ordinary function and cannot wait, so it starts `open()` as a task
    // bound to this view.
    return ui::IconButton{.icon = "more_vert", .onPressed = [this] { ui::spawnFor(*this, open(), "warehouse menu"); },
                          .tooltip = "More actions"};
  }

 private:
  async::Task<void> open() {
    // Taken before the wait: the row may leave the tree while its menu is open, for example when
    // the list is reloaded.
    const auto alive = lifetime();
    // Copied so that the choice is matched with the same actions the menu was built from, even if
    // a rebuild changes the props meanwhile.
    const RowActions actions = props().actions;
    const bool isDefault = props().isDefault;
    ui::MenuOptions menu{.anchor = ui::anchorOf(context()), .alignEnd = true};
    if (actions.onEdit) menu.entries.push_back({.value = "edit", .label = "Edit", .icon = "edit"});
    // With both rights, an ordinary warehouse gets Edit, Set as Default, a divider and Delete; the
    // default one gets Edit alone.
    if (actions.onSetDefault && !isDefault) {
      menu.entries.push_back({.value = "setDefault", .label = "Set as Default", .icon = "star"});
    }
    if (actions.onDelete && !isDefault) {
      // The divider belongs to Delete and is added with it, so no menu ends in a stray line. It
      // carries no value and so matches none of the tests below.
      menu.entries.push_back({.divider = true});
      menu.entries.push_back({.value = "delete", .label = "Delete", .icon = "delete", .destructive = true});
    }
    const auto chosen = co_await ui::showMenu(context(), menu);
    // An empty result means that nothing was chosen. The lifetime is tested first because the
    // actions capture the screen and start work on it.
    if (!alive || !chosen) co_return;
    // The values are the strings pushed above; a renamed entry must be changed in both places or
    // its choice does nothing.
    if (*chosen == "edit" && actions.onEdit) actions.onEdit();
    if (*chosen == "setDefault" && actions.onSetDefault) actions.onSetDefault();
    if (*chosen == "delete" && actions.onDelete) actions.onDelete();
  }
};

// The tones of the screen for the theme.
struct Tones {
  ui::Color surface, border, strong, muted;
};
// Narrows the shared kit tones to the four used here. It is worked out anew in each drawing
// method, so a change of theme is picked up at the next build.
Tones tonesOf(const ui::Theme& theme) {
  const KitTones kit = kitTones(theme);
  return {kit.surface, kit.border, kit.strong, kit.muted};
}

// Dot and label share one color, and the state is also spelled out in words, so it does not depend
// on color alone.
ui::Node statusLine(bool active) {
  using namespace ui;
  const Color color = active ? kGreen : kRed;
  return Row{.gap = 6, .mainAxisSize = MainAxisSize::min,
             .children = {Box{.width = 8.0, .height = 8.0, .color = color, .circle = true},
                          Text{.text = active ? "Active" : "Inactive", .style = {.size = 12, .weight = 600, .color = color}}}};
}

ui::Node iconLine(const std::string& icon, const std::string& text, ui::Color muted) {
  using namespace ui;
  // The text takes the width the icon leaves and is held to one line, so a long place or branch
  // name cannot make a tile or card taller.
  return Row{.gap = 6,
             .children = {Icon{.name = icon, .size = 14, .color = muted},
                          Expanded{.child = Text{.text = text, .style = {.size = 12, .color = muted}, .maxLines = 1}}}};
}

// The icon scales with the square: a size of 40 gives an icon of 22. The background is the type's
// own color at a tenth of its opacity.
ui::Node typeSquare(const std::string& type, double size) {
  using namespace ui;
  const Color color = typeColor(type);
  return Box{.width = size, .height = size, .color = color.withOpacity(0.1), .radius = BorderRadius::all(10),
             .child = Center{.child = Icon{.name = "warehouse", .size = size * 0.55, .color = color}}};
}

// The caller passes the wording because the tile writes "Default" and the card "DEFAULT".
ui::Node defaultBadge(const std::string& text) {
  using namespace ui;
  return Box{.padding = EdgeInsets::symmetric(6, 2), .color = kBlue.withOpacity(0.1), .radius = BorderRadius::all(6),
             .child = Text{.text = text, .style = {.size = 10, .weight = 700, .color = kBlue}}};
}

}  // namespace

void WarehouseListScreen::initState() {
  // The provider's state can already hold a search from before this view was created. Putting it
  // back in the field keeps the text in step with the lines shown. `read` is enough, since this
  // runs once and needs no rebuild.
  const WarehousesState& held = read(warehousesProvider);
  if (held.searchQuery) _searchController.setText(*held.searchQuery);
}

// Run by the scroll listener, which cannot wait, so the load is spawned; its outcome reaches the
// screen through the watched state.
void WarehouseListScreen::_onScroll() {
  async::spawn(read(warehousesProvider.notifier()).loadWarehouses(), "next warehouse page");
}

// The controller is handed to the grid and the list alone. While the skeleton or the empty message
// is shown there may be nothing to move, hence the test for an attached view.
void WarehouseListScreen::_toTop() {
  if (_scrollController.attached()) _scrollController.jumpTo(0);
}

void WarehouseListScreen::_searchChanged(const std::string& text) {
  // The lines are about to be replaced, and an offset kept from the old ones would open the new
  // result somewhere in its middle.
  _toTop();
  auto& notifier = read(warehousesProvider.notifier());
  // Emptying the field shows every warehouse at once; typed text waits for the typing to rest.
  if (text.empty()) {
    notifier.searchWarehouses(text);
  } else {
    notifier.searchWarehousesAsTyped(text);
  }
}

// Opens the create page and reloads the list if that page reports a saved warehouse.
async::Task<void> WarehouseListScreen::_goToCreate() {
  auto* page = context().find<ui::RoutePageInfo>();
  // Without an enclosing page or router there is nowhere to go, so the tap does nothing.
  if (!page || !page->router) co_return;
  const auto alive = lifetime();
  const std::any result = co_await page->router->push("/warehouse/warehouses/create");
  if (!alive) co_return;
  // The pointer form of `any_cast` gives null instead of throwing when the page was left with no
  // result or with one of another type. Both count as "not saved" and cause no reload.
  const bool* saved = std::any_cast<bool>(&result);
  if (saved && *saved) async::spawn(read(warehousesProvider.notifier()).refresh(), "warehouse list refresh");
}

// The warehouse is taken by value, so the coroutine owns its copy. A reference into the row's
// callback could dangle once a rebuild replaces that row during a wait.
async::Task<void> WarehouseListScreen::_goToEdit(WarehouseListItem warehouse) {
  auto* page = context().find<ui::RoutePageInfo>();
  if (!page || !page->router) co_return;
  const auto alive = lifetime();
  co_await page->router->push("/warehouse/warehouses/" + warehousesListScreenIdText(warehouse.id) + "/edit");
  if (!alive) co_return;
  // Unlike after creating, the list is reloaded whatever the edit page returned, so leaving it
  // without saving also costs one reload.
  async::spawn(read(warehousesProvider.notifier()).refresh(), "warehouse list refresh");
}

// Nothing of the view is used after the wait, so no lifetime is taken, and the list is not
// reloaded on return.
async::Task<void> WarehouseListScreen::_openDetail(std::int64_t id) {
  auto* page = context().find<ui::RoutePageInfo>();
  if (!page || !page->router) co_return;
  co_await page->router->push("/warehouse/warehouses/" + warehousesListScreenIdText(id));
}

// Asks, writes, then refreshes what depends on the default. Each of the two waits is followed by
// its own lifetime test, because the screen can be closed during the question as well as during
// the write.
async::Task<void> WarehouseListScreen::_setDefaultWarehouse(WarehouseListItem warehouse) {
  const auto alive = lifetime();
  feedback::Confirmation question{.title = "Set as Default?",
                                    .text = "Set \"" + warehouse.name + "\" as the default warehouse?",
                                    .confirmLabel = "Set as Default"};
  const bool confirmed = co_await feedback::confirm(context(), std::move(question));
  if (!alive || !confirmed) co_return;
  auto& notifier = read(warehousesProvider.notifier());
  const bool done = co_await notifier.setDefaultWarehouse(warehouse.id);
  if (!alive) co_return;
  if (done) {
    // Other screens hold dashboard, stock, low-stock and expiry data of their own, which the
    // list's notifier does not stand for. Dropping it here makes them work it out again instead of
    // showing figures from before the change. A new provider that depends on the default warehouse
    // belongs in this group.
    invalidate(warehouseDashboardProvider);
    invalidate(allStockItemsProvider);
    invalidate(lowStockReportProvider);
    invalidate(lowStockSummaryProvider);
    invalidate(expiringSoonProvider);
    // This provider is keyed by warehouse, so just the entry of the new default is dropped.
    invalidate(warehouseStockItemsProvider(warehouse.id));
    feedback::showGreen(context(), "Default warehouse updated and products synced");
    co_return;
  }
  // Read straight after the failed write, before another one can replace it. The fixed sentence
  // covers a failure that left no message.
  const auto& error = notifier.lastWriteError();
  std::string message = error.value_or("Failed to update default warehouse");
  ui::SnackBar bar{.message = std::move(message), .kind = ui::SnackBarKind::error,
                   .background = context().theme().colors.error};
  ui::showSnackBar(context(), std::move(bar));
}

// Deletes after a confirmation. The conditions named in the question are not tested here; a
// refusal comes back as a false result and is shown with the notifier's message.
async::Task<void> WarehouseListScreen::_deleteWarehouse(WarehouseListItem warehouse) {
  const auto alive = lifetime();
  // The menu and the card already withhold Delete for the default warehouse; this repeats the rule
  // for any other caller. It runs before the first wait, so the context can be used without a
  // lifetime test.
  if (warehouse.isDefault) {
    feedback::showRed(context(), "Default warehouse cannot be deleted.");
    co_return;
  }
  feedback::Confirmation question{
      .title = "Delete warehouse?",
      .text = "Delete \"" + warehouse.name +
              "\"? This is only allowed when the warehouse has no stock, transfers, stock takes, adjustments, or "
              "movement history.",
      .confirmLabel = "Delete",
      .destructive = true};
  // Closing the question without confirming ends here with no message, as nothing has changed.
  const bool confirmed = co_await feedback::confirm(context(), std::move(question));
  if (!alive || !confirmed) co_return;
  auto& notifier = read(warehousesProvider.notifier());
  const bool done = co_await notifier.deleteWarehouse(warehouse.id);
  if (!alive) co_return;
  if (done) {
    // Fewer providers are dropped than after a change of default: the dashboard and the stock
    // lines of all warehouses.
    invalidate(warehouseDashboardProvider);
    invalidate(allStockItemsProvider);
    feedback::showGreen(context(), "Warehouse deleted");
    co_return;
  }
  // `value_or` supplies a general sentence when the notifier kept no error text.
  feedback::showRed(context(), notifier.lastWriteError().value_or("Warehouse could not be deleted"));
}

ui::Node WarehouseListScreen::header(ui::BuildContext& context, bool mobile) {
  using namespace ui;
  const Theme& theme = context.theme();
  const Tones tones = tonesOf(theme);
  // Gives the header buttons one look, with blue for the one that is switched on. It captures by
  // reference and is called just within this method; `onTap`, which outlives the method, is moved
  // into the button.
  auto headerButton = [&](const std::string& key, const std::string& icon, const std::string& tooltip, bool highlighted,
                          std::function<void()> onTap) -> Node {
    return IconButton{.key = key, .icon = icon, .onPressed = std::move(onTap), .tooltip = tooltip, .size = 38,
                      .iconSize = 20.0,
                      .color = highlighted ? kBlue : tones.strong,
                      .background = highlighted ? kBlue.withOpacity(0.1) : Color{},
                      .outline = Border{.color = highlighted ? kBlue : tones.border, .width = 1},
                      .radius = 10};
  };
  Nodes buttons;
  // Phones are given no switch because `body` draws the list there whatever `_viewMode` says. The
  // choice is kept and applies again once the window is wide.
  if (!mobile) {
    const bool grid = _viewMode == "grid";
    // Icon and tooltip name the layout a tap leads to, not the current one: in the grid the button
    // shows the list icon.
    buttons.push_back(headerButton("warehouses-layout", grid ? "view_list" : "grid_view",
                                   grid ? "Show as list" : "Show as grid", false, [this] {
                                     setState([&] { _viewMode = _viewMode == "grid" ? "list" : "grid"; });
                                   }));
  }
  buttons.push_back(headerButton("warehouses-filters", "tune", "Filters", _showFilters, [this] {
    const WarehousesState& held = read(warehousesProvider);
    setState([&] {
      // The panel's controls are set from the applied filters whenever it is toggled, so they
      // match the list even if the state was changed elsewhere. No type filter selects "All", and
      // an absent active filter shows the switch as on.
      _showFilters = !_showFilters;
      _selectedType = held.typeFilter;
      _activeOnly = held.activeFilter.value_or(true);
    });
  }));
  buttons.push_back(WorkspaceRefreshButton{
      .key = "warehouses-refresh", .icon = "refresh", .tooltip = "Refresh",
      .onPressed = [this]() -> async::Task<void> { return read(warehousesProvider.notifier()).refresh(); },
      .variant = RefreshButtonVariant::outlined});
  buttons.push_back(headerButton("warehouses-stock", "warehouse", "Stock", false, [this] {
    // `this->context()` is meant here: the `context` parameter hides the member and is not
    // captured, and the callback runs long after this method has returned.
    pushFromPage(this->context(), "/warehouse/stock-levels");
  }));
  buttons.push_back(headerButton("warehouses-movements", "history", "Movements", false, [this] {
    pushFromPage(this->context(), "/warehouse/movements");
  }));
  Node title = Text{.text = "Warehouses",
                    .style = theme.text.titleLarge.merge({.size = mobile ? 20.0 : 24.0, .weight = 700, .color = tones.strong}),
                    .maxLines = 1};
  Node search = TextField{.key = "warehouses-search",
                          .controller = &_searchController,
                          .hint = mobile ? "Search warehouses..." : "Search by name, code, city, or country",
                          .prefixIcon = "search",
                          .clearButton = true,
                          .onChanged = [this](const std::string& text) { _searchChanged(text); }};
  return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {Row{.gap = 8, .children = {Expanded{.child = std::move(title)},
                                                        Row{.gap = 8, .mainAxisSize = MainAxisSize::min,
                                                            .children = std::move(buttons)}}},
                             std::move(search)}};
}

ui::Node WarehouseListScreen::filterPanel(ui::BuildContext& context, bool mobile) {
  using namespace ui;
  const Tones tones = tonesOf(context.theme());
  // "All" stands for an empty `_selectedType` and passes `nullopt`, which removes the type filter.
  // Like every control in this panel it first updates its own look, then scrolls up, then tells
  // the notifier.
  Nodes chips{TavrinSelectableFilterChip{.key = "warehouse-type-all", .label = "All", .selected = !_selectedType,
                                         .onSelected = [this] {
                                           setState([&] { _selectedType.reset(); });
                                           _toTop();
                                           read(warehousesProvider.notifier()).filterByType(std::nullopt);
                                         }}};
  for (const auto& kind : warehouseKinds()) {
    // An owned string is made because the chip's callback captures it and runs after the loop is
    // over.
    const std::string value(kind.value);
    chips.push_back(TavrinSelectableFilterChip{.key = "warehouse-type-" + value,
                                               .label = std::string(kind.shortLabel),
                                               .selected = _selectedType == value,
                                               .color = kind.color,
                                               .onSelected = [this, value] {
                                                 setState([&] { _selectedType = value; });
                                                 _toTop();
                                                 read(warehousesProvider.notifier()).filterByType(value);
                                               }});
  }
  Node caption = Text{.text = "Warehouse Type", .style = {.size = 12, .weight = 600, .color = tones.muted}};
  Node types = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = {std::move(caption), TavrinHorizontalScroller{.children = std::move(chips)}}};
  // The new position is stored here as well as sent on, since the switch draws from `_activeOnly`
  // and not from the provider's state.
  Node toggle = Switch{.key = "warehouses-active-only", .value = _activeOnly, .onChanged = [this](bool on) {
                         setState([&] { _activeOnly = on; });
                         _toTop();
                         read(warehousesProvider.notifier()).filterByActive(on);
                       }};
  Node activeCaption = Text{.text = "Active only", .style = {.size = 12, .weight = 600, .color = tones.muted}};
  // The same parts are arranged for either width. They are moved into the layout, which works
  // because just one branch runs; using a part after this block would find it emptied.
  Node content;
  if (mobile) {
    content = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                     .children = {std::move(types),
                                  Row{.children = {Expanded{.child = std::move(activeCaption)}, std::move(toggle)}}}};
  } else {
    content = Row{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::start,
                  .children = {Expanded{.child = std::move(types)},
                               Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                                      .children = {std::move(activeCaption), std::move(toggle)}}}};
  }
  return Box{.key = "warehouses-filter-panel", .padding = EdgeInsets::all(12), .color = tones.surface,
             .border = Border{.color = tones.border, .width = 1}, .radius = BorderRadius::all(12),
             .child = std::move(content)};
}

// The figures are counted over the lines held in the state, so they can grow as further pages
// arrive.
ui::Node WarehouseListScreen::statsBar(ui::BuildContext& context, const WarehousesState& state, bool mobile) {
  using namespace ui;
  const Tones tones = tonesOf(context.theme());
  std::size_t active = 0;
  // Points into `state.warehouses` and is used only while this method runs. The first default
  // warehouse with a name wins; when there is none, the entry and its divider are left out.
  const WarehouseListItem* defaultOne = nullptr;
  for (const auto& warehouse : state.warehouses) {
    if (warehouse.isActive) ++active;
    if (!defaultOne && warehouse.isDefault && !warehouse.name.empty()) defaultOne = &warehouse;
  }
  auto divider = [&] { return Box{.width = 1.0, .height = 14.0, .color = tones.border}; };
  // With three lines held, two of them active and "Main" the default, the bar reads the count,
  // then "2 active", then "Default: Main".
  Nodes items{Text{.text = countText(static_cast<double>(state.warehouses.size()), "warehouse"), .style = {.size = 13, .color = tones.strong}},
              divider(),
              Text{.text = std::to_string(active) + " active", .style = {.size = 13, .weight = 600, .color = kGreen}}};
  if (defaultOne) {
    items.push_back(divider());
    items.push_back(Text{.text = "Default: " + defaultOne->name, .style = {.size = 13, .weight = 600, .color = kBlue},
                         .maxLines = 1});
  }
  Node spinner = SizedBox{.width = 14.0, .height = 14.0, .child = CircularProgress{.size = 14, .strokeWidth = 2}};
  // On a phone the entries scroll sideways and the spinner follows the last one; on wider screens
  // the spacer pushes it to the right edge.
  if (mobile) {
    if (state.isLoading) items.push_back(std::move(spinner));
    return SidewaysScroll{.key = "warehouses-stats",
                  .child = Row{.gap = 10, .mainAxisSize = MainAxisSize::min, .children = std::move(items)}};
  }
  Nodes line{Row{.gap = 10, .mainAxisSize = MainAxisSize::min, .children = std::move(items)}, Spacer{}};
  // This spinner also covers loads that `body` does not show with a skeleton, such as a refresh
  // while lines are on screen.
  if (state.isLoading) line.push_back(std::move(spinner));
  return Row{.key = "warehouses-stats", .children = std::move(line)};
}

// Draws one line for the list, the only layout on phones. `manage` allows Edit and Set as Default,
// `remove` allows Delete, and the row menu then takes the default warehouse into account.
ui::Node WarehouseListScreen::listTile(ui::BuildContext& context, const WarehouseListItem& warehouse, bool manage,
                                       bool remove) {
  using namespace ui;
  const Tones tones = tonesOf(context.theme());
  const Color color = typeColor(warehouse.warehouseType);
  Nodes name{Flexible{.child = Text{.text = warehouse.name, .style = {.size = 15, .weight = 700, .color = tones.strong},
                                    .maxLines = 1}}};
  if (warehouse.isDefault) name.push_back(defaultBadge("Default"));
  Node identity = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                         .children = {Row{.gap = 6, .children = std::move(name)},
                                      Text{.text = "Code: " + warehouse.code, .style = {.size = 12, .color = tones.muted},
                                           .maxLines = 1}}};
  Nodes second{Expanded{.child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                        .children = {iconLine("location_on", locationText(warehouse.city, warehouse.country), tones.muted),
                                                     iconLine("store", branchText(warehouse.branchName), tones.muted)}}},
               statusLine(warehouse.isActive)};
  RowActions actions;
  if (manage) {
    // The callbacks capture a copy of the warehouse: `warehouse` is a reference that may be gone
    // by the time of a tap.
    actions.onEdit = [this, warehouse] { ui::spawnFor(*this, _goToEdit(warehouse), "warehouse edit"); };
    actions.onSetDefault = [this, warehouse] { ui::spawnFor(*this, _setDefaultWarehouse(warehouse), "default warehouse"); };
  }
  if (remove) actions.onDelete = [this, warehouse] { ui::spawnFor(*this, _deleteWarehouse(warehouse), "warehouse delete"); };
  if (actions.any()) {
    // The key carries the id, so the menu's view stays with its warehouse when lines are added or
    // reordered.
    second.push_back(ui::view<WarehouseRowMenu>(WarehouseRowMenuProps{.actions = actions, .isDefault = warehouse.isDefault},
                                                "warehouse-menu-" + warehousesListScreenIdText(warehouse.id)));
  }
  const std::int64_t id = warehouse.id;
  // Opening the details needs neither right, so the tap is there for everyone. The id is enough
  // for the route, hence no copy of the whole line.
  return Tappable{.key = "warehouse-" + warehousesListScreenIdText(id),
                  .onTap = [this, id] { ui::spawnFor(*this, _openDetail(id), "warehouse detail"); },
                  .label = warehouse.name,
                  .radius = BorderRadius::all(12),
                  .child = Box{.padding = EdgeInsets::all(12), .color = tones.surface,
                               .border = Border{.color = tones.border, .width = 1}, .radius = BorderRadius::all(12),
                               .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .mainAxisSize = MainAxisSize::min,
                                               .children = {Row{.gap = 10,
                                                                .children = {typeSquare(warehouse.warehouseType, 40),
                                                                             Expanded{.child = std::move(identity)},
                                                                             pill({}, shortTypeLabel(warehouse.warehouseType), color)}},
                                                            Row{.gap = 8, .children = std::move(second)}}}}};
}

// Draws the same warehouse for the grid, with its actions as buttons instead of a menu.
ui::Node WarehouseListScreen::card(ui::BuildContext& context, const WarehouseListItem& warehouse, bool manage, bool remove) {
  using namespace ui;
  const Tones tones = tonesOf(context.theme());
  const Color color = typeColor(warehouse.warehouseType);
  Nodes band{typeSquare(warehouse.warehouseType, 40),
             Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                      .children = {Text{.text = warehouse.name,
                                                        .style = {.size = 15, .weight = 700, .color = tones.strong}, .maxLines = 1},
                                                   Text{.text = warehouse.code, .style = {.size = 12, .color = tones.muted},
                                                        .maxLines = 1}}}}};
  if (warehouse.isDefault) band.push_back(defaultBadge("DEFAULT"));
  Nodes buttons;
  // Here the rule for the default warehouse is applied directly, since the card does not go
  // through `WarehouseRowMenu`. A change to that rule has to be made in both.
  const bool offerDefault = manage && !warehouse.isDefault;
  const bool offerDelete = remove && !warehouse.isDefault;
  if (manage) {
    // Edit and Set Default share the width evenly through `Expanded`, while Delete keeps its fixed
    // 36; with Edit alone the button fills the row.
    buttons.push_back(Expanded{.child = Button{.key = "warehouse-edit-" + warehousesListScreenIdText(warehouse.id), .label = "Edit", .icon = "edit",
                                               .variant = ButtonVariant::outlined,
                                               .onPressed = [this, warehouse] { ui::spawnFor(*this, _goToEdit(warehouse), "warehouse edit"); },
                                               .expand = true}});
  }
  if (offerDefault) {
    buttons.push_back(Expanded{.child = Button{.key = "warehouse-default-" + warehousesListScreenIdText(warehouse.id), .label = "Set Default",
                                               .icon = "star", .variant = ButtonVariant::outlined,
                                               .onPressed = [this, warehouse] {
                                                 ui::spawnFor(*this, _setDefaultWarehouse(warehouse), "default warehouse");
                                               },
                                               .expand = true}});
  }
  if (offerDelete) {
    buttons.push_back(IconButton{.key = "warehouse-delete-" + warehousesListScreenIdText(warehouse.id), .icon = "delete",
                                 .onPressed = [this, warehouse] { ui::spawnFor(*this, _deleteWarehouse(warehouse), "warehouse delete"); },
                                 .tooltip = "Delete", .size = 36, .color = kRed,
                                 .outline = Border{.color = tones.border, .width = 1}, .radius = 8});
  }
  Nodes body{iconLine("location_on", locationText(warehouse.city, warehouse.country), tones.muted),
             iconLine("store", branchText(warehouse.branchName), tones.muted),
             Row{.children = {pill({}, longTypeLabel(warehouse.warehouseType), color)}}, Spacer{}, statusLine(warehouse.isActive)};
  // An empty row would still add a gap of 8 below the status, so it is left out for a user without
  // actions.
  if (!buttons.empty()) body.push_back(Row{.gap = 8, .children = std::move(buttons)});
  const std::int64_t id = warehouse.id;
  return Tappable{.key = "warehouse-" + warehousesListScreenIdText(id),
                  .onTap = [this, id] { ui::spawnFor(*this, _openDetail(id), "warehouse detail"); },
                  .label = warehouse.name,
                  .radius = BorderRadius::all(12),
                  .child = Box{.color = tones.surface, .border = Border{.color = tones.border, .width = 1},
                               .radius = BorderRadius::all(12), .clip = true,
                               .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .children = {Box{.padding = EdgeInsets::all(12), .color = color.withOpacity(0.1),
                                                                .child = Row{.gap = 10, .children = std::move(band)}},
                                                            Expanded{.child = Box{.padding = EdgeInsets::all(12),
                                                                                  .child = Column{.gap = 8,
                                                                                                  .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                                  .children = std::move(body)}}}}}}};
}

// Tells a list emptied by filters, which offers a way to clear them, from one that has no lines to
// begin with.
ui::Node WarehouseListScreen::emptyState(ui::BuildContext&, const WarehousesState& state) {
  using namespace ui;
  // A search text alone is no filter here.
  const bool filtered = state.typeFilter.has_value() || state.activeFilter.has_value();
  Node content;
  if (filtered) {
    content = EmptyStateWidget{.key = "warehouses-empty", .icon = "search_off", .title = "No warehouses match your filters",
                               .message = "Try adjusting your filters", .actionLabel = "Clear filters",
                               .onAction = [this] {
                                 // The controls show what the list holds: no search, "All", "Active only".
                                 _toTop();
                                 _searchController.setText({});
                                 // The local copies are reset along with the notifier's filters;
                                 // otherwise an open panel would still mark the old type.
                                 setState([&] {
                                   _selectedType.reset();
                                   _activeOnly = true;
                                 });
                                 read(warehousesProvider.notifier()).clearFilters();
                               }};
  } else {
    content = EmptyStateWidget{.key = "warehouses-empty", .icon = "warehouse", .title = "No warehouses yet",
                               .message = "Add your first warehouse to manage inventory"};
  }
  // The message is wrapped in a scroll view inside the refresh indicator, so an empty list can be
  // refreshed as well.
  return WorkspaceRefreshIndicator{.onRefresh = [this]() -> async::Task<void> { return read(warehousesProvider.notifier()).refresh(); },
                                   .child = Scroll{.child = std::move(content)}};
}

ui::Node WarehouseListScreen::body(ui::BuildContext& context, const WarehousesState& state, bool mobile, bool manage,
                                   bool remove) {
  using namespace ui;
  // The order of these two tests matters: with no lines yet, a running load must show the
  // skeleton, not claim that there are no warehouses. Once lines are held, they stay visible
  // during a load.
  if (state.warehouses.empty() && state.isLoading) return SkeletonList{.key = "warehouses-loading", .count = 6, .showLeading = true};
  if (state.warehouses.empty()) return emptyState(context, state);
  // The item builders run later, as lines scroll into view, so they capture this copy and not the
  // `state` reference.
  const std::vector<WarehouseListItem> shown = state.warehouses;
  // One extra item stands for the next page: 20 lines with more to come give 21 items, and index
  // 20 is the trailing one. Without more pages the count is that of the lines.
  const int count = static_cast<int>(shown.size()) + (state.hasMore ? 1 : 0);
  const bool loading = state.isLoading;
  // The extra item has no size until a load is running, so the end of the list shows no spinner
  // while idle.
  auto trailing = [loading]() -> Node {
    if (!loading) return SizedBox{.width = 0.0, .height = 0.0};
    return Box{.key = "warehouses-next-page", .padding = EdgeInsets::all(16), .child = Center{.child = CircularProgress{.size = 24}}};
  };
  Node layout;
  if (!mobile && _viewMode == "grid") {
    layout = LazyGrid{.key = "warehouses-grid",
                      .itemCount = count,
                      .itemBuilder = [this, shown, manage, remove, trailing](BuildContext& c, int i) -> Node {
                        // Must come before the access to `shown`, because the last index lies one
                        // past its end while more pages remain.
                        if (i >= static_cast<int>(shown.size())) return trailing();
                        return card(c, shown[static_cast<std::size_t>(i)], manage, remove);
                      },
                      .crossAxisCount = ResponsiveBreakpoints::isDesktop(context) ? 3 : 2,
                      .childAspectRatio = 1,
                      .mainAxisSpacing = 12,
                      .crossAxisSpacing = 12,
                      .padding = EdgeInsets{},
                      .controller = &_scrollController};
  } else {
    layout = LazyList{.key = "warehouses-list",
                      .itemCount = count,
                      .itemBuilder = [this, shown, manage, remove, trailing](BuildContext& c, int i) -> Node {
                        if (i >= static_cast<int>(shown.size())) return trailing();
                        return listTile(c, shown[static_cast<std::size_t>(i)], manage, remove);
                      },
                      .estimatedExtent = 120,
                      .gap = 10,
                      .padding = EdgeInsets{},
                      .controller = &_scrollController};
  }
  return WorkspaceRefreshIndicator{.onRefresh = [this]() -> async::Task<void> { return read(warehousesProvider.notifier()).refresh(); },
                                   .child = std::move(layout)};
}

// Watches the warehouses and both rights, so a change in any of them redraws the screen, including
// which actions are offered.
ui::Node WarehouseListScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const WarehousesState& state = watch(warehousesProvider);
  const bool manage = watch(canProvider(AppAction::warehouseManage));
  const bool remove = watch(canProvider(AppAction::warehouseDelete));
  const bool mobile = ResponsiveBreakpoints::isMobile(context);
  Nodes column{header(context, mobile)};
  // The panel is left out of the tree while closed. Its values survive because they are fields of
  // the screen.
  if (_showFilters) column.push_back(filterPanel(context, mobile));
  column.push_back(statsBar(context, state, mobile));
  // The body takes the height left by the parts above it, which gives the lazy list or grid a
  // bounded area to scroll in.
  column.push_back(Expanded{.child = body(context, state, mobile, manage, remove)});
  Nodes layers{Box{.padding = EdgeInsets::all(mobile ? 12 : 16),
                   .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)}}};
  if (manage) {
    // Added after the page's content, so it is drawn on top of it, and only for users who may
    // manage warehouses.
    layers.push_back(Positioned{.right = 16.0, .bottom = 16.0,
                                .child = AdaptiveFloatingActionButton{
                                    .key = "warehouses-new",
                                    .onPressed = [this] { ui::spawnFor(*this, _goToCreate(), "warehouse create"); },
                                    .icon = "add",
                                    .label = "New Warehouse"}});
  }
  return SnackBarHost{.child = Box{.color = context.theme().colors.background,
                                   .child = Stack{.fit = StackFit::expand, .children = std::move(layers)}}};
}
