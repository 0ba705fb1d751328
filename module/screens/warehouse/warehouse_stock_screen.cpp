/*
 * Shows the stock lines of the warehouses as a searchable, filterable list or grid that loads page
 * by page. The lines and paging flags live in allStockItemsProvider; the screen keeps its own copy
 * of the filter choices, seeds it from the provider when it opens, and pushes each change back
 * through _applyFilters, _onSearch or _clearFilters. build watches the provider and lays out
 * header, filter panel, stats and body from it. Tapping a line opens a details sheet, which closes
 * with a choice that openDetails then acts on: go to the adjustment page, or pick the unit this
 * warehouse counts the product in.
 */
#include "screens/warehouse/warehouse_stock_screen.hpp"

#include <array>
#include <charconv>
#include <utility>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/business_locale.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/saved_or_kept.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "providers/product_providers.hpp"
#include "screens/shared/product_packs.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/warehouse/warehouse_look.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/resizable_sheet.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;
using warehouse_look::kAmber;
using warehouse_look::kBlue;
using warehouse_look::kGreen;
using warehouse_look::kGrey;
using warehouse_look::kRed;

// Nothing else here refers to this constant; defining it is what ties the screen to the warehouse
// module, so it must stay even though it looks unused.
const ScreenRegistration<WarehouseStockScreen> kWarehouseStockScreen{ScreenModule::warehouse};

// These two tint only the Reserved and Avg Cost cards of the details sheet; the other accents come
// from the shared warehouse palette.
constexpr Color kOrange = Color::rgb(0xFF9800);
constexpr Color kPurple = Color::rgb(0x9C27B0);

// One entry of the expiry filter. A null days value means no expiry limit, which is also how
// _expiringDays and the dropdown value express it.
struct ExpiryChoice {
  std::optional<std::int64_t> days;
  const char* label;
};
// The dropdown shows these in array order, so the unlimited choice comes first. The array size is
// part of the type and has to be raised when an entry is added.
const std::array<ExpiryChoice, 5> kExpiryChoices{{{std::nullopt, "All"},
                                                  {7, "Expiring in 7 days"},
                                                  {14, "Expiring in 14 days"},
                                                  {30, "Expiring in 30 days"},
                                                  {60, "Expiring in 60 days"}}};

std::string idText(std::int64_t id) { return std::to_string(id); }

// Works byte by byte. The cast to unsigned char is needed because std::toupper has undefined
// behaviour for negative values, which a plain char can hold for bytes outside ASCII.
std::string warehouseStockScreenUpper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Counts the rows only when the value is settled. While it is loading or has failed the result is
// 0, even if an earlier list is still held, so the caller shows no count rather than a stale one.
std::size_t lengthOf(const state::AsyncValue<std::vector<nlohmann::json>>& value) {
  const auto* held = value.valueOrNull();
  return held && !value.isLoading() && !value.hasError() ? held->size() : 0;
}

// A small pill whose background is the text colour at 12% opacity, so one colour argument sets
// both.
Node badge(const std::string& key, const std::string& text, Color color) {
  return Box{.padding = EdgeInsets::symmetric(8, 3), .color = color.withOpacity(0.12),
             .radius = BorderRadius::all(10),
             .child = Text{.key = key, .text = text, .style = {.size = 11, .weight = 600, .color = color}, .maxLines = 1}};
}

// A caption above its value, each limited to one line so that figures placed side by side keep the
// same height.
Node figure(const std::string& caption, const std::string& value, Color valueColor, Color muted) {
  return Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                .children = {Text{.text = caption, .style = {.size = 11, .color = muted}, .maxLines = 1},
                             Text{.text = value, .style = {.size = 13, .weight = 600, .color = valueColor}, .maxLines = 1}}};
}

// The sheet's closing choices: what runs once it has closed.
const std::string kAdjustChoice = "adjust";
const std::string kUnitChoice = "unit";

// The contents of the details sheet. It owns a copy of the line, so a refresh of the list behind
// it does not change what it shows. It performs no action itself: its buttons close the popup with
// a choice, and openDetails carries that choice out afterwards.
struct StockDetailsSheet {
  StockItem line;
  bool mayAdjust = false;

  Node build(BuildContext& context) const;
};

// Background, border and caption are derived from the one accent colour, at 8%, 25% and full
// opacity, while the value itself stays in the theme's strong tone.
Node summaryCard(const std::string& label, const std::string& value, const std::string& caption, Color color, const KitTones& tones) {
  return Box{.padding = EdgeInsets::all(12), .color = color.withOpacity(0.08),
             .border = Border{.color = color.withOpacity(0.25), .width = 1}, .radius = BorderRadius::all(12),
             .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                             .children = {Text{.text = label, .style = {.size = 11, .color = tones.muted}},
                                          Text{.text = value, .style = {.size = 18, .weight = 700, .color = tones.strong}, .maxLines = 1},
                                          Text{.text = caption, .style = {.size = 11, .color = color}}}}};
}

// The label has a fixed width of 100, so the values of rows stacked on each other start at the
// same position; the value takes the remaining width.
Node infoRow(const std::string& icon, const std::string& label, const std::string& value, const KitTones& tones) {
  return Row{.gap = 8,
             .children = {Icon{.name = icon, .size = 16, .color = tones.muted},
                          SizedBox{.width = 100.0, .child = Text{.text = label, .style = {.size = 13, .color = tones.muted}}},
                          Expanded{.child = Text{.text = value, .style = {.size = 13, .weight = 500, .color = tones.strong}}}}};
}

