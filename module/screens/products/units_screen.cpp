/*
 * Shows the units of measurement grouped by category and lets users with the right permission
 * create, edit, switch on or off and delete them. The screen draws from two watched providers, one
 * grouped and one flat, and its actions run as spawned tasks that write through the products
 * notifier. Each write goes under a write key which is settled with the outcome, after which both
 * lists are invalidated so that the page reads them again. The form sheet does no writing of its
 * own: it turns its fields into a JSON body and hands that to the save handler it was opened with.
 * After a wait, the screen's tasks check the lifetime token before they touch the screen.
 */
#include "screens/products/units_screen.hpp"

#include <algorithm>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/json.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "data/repositories/catalogue_lookups_repository.hpp"
#include "data/services/saved_or_kept.hpp"
#include "providers/product_providers.hpp"
#include "screens/products/catalogue_editing_rules.hpp"
#include "screens/shared/editing_widgets.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/products/product_form_rules.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/load_failure.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/animation.hpp"
#include "ui/lists.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

using json = nlohmann::json;

namespace {

using tones::kGreen;
using tones::kRed;
using tones::kGrey;

// Constructing this object is its whole use: nothing below reads it, so it must not be dropped as
// an unused constant.
const ScreenRegistration<UnitsScreen> kUnitsScreen{ScreenModule::productEditing};

using tones::kDeepBlue;
using tones::kAmber;

// Takes the category value that also keys the groups in the list. A value not named here, the
// empty string included, falls through to the last icon, so an unfamiliar category still draws a
// heading.
std::string categoryIcon(std::string_view value) {
  if (value == "weight") return "fitness_center";
  if (value == "volume") return "water_drop";
  if (value == "length") return "straighten";
  if (value == "area") return "crop_square";
  if (value == "time") return "schedule";
  if (value == "packaging") return "inventory_2";
  return "sell";
}

// ---- the unit form sheet ----


class UnitFormSheet final : public SaveSheet<RecordSheetProps<UnitOfMeasurement>> {
 public:
  // Symbol and factor are worked out from the text controllers anew on each build, so the guide,
  // the hint under Contains and the preview line follow what is typed without state of their own.
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const Theme& theme = context.theme();
    const std::string symbol = unitDraftSymbol(symbol_.text(), code_.text(), name_.text());
    const double factor = unitEffectiveFactor(isBase_, factor_.text());
    std::vector<DropdownOption> categories;
    // Walks the enum by number, which relies on its values running from 0 without gaps and on
    // custom being the last. A category added after custom would not appear in the dropdown.
    for (int i = 0; i <= static_cast<int>(UnitCategory::custom); ++i) {
      const auto category = static_cast<UnitCategory>(i);
      categories.push_back({.value = std::string(unitCategoryValue(category)), .label = std::string(unitCategoryLabel(category))});
    }
    std::vector<DropdownOption> places;
    // Offers 0 to 4. The clamp in initState uses the same bounds, so the two have to change
    // together, or a unit could open with a value that the dropdown does not list.
    for (int i = 0; i <= 4; ++i) places.push_back({.value = std::to_string(i), .label = std::to_string(i)});
    // The controllers already hold the new text, so the state change is empty and serves only to
    // build again. The description field goes without it, because nothing on the sheet is derived
    // from that text.
    auto rebuild = [this](const std::string&) { setState(); };
    const bool editing = props().record.has_value();

