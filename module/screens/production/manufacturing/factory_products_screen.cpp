/*
 * Shows the bills of materials as a searchable list of cards and starts the two actions a card
 * offers: editing the bill and planning a work order from it. build watches recipesProvider and
 * turns its state into an error, a skeleton, an empty notice or the list. Taps start coroutines
 * through spawnFor, so build does not wait for them. An edited bill is not merged into the list:
 * _edit invalidates the provider once the editor closes, and the watch brings the fresh data back
 * through build.
 */
#include "screens/production/manufacturing/factory_products_screen.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/components/filtered_list.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_join.hpp"
#include "providers/modules/production_providers.hpp"
#include "screens/production/manufacturing/manufacturing_shared.hpp"
#include "screens/production/manufacturing/factory_dialogs.hpp"
#include "screens/verticals/restaurant/menu/menu_editors.hpp"
#include "screens/verticals/restaurant/menu/menu_rules.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "core/utils/screen_text.hpp"

using namespace ui;

namespace {

const Color kBillBlue = Color::argb(0xFF2564EB);
const Color kBillAmber = Color::argb(0xFFF59E0B);

// Both actions come in as callbacks, so the card itself knows nothing of the screen or its
// providers. Its keys are made from the recipe id, which therefore has to be unique within the
// list. A recipe without a product name is shown, and labelled for the tap, under its own name.
Node billCard(BuildContext& context, const Recipe& recipe, std::function<void()> open, std::function<void()> make) {
  const bool dark = context.theme().isDark();
  const Color muted = moduleMutedColor(dark);
  const std::string id = std::to_string(recipe.id);
  Nodes middle{Text{.text = recipe.productName.empty() ? recipe.name : recipe.productName, .style = {.weight = 700}, .maxLines = 1},
               Text{.key = Key("bill-line-" + id), .text = billSummaryLine(recipe), .style = {.size = 12, .color = muted}}};
  if (!recipe.stages.empty()) {
    std::vector<std::string> names;
    for (const RecipeStage& stage : recipe.stages) names.push_back(stage.name);
    middle.push_back(Text{.key = Key("bill-stages-" + id), .text = joinTexts(names, "  ›  "), .style = {.size = 12, .color = muted}, .maxLines = 1});
  }
  if (!recipe.costing.problems.empty()) {
    // front() needs the check above, as it is undefined on an empty list. Further problems are not
    // shown on the card.
    middle.push_back(Text{.key = Key("bill-problem-" + id), .text = recipe.costing.problems.front(), .style = {.size = 11, .color = kBillAmber}});
  }
  const ModuleCardDecoration look = moduleCardDecoration(dark);
  return Tappable{
      .key = Key("bill-" + id),
      .onTap = std::move(open),
      .label = recipe.productName.empty() ? recipe.name : recipe.productName,
      .radius = look.radius,
      .child = Box{.padding = EdgeInsets::all(12), .color = look.color, .border = look.border, .radius = look.radius,
                   .child = Row{.gap = 12,
                                .children = {Box{.width = 44, .height = 44, .color = kBillBlue.withOpacity(0.12), .radius = BorderRadius::all(10),
                                                 .child = Center{.child = Icon{.name = "account_tree", .size = 22, .color = kBillBlue}}},
                                             Expanded{.child = Column{.gap = 3, .crossAxisAlignment = CrossAxisAlignment::start,
                                                                      .mainAxisSize = MainAxisSize::min, .children = std::move(middle)}},
                                             Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                                                    .children = {Text{.text = PriceFormatter::format(recipe.costing.perPortion), .style = {.weight = 700}},
                                                                 Text{.text = "materials a unit", .style = {.size = 12, .color = muted}},
                                                                 Button{.key = Key("bill-make-" + id), .label = "Make", .icon = "precision_manufacturing",
                                                                        .variant = ButtonVariant::text, .onPressed = std::move(make)}}}}}}};
}

}  // namespace

std::string billSummaryLine(const Recipe& recipe) {
  // A zero or negative yield is read as 1, so a recipe without a usable yield still reads as a
  // batch of one.
  const double batch = recipe.yieldQuantity > 0 ? recipe.yieldQuantity : 1;
  const std::string units = recipe.yieldUnit.empty() ? "portions" : recipe.yieldUnit;
  // Only a batch of exactly 1 takes the singular; 0.5 and 50 both keep the unit as it is stored.
  const std::string unit = batch == 1 ? singularUnit(units) : units;
  const std::size_t materials = recipe.ingredients.size();
  std::string line = "batch of " + qty(batch) + " " + unit + " · " + std::to_string(materials) + " material" + (materials == 1 ? "" : "s");
  if (!recipe.stages.empty()) {
    line += " · " + countText(recipe.stages.size(), "stage");
    std::int64_t minutes = 0;
    for (const RecipeStage& stage : recipe.stages) minutes += stage.standardMinutes;
    // The sum stays in whole minutes up to here: stages of 60 and 30 give 90, and 90 / 60 is shown
    // as 1.5 h. With a sum of 0 the line ends after the stage count.
    if (minutes >= 1) {
      line += ", " + PriceFormatter::formatWithoutSymbol(static_cast<double>(minutes) / 60, 1) + " h";
    }
  }
  return line;
}

