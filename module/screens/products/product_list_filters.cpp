/*
 * Draws the controls that narrow the product catalogue and the bars that report on it: the filter
 * panel, the chips of active filters, the warehouse choice and the counts. The chosen filters are
 * not kept here. A tap goes out through a callback, and the chip lights up once the view is built
 * again with the changed `ProductsState`. The price fields are the exception: they hold their own
 * text and reconcile it with the limits handed in. The warehouse row and the stats bar also watch
 * providers, so they have to cope with values that are loading, failed or absent.
 */
#include "screens/products/product_list_filters.hpp"

#include "core/components/standard_page.hpp"
#include "core/utils/json.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/tones.hpp"
#include "providers/active_warehouses_provider.hpp"
#include "providers/product_providers.hpp"
#include "screens/products/product_list_rules.hpp"
#include "ui/pickers.hpp"
#include "ui/scrollbar.hpp"

namespace {

using tones::kAmber;
using tones::kRed;

// One stock filter with its label for each layout. `value` is what is sent to the callback and
// compared with the state; without one the choice means no stock filter at all.
struct StockChoice {
  const char* compactLabel;
  const char* wideLabel;
  std::optional<std::string> value;
  std::optional<ui::Color> color;
};

// Built on the first call and kept for the life of the program, so handing out a reference is
// sound. The order here is the order of the chips.
const std::vector<StockChoice>& stockChoices() {
  static const std::vector<StockChoice> choices{
      {"All", "All", std::nullopt, std::nullopt},
      {"In Stock", "In stock", std::string("in_stock"), std::nullopt},
      {"Low Stock", "Low stock", std::string("low_stock"), kAmber},
      {"Out of Stock", "Out of stock", std::string("out_of_stock"), kRed}};
  return choices;
}

// A chip that does nothing when tapped while chosen.
ui::Node choiceChip(std::string key, std::string label, bool selected, std::optional<ui::Color> color, std::function<void()> choose) {
  return TavrinSelectableFilterChip{.key = std::move(key), .label = std::move(label), .selected = selected, .color = color,
                                    .onSelected = [selected, choose] {
                                      // `selected` is the state at the time of the build. Tapping
                                      // the current choice again therefore reports nothing, so it
                                      // neither clears the filter nor triggers the callback a
                                      // second time.
                                      if (!selected && choose) choose();
                                    }};
}

// "All" comes first and is lit when no category is selected. If the selected id belongs to none of
// the categories listed, no chip is lit at all.
ui::Nodes categoryChips(const ProductsState& state, const CatalogueCategories& categories,
                        const std::function<void(std::optional<std::int64_t>)>& choose) {
  ui::Nodes chips{choiceChip("catalog-category-all", "All", !state.selectedCategoryId, std::nullopt, [choose] {
    if (choose) choose(std::nullopt);
  })};
  // Leaves "All" as the only chip, so a category filter can still be lifted while the list is
  // missing. The compact panel relies on this; the wide one shows a spinner or a message instead
  // and does not get here.
  if (categories.loading || categories.failed) return chips;
  for (const auto& category : categories.categories) {
    // The filter works by id, so a category without one could not be selected and gets no chip.
    if (!category.id) continue;
    const std::int64_t id = *category.id;
    chips.push_back(choiceChip("catalog-category-" + std::to_string(id), category.name, state.selectedCategoryId == id,
                               std::nullopt, [choose, id] {
                                 if (choose) choose(id);
                               }));
  }
  return chips;
}

// Both sides of the comparison are optional and two empty ones are equal, so "All" is lit exactly
// when the state has no stock filter. Its key becomes "catalog-stock-all".
ui::Nodes stockChips(const ProductsState& state, bool compact, const std::function<void(std::optional<std::string>)>& choose) {
  ui::Nodes chips;
  for (const auto& choice : stockChoices()) {
    const std::optional<std::string> value = choice.value;
    chips.push_back(choiceChip("catalog-stock-" + value.value_or("all"), compact ? choice.compactLabel : choice.wideLabel,
                               state.stockStatus == value, choice.color, [choose, value] {
                                 if (choose) choose(value);
                               }));
  }
  return chips;
}

ui::Node heading(const std::string& text, const KitTones& tones) {
  return ui::Text{.text = text, .style = {.size = 13, .weight = 600, .color = tones.strong}};
}

// A label in capitals over its content.
ui::Node filterRow(const std::string& label, const KitTones& tones, ui::Node content) {
  // Only the label's text is put in capitals, so callers pass it in normal case: "Price range" is
  // shown as "PRICE RANGE".
  return ui::Column{.gap = 6, .crossAxisAlignment = ui::CrossAxisAlignment::stretch, .mainAxisSize = ui::MainAxisSize::min,
                    .children = {ui::Text{.text = upperAscii(label),
                                          .style = {.size = 11, .weight = 600, .color = tones.muted, .letterSpacing = 0.6}},
                                 std::move(content)}};
}

// A state that has not set the flag shows as on, the same as true. The first flip from there
// reports an explicit false.
ui::Node activeOnlySwitch(const ProductsState& state, const std::function<void(bool)>& toggle) {
  return ui::Switch{.key = "catalog-active-only", .value = state.showOnlyActive.value_or(true),
                    .onChanged = [toggle](bool on) {
                      if (toggle) toggle(on);
                    }};
}

// Both layouts use this one view with the same key. The limits of the state go in as props, and
// `didUpdateProps` decides whether they replace what the user has typed.
ui::Node priceFields(const ProductsState& state, bool dark, const CatalogueFilterCallbacks& on) {
  return ui::view<CataloguePriceRangeFields>(
      CataloguePriceRangeProps{.minimum = state.minPrice, .maximum = state.maxPrice, .dark = dark, .onChanged = on.priceRange},
      "catalog-price-range");
}

// The box gives the line a height of 16, so it stays a short mark between two figures instead of
// depending on the height of the bar.
ui::Node divider() { return ui::SizedBox{.height = 16.0, .child = ui::Center{.child = ui::Divider{.axis = ui::Axis::vertical}}}; }

}  // namespace