    Node guide = Box{.key = "unit-guide", .padding = EdgeInsets::all(12), .color = kDeepBlue.withOpacity(0.08),
                     .border = Border{.color = kDeepBlue.withOpacity(0.3), .width = 1}, .radius = BorderRadius::all(10),
                     .child = Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                                  .children = {Icon{.name = "info_outline", .size = 20, .color = kDeepBlue},
                                               Expanded{.child = Column{
                                                            .gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                            .mainAxisSize = MainAxisSize::min,
                                                            .children = {Text{.text = unitConversionGuideTitle(isBase_),
                                                                              .style = {.size = 13, .weight = 700}},
                                                                         Text{.text = unitConversionHelpText(isBase_, symbol),
                                                                              .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}}}}};
    Nodes fields{
        Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
            .children = {Expanded{.flex = 2,
                                  .child = labelledField(context, "Name",
                                                         TextField{.key = "unit-name", .controller = &name_, .hint = "e.g. Kilogram",
                                                                   .action = TextInputAction::next, .onChanged = rebuild},
                                                         true)},
                         Expanded{.flex = 1,
                                  .child = labelledField(context, "Symbol",
                                                         TextField{.key = "unit-symbol", .controller = &symbol_, .hint = "kg",
                                                                   .action = TextInputAction::next, .onChanged = rebuild})}}},
        labelledField(context, "Category",
                      Dropdown{.key = "unit-category", .value = std::string(unitCategoryValue(category_)), .options = categories,
                               .onChanged = [this](const std::optional<std::string>& v) {
                                 // An empty choice is ignored, so the sheet holds a valid category
                                 // at any time.
                                 if (v) setState([&] { category_ = unitCategoryFromValue(*v); });
                               },
                               .hint = "Select"}),
        guide,
        Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::end,
            .children = {Expanded{.child = labelledField(context, "Contains",
                                                         TextField{.key = "unit-factor", .controller = &factor_, .hint = "e.g. 1000",
                                                                   .readOnly = isBase_,
                                                                   .action = TextInputAction::next, .onChanged = rebuild},
                                                         false, unitContainsHint(isBase_, symbol))},
                         Expanded{.child = labelledField(context, "Decimal places",
                                                         Dropdown{.key = "unit-decimals", .value = std::to_string(decimalPlaces_),
                                                                  .options = places,
                                                                  .onChanged = [this](const std::optional<std::string>& v) {
                                                                    // The value is one of the strings made in the loop
                                                                    // above, "0" to "4", so stoi has a number to parse.
                                                                    if (v) setState([&] { decimalPlaces_ = std::stoi(*v); });
                                                                  },
                                                                  .hint = "0"})}}},
        Text{.key = "unit-preview", .text = unitConversionPreview(isBase_, symbol, factor),
             .style = {.size = 13, .weight = 600, .color = factor > 0 || isBase_ ? kGreen : theme.colors.onSurfaceVariant}},
        labelledField(context, "Description",
                      TextField{.key = "unit-description", .controller = &description_, .hint = "Optional", .multiline = true,
                                .minLines = 2, .maxLines = 2}),
        switchRow("unit-base", "Base unit", "Use the smallest stock unit, e.g. each, gram or ml", isBase_,
                  [this](bool on) { setState([&] {
                    isBase_ = on;
                    // A base unit contains exactly one of itself, and the field is read-only while
                    // the switch is on. The figure typed before is not kept: with 1000 entered,
                    // switching on writes 1.0, and switching off again leaves 1.0 there for the
                    // user to change.
                    if (on) factor_.setText("1.0");
                  }); }),
        switchRow("unit-active", "Active", "Make this unit available for selection", isActive_,
                  [this](bool on) { setState([&] { isActive_ = on; }); }),
        Button{.key = "unit-save", .label = editing ? "Save changes" : "Create unit",
               .onPressed = [this] { ui::spawnFor(*this, submit(), "unit save"); }, .enabled = !saving_, .loading = saving_,
               .expand = true},
    };
    return sheetForm(context, editing ? "Edit Unit" : "New Unit", std::move(fields));
  }

 protected:
  // Fills the fields from the record when one is edited. For a new unit the member defaults stand:
  // category quantity, factor 1.0, no decimal places, not a base unit, active.
  void initState() override {
    if (const auto& unit = props().record) {
      name_.setText(unit->name);
      code_.setText(unit->code);
      symbol_.setText(unit->symbol);
      category_ = unit->category;
      factor_.setText(unitContainsText(*unit));
      // Brings a stored value into the range of the dropdown. A unit with 6 places opens showing
      // 4, and 4 is then what submit puts into the form values.
      decimalPlaces_ = std::clamp<std::int64_t>(unit->decimalPlaces, 0, 4);
      description_.setText(unit->description);
      isBase_ = unit->isBaseUnit;
      isActive_ = unit->isActive;
    }
  }

 private:
  // Checks the fields and passes the resulting body to the save handler. Input that does not pass
  // ends here with a message, and the sheet stays open with what was typed.
  async::Task<void> submit() {
    // The button is disabled by the same flag, but only from the next build on, so a second tap
    // that arrives before it is turned away here.
    if (saving_) co_return;
    const UnitFormValues form{.name = name_.text(), .code = code_.text(), .symbol = symbol_.text(), .contains = factor_.text(),
                              .description = description_.text(), .category = category_, .decimalPlaces = decimalPlaces_,
                              .isBaseUnit = isBase_, .isActive = isActive_};
    // The original record goes in beside the form values, and is empty for a new unit, so the
    // payload rules can tell an edit from a creation.
    UnitFormPayload payload = unitFormPayload(form, props().record);
    // Relies on unitFormPayload setting an error whenever it leaves the body empty, since the
    // error is dereferenced without a check of its own.
    if (!payload.body) {
      AppSnackBar::showError(context(), *payload.error);
      co_return;
    }
    auto failed = [this](const std::string& message) { AppSnackBar::showError(context(), message); };
    // The body is moved out of the payload, so nothing after this line may read it.
    co_await saveAndClose(props().save, std::move(*payload.body), std::move(failed));
  }

  ui::TextController name_, code_, symbol_, factor_{"1.0"}, description_;
  UnitCategory category_ = UnitCategory::quantity;
  std::int64_t decimalPlaces_ = 0;
  bool isBase_ = false;
  bool isActive_ = true;
};