// Builds the sheet top to bottom: title, four summary cards in two rows, optional details, the
// counting unit and the buttons. The button callbacks hold the context by reference, so they are
// valid only while the popup that supplied it is open.
Node StockDetailsSheet::build(BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  Nodes rows;
  rows.push_back(Row{.gap = 12,
                     .children = {Box{.width = 44.0, .height = 44.0, .color = kBlue.withOpacity(0.12), .radius = BorderRadius::all(10),
                                      .child = Center{.child = Icon{.name = "inventory_2", .size = 24, .color = kBlue}}},
                                  Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start,
                                                           .mainAxisSize = MainAxisSize::min,
                                                           .children = {Text{.key = "stock-details-name", .text = line.productName,
                                                                             .style = {.size = 18, .weight = 700, .color = tones.strong}},
                                                                        Text{.text = line.warehouseName,
                                                                             .style = {.size = 13, .color = tones.muted}}}}}}});
  rows.push_back(Row{.gap = 12,
                     .children = {Expanded{.child = summaryCard("On Hand", line.quantityWithUnit(line.quantityOnHand), "units", kBlue, tones)},
                                  Expanded{.child = summaryCard("Available", line.quantityWithUnit(line.quantityAvailable), "units", kGreen,
                                                                tones)}}});
  rows.push_back(Row{.gap = 12,
                     .children = {Expanded{.child = summaryCard("Reserved", line.quantityWithUnit(line.quantityReserved), "units",
                                                                kOrange, tones)},
                                  Expanded{.child = summaryCard("Avg Cost", PriceFormatter::format(line.averageCost), "per unit", kPurple,
                                                                tones)}}});
  if (line.batchNumber || line.expiryDate || line.locationCode) {
    rows.push_back(Divider{});
    rows.push_back(Text{.text = "Additional Information", .style = {.size = 15, .weight = 700, .color = tones.strong}});
    // The number can be present yet blank, so it is tested for both before a row is added.
    if (line.batchNumber && !line.batchNumber->empty()) rows.push_back(infoRow("qr_code", "Batch Number", *line.batchNumber, tones));
    if (line.expiryDate) rows.push_back(infoRow("event", "Expiry Date", stockExpiryText(*line.expiryDate), tones));
    if (line.locationCode) rows.push_back(infoRow("place", "Location", *line.locationCode, tones));
    if (line.reorderPoint) rows.push_back(infoRow("low_priority", "Reorder Point", reorderPointText(*line.reorderPoint), tones));
  }
  // The counting unit box appears only for users who may adjust stock, the same permission that
  // openDetails checks again before it acts on the choice.
  if (mayAdjust) {
    rows.push_back(Box{.padding = EdgeInsets::all(12), .color = tones.surface,
                       .border = Border{.color = tones.border, .width = 1}, .radius = BorderRadius::all(12),
                       .child = Row{.gap = 12,
                                    .children = {Icon{.name = "straighten", .size = 22, .color = kBlue},
                                                 Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start,
                                                                          .mainAxisSize = MainAxisSize::min,
                                                                          .children = {Text{.key = "stock-details-counted",
                                                                                            .text = "Counted here in " + countedHereIn(line),
                                                                                            .style = {.size = 14, .weight = 600,
                                                                                                      .color = tones.strong}},
                                                                                       Text{.text = "How this warehouse shows and enters this product",
                                                                                            .style = {.size = 12, .color = tones.muted}}}}},
                                                 Button{.key = "stock-details-change-unit", .label = "Change",
                                                        .variant = ButtonVariant::text,
                                                        .onPressed = [&context] { closePopup(context, kUnitChoice); }}}}});
  }
  // Close passes no value, so openDetails receives an empty choice and stops there. With only this
  // button the row is filled by it; with the adjust button added, the two share the width equally.
  Nodes buttons{Expanded{.child = Button{.key = "stock-details-close", .label = "Close", .icon = "close",
                                         .variant = ButtonVariant::outlined,
                                         .onPressed = [&context] { closePopup(context); }, .expand = true}}};
  if (mayAdjust) {
    buttons.push_back(Expanded{.child = Button{.key = "stock-details-adjust", .label = "Adjust Stock", .icon = "edit",
                                               .onPressed = [&context] { closePopup(context, kAdjustChoice); }, .expand = true}});
  }
  rows.push_back(Row{.gap = 12, .children = std::move(buttons)});
  return Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(rows)};
}


}  // namespace

// ---- rules ----

StockLineStatus stockLineStatus(const StockItem& line) {
  // The quantity is tested before the low flag, so a line with 0 on hand that is also flagged low
  // reads as out. A negative quantity counts as out too. A line with 3 on hand is low or in stock
  // purely by its isLowStock flag; no threshold is compared here.
  if (line.quantityOnHand <= 0) return StockLineStatus::out;
  if (line.isLowStock) return StockLineStatus::low;
  return StockLineStatus::in;
}

std::string stockLineStatusShort(StockLineStatus status) {
  switch (status) {
    case StockLineStatus::out: return "Out";
    case StockLineStatus::low: return "Low";
    case StockLineStatus::in: return "In";
  }
  // Reached only if the value is none of the named statuses. The switch has no default branch,
  // which lets a compiler warn when a new status is added without a text.
  return "In";
}

// The wording for grid cards, which give the badge a row of its own; list tiles use the short form
// beside the product name. Both must cover the same statuses.
std::string stockLineStatusLong(StockLineStatus status) {
  switch (status) {
    case StockLineStatus::out: return "Out of Stock";
    case StockLineStatus::low: return "Low Stock";
    case StockLineStatus::in: return "In Stock";
  }
  return "In Stock";
}

// The colour tints the icon, its background and the badge, so a line's state looks the same in the
// list and in the grid.
Color stockLineStatusColor(StockLineStatus status) {
  switch (status) {
    case StockLineStatus::out: return kRed;
    case StockLineStatus::low: return kAmber;
    case StockLineStatus::in: return kGreen;
  }
  return kGreen;
}

// Turns the instant into a local calendar day before formatting it. Without that step an expiry
// close to midnight could be shown as the day before or after.
std::string stockExpiryText(Timestamp expiry) {
  const Date day = localDateOf(expiry);
  return BusinessLocale::date(day);
}