ui::Node CatalogueFilterPanel::build(ui::BuildContext& context) const {
  using namespace ui;
  const KitTones tones = kitTones(context.theme());
  Node body;
  // The compact panel puts the sections under each other and lets chips wrap onto more lines. The
  // wide one sets category, stock and switch side by side, with chips on a single line that
  // scrolls.
  if (compact) {
    body = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = {heading("Category", tones),
                               Wrap{.spacing = 8, .runSpacing = 8, .children = categoryChips(state, categories, on.category)},
                               heading("Stock Status", tones),
                               Wrap{.spacing = 8, .runSpacing = 8, .children = stockChips(state, true, on.stockStatus)},
                               Row{.gap = 8, .children = {Expanded{.child = heading("Active only", tones)},
                                                          activeOnlySwitch(state, on.activeOnly)}},
                               heading("Price Range", tones), priceFields(state, dark, on)}};
  } else {
    // Spinner, message and chips all go into a box 36 high below, so the panel does not change its
    // height when the categories arrive or fail.
    Node categoryContent;
    if (categories.loading) {
      categoryContent = Align{.alignment = alignment::centerLeft, .child = CircularProgress{.size = 18, .strokeWidth = 2}};
    } else if (categories.failed) {
      categoryContent = Align{.alignment = alignment::centerLeft,
                              .child = Text{.text = "Failed to load categories", .style = {.size = 13, .color = tones.muted}}};
    } else {
      categoryContent = view<ScrollableChipRow>(ScrollableChipRowProps{.chips = categoryChips(state, categories, on.category)});
    }
    body = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = {
                      Row{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {Expanded{.child = filterRow("Category", tones, SizedBox{.height = 36.0, .child = categoryContent})},
                                       Expanded{.child = filterRow("Stock", tones,
                                                                   SizedBox{.height = 36.0,
                                                                            .child = view<ScrollableChipRow>(ScrollableChipRowProps{
                                                                                .chips = stockChips(state, false, on.stockStatus)})})},
                                       Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                                              .children = {Text{.text = "Active only", .style = {.size = 13, .weight = 600, .color = tones.strong}},
                                                           activeOnlySwitch(state, on.activeOnly)}}}},
                      filterRow("Price range", tones, Align{.alignment = alignment::centerLeft, .child = priceFields(state, dark, on)})}};
  }
  // The caller's key wins; the fixed one serves a panel placed without a key.
  return Box{.key = key.empty() ? Key("catalog-filter-panel") : key, .padding = EdgeInsets::all(16), .color = tones.surface,
             .border = Border{.color = tones.border, .width = 1}, .child = std::move(body)};
}