// ---- the list's pieces ----

ui::Node statBox(const std::string& label, std::size_t value, ui::Color colour, const ui::Theme& theme) {
  using namespace ui;
  // Expanded makes the boxes share the width of the row evenly, which means that the result has to
  // be placed directly in a row, as summaryCard does.
  return Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                  .children = {Text{.text = std::to_string(value), .style = {.size = 20, .weight = 700, .color = colour}},
                                               Text{.text = label, .style = {.size = 11, .color = theme.colors.onSurfaceVariant}}}}};
}

// Draws the counts it is given and works out none itself, so what they cover is decided by the
// caller.
ui::Node summaryCard(const UnitCounts& counts, const ui::Theme& theme) {
  using namespace ui;
  auto rule = [] { return SizedBox{.width = 1.0, .height = 32.0, .child = Divider{.axis = Axis::vertical}}; };
  return TavrinSectionCard{.key = "units-summary",
                           .child = Row{.gap = 8,
                                        .children = {statBox("Total", counts.total, theme.colors.primary, theme), rule(),
                                                     statBox("Active", counts.active, kGreen, theme), rule(),
                                                     statBox("Categories", counts.categories, kDeepBlue, theme), rule(),
                                                     statBox("Custom", counts.custom, kAmber, theme)}},
                           .padding = EdgeInsets::symmetric(12, 14)};
}

// An empty function stands for an action the user may not take. The build method leaves edit and
// toggle empty without the manage permission, and remove empty without the delete permission, and
// unitRow tests each one before offering it.
struct UnitActions {
  std::function<void(const UnitOfMeasurement&)> edit, remove, toggle;
};