// Writes the number in its shortest exact form but always recognisable as a decimal: 5 becomes "5"
// and then "5.0", while 2.5 is left alone. The search for e and n keeps ".0" off exponent forms
// and off inf and nan. The buffer of 64 characters is ample for the shortest form of a double, so
// the conversion result is used without an error check.
std::string reorderPointText(double reorderPoint) {
  std::array<char, 64> buffer{};
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), reorderPoint);
  std::string text(buffer.data(), written.ptr);
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text + " " + countNoun(reorderPoint, "unit");
}

// Names the unit the line is counted in. A counting unit is used only if its name is not blank and
// its factor is positive and not 1, because a factor of 1 is no different from the base unit. So
// "Box" with factor 12 gives "Box", while "Box" with factor 1 falls back to the product's unit
// name, or to "single items" if that is missing or empty.
std::string countedHereIn(const StockItem& line) {
  if (line.countingUnitName && !trimText(*line.countingUnitName).empty() && line.countingUnitFactor != 1 &&
      line.countingUnitFactor > 0) {
    return *line.countingUnitName;
  }
  if (line.unitName && !line.unitName->empty()) return *line.unitName;
  return "single items";
}

// A base unit shows just its name. A pack adds its size in base units: a pack "Box" with factor 12
// starts as "Box (12 " and ends with the lower-case label for that quantity of the base word.
std::string countingOptionTitle(const PackUnitOption& option, const std::string& baseWord) {
  if (!option.pack) return option.name;
  return option.name + " (" + formatQuantity(option.factor) + " " + lowerText(unitLabel(baseWord, "quantity", "", option.factor)) + ")";
}

// Decides which radio button is filled. The test for a usable unit is the same as in
// countedHereIn, and the two have to change together or the sheet and the dialog would disagree.
// The base option is current exactly when the line has no usable unit; a pack is current only if
// both ids exist and are equal, so a missing id marks nothing.
bool isCurrentCountingUnit(const PackUnitOption& option, const StockItem& line) {
  const bool lineHasUnit = line.countingUnitName && !trimText(*line.countingUnitName).empty() && line.countingUnitFactor != 1 &&
                           line.countingUnitFactor > 0;
  if (!option.pack) return !lineHasUnit;
  return lineHasUnit && option.unitId && line.countingUnitId && *option.unitId == *line.countingUnitId;
}

// ---- the screen ----

void WarehouseStockScreen::initState() {
  // The provider can still hold filters from an earlier visit. Copying them into the fields makes
  // the controls match the lines already loaded; otherwise the screen would show them as
  // unfiltered.
  const AllStockItemsState& held = read(allStockItemsProvider);
  _selectedWarehouseId = held.warehouseId;
  _lowStockOnly = held.lowStockOnly.value_or(false);
  _expiringDays = held.expiringDays;
  _searchController.setText(held.searchQuery.value_or(""));
  // The load is put off until after the frame rather than started while the screen is still being
  // set up. The lifetime token is captured with it, so the callback does nothing if the screen has
  // gone by then.
  afterFrame([this, alive = lifetime()] {
    if (alive) async::spawn(read(warehousesProvider.notifier()).loadWarehouses(), "warehouse filter options");
  });
  // When the server becomes reachable again, both the warehouse options and the stock lines are
  // fetched anew. The two loads are spawned separately, so neither waits for the other.
  serverReturn_.start(lifetime(), [this] {
    async::spawn(read(warehousesProvider.notifier()).refresh(), "warehouses after reconnect");
    async::spawn(read(allStockItemsProvider.notifier()).refresh(), "stock lines after reconnect");
  },
                      ServerReturnReload::On::serverReturn);
}

// Sends the full set of filters from the fields, so callers must update those fields first. The
// pending search is cancelled because the current text is included here; left running, it would
// fire a second request for text that has already been applied.
void WarehouseStockScreen::_applyFilters() {
  _searchDebounce.cancel();
  const std::string text = trimText(_searchController.text());
  // An unset filter is sent as null, not as false or an empty string: switching the low stock
  // toggle off means "do not filter", not "only lines that are not low".
  StockItemFilters filters{.warehouseId = _selectedWarehouseId,
                           .lowStockOnly = _lowStockOnly ? std::optional<bool>(true) : std::nullopt,
                           .expiringDays = _expiringDays,
                           .searchQuery = text.empty() ? std::nullopt : std::optional<std::string>(text)};
  read(allStockItemsProvider.notifier()).applyFilters(std::move(filters));
}

// Runs on each edit of the search field. The empty setState is there for the rebuild alone, since
// the clear button and the empty message depend on the text held by the controller, while the
// query itself waits for the debounce.
void WarehouseStockScreen::_onSearch(const std::string& text) {
  setState([] {});
  // The text is captured by value because the call runs later, and the lifetime is checked first
  // because the screen may have closed during the wait.
  _searchDebounce.call([this, alive = lifetime(), text] {
    if (alive.alive()) read(allStockItemsProvider.notifier()).searchItems(text);
  });
}

// Cancels the pending search before anything is reset; otherwise a word typed just before the tap
// would be searched for after the filters were cleared. The fields and the provider are both
// reset, as each keeps its own copy.
void WarehouseStockScreen::_clearFilters() {
  _searchDebounce.cancel();
  _searchController.setText({});
  setState([&] {
    _selectedWarehouseId.reset();
    _lowStockOnly = false;
    _expiringDays.reset();
  });
  read(allStockItemsProvider.notifier()).clearFilters();
}

// Looks at the screen's own fields, so it answers at once, even while the debounce still holds a
// search back. A text made only of spaces does not count as a filter.
bool WarehouseStockScreen::_hasActiveFilters() const {
  return !trimText(_searchController.text()).empty() || _selectedWarehouseId || _lowStockOnly || _expiringDays;
}

// Asks for the next page. Scrolling can trigger this many times near the end, so it returns while
// a load is running or when no lines are left, which keeps requests from piling up.
void WarehouseStockScreen::_onScroll() {
  const AllStockItemsState& held = read(allStockItemsProvider);
  if (held.isLoading || !held.hasMore) return;
  async::spawn(read(allStockItemsProvider.notifier()).loadItems(), "next stock line page");
}