// Shows one removable chip for each kind of filter set. The active-only switch has no chip here.
// "Clear all" is drawn even when there are no chips, so whether the bar appears at all is up to
// the caller.
ui::Node CatalogueActiveFilterChips::build(ui::BuildContext& context) const {
  using namespace ui;
  const KitTones tones = kitTones(context.theme());
  Nodes chips;
  if (state.selectedCategoryId) {
    chips.push_back(TavrinActiveFilterChip{.key = "catalog-chip-category", .label = "Category", .onRemove = onRemoveCategory});
  }
  if (state.stockStatus) {
    chips.push_back(TavrinActiveFilterChip{.key = "catalog-chip-stock", .label = catalogueStockStatusLabel(*state.stockStatus),
                                           .onRemove = onRemoveStockStatus});
  }
  // One chip stands for both limits: a minimum of 10 without a maximum is enough to show it, and
  // removing it goes through a single callback for the whole range.
  if (state.minPrice || state.maxPrice) {
    chips.push_back(TavrinActiveFilterChip{.key = "catalog-chip-price", .label = "Price range", .onRemove = onRemovePriceRange});
  }
  Nodes row{Icon{.name = "filter_list", .size = 18, .color = tones.muted}};
  // The empty box still takes the free width, which keeps "Clear all" at the right end when there
  // are no chips.
  row.push_back(Expanded{.child = chips.empty() ? Node(SizedBox{})
                                                 : view<ScrollableChipRow>(ScrollableChipRowProps{.chips = std::move(chips)})});
  row.push_back(Button{.key = "catalog-clear-all", .label = "Clear all", .variant = ButtonVariant::text, .onPressed = onClearAll,
                       .foreground = kRed});
  return Box{.key = key.empty() ? Key("catalog-active-filters") : key, .padding = EdgeInsets::symmetric(16, 0), .height = 44.0,
             .color = tones.surface, .border = Border{.color = tones.border, .width = 1},
             .child = Row{.gap = 8, .children = std::move(row)}};
}