std::vector<Recipe> billsByProductName(std::vector<Recipe> recipes) {
  // The parameter is the function's own copy, so sorting it leaves the provider's list as it was.
  // Names compare byte by byte, which puts "Zip" before "apple".
  std::stable_sort(recipes.begin(), recipes.end(), [](const Recipe& a, const Recipe& b) { return a.productName < b.productName; });
  return recipes;
}

async::Task<void> FactoryProductsScreen::_edit(std::optional<Recipe> recipe) {
  // The lifetime token and the container are taken before the wait because the screen may be gone
  // by the time the editor closes. After it, the token is checked first and no member of the
  // screen is used.
  const auto alive = lifetime();
  state::Container& providers = container();
  co_await openRecipeEditor(context(), std::move(recipe), true);
  // Whatever happened in the editor, the list is read again.
  if (alive) providers.invalidate(recipesProvider);
}

Node FactoryProductsScreen::build(BuildContext& context) {
  const auto& loaded = watch(recipesProvider);
  const double side = modulePageSidePadding(context);
  auto refresh = [this] { container().invalidate(recipesProvider); };
  auto create = [this] { spawnFor(*this, _edit(std::nullopt), "opening a new bill of materials"); };
  Node body;
  // An error counts only when no load is running, so a retry after a failure shows the skeleton,
  // or the list if a value is still held, instead of the old error.
  if (loaded.hasError() && !loaded.isLoading()) {
    body = ErrorRetry{.key = "bills-error", .what = "the bills of materials", .failure = loaded.error(), .onRetry = refresh};
  } else if (!loaded.hasValue()) {
    body = ModuleSkeletonList{.count = 6};
  } else if (loaded.value().empty()) {
    const Color muted = moduleMutedColor(context.theme().isDark());
    body = Center{.child = Column{
                      .key = "bills-empty", .gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                      .children = {Icon{.name = "account_tree", .size = 40, .color = muted},
                                   Text{.text = "No bills of materials yet", .style = {.size = 16, .weight = 700}},
                                   Text{.text = "Say what goes into a product and the stages it goes through; work orders follow it.",
                                        .style = {.color = muted}, .align = TextAlign::center},
                                   Button{.key = "bills-empty-new", .label = "New bill of materials", .icon = "add", .onPressed = create}}}};
  } else {
    // The list component calls this with the recipes to show, after build's locals may have ended.
    // That is why refresh and side are captured by value.
    auto builder = [this, refresh, side](BuildContext& inner, const std::vector<Recipe>& shown) -> Node {
      Nodes cards;
      for (const Recipe& recipe : shown) {
        // Each callback owns a copy of the recipe, since a tap comes long after the loop variable
        // has ended. Make passes no amount here, unlike the planning page, which hands over the
        // short quantity.
        cards.push_back(billCard(
            inner, recipe, [this, recipe] { spawnFor(*this, _edit(recipe), "opening a bill of materials"); },
            [this, recipe] { spawnFor(*this, openNewWorkOrder(*this, container(), recipe), "planning a work order"); }));
      }
      return WorkspaceRefreshIndicator{
          .onRefresh = refresh,
          .child = Scroll{.padding = EdgeInsets::only(side, 4, side, 16),
                          .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                          .children = std::move(cards)}}};
    };
    // The search covers the recipe's own name as well, so a bill displayed under its product name
    // can also be found by the name it was saved with.
    body = FilteredList<Recipe>{.key = "bills-list",
                                .items = billsByProductName(loaded.value()),
                                .searchTexts = [](const Recipe& r) { return ListSearchValues{r.productName, r.name}; },
                                .builder = std::move(builder),
                                .searchHint = "Find a product",
                                .horizontalPadding = side};
  }
  // selectedIndex is the position of Products in manufacturingNavItems(), counted from 0; a change
  // of order there has to be repeated here.
  return ModulePageScaffold{
      .selectedIndex = 3,
      .navItems = manufacturingNavItems(),
      .title = "Products",
      .subtitle = "Bills of materials: what each product takes to make.",
      .body = std::move(body),
      .actions = {Button{.key = "bills-new", .label = "New bill of materials", .icon = "add", .onPressed = create}},
      .compactActions = {},
      .floatingButton = AdaptiveFloatingActionButton{.key = "bills-new-floating", .onPressed = create, .label = "Bill of materials",
                                                     .heroTag = "new-bill-of-materials"},
      .onRefresh = refresh};
}