// The route carries only the product id, so the page it opens is not told which warehouse's line
// was tapped.
void WarehouseStockScreen::_showStockAdjustmentDialog(const StockItem& line) {
  pushFromPage(context(), "/products/" + idText(line.productId) + "/stock-adjustment");
}

// Starts the coroutine and returns at once, which lets a plain tap callback use it.
void WarehouseStockScreen::_showStockDetails(const StockItem& line) { spawnFor(*this, openDetails(line), "stock details"); }

// Takes the line by value: the coroutine is suspended while the sheet is open, and a reference
// into the list could dangle once the list is reloaded. The sheet only reports a choice, and the
// follow-up starts after it has closed, so the page or dialog does not open on top of it.
async::Task<void> WarehouseStockScreen::openDetails(StockItem line) {
  const auto alive = lifetime();
  // The permission is read once and stays fixed for this sheet, so the buttons shown and the check
  // after closing agree with each other.
  const bool mayAdjust = read(canProvider(AppAction::stockAdjust));
  const ResizableSheetOptions options{.initialHeightFactor = 0.7, .minHeightFactor = 0.5, .maxHeightFactor = 0.9};
  // The builder captures this shared pointer, so the controller lives as long as the builder does.
  // The drag area and the scroll view must get the same controller, so that dragging the sheet and
  // scrolling its contents work from one position.
  auto scroll = std::make_shared<ScrollController>();
  OverlayBuilder builder = [line, mayAdjust, scroll](BuildContext& c) -> Node {
    const StockDetailsSheet sheet{line, mayAdjust};
    return SheetDragArea{.controller = scroll.get(),
                         .child = Scroll{.controller = scroll.get(),
                                         .child = Box{.padding = EdgeInsets::only(20, 4, 20, 20), .child = sheet.build(c)}}};
  };
  const std::optional<std::string> choice = co_await showResizableSheet<std::string>(context(), options, builder);
  // After the wait the screen may be gone, so the lifetime is tested before any member is used. An
  // empty choice means the sheet was closed without picking an action.
  if (!alive || !choice || !mayAdjust) co_return;
  if (*choice == kAdjustChoice) {
    _showStockAdjustmentDialog(line);
  } else if (*choice == kUnitChoice) {
    co_await _chooseCountingUnit(line);
  }
}

// Runs in order: load the product, offer its units, save the pick, reload the lines from the
// device's copy, then report. The screen can close during any of these waits, so the lifetime is
// checked after each one before the context or a provider is touched. The line is a copy for the
// same reason.
async::Task<void> WarehouseStockScreen::_chooseCountingUnit(StockItem line) {
  const auto alive = lifetime();
  auto products = read(productRepositoryProvider);
  // Kept optional so that it can be declared outside the try block and still show afterwards
  // whether the load succeeded. The error text is only stored in the handler; the message is shown
  // after the lifetime check.
  std::optional<Product> product;
  std::string failure;
  try {
    product = co_await products->getProduct(line.productId);
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive) co_return;
  if (!product) {
    AppSnackBar::showError(context(), failure);
    co_return;
  }
  const PackProduct packs = packProductOf(*product);
  const std::vector<PackUnitOption> options = PackUnits::optionsFor(packs);
  // With fewer than two options there is nothing to choose between, so the user is told where
  // packs are added instead of seeing a dialog with a single entry.
  if (options.size() < 2) {
    AppSnackBar::showError(context(), product->name + " has no packs yet. Add one on the product (Units & packs).");
    co_return;
  }
  const std::string baseWord = product->unit && !product->unit->name.empty() ? product->unit->name : "unit";
  const std::string title = "Count " + product->name + " at " + line.warehouseName + " in";
  DialogOptions dialog{.maxWidth = 440};
  // What the entries need is captured by value, so the builder can run again while the dialog is
  // open without relying on this coroutine's locals.
  OverlayBuilder builder = [options, packs, line, baseWord, title](BuildContext& c) -> Node {
    const KitTones tones = kitTones(c.theme());
    Nodes entries{Box{.padding = EdgeInsets::only(20, 20, 20, 8),
                      .child = Text{.text = title, .style = {.size = 17, .weight = 700, .color = tones.strong}}}};
    for (std::size_t i = 0; i < options.size(); ++i) {
      const PackUnitOption& option = options[i];
      const bool current = isCurrentCountingUnit(option, line);
      // The preview shows the same quantity on hand expressed in each option. The base unit is
      // passed as null, since only a pack counts as a separate counting unit.
      const std::optional<PackUnitOption> counting = option.pack ? std::optional<PackUnitOption>(option) : std::nullopt;
      const std::string reads = "Reads as " + PackUnits::describe(packs, line.quantityOnHand, counting);
      const int index = static_cast<int>(i);
      // The dialog closes with the position of the entry, not the unit itself. That position is
      // later used on the same options vector, so entries must be added in its order and none may
      // be skipped.
      entries.push_back(Tappable{
          .key = "counting-unit-" + std::to_string(i), .onTap = [&c, index] { closePopup(c, index); },
          .label = option.name,
          .child = Box{.padding = EdgeInsets::symmetric(20, 10),
                       .child = Row{.gap = 12,
                                    .children = {Icon{.name = current ? "radio_button_checked" : "radio_button_unchecked", .size = 20,
                                                      .color = current ? kBlue : tones.muted},
                                                 Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start,
                                                                          .mainAxisSize = MainAxisSize::min,
                                                                          .children = {Text{.text = countingOptionTitle(option, baseWord),
                                                                                            .style = {.size = 14, .weight = 600,
                                                                                                      .color = tones.strong}},
                                                                                       Text{.text = reads,
                                                                                            .style = {.size = 12, .color = tones.muted}}}}}}}}});
    }
    entries.push_back(SizedBox{.height = 12.0});
    return Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(entries)};
  };
  const std::optional<int> picked = co_await showDialog<int>(context(), dialog, builder);
  // Dismissing the dialog gives no value. The range is checked before the cast to an unsigned
  // index, where a negative number would turn into a huge one.
  if (!alive || !picked || *picked < 0 || *picked >= static_cast<int>(options.size())) co_return;
  const PackUnitOption chosen = options[static_cast<std::size_t>(*picked)];
  auto repository = read(warehouseRepositoryProvider);
  // The variable is reused for the save, so any earlier text is removed first.
  failure.clear();
  bool saved = false;
  std::string key;
  try {
    // The returned key identifies this write and is used below to ask whether it is still waiting
    // on the device. The flag is set only after the call has returned without throwing.
    key = co_await repository->setCountingUnit(chosen, line.productId, line.warehouseId);
    saved = true;
  } catch (const std::exception& error) {
    failure = failureText(error, FailedWork::write);
  }
  if (!alive) co_return;
  // A refused unit has been put back on the device's copy: the lines show the unit in force either way.
  try {
    co_await read(allStockItemsProvider.notifier()).refreshFromCache();
  } catch (const std::exception& error) {
    // If the save had already failed, its message is kept, as it is the one the user needs. If
    // only the reload failed, that error is reported in place of the success message, so from here
    // on the flag means that both steps worked.
    if (saved) failure = failureText(error);
    saved = false;
  }
  if (!alive) co_return;
  if (!saved) {
    AppSnackBar::showError(context(), failure);
    co_return;
  }
  // Queued (offline, or its answer lost), the unit is in force here and waits on the device to be sent.
  const bool kept = co_await writeWaitsOnDevice(key);
  if (!alive) co_return;
  // The message tells a change the server has taken from one that is only kept on the device for
  // now.
  showSavedOrKept(context(), kept, line.warehouseName + " now counts " + product->name + " in " + lowerText(chosen.name));
}