// The callbacks made here copy both the action and the unit. The references point into locals of
// the build method, which are gone by the time somebody taps the row.
ui::Node unitRow(const UnitOfMeasurement& unit, bool last, const UnitActions& actions, const ui::Theme& theme) {
  using namespace ui;
  Nodes title{Flexible{.child = Text{.text = unit.name, .style = {.weight = 600}, .maxLines = 1}}};
  if (unit.isBaseUnit) title.push_back(pillBadge("Base", kDeepBlue));
  if (unit.tenantSpecific) title.push_back(pillBadge("Custom", kAmber));
  Nodes trailing{Tappable{.onTap = actions.toggle ? std::function<void()>([toggle = actions.toggle, unit] { toggle(unit); })
                                                  : std::function<void()>(),
                          .label = unit.isActive ? "Active" : "Inactive",
                          .enabled = bool(actions.toggle),
                          .child = pillBadge(unit.isActive ? "Active" : "Inactive", unit.isActive ? kGreen : kGrey)}};
  // A user with neither permission gets no menu button at all, only the status badge, which then
  // does not react to taps.
  if (actions.edit || actions.remove) {
    EditDeleteMenuProps menu;
    if (actions.edit) menu.onEdit = [edit = actions.edit, unit] { edit(unit); };
    // Only a business's own units that are not base units can go.
    if (actions.remove && unit.tenantSpecific && !unit.isBaseUnit) menu.onDelete = [remove = actions.remove, unit] { remove(unit); };
    trailing.push_back(ui::view<EditDeleteMenuButton>(std::move(menu), "unit-menu-" + std::to_string(unit.id.value_or(0))));
  }
  Node row = Box{.padding = EdgeInsets::symmetric(10, 12),
                 .child = Row{.gap = 12,
                              .children = {Box{.width = 44.0, .height = 32.0, .color = theme.colors.primary.withOpacity(0.1),
                                               .radius = BorderRadius::all(8),
                                               .child = Center{.child = Text{.text = unit.displaySymbol(),
                                                                             .style = {.size = 12, .weight = 700, .color = theme.colors.primary},
                                                                             .maxLines = 1}}},
                                           Expanded{.child = Column{
                                                        .gap = 2, .mainAxisSize = MainAxisSize::min,
                                                        .children = {Row{.gap = 6, .children = std::move(title)},
                                                                     Text{.text = unitRowLine(unit),
                                                                          .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                                                                          .maxLines = 2}}}},
                                           Row{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(trailing)}}}};
  // The divider belongs between rows, so the last one goes without it: a group of three units gets
  // two of them, besides the one that the build method puts under the heading.
  if (last) return row;
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {std::move(row), Divider{.indent = 12, .endIndent = 12}}};
}

}  // namespace

// The repository is held by the coroutine's own frame, so it lives until the refresh ends. Nothing
// here refers to a screen, so the refresh can finish after the one that started it has closed.
async::Task<void> revalidateCatalogueLookups() {
  auto lookups = std::make_shared<CatalogueLookupsRepository>();
  co_await lookups->revalidateLookups(true);
}

void UnitsScreen::initState() {
  // Puts the refresh off until the loop runs its next work, instead of starting it in the middle
  // of initialisation. The screen may have closed by then, hence the lifetime check first.
  async::Loop::current().post([alive = lifetime(), this] {
    if (!alive) return;
    async::spawn(revalidateCatalogueLookups(), "lookups refresh");
  });
}

// The groups come from one provider and most of the figures in the summary from the other.
// Invalidating only one would let the card and the list below it disagree after a write.
void UnitsScreen::refreshUnitLists() {
  invalidate(unitsByCategoryProvider);
  invalidate(unitsProvider);
}

// Reads the error of the notifier's latest write, so it has to be called right after the write
// that failed, before another one replaces it. An empty error gives the general sentence.
std::string UnitsScreen::unitError() {
  const std::string failure = read(productsProvider.notifier()).lastWriteError();
  return failure.empty() ? std::string("Could not save the unit.") : failure;
}

// When it is not known whether the server recorded the write, the prefix is left out, because
// "Could not save unit" would claim a failure that may not have happened. Otherwise the prefix is
// joined to the error text.
std::string UnitsScreen::unitFailure(const std::string& prefix) {
  const std::exception_ptr failure = read(productsProvider.notifier()).lastWriteFailure();
  if (failure && writeOutcomeOf(failure) == WriteOutcome::unknown) return kMayHaveBeenRecorded;
  return prefix + unitError();
}

