#include "screens/products/units_screen.hpp"

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/json.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/repositories/catalogue_lookups_repository.hpp"
#include "providers/product_providers.hpp"
#include "screens/products/catalogue_editing_rules.hpp"
#include "screens/products/editing_widgets.hpp"
#include "screens/products/product_form_rules.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/lists.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

using json = nlohmann::json;

namespace {

constexpr ui::Color kGreen = ui::Color::rgb(0x10B981);
constexpr ui::Color kRed = ui::Color::rgb(0xEF4444);
constexpr ui::Color kGrey = ui::Color::rgb(0x64748B);

const ScreenRegistration<UnitsScreen> kUnitsScreen{ScreenModule::productEditing};

std::string categoryIcon(std::string_view value) {
  if (value == "weight") return "scale";
  if (value == "volume") return "water_drop";
  if (value == "length") return "straighten";
  if (value == "area") return "square_foot";
  if (value == "time") return "schedule";
  if (value == "packaging") return "inventory_2";
  if (value == "quantity") return "tag";
  return "category";
}

// ---- the unit form sheet ----

using UnitSave = std::function<async::Task<bool>(json body)>;

struct UnitSheetProps {
  std::optional<UnitOfMeasurement> unit;
  UnitSave save;
};

class UnitFormSheet final : public ui::StatefulViewOf<UnitSheetProps> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    std::vector<DropdownOption> categories;
    for (int i = 0; i <= static_cast<int>(UnitCategory::custom); ++i) {
      const auto category = static_cast<UnitCategory>(i);
      categories.push_back({.value = std::string(unitCategoryValue(category)), .label = std::string(unitCategoryLabel(category))});
    }
    Nodes fields{
        TextField{.key = "unit-name", .controller = &name_, .label = "Name", .hint = "e.g. Carton"},
        Row{.gap = 12, .children = {Expanded{.child = TextField{.key = "unit-code", .controller = &code_, .label = "Code"}},
                                    Expanded{.child = TextField{.key = "unit-symbol", .controller = &symbol_, .label = "Symbol"}}}},
        Dropdown{.key = "unit-category", .value = category_, .options = categories,
                 .onChanged = [this](const std::optional<std::string>& v) { setState([&] { category_ = v.value_or("custom"); }); },
                 .label = "Category"},
        Row{.gap = 12,
            .children = {Expanded{.child = TextField{.key = "unit-factor", .controller = &factor_, .label = "Base units in one",
                                                     .enabled = !isBase_}},
                         Expanded{.child = TextField{.key = "unit-decimals", .controller = &decimals_, .label = "Decimal places"}}}},
        TextField{.key = "unit-description", .controller = &description_, .label = "Description", .maxLines = 3},
        Switch{.key = "unit-base", .value = isBase_,
               .onChanged = [this](bool on) { setState([&] {
                 isBase_ = on;
                 if (on) factor_.setText("1.0");
               }); },
               .label = "Base stock unit"},
        Switch{.key = "unit-active", .value = isActive_,
               .onChanged = [this](bool on) { setState([&] { isActive_ = on; }); }, .label = "Active"},
    };
    if (error_) fields.push_back(Text{.key = "unit-error", .text = *error_, .style = {.color = kRed}});
    Nodes actions{Button{.key = "unit-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                  Button{.key = "unit-save", .label = "Save unit", .onPressed = [this] { ui::spawnFor(*this, submit(), "unit save"); },
                         .enabled = !saving_, .loading = saving_}};
    return formDialogBody(context, "straighten", props().unit ? "Edit unit" : "New unit",
                          Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .mainAxisSize = MainAxisSize::min, .children = std::move(fields)},
                          std::move(actions));
  }

 protected:
  void initState() override {
    if (const auto& unit = props().unit) {
      name_.setText(unit->name);
      code_.setText(unit->code);
      symbol_.setText(unit->symbol);
      category_ = std::string(unitCategoryValue(unit->category));
      factor_.setText(trimmedDecimal(unit->conversionFactor, 6));
      decimals_.setText(std::to_string(unit->decimalPlaces));
      description_.setText(unit->description);
      isBase_ = unit->isBaseUnit;
      isActive_ = unit->isActive;
    }
  }

 private:
  async::Task<void> submit() {
    if (saving_) co_return;
    if (trimText(name_.text()).empty()) {
      setState([&] { error_ = "Give the unit a name."; });
      co_return;
    }
    const auto factor = parseDecimalText(factor_.text());
    if (!factor || *factor <= 0) {
      setState([&] { error_ = "The unit contents must be a number greater than zero."; });
      co_return;
    }
    const auto decimals = parseDecimalText(decimals_.text());
    json body = json::object();
    body["name"] = trimText(name_.text());
    body["code"] = trimText(code_.text());
    body["symbol"] = trimText(symbol_.text());
    body["category"] = category_;
    body["conversion_factor"] = *factor;
    body["decimal_places"] = decimals ? static_cast<std::int64_t>(*decimals) : 0;
    const std::string before = props().unit ? props().unit->description : std::string();
    if (description_.text() != before) body["description"] = description_.text();
    body["is_base_unit"] = isBase_;
    body["is_active"] = isActive_;
    const auto alive = lifetime();
    const auto save = props().save;
    setState([&] {
      saving_ = true;
      error_.reset();
    });
    const bool saved = co_await save(std::move(body));
    if (!alive) co_return;
    if (saved) {
      ui::closePopup(context(), true);
      co_return;
    }
    setState([&] { saving_ = false; });
  }

  ui::TextController name_, code_, symbol_, factor_{"1"}, decimals_{"0"}, description_;
  std::string category_ = "quantity";
  bool isBase_ = false;
  bool isActive_ = true;
  bool saving_ = false;
  std::optional<std::string> error_;
};

}  // namespace