ui::Node CatalogueWarehouseFilter::build(ui::BuildContext& context) {
  using namespace ui;
  const KitTones tones = kitTones(context.theme());
  // Watching makes the row build again when the list loads, fails or is invalidated by the retry
  // button below.
  const auto& value = watch(activeWarehousesProvider);
  // No value yet counts as an empty list. Since the empty case is tested first below, a list that
  // is at hand is shown even if the provider also reports loading or an error.
  const std::vector<WarehouseListItem> warehouses = value.valueOrNull() ? *value.valueOrNull() : std::vector<WarehouseListItem>{};
  // The id from the props is matched against the list first, and the result, not the raw id, is
  // what the dropdown shows. It may be none.
  const std::optional<std::int64_t> chosen = catalogueChosenWarehouse(warehouses, props().inWarehouseId);
  Nodes row{Icon{.name = "warehouse", .size = 18, .color = tones.muted},
            Text{.text = "Warehouse", .style = {.size = 13, .color = tones.muted}}};
  if (warehouses.empty()) {
    // Loading counts only without an error; with one, the row keeps the message and the retry
    // button. An empty list that loaded well also gets the button, under "No warehouses yet".
    if (value.isLoading() && !value.hasError()) {
      row.push_back(Text{.key = "catalog-warehouses-loading", .text = "Loading warehouses...", .style = {.size = 13, .color = tones.muted}});
    } else {
      row.push_back(Text{.text = value.hasError() ? "Couldn't load warehouses" : "No warehouses yet",
                         .style = {.size = 13, .color = tones.strong}});
      row.push_back(Button{.key = "catalog-warehouses-retry", .label = "Retry", .variant = ButtonVariant::text,
                           .onPressed = [this] { invalidate(activeWarehousesProvider); }});
    }
  } else if (warehouses.size() == 1 && !chosen) {
    // With a single warehouse and no choice made there is nothing to pick, so its name is enough.
    // If that warehouse is chosen, the dropdown is kept, because "All warehouses" is the way back.
    row.push_back(Text{.key = "catalog-warehouse-only", .text = warehouses.front().name,
                       .style = {.size = 13, .weight = 600, .color = tones.strong}, .maxLines = 1});
  } else {
    // The first option carries no value, which is what the callback passes on as "no warehouse
    // chosen".
    std::vector<DropdownOption> options{{.value = std::nullopt, .label = "All warehouses"}};
    for (const auto& warehouse : warehouses) {
      // The dropdown deals in text, so an id of 7 becomes "7" here and is turned back into a
      // number when picked.
      options.push_back({.value = std::to_string(warehouse.id), .label = warehouse.name + (warehouse.isDefault ? " (default)" : "")});
    }
    const auto onChosen = props().onChosen;
    Node dropdown = Dropdown{.key = "catalog-warehouse", .value = chosen ? std::optional<std::string>(std::to_string(*chosen)) : std::nullopt,
                             .options = std::move(options),
                             .onChanged = [onChosen](const std::optional<std::string>& picked) {
                               if (!onChosen) return;
                               // `std::stoll` throws on text that is not a number. The values it
                               // gets are those written by `std::to_string` above, so any option
                               // added to the list must keep to an id or to no value.
                               onChosen(picked ? std::optional<std::int64_t>(std::stoll(*picked)) : std::nullopt);
                             },
                             .hint = "All warehouses"};
    if (props().desktop) {
      row.push_back(SizedBox{.width = 280.0, .child = std::move(dropdown)});
      if (chosen) {
        row.push_back(Flexible{.child = Text{.text = "Showing products this warehouse holds, with its stock",
                                             .style = {.size = 12, .color = tones.muted}, .maxLines = 1}});
      }
    } else {
      row.push_back(Expanded{.child = std::move(dropdown)});
    }
  }
  const double indent = props().compact ? 12 : 20;
  return Box{.key = "catalog-warehouse-row", .padding = EdgeInsets::only(indent, 6, indent, 6),
             .child = Row{.gap = 10, .children = std::move(row)}};
}