// Builds the title, the actions and the search field. A phone gets icon-only actions in a strip
// that scrolls sideways, while wider layouts show labelled buttons beside the title. Actions the
// user has no permission for are left out rather than disabled.
Node WarehouseStockScreen::header(BuildContext& context, bool compact, bool mayTransfer, bool mayTake) {
  const Theme& theme = context.theme();
  const KitTones tones = kitTones(theme);
  auto headerBtn = [](std::string key, std::string icon, std::string label, std::string tooltip, bool active,
                std::function<void()> onTap) -> Node {
    return warehouse_look::HeaderButton{std::move(key), std::move(icon), std::move(label), std::move(tooltip), active,
                                        std::move(onTap)};
  };
  // The view button shows the mode a tap leads to, not the current one: in grid mode it carries
  // the list icon and the text "List View".
  const bool grid = _viewMode == "grid";
  // The explicit this-> is needed because the method's parameter, also called context, hides the
  // member function. It also means the context is looked up when the button is pressed, not kept
  // from this build.
  auto transfer = [this] { pushFromPage(this->context(), "/warehouse/transfers"); };
  auto take = [this] { pushFromPage(this->context(), "/warehouse/stock-takes"); };
  // Reads the mode again at the moment of the tap instead of using the value computed for this
  // build, so two quick taps return to the starting mode.
  auto toggleView = [this] { setState([&] { _viewMode = _viewMode == "grid" ? "list" : "grid"; }); };
  auto toggleFilters = [this] { setState([&] { _showFilters = !_showFilters; }); };
  // The filter and refresh buttons are created once and then moved into one of the two layouts
  // below. Only one branch runs, so neither is used after it has been moved from.
  Node filters = headerBtn("stock-filters", "tune", "", "Filters", _showFilters, toggleFilters);
  Node refresh = WorkspaceRefreshButton{.key = "stock-refresh", .icon = "refresh", .tooltip = "Refresh",
                                        .onPressed = [this]() -> async::Task<void> { return read(allStockItemsProvider.notifier()).refresh(); },
                                        .variant = RefreshButtonVariant::outlined};
  Node title = Text{.text = "Stock Management",
                    .style = theme.text.titleLarge.merge({.size = compact ? 20.0 : 24.0, .weight = 700, .color = tones.strong}),
                    .maxLines = 1};
  Node search = TextField{.key = "stock-search",
                          .controller = &_searchController,
                          .hint = compact ? "Search products..." : "Search by product, batch, location...",
                          .prefixIcon = "search",
                          .clearButton = true,
                          .onChanged = [this](const std::string& text) { _onSearch(text); }};
  Nodes rows;
  if (compact) {
    rows.push_back(Row{.gap = 8, .children = {Expanded{.child = std::move(title)}, std::move(filters), std::move(refresh)}});
    Nodes icons;
    // In the compact strip the label is empty and the text goes into the tooltip; the wide layout
    // does the opposite. The keys are the same in both, so a button can be found by its key
    // whatever the width.
    if (mayTransfer) icons.push_back(headerBtn("stock-transfer", "swap_horiz", "", "Transfer", false, transfer));
    if (mayTake) icons.push_back(headerBtn("stock-take", "inventory", "", "Stock Take", false, take));
    icons.push_back(headerBtn("stock-view", grid ? "view_list" : "grid_view", "", grid ? "List View" : "Grid View", false, toggleView));
    rows.push_back(TavrinHorizontalScroller{.key = "stock-actions", .children = std::move(icons)});
  } else {
    Nodes buttons;
    if (mayTransfer) buttons.push_back(headerBtn("stock-transfer", "swap_horiz", "Transfer", "", false, transfer));
    if (mayTake) buttons.push_back(headerBtn("stock-take", "inventory", "Stock Take", "", false, take));
    buttons.push_back(headerBtn("stock-view", grid ? "view_list" : "grid_view", "", grid ? "List View" : "Grid View", false, toggleView));
    buttons.push_back(std::move(filters));
    buttons.push_back(std::move(refresh));
    rows.push_back(Row{.gap = 8, .children = {Expanded{.child = std::move(title)},
                                              Row{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = std::move(buttons)}}});
  }
  rows.push_back(std::move(search));
  return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(rows)};
}