async::Task<void> revalidateCatalogueLookups() {
  auto lookups = std::make_shared<CatalogueLookupsRepository>();
  co_await lookups->revalidateLookups(true);
}

void UnitsScreen::initState() {
  async::Loop::current().post([alive = lifetime(), this] {
    if (!alive) return;
    async::spawn(revalidateCatalogueLookups(), "lookups refresh");
  });
}

void UnitsScreen::refreshUnitLists() {
  invalidate(unitsByCategoryProvider);
  invalidate(unitsProvider);
}

std::string UnitsScreen::unitError() {
  return read(productsProvider).error.value_or("Could not save the unit.");
}

ui::Node UnitsScreen::build(ui::BuildContext& context) {
  using namespace ui;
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
  if (grouped.isLoading() && !grouped.hasValue() && !grouped.hasError()) {
    body = SkeletonList{.count = 6};
  } else if (grouped.hasError() && !grouped.hasValue()) {
    body = Center{.child = Text{.text = grouped.errorMessage(), .style = {.color = kRed}}};
  } else if (flat.isLoading() && !flat.hasValue() && !flat.hasError()) {
    body = Center{.child = CircularProgress{}};
  } else if (flat.hasError() && !flat.hasValue()) {
    body = Center{.child = Text{.text = "Error: " + flat.errorMessage()}};
  } else {
    const UnitGroups all = grouped.valueOrNull() ? *grouped.valueOrNull() : UnitGroups{};
    const std::vector<UnitOfMeasurement> units = flat.valueOrNull() ? *flat.valueOrNull() : std::vector<UnitOfMeasurement>{};
    const UnitGroups shown = filterUnitGroups(all, searchText_);
    if (shown.empty()) {
      Nodes empty{Icon{.name = "straighten", .size = 40, .color = kGrey}, Text{.text = "No units found"}};
      if (manage) {
        empty.push_back(Button{.key = "units-add", .label = "Add unit", .icon = "add",
                               .onPressed = [this] { ui::spawnFor(*this, showUnitSheet(std::nullopt), "unit sheet"); }});
      }
      body = Center{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center,
                                    .mainAxisSize = MainAxisSize::min, .children = std::move(empty)}};
    } else {
      const UnitCounts counts = unitCounts(units, all);
      Nodes items{TavrinStatsGrid{.cards = {
          TavrinStatCard{.label = "Total", .value = std::to_string(counts.total), .icon = "straighten"},
          TavrinStatCard{.label = "Active", .value = std::to_string(counts.active), .icon = "check_circle", .color = kGreen},
          TavrinStatCard{.label = "Categories", .value = std::to_string(counts.categories), .icon = "category"},
          TavrinStatCard{.label = "Custom", .value = std::to_string(counts.custom), .icon = "tune"}}}};
      for (const auto& [category, groupUnits] : shown) {
        const bool folded = folded_.count(category) > 0;
        Nodes rows{Tappable{
            .onTap = [this, category] { setState([&] {
              if (!folded_.erase(category)) folded_.insert(category);
            }); },
            .label = unitGroupLabel(category),
            .child = Box{.padding = EdgeInsets::all(12),
                         .child = Row{.gap = 10,
                                      .children = {Icon{.name = categoryIcon(category), .color = theme.colors.primary},
                                                   Expanded{.child = Text{.text = unitGroupLabel(category),
                                                                          .style = {.weight = 700}}},
                                                   pillBadge(std::to_string(groupUnits.size()), theme.colors.primary),
                                                   Icon{.name = folded ? "expand_more" : "expand_less"}}}}}};
        if (!folded) {
          for (const auto& unit : groupUnits) {
            Nodes trailing{Tappable{
                .onTap = manage ? std::function<void()>([this, unit] { ui::spawnFor(*this, toggleActive(unit), "unit switch"); })
                                : std::function<void()>(),
                .label = unit.isActive ? "Active" : "Inactive",
                .child = pillBadge(unit.isActive ? "Active" : "Inactive", unit.isActive ? kGreen : kGrey)}};
            if (manage || remove) {
              EditDeleteMenuProps menu;
              if (manage) menu.onEdit = [this, unit] { ui::spawnFor(*this, showUnitSheet(unit), "unit sheet"); };
              if (remove) menu.onDelete = [this, unit] { ui::spawnFor(*this, confirmDelete(unit), "unit delete"); };
              trailing.push_back(ui::view<EditDeleteMenuButton>(std::move(menu), "unit-menu-" + unit.code));
            }
            rows.push_back(Box{
                .padding = EdgeInsets::symmetric(8, 12),
                .child = Row{.gap = 12,
                             .children = {SizedBox{.width = 48, .child = Text{.text = unit.displaySymbol(), .style = {.weight = 700}}},
                                          Expanded{.child = Column{
                                                       .gap = 2, .mainAxisSize = MainAxisSize::min,
                                                       .children = {Row{.gap = 8, .children = {
                                                                        Text{.text = unit.name, .style = {.weight = 600}},
                                                                        pillBadge(unit.tenantSpecific ? "Custom" : "Base",
                                                                              unit.tenantSpecific ? theme.colors.primary : kGrey)}},
                                                                    Text{.text = unitRowLine(unit),
                                                                         .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                                          Row{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(trailing)}}}});
          }
        }
        items.push_back(TavrinSectionCard{.child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                          .mainAxisSize = MainAxisSize::min, .children = std::move(rows)},
                                          .padding = EdgeInsets::all(4)});
      }
      body = RefreshArea{.onRefresh = [] { return revalidateCatalogueLookups(); },
                         .child = Scroll{.padding = EdgeInsets::only(0, 0, 0, 80),
                                         .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                         .mainAxisSize = MainAxisSize::min, .children = std::move(items)}}};
    }
  }
  Nodes layers{Box{.padding = EdgeInsets::all(16),
                   .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                   .children = {header, Expanded{.child = body}}}}};
  if (manage) {
    layers.push_back(Positioned{.right = 16.0, .bottom = 16.0,
                                .child = AdaptiveFloatingActionButton{
                                    .key = "units-fab",
                                    .onPressed = [this] { ui::spawnFor(*this, showUnitSheet(std::nullopt), "unit sheet"); },
                                    .label = "New Unit"}});
  }
  return SnackBarHost{.child = Box{.color = theme.colors.background, .child = Stack{.fit = StackFit::expand, .children = std::move(layers)}}};
}