ui::Node UnitsScreen::build(ui::BuildContext& context) {
  using namespace ui;
  // The two permissions are independent: a user may be able to edit without deleting, or the
  // reverse. Watching them builds the page again when one changes.
  const bool manage = watch(canProvider(AppAction::unitManage));
  const bool remove = watch(canProvider(AppAction::unitDelete));
  const auto& grouped = watch(unitsByCategoryProvider);
  const auto& flat = watch(unitsProvider);
  const Theme& theme = context.theme();

  Nodes headerActions;
  if (manage) {
    headerActions.push_back(PageActionButton{.key = "units-new", .icon = "add", .label = "New",
                                             .onPressed = [this] { ui::spawnFor(*this, showUnitSheet(std::nullopt), "unit sheet"); }});
  }
  Node header = Column{
      .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
      .children = {TavrinPageHeader{.icon = "straighten", .title = "Units of Measurement", .actions = std::move(headerActions)},
                   TextField{.key = "units-search", .controller = &search_, .hint = "Search units", .prefixIcon = "search",
                             .onChanged = [this](const std::string& text) { setState([&] { searchText_ = text; }); }}}};

  Node body;
  // Loading and failure take over the page only while there is no value. During a later refresh,
  // or after one that failed, the list already loaded stays on screen.
  if (grouped.isLoading() && !grouped.hasValue() && !grouped.hasError()) {
    body = SkeletonList{.count = 6};
  } else if (grouped.hasError() && !grouped.hasValue()) {
    body = Center{.child = Text{.text = loadFailureText("the units", grouped.error()), .style = {.color = kRed}}};
  } else if (flat.isLoading() && !flat.hasValue() && !flat.hasError()) {
    body = Center{.child = CircularProgress{}};
  } else if (flat.hasError() && !flat.hasValue()) {
    body = Center{.child = Text{.text = loadFailureText("the units", flat.error())}};
  } else {
    const UnitGroups all = grouped.valueOrNull() ? *grouped.valueOrNull() : UnitGroups{};
    const std::vector<UnitOfMeasurement> units = flat.valueOrNull() ? *flat.valueOrNull() : std::vector<UnitOfMeasurement>{};
    const UnitGroups shown = filterUnitGroups(all, searchText_);
    // Covers both a business without units and a search that matches none. The summary card is
    // part of the other branch, so it is not shown here either.
    if (shown.empty()) {
      Nodes empty{Icon{.name = "straighten", .size = 40, .color = kGrey}, Text{.text = "No units found"}};
      if (manage) {
        empty.push_back(Button{.key = "units-add", .label = "Add unit", .icon = "add",
                               .onPressed = [this] { ui::spawnFor(*this, showUnitSheet(std::nullopt), "unit sheet"); }});
      }
      body = Center{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center,
                                    .mainAxisSize = MainAxisSize::min, .children = std::move(empty)}};
    } else {
      UnitActions actions;
      if (manage) {
        // The unit arrives by reference, but showUnitSheet, toggleActive and confirmDelete take it
        // by value. Their coroutines need a copy of their own, since they go on after this
        // callback has returned.
        actions.edit = [this](const UnitOfMeasurement& unit) { ui::spawnFor(*this, showUnitSheet(unit), "unit sheet"); };
        actions.toggle = [this](const UnitOfMeasurement& unit) { ui::spawnFor(*this, toggleActive(unit), "unit switch"); };
      }
      if (remove) actions.remove = [this](const UnitOfMeasurement& unit) { ui::spawnFor(*this, confirmDelete(unit), "unit delete"); };
      // Counts the unfiltered groups and units, so the totals stay the same while the user types
      // in the search field.
      Nodes items{summaryCard(unitCounts(units, all), theme)};
      for (const auto& [category, groupUnits] : shown) {
        // The set holds the closed categories, so a group starts open, and a closed one stays
        // closed while the search text changes.
        const bool folded = folded_.count(category) > 0;
        Nodes rows{Tappable{
            .key = "unit-group-" + category,
            .onTap = [this, category] { setState([&] {
              // erase returns how many entries it removed. Zero means that the group was open, so
              // it is added and closes; one means that it was closed and has just been opened.
              if (!folded_.erase(category)) folded_.insert(category);
            }); },
            .label = unitGroupLabel(category),
            .child = Box{.padding = EdgeInsets::all(12),
                         .child = Row{.gap = 10,
                                      .children = {Icon{.name = categoryIcon(category), .color = theme.colors.primary},
                                                   Expanded{.child = Text{.text = unitGroupLabel(category),
                                                                          .style = {.weight = 700}}},
                                                   pillBadge(std::to_string(groupUnits.size()), theme.colors.primary),
                                                   CrossFade{.duration = std::chrono::milliseconds(150),
                                                             .child = Icon{.key = folded ? "closed" : "open",
                                                                           .name = folded ? "chevron_right" : "expand_more"}}}}}}};
        if (!folded) {
          rows.push_back(Divider{});
          for (std::size_t i = 0; i < groupUnits.size(); ++i) {
            rows.push_back(unitRow(groupUnits[i], i + 1 == groupUnits.size(), actions, theme));
          }
        }
        items.push_back(TavrinSectionCard{.child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                          .mainAxisSize = MainAxisSize::min, .children = std::move(rows)},
                                          .padding = EdgeInsets::all(4)});
      }
      body = RefreshArea{.onRefresh = [] { return revalidateCatalogueLookups(); },
                         .child = Scroll{.padding = EdgeInsets{},
                                         .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                         .mainAxisSize = MainAxisSize::min, .children = std::move(items)}}};
    }
  }
  Nodes layers{Box{.padding = EdgeInsets::all(16),
                   .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                   .children = {header, Expanded{.child = body}}}}};
  // Tied to the same permission as the New button in the header, and opens the same empty sheet.
  if (manage) {
    layers.push_back(Positioned{.right = 16.0, .bottom = 16.0,
                                .child = AdaptiveFloatingActionButton{
                                    .key = "units-fab",
                                    .onPressed = [this] { ui::spawnFor(*this, showUnitSheet(std::nullopt), "unit sheet"); },
                                    .label = "New Unit"}});
  }
  return SnackBarHost{.child = Box{.color = theme.colors.background, .child = Stack{.fit = StackFit::expand, .children = std::move(layers)}}};
}