// Each control follows the same path: setState stores the pick in a field, then _applyFilters
// sends the fields to the provider. The order matters, as _applyFilters reads those fields and
// would otherwise send the old value.
Node WarehouseStockScreen::filterPanel(BuildContext& context, bool compact) {
  const KitTones tones = kitTones(context.theme());
  // Watched rather than read, because the warehouses are loaded after the first frame and the
  // options have to appear once they arrive.
  const WarehousesState& warehouses = watch(warehousesProvider);
  std::vector<DropdownOption> options{{.value = std::nullopt, .label = "All Warehouses"}};
  for (const auto& warehouse : warehouses.warehouses) {
    options.push_back({.value = idText(warehouse.id), .label = warehouse.name, .subtitle = warehouse.code,
                       .searchText = warehouse.name + " " + warehouse.code + " " + warehouse.city + " " + warehouse.country});
  }
  Node warehouse = SearchableDropdownField{
      .key = "stock-warehouse-filter", .options = std::move(options),
      .value = _selectedWarehouseId ? std::optional<std::string>(idText(*_selectedWarehouseId)) : std::nullopt,
      .onChanged = [this](const std::optional<std::string>& picked) {
        // The dropdown works with text, so an id of 12 goes out as "12" through idText and is
        // parsed back here. The parse relies on the option values above being written from
        // numbers; the "All Warehouses" entry has no value and clears the filter.
        setState([&] { _selectedWarehouseId = picked ? std::optional<std::int64_t>(std::stoll(*picked)) : std::nullopt; });
        _applyFilters();
      },
      .hintText = "All Warehouses", .searchHintText = "Search warehouses", .clearable = true};
  // A toggle: the shared selectable chip ignores a tap while selected, so the plain chip is used.
  Node lowStock = Row{.children = {Chip{.key = "stock-low-filter", .label = "Low Stock Only", .selected = _lowStockOnly,
                                        .onPressed = [this] {
                                          setState([&] { _lowStockOnly = !_lowStockOnly; });
                                          _applyFilters();
                                        },
                                        .tint = kAmber}}};
  std::vector<DropdownOption> windows;
  for (const auto& choice : kExpiryChoices) {
    // Null stays null for "All", and 14 days becomes "14". The selected value below is written in
    // the same way, which is what lets the dropdown match it to an entry.
    windows.push_back({.value = choice.days ? std::optional<std::string>(std::to_string(*choice.days)) : std::nullopt,
                       .label = choice.label});
  }
  Node expiry = Dropdown{.key = "stock-expiry-filter",
                         .value = _expiringDays ? std::optional<std::string>(std::to_string(*_expiringDays)) : std::nullopt,
                         .options = std::move(windows),
                         .onChanged = [this](const std::optional<std::string>& picked) {
                           setState([&] { _expiringDays = picked ? std::optional<std::int64_t>(std::stoll(*picked)) : std::nullopt; });
                           _applyFilters();
                         },
                         .hint = "All"};
  // Captures by reference, which is fine because it is called only during this method and is not
  // stored in the tree. Labels keep their case on a phone and are upper-cased in the wide layout.
  auto labelled = [&](const std::string& label, Node control) -> Node {
    return Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = {Text{.text = compact ? label : warehouseStockScreenUpper(label), .style = {.size = 11, .weight = 600, .color = tones.muted}},
                               std::move(control)}};
  };
  Node content;
  if (compact) {
    Nodes rows{labelled("Warehouse", std::move(warehouse)), labelled("Stock Status", std::move(lowStock)),
               labelled("Expiry", std::move(expiry))};
    // Unlike _hasActiveFilters this leaves out the search text, so the button appears only when
    // one of the panel's own filters is set. Pressing it still clears the search as well.
    if (_selectedWarehouseId || _lowStockOnly || _expiringDays) {
      rows.push_back(Row{.mainAxisAlignment = MainAxisAlignment::end,
                         .children = {Button{.key = "stock-clear-all", .label = "Clear all filters", .variant = ButtonVariant::text,
                                             .onPressed = [this] { _clearFilters(); }, .foreground = kRed}}});
    }
    content = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                     .children = std::move(rows)};
  } else {
    content = Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                  .children = {Expanded{.child = labelled("Warehouse", std::move(warehouse))},
                               Expanded{.child = labelled("Stock Status", std::move(lowStock))},
                               Expanded{.child = labelled("Expiry", std::move(expiry))}}};
  }
  return Box{.key = "stock-filter-panel", .padding = EdgeInsets::all(12), .color = tones.surface,
             .border = Border{.color = tones.border, .width = 1}, .radius = BorderRadius::all(12), .child = std::move(content)};
}