async::Task<void> UnitsScreen::showUnitSheet(std::optional<UnitOfMeasurement> unit) {
  const auto alive = lifetime();
  // The handler runs while the sheet is open: it saves, refreshes, and tells the outcome.
  auto outcome = std::make_shared<std::optional<UnitOfMeasurement>>();
  UnitSave save = [this, alive, unit, outcome](json body) -> async::Task<bool> {
    if (!alive) co_return false;
    ProductsNotifier& notifier = read(productsProvider.notifier());
    std::optional<UnitOfMeasurement> saved;
    if (unit && unit->id) {
      saved = co_await notifier.updateUnit(*unit->id, std::move(body));
    } else {
      saved = co_await notifier.createUnit(std::move(body));
    }
    if (!alive) co_return false;
    refreshUnitLists();
    if (!saved) {
      AppSnackBar::showError(context(), "Could not save unit: " + unitError());
      co_return false;
    }
    *outcome = saved;
    co_return true;
  };
  ui::SheetOptions options{.maxHeightFactor = 0.98};
  auto builder = [unit, save](ui::BuildContext&) -> ui::Node {
    return ui::view<UnitFormSheet>(UnitSheetProps{unit, save});
  };
  co_await ui::showBottomSheet<bool>(context(), options, builder);
  if (!alive || !*outcome) co_return;
  const UnitOfMeasurement& saved = **outcome;
  AppSnackBar::showSuccess(context(), saved.id && *saved.id < 0
                                          ? saved.name + " saved offline - it will sync when you are back online"
                                          : saved.name + " saved");
}

async::Task<void> UnitsScreen::toggleActive(UnitOfMeasurement unit) {
  if (!unit.id) co_return;
  const auto alive = lifetime();
  ProductsNotifier& notifier = read(productsProvider.notifier());
  const json body{{"is_active", !unit.isActive}};
  const auto saved = co_await notifier.updateUnit(*unit.id, body);
  if (!alive) co_return;
  refreshUnitLists();
  if (!saved) AppSnackBar::showError(context(), "Could not update unit: " + unitError());
}

async::Task<void> UnitsScreen::confirmDelete(UnitOfMeasurement unit) {
  const auto alive = lifetime();
  const std::string question = unitDeleteQuestion(unit);
  const auto answer = co_await confirmDeletion(context(), "Delete unit?", question);
  if (!alive || !answer || !*answer || !unit.id) co_return;
  ProductsNotifier& notifier = read(productsProvider.notifier());
  const bool deleted = co_await notifier.deleteUnit(*unit.id);
  if (!alive) co_return;
  refreshUnitLists();
  if (!deleted) AppSnackBar::showError(context(), "Could not delete unit: " + unitError());
}