// Opens the form for a new unit when given none, or for the given one, and reports the result once
// the sheet has closed. The outcome and the key are shared pointers because the save handler and
// this coroutine both need them.
async::Task<void> UnitsScreen::showUnitSheet(std::optional<UnitOfMeasurement> unit) {
  const auto alive = lifetime();
  // The handler runs while the sheet is open: it saves, refreshes, and tells the outcome.
  auto outcome = std::make_shared<std::optional<UnitOfMeasurement>>();
  // The sheet's one key: saved again after a lost answer, the same unit goes under it.
  auto key = std::make_shared<WriteKey>("unit");
  // Returns a message to keep the sheet open with it, or nothing when there is no failure to show.
  // The handler is itself a coroutine, and its captures live in the lambda object and not in the
  // coroutine's frame, so that object must outlast a running save.
  SheetSave save = [this, alive, unit, outcome, key](json body) -> async::Task<std::optional<std::string>> {
    if (!alive) co_return std::nullopt;
    const KeyedCreate create = keyedCreate(*key, body);
    // Without a key nothing is sent. The lists are read again so that the user can look whether
    // the earlier attempt arrived, and the sheet says that it may have.
    if (!create.key) {
      refreshUnitLists();
      co_return std::string(kCreateMayHaveBeenRecorded);
    }
    ProductsNotifier& notifier = read(productsProvider.notifier());
    std::optional<UnitOfMeasurement> saved;
    // An edit needs an id to address. A unit that has none goes down the create path, even if the
    // sheet was opened with a record.
    if (unit && unit->id) {
      saved = co_await notifier.updateUnit(*unit->id, std::move(body), *create.key);
    } else {
      saved = co_await notifier.createUnit(std::move(body), *create.key);
    }
    // The screen can close during the write, and then neither the providers nor the page may be
    // reached through it.
    if (!alive) co_return std::nullopt;
    // The key is settled before any return that follows, so that the next press of Save starts
    // from the outcome of this one. A null failure stands for success.
    settleCreate(*key, saved ? nullptr : notifier.lastWriteFailure(), CatalogueLookupsRepository::kUnitsPath);
    refreshUnitLists();
    // The sheet stays open and shows the failure in its own snack bar host, above the page.
    if (!saved) co_return unitFailure("Could not save unit: ");
    *outcome = saved;
    co_return std::nullopt;
  };
  ui::SheetOptions options{.maxHeightFactor = 0.98};
  auto builder = [unit, save](ui::BuildContext&) -> ui::Node {
    return ui::SnackBarHost{.child = ui::view<UnitFormSheet>(RecordSheetProps<UnitOfMeasurement>{unit, save})};
  };
  co_await ui::showBottomSheet<bool>(context(), options, builder);
  // The outcome is set only by a successful save, so a sheet that was dismissed, or closed after
  // failed attempts, ends here without a message.
  if (!alive || !*outcome) co_return;
  const UnitOfMeasurement& saved = **outcome;
  // Made while the server was out of reach, the unit is kept on the device under a temporary id.
  const bool kept = saved.id && *saved.id < 0;
  // Shown after the sheet has gone. A unit with id -3, for example, is reported as saved offline,
  // while one with id 12 is simply reported as saved.
  showKeptOrDone(context(), kept, kept ? saved.name + " saved offline - it will sync when you are back online" : saved.name + " saved");
}