// A summary strip above the lines. The first count follows the current filters through the state
// passed in, while the low stock and expiring counts come from providers of their own.
Node WarehouseStockScreen::statsBar(BuildContext& context, const AllStockItemsState& state, bool compact) {
  const KitTones tones = kitTones(context.theme());
  // Prefers the total reported for the query, because the items are only the pages loaded so far:
  // with 120 matches and 50 loaded it shows 120. Without a total it falls back to 50.
  const std::int64_t lines = state.totalCount.value_or(static_cast<std::int64_t>(state.items.size()));
  const auto& lowStock = watch(lowStockSummaryProvider);
  // Follows the same rule as lengthOf, so loading or failure gives 0, but the count is a field of
  // the summary here and not the size of a list.
  const std::size_t low = lowStock.valueOrNull() && !lowStock.isLoading() && !lowStock.hasError() ? lowStock.valueOrNull()->lines : 0;
  const std::size_t expiring = lengthOf(watch(expiringSoonProvider));
  // A new divider is built for each use. The fixed height of 16 gives the vertical line its
  // length.
  auto divider = [&] { return SizedBox{.height = 16.0, .child = Divider{.axis = Axis::vertical, .color = tones.border}}; };
  Nodes items{Text{.key = "stock-count", .text = countText(lines, "product"), .style = {.size = 13, .weight = 600, .color = tones.strong}},
              divider(),
              Text{.key = "stock-low-count", .text = std::to_string(low) + " low stock",
                   .style = {.size = 13, .weight = 600, .color = low == 0 ? kGrey : kAmber}}};
  // The expiring count is left out when it is 0, whereas a low stock count of 0 stays visible in
  // grey.
  if (expiring > 0) {
    items.push_back(divider());
    items.push_back(Text{.key = "stock-expiring-count", .text = std::to_string(expiring) + " expiring soon",
                         .style = {.size = 13, .weight = 600, .color = kAmber}});
  }
  // When idle this is an empty box of zero size, so both layouts can append the node without a
  // test of their own.
  Node spinner = state.isLoading ? Node(SizedBox{.key = "stock-loading", .width = 14.0, .height = 14.0,
                                                 .child = CircularProgress{.size = 14, .strokeWidth = 2}})
                                 : Node(SizedBox{.width = 0.0, .height = 0.0});
  if (compact) {
    items.push_back(std::move(spinner));
    return TavrinHorizontalScroller{.key = "stock-stats", .children = std::move(items), .spacing = 12};
  }
  // Pushes the spinner to the far end of the row. The compact strip scrolls sideways and has no
  // spare width to hand out, so the spinner simply follows the counts there.
  items.push_back(Spacer{});
  items.push_back(std::move(spinner));
  return Row{.key = "stock-stats", .gap = 12, .children = std::move(items)};
}

// Tells an empty result caused by filters, which offers a way to clear them, from a stock list
// that has no lines to show, where there is nothing to undo.
Node WarehouseStockScreen::emptyState(BuildContext&) {
  if (_hasActiveFilters()) {
    return EmptyStateWidget{.key = "stock-empty", .icon = "search_off", .title = "No stock items match your filters",
                            .message = "Try adjusting your filters", .actionLabel = "Clear filters",
                            .onAction = [this] { _clearFilters(); }};
  }
  return EmptyStateWidget{.key = "stock-empty", .icon = "inventory", .title = "No stock items found",
                          .message = "Stock items will appear when products are added to warehouses"};
}

// One row of the list view. The callbacks capture the line by value, because they run long after
// this call and the reference may no longer be valid. Keys use the line's own id and not the
// product's, since the same product can be stocked in several warehouses.
Node WarehouseStockScreen::listTile(BuildContext& context, const StockItem& line, bool mayAdjust) {
  const KitTones tones = kitTones(context.theme());
  const StockLineStatus status = stockLineStatus(line);
  const Color color = stockLineStatusColor(status);
  Nodes place{Icon{.name = "warehouse", .size = 14, .color = tones.muted},
              Expanded{.child = Text{.text = line.warehouseName, .style = {.size = 12, .color = tones.muted}, .maxLines = 1}}};
  if (mayAdjust) {
    place.push_back(Button{.key = "stock-adjust-" + idText(line.id), .label = "Adjust", .icon = "edit", .variant = ButtonVariant::outlined,
                           .onPressed = [this, line] { _showStockAdjustmentDialog(line); }});
  }
  return Tappable{
      .key = "stock-line-" + idText(line.id), .onTap = [this, line] { _showStockDetails(line); }, .label = line.productName,
      .radius = BorderRadius::all(12),
      .child = Box{.padding = EdgeInsets::all(12), .color = tones.surface, .border = Border{.color = tones.border, .width = 1},
                   .radius = BorderRadius::all(12),
                   .child = Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                                .children = {Box{.width = 40.0, .height = 40.0, .color = color.withOpacity(0.1), .radius = BorderRadius::all(10),
                                                 .child = Center{.child = Icon{.name = "inventory_2", .size = 20, .color = color}}},
                                             Expanded{.child = Column{
                                                          .gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                          .children = {Row{.gap = 8,
                                                                           .children = {Expanded{.child = Text{.text = line.productName,
                                                                                                               .style = {.weight = 600, .color = tones.strong},
                                                                                                               .maxLines = 1}},
                                                                                        badge("stock-badge-" + idText(line.id), stockLineStatusShort(status), color)}},
                                                                       Row{.gap = 16,
                                                                           .children = {figure("On Hand", line.quantityWithUnit(line.quantityOnHand), tones.strong, tones.muted),
                                                                                        figure("Available", line.quantityWithUnit(line.quantityAvailable), kGreen, tones.muted),
                                                                                        figure("Reserved", line.quantityWithUnit(line.quantityReserved), tones.strong, tones.muted)}},
                                                                       Row{.gap = 6, .children = std::move(place)}}}}}}}};
}