// The count comes from the props and the low and out of stock figures from a provider, so the
// count is there at once and the other two join it when they are ready.
ui::Node CatalogueStatsBar::build(ui::BuildContext& context) {
  using namespace ui;
  const KitTones tones = kitTones(context.theme());
  const auto& stats = watch(productDashboardStatsProvider);
  const CatalogueStatsProps& p = props();
  Nodes items{Text{.key = "catalog-count", .text = catalogueCountText(p.loaded, p.totalCount),
                   .style = {.size = 13, .weight = 500, .color = tones.strong}, .maxLines = 1}};
  // After an error the figures are held back even if an earlier value is still there; the count
  // stays either way.
  if (const auto* map = stats.valueOrNull(); map && !stats.hasError()) {
    const CatalogueStockFigures figures = catalogueStockFigures(*map);
    // Each figure is added together with the divider before it, so a missing one leaves no stray
    // line behind.
    if (figures.low) {
      items.push_back(divider());
      items.push_back(Text{.key = "catalog-low-stock", .text = *figures.low, .style = {.size = 13, .weight = 500, .color = kAmber}, .maxLines = 1});
    }
    if (figures.out) {
      items.push_back(divider());
      items.push_back(Text{.key = "catalog-out-of-stock", .text = *figures.out, .style = {.size = 13, .weight = 500, .color = kRed}, .maxLines = 1});
    }
  }
  Node spinner = p.isLoading ? Node(CircularProgress{.size = 14, .strokeWidth = 2}) : Node();
  // On a narrow screen the items may be wider than the bar, so they scroll sideways and the
  // spinner simply follows the last one. A Spacer has no place there, since a scrolled row has no
  // fixed width to share out.
  if (p.compact) {
    if (spinner) items.push_back(std::move(spinner));
    return Box{.key = "catalog-stats", .height = 36.0,
               .child = SidewaysScroll{
                               .child = Box{.padding = EdgeInsets::symmetric(12, 8),
                                            .child = Row{.gap = 10, .mainAxisSize = MainAxisSize::min, .children = std::move(items)}}}};
  }
  // Pushes the spinner to the right end, so the figures do not move when loading starts or stops.
  items.push_back(Spacer{});
  if (spinner) items.push_back(std::move(spinner));
  return Box{.key = "catalog-stats", .padding = EdgeInsets::symmetric(20, 0), .height = 40.0,
             .child = Row{.gap = 10, .children = std::move(items)}};
}

// Limits that are already set are written into the fields at the start, so a panel opened again
// shows the range in force.
void CataloguePriceRangeFields::initState() {
  min_.setText(cataloguePriceText(props().minimum));
  max_.setText(cataloguePriceText(props().maximum));
}

// Typing comes back here as new props: `changed` reports the number and the owner hands it in
// again as the limit. If "12.50" reads as 12.5 and 12.5 returns, the text is left alone; rewriting
// it would disturb the user in the middle of typing. The two limits are checked separately, so a
// change to one does not touch the other field.
void CataloguePriceRangeFields::didUpdateProps(const CataloguePriceRangeProps& old) {
  // A limit changed from outside (a removed chip, "Clear all"): the field follows unless it already reads so.
  if (old.minimum != props().minimum && readTypedNumber(min_.text()) != props().minimum) {
    min_.setText(cataloguePriceText(props().minimum));
  }
  if (old.maximum != props().maximum && readTypedNumber(max_.text()) != props().maximum) {
    max_.setText(cataloguePriceText(props().maximum));
  }
}

// Runs on an edit in either field and reads both, so the callback gets the whole range and can
// replace the old one without merging.
void CataloguePriceRangeFields::changed() {
  if (props().onChanged) props().onChanged(readTypedNumber(min_.text()), readTypedNumber(max_.text()));
}

ui::Node CataloguePriceRangeFields::build(ui::BuildContext& context) {
  using namespace ui;
  const KitTones tones = kitTones(context.theme());
  // The fields are given pointers to the controllers held by this view, which is why the typed
  // text survives a new build.
  auto field = [this](const char* key, TextController* controller, const char* hint) -> Node {
    return SizedBox{.width = 100.0,
                    .child = TextField{.key = key, .controller = controller, .hint = hint,
                                       .onChanged = [this](const std::string&) { changed(); }}};
  };
  return Row{.gap = 8, .mainAxisSize = MainAxisSize::min,
             .children = {field("catalog-min-price", &min_, "Min"), Text{.text = "-", .style = {.color = tones.muted}},
                          field("catalog-max-price", &max_, "Max")}};
}

ui::Node ScrollableChipRow::build(ui::BuildContext&) {
  using namespace ui;
  // The arrows and the scroll area have to share one controller: that is how a press on an arrow
  // moves the chips, by a step of 160.
  return HorizontalScrollArrows{.controller = &scroll_,
                                .child = Scroll{.axes = ScrollAxes::horizontal, .controller = &scroll_,
                                                .child = Row{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = props().chips}},
                                .step = 160};
}