// Sends the flipped flag alone and leaves the other fields of the unit out of the body.
async::Task<void> UnitsScreen::toggleActive(UnitOfMeasurement unit) {
  if (!unit.id) co_return;
  const auto alive = lifetime();
  ProductsNotifier& notifier = read(productsProvider.notifier());
  const json body{{"is_active", !unit.isActive}};
  // Names the decision and not the tap: switching off active unit 7 gives "active:7:off", and
  // switching it on later gives "active:7:on". A repeated attempt at the same change has the same
  // name, while the opposite change has another.
  const std::string decision = "active:" + std::to_string(*unit.id) + ":" + (unit.isActive ? "off" : "on");
  const auto saved = co_await notifier.updateUnit(*unit.id, body, keys_.attempt(decision));
  // The keys are a member of the screen, so they can't be settled once it has closed.
  if (!alive) co_return;
  keys_.settle(decision, saved ? WriteOutcome::recorded : writeOutcomeOf(notifier.lastWriteFailure()));
  // Runs after a failure too, because a write whose answer was lost may still have changed the
  // unit.
  refreshUnitLists();
  if (!saved) AppSnackBar::showError(context(), unitFailure("Could not update unit: "));
}

async::Task<void> UnitsScreen::confirmDelete(UnitOfMeasurement unit) {
  const auto alive = lifetime();
  const std::string question = unitDeleteQuestion(unit);
  const auto answer = co_await confirmDeletion(context(), "Delete unit?", question);
  // No answer and a refusal both end it here. The id is checked as well, since it is dereferenced
  // for the key and the call below.
  if (!alive || !answer || !*answer || !unit.id) co_return;
  ProductsNotifier& notifier = read(productsProvider.notifier());
  // Deleting has no opposite direction, so the id is enough: unit 7 gives "delete:7". The same
  // string must go to attempt and to settle.
  const std::string decision = "delete:" + std::to_string(*unit.id);
  const bool deleted = co_await notifier.deleteUnit(*unit.id, keys_.attempt(decision));
  if (!alive) co_return;
  keys_.settle(decision, deleted ? WriteOutcome::recorded : writeOutcomeOf(notifier.lastWriteFailure()));
  refreshUnitLists();
  if (!deleted) AppSnackBar::showError(context(), unitFailure("Could not delete unit: "));
}