// The grid form of listTile, with the same keys, status colour and actions. It adds the average
// cost and the long status text but does not name the warehouse; that is shown in the details
// sheet.
Node WarehouseStockScreen::card(BuildContext& context, const StockItem& line, bool mayAdjust) {
  const KitTones tones = kitTones(context.theme());
  const StockLineStatus status = stockLineStatus(line);
  const Color color = stockLineStatusColor(status);
  Nodes rows{Box{.padding = EdgeInsets::all(10), .color = color.withOpacity(0.08), .radius = BorderRadius::all(10),
                 .child = Row{.gap = 8,
                              .children = {Box{.width = 32.0, .height = 32.0, .color = color.withOpacity(0.15), .radius = BorderRadius::all(8),
                                               .child = Center{.child = Icon{.name = "inventory_2", .size = 18, .color = color}}},
                                           Expanded{.child = Text{.text = line.productName, .style = {.weight = 600, .color = tones.strong},
                                                                  .maxLines = 1}}}}},
             Row{.gap = 8, .children = {Expanded{.child = figure("On Hand", line.quantityWithUnit(line.quantityOnHand), tones.strong, tones.muted)},
                                        Expanded{.child = figure("Available", line.quantityWithUnit(line.quantityAvailable), kGreen, tones.muted)}}},
             Row{.gap = 8, .children = {Expanded{.child = figure("Reserved", line.quantityWithUnit(line.quantityReserved), tones.strong, tones.muted)},
                                        Expanded{.child = figure("Avg Cost", PriceFormatter::format(line.averageCost), tones.strong, tones.muted)}}},
             Row{.children = {badge("stock-badge-" + idText(line.id), stockLineStatusLong(status), color)}},
             Spacer{}};
  // The spacer just above takes up the free height of the cell, so this button sits at the bottom
  // edge and lines up across a row of cards.
  if (mayAdjust) {
    rows.push_back(Button{.key = "stock-adjust-" + idText(line.id), .label = "Adjust Stock", .icon = "edit", .variant = ButtonVariant::outlined,
                          .onPressed = [this, line] { _showStockAdjustmentDialog(line); }, .expand = true});
  }
  return Tappable{.key = "stock-line-" + idText(line.id), .onTap = [this, line] { _showStockDetails(line); }, .label = line.productName,
                  .radius = BorderRadius::all(12),
                  .child = Box{.padding = EdgeInsets::all(12), .color = tones.surface, .border = Border{.color = tones.border, .width = 1},
                               .radius = BorderRadius::all(12),
                               .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(rows)}}};
}

Node WarehouseStockScreen::body(BuildContext& context, const AllStockItemsState& state, bool compact, bool mayAdjust) {
  // The skeleton is only for a first load with nothing to show. During a refresh the existing
  // lines stay on screen, and the empty message waits until loading has ended, so it does not
  // flash up too early.
  if (state.items.empty() && state.isLoading) return SkeletonList{.key = "stock-skeleton", .count = 6};
  if (state.items.empty()) return emptyState(context);
  // The item builders run later, as rows scroll into view, and by then the provider's state may
  // have changed. Working from a copy keeps the item count and the indexes in step.
  const std::vector<StockItem> shown = state.items;
  // One extra slot is added while more pages exist. With 50 lines loaded and more to come the
  // count is 51, and index 50 falls past the lines and gets the trailing node.
  const int count = static_cast<int>(shown.size()) + (state.hasMore ? 1 : 0);
  const bool loading = state.isLoading;
  // Fills the extra slot: a spinner while the next page loads, otherwise a box without size. The
  // loading flag is captured by value, so the slot changes when a new build passes in a new one.
  auto trailing = [loading]() -> Node {
    if (!loading) return SizedBox{.width = 0.0, .height = 0.0};
    return Box{.key = "stock-next-page", .padding = EdgeInsets::all(16), .child = Center{.child = CircularProgress{.size = 24}}};
  };
  // The grid is used only above phone width. A narrow screen always gets the list, but the chosen
  // mode is kept and applies again when the window becomes wider.
  if (!compact && _viewMode == "grid") {
    return LazyGrid{.key = "stock-grid",
                    .itemCount = count,
                    .itemBuilder = [this, shown, mayAdjust, trailing](BuildContext& c, int i) -> Node {
                      if (i >= static_cast<int>(shown.size())) return trailing();
                      return card(c, shown[static_cast<std::size_t>(i)], mayAdjust);
                    },
                    .crossAxisCount = ResponsiveBreakpoints::isDesktop(context) ? 4 : 2,
                    .childAspectRatio = 0.85,
                    .mainAxisSpacing = 12,
                    .crossAxisSpacing = 12,
                    .padding = EdgeInsets::all(16),
                    .controller = &_scrollController};
  }
  // The list and the grid share one scroll controller. Only one of the two is returned by a build,
  // so it serves a single view at a time.
  return LazyList{.key = "stock-list",
                  .itemCount = count,
                  .itemBuilder = [this, shown, mayAdjust, trailing](BuildContext& c, int i) -> Node {
                    if (i >= static_cast<int>(shown.size())) return trailing();
                    return listTile(c, shown[static_cast<std::size_t>(i)], mayAdjust);
                  },
                  .estimatedExtent = 120,
                  .gap = 10,
                  .padding = EdgeInsets::only(0, 0, 0, 24),
                  .controller = &_scrollController};
}

Node WarehouseStockScreen::build(BuildContext& context) {
  // Permissions are watched, so the buttons come and go if the user's rights change while the
  // screen is open. The callbacks elsewhere use read instead, as they need the value just once.
  const bool mayAdjust = watch(canProvider(AppAction::stockAdjust));
  const bool mayTransfer = watch(canProvider(AppAction::stockTransfer));
  const bool mayTake = watch(canProvider(AppAction::stockTake));
  const AllStockItemsState& state = watch(allStockItemsProvider);
  const bool compact = ResponsiveBreakpoints::isMobile(context);
  Nodes column{header(context, compact, mayTransfer, mayTake)};
  // Depends on the filters and not on the panel being open, so filters kept from an earlier visit
  // can be seen and cleared even while the panel is hidden.
  if (_hasActiveFilters()) {
    column.push_back(Row{.mainAxisAlignment = MainAxisAlignment::end,
                         .children = {Button{.key = "stock-clear-filters", .label = "Clear filters", .variant = ButtonVariant::text,
                                             .onPressed = [this] { _clearFilters(); }}}});
  }
  if (_showFilters) column.push_back(filterPanel(context, compact));
  column.push_back(statsBar(context, state, compact));
  // The body takes the height left over by the parts above it, which gives the lazy list or grid a
  // bounded area to scroll in.
  column.push_back(Expanded{.child = body(context, state, compact, mayAdjust)});
  return SnackBarHost{.child = Box{.padding = EdgeInsets::all(compact ? 12 : 16),
                                   .color = context.theme().colors.background,
                                   .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                   .children = std::move(column)}}};
}
