/*
 * Shows one recipe as a page: its cost figures, whether the dish can be served now, its
 * ingredients with their share of the cost, its method and its batches.
 * RecipeDetailsScreen::build() watches the recipe by id, copies the loaded value and hands it to
 * the card functions, which turn it into nodes and hold no state. The figures come ready in the
 * recipe's costing; nothing is costed again here. Editing, deleting and new batches run as
 * coroutines started from buttons. After a write the providers are invalidated, so the watching
 * page rebuilds from fresh data.
 */
#include "screens/verticals/restaurant/menu/recipe_details_screen.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/production_providers.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/widgets/row_menu_button.hpp"
#include "screens/verticals/restaurant/batch_completion.hpp"
#include "screens/verticals/restaurant/menu/menu_editors.hpp"
#include "screens/verticals/restaurant/menu/menu_recipes_screen.hpp"
#include "screens/verticals/restaurant/menu/menu_rules.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"

namespace {

using namespace ui;

// Built during static initialisation, so the screen is registered without a call from elsewhere in
// this code. A request that carries no "recipeId" opens the page with id 0.
const ScreenRegistration<RecipeDetailsScreen> kRecipeDetailsScreen{
    ScreenModule::restaurantMenu,
    [](const ScreenRequest& r) { return view<RecipeDetailsScreen>(RecipeDetailsScreenProps{.recipeId = r.id("recipeId").value_or(0)}); }};

// Gives the page's cards one look, CardLook::module. A card without a button or chip leaves
// `trailing` out.
Node recipeDetailsCard(BuildContext& context, Key key, std::string title, std::string subtitle, Node child, Node trailing = {}) {
  (void)context;
  return TavrinSectionCard{.key = std::move(key), .child = std::move(child), .title = std::move(title),
                           .subtitle = std::move(subtitle), .trailing = std::move(trailing), .look = CardLook::module};
}

// The four figures at the top. Figures that may be missing are shown as "-" with a caption saying
// what to do, so an unpriced dish does not look like one that costs or earns nothing.
Node costHeader(BuildContext& context, const Recipe& recipe) {
  const RecipeCosting& c = recipe.costing;
  const bool dark = context.theme().isDark();
  const std::string unit = singularUnit(recipe.yieldUnit);
  std::string foodCost = "-";
  std::string foodCaption = "Needs a price";
  if (c.foodCostPercent) {
    foodCost = PriceFormatter::formatWithoutSymbol(*c.foodCostPercent, 1) + "%";
    // The caption has one limit, 33, while foodCostTone() has a second at 40. A food cost of 36%
    // therefore reads "Above the usual 33%" in the fair tone, and 45% has the same caption in the
    // poor tone. Exactly 33 is still on target. Change the limit in both places together.
    foodCaption = *c.foodCostPercent > 33 ? "Above the usual 33%" : "On target (33% or less)";
  }
  // A missing margin shows "-" in green, as does a margin of zero or more in its own figure; red
  // is kept for a dish that sells below its ingredients' cost.
  std::vector<TavrinStatCard> cards{
      {.key = "recipe-cost-card", .label = "Cost a " + unit, .value = PriceFormatter::format(c.perPortion), .icon = "payments",
       .color = tones::kBlue,
       .caption = PriceFormatter::format(c.total) + " for " + recipeAmountText(recipe.yieldQuantity) + " " + recipe.yieldUnit},
      {.key = "recipe-price-card", .label = "Sells at", .value = c.sellingPrice > 0 ? PriceFormatter::format(c.sellingPrice) : "-",
       .icon = "sell", .color = tones::kBlue, .caption = c.sellingPrice > 0 ? "Menu price" : "Set the dish's price in Products"},
      {.key = "recipe-food-cost-card", .label = "Food cost", .value = foodCost, .icon = "pie_chart",
       .color = menuToneColor(foodCostTone(c.foodCostPercent), dark), .caption = foodCaption},
      {.key = "recipe-margin-card", .label = "Margin a " + unit, .value = c.margin ? PriceFormatter::format(*c.margin) : "-",
       .icon = "trending_up", .color = !c.margin || *c.margin >= 0 ? tones::kGreen : tones::kRed, .caption = "Price less ingredients"}};
  // The builder captures the cards by value because it runs during layout, after this function has
  // returned and its locals are gone.
  return LayoutBuilder{.builder = [cards](BuildContext& inner, const Constraints& constraints) -> Node {
    const int perRow = ResponsiveBreakpoints::isDesktop(inner.metrics().size.width) ? 4 : 2;
    // The gaps are taken off before dividing, so a row fills the width exactly. Four cards in 1200
    // get (1200 - 3 * 12) / 4 = 291 each; two cards in 360 get (360 - 12) / 2 = 174. The 12 must
    // equal the Wrap's spacing, or the last card of a row would wrap or leave a gap.
    const double width = (constraints.maxWidth - (perRow - 1) * 12) / perRow;
    Nodes children;
    for (const TavrinStatCard& card : cards) children.push_back(SizedBox{.width = width, .child = card});
    return Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(children)};
  }};
}

// One ingredient with its cost. `line` is null when the costing has no entry for the ingredient,
// so each use of it needs a check. `share` is the ingredient's part of the recipe's total, from 0
// to 1.
Node ingredientRow(BuildContext& context, const RecipeIngredient& ingredient, const RecipeCostLine* line, double share, bool desktop) {
  const Color muted = moduleMutedColor(context.theme().isDark());
  // An ingredient without a unit of its own is measured in its stock unit.
  const std::string amount = recipeAmountText(ingredient.quantity) + " " + (ingredient.unit.empty() ? ingredient.stockUnit : ingredient.unit);
  std::string details;
  // The separator goes in only once there is text before it, so parts left out leave no stray
  // dots. With a loss of 5 and no stock kept, a desktop row without cost or notes reads "5% loss ·
  // not stocked".
  auto add = [&details](const std::string& part) { details += (details.empty() ? "" : " · ") + part; };
  // Narrow rows have no amount column, so the amount leads the small print instead.
  if (!desktop) add(amount);
  if (ingredient.wastagePercent > 0) add(recipeAmountText(ingredient.wastagePercent) + "% loss");
  if (ingredient.unitCost > 0) add(PriceFormatter::format(ingredient.unitCost) + "/" + singularUnit(ingredient.stockUnit));
  if (!ingredient.tracksStock) add("not stocked");
  if (!ingredient.notes.empty()) add(ingredient.notes);
  const std::string name = ingredient.productName.empty() ? "Product #" + std::to_string(ingredient.product) : ingredient.productName;
  // Stock is used yet nothing is charged for it, which points to a product without a cost. Such a
  // row says "no cost" in amber. A line that takes no stock, or a missing line, shows a plain zero
  // amount instead.
  const bool noCost = line && line->stockQuantity > 0 && !(line->cost > 0);
  // The ingredient's own id tells apart two rows of the same product; the product id stands in
  // when the ingredient has no id.
  const std::string key = std::to_string(ingredient.id.value_or(ingredient.product));
  Nodes row{Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                                     .children = {Text{.text = name, .style = {.weight = 700}},
                                                  Text{.key = Key("recipe-ingredient-details-" + key), .text = details,
                                                       .style = {.size = 12, .color = muted}}}}}};
  if (desktop) {
    // Rounded to three decimals before formatting: 2/3 of a kilogram becomes 0.667. The row's cost
    // is taken from the costing line and is not affected by this rounding.
    const std::string fromStock =
        line ? recipeAmountText(std::round(line->stockQuantity * 1000) / 1000) + " " + line->stockUnit : std::string("-");
    row.push_back(SizedBox{.width = 110, .child = Text{.text = amount, .align = TextAlign::end}});
    row.push_back(SizedBox{.width = 110, .child = Text{.text = fromStock, .style = {.color = muted}, .align = TextAlign::end}});
  }
  row.push_back(SizedBox{.width = 110, .child = Text{.key = Key("recipe-ingredient-cost-" + key),
                                                     .text = noCost ? std::string("no cost") : PriceFormatter::format(line ? line->cost : 0),
                                                     .style = {.weight = 700, .color = noCost ? std::optional<Color>(tones::kAmber) : std::nullopt},
                                                     .align = TextAlign::end}});
  Nodes column{Divider{.space = 1.0}, Row{.gap = 8, .children = std::move(row)}};
  // A row without a share has no bar. The clamp keeps the bar's value within 0 to 1 should a
  // line's cost exceed the total.
  if (share > 0) column.push_back(LinearProgress{.value = std::clamp(share, 0.0, 1.0), .height = 3, .color = tones::kBlue});
  return Column{.key = Key("recipe-ingredient-" + key), .gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min, .children = std::move(column)};
}

// The ingredient table and its total. `desktop` decides both the heading and the columns of
// ingredientRow(), so the same value must reach both. The heading's widths of 110 and gap of 8
// repeat those of the rows; change them together or the columns no longer line up.
Node ingredientsCard(BuildContext& context, const Recipe& recipe, bool desktop) {
  const Color muted = moduleMutedColor(context.theme().isDark());
  const RecipeCosting& c = recipe.costing;
  Nodes rows;
  if (recipe.ingredients.empty()) {
    rows.push_back(Text{.text = "No ingredients yet.", .style = {.color = muted}});
  } else {
    if (desktop) {
      auto head = [muted](const char* text, bool end) -> Node {
        return Text{.text = text, .style = {.size = 11, .weight = 600, .color = muted}, .align = end ? TextAlign::end : TextAlign::start};
      };
      rows.push_back(Row{.gap = 8, .children = {Expanded{.child = head("INGREDIENT", false)}, SizedBox{.width = 110, .child = head("AMOUNT", true)},
                                                SizedBox{.width = 110, .child = head("FROM STOCK", true)},
                                                SizedBox{.width = 110, .child = head("COST", true)}}});
    }
    for (const RecipeIngredient& ingredient : recipe.ingredients) {
      const RecipeCostLine* line = nullptr;
      // Costing lines are keyed by ingredient id, so an ingredient without one has no line: its
      // stock amount shows "-" and its cost zero. The pointer leads into the recipe's own map and
      // is used only while this call runs.
      if (ingredient.id) {
        const auto found = c.lines.find(*ingredient.id);
        if (found != c.lines.end()) line = &found->second;
      }
      // A line costing 30 in a total of 120 gives 0.25. A total of zero gives no share, which
      // avoids the division and hides the bar.
      const double share = c.total > 0 ? (line ? line->cost : 0) / c.total : 0;
      rows.push_back(ingredientRow(context, ingredient, line, share, desktop));
    }
    rows.push_back(Divider{});
    rows.push_back(Row{.children = {Expanded{.child = Text{.text = "Total", .style = {.weight = 700}}},
                                    Text{.key = "recipe-ingredients-total", .text = PriceFormatter::format(c.total), .style = {.weight = 700}}}});
  }
  return recipeDetailsCard(context, "recipe-ingredients", "Ingredients",
                           std::to_string(recipe.ingredients.size()) + " for " + recipeAmountText(recipe.yieldQuantity) + " " + recipe.yieldUnit,
                           Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)});
}

// How the dish is served, what the recipe makes, its times and its numbered steps. Times of zero
// are left out.
Node methodCard(BuildContext& context, const Recipe& recipe) {
  const Color muted = moduleMutedColor(context.theme().isDark());
  const bool batch = recipe.productionMethod == ProductionMethod::batch;
  auto fact = [muted](const char* icon, const char* label, std::string value) -> Node {
    return Row{.gap = 8, .children = {Icon{.name = icon, .size = 16, .color = muted}, Text{.text = label, .style = {.color = muted}},
                                      Expanded{.child = Text{.text = std::move(value), .style = {.weight = 600}, .align = TextAlign::end}}}};
  };
  std::string served = "Ready portions first, then cooked to order";
  // Batch production is tested first, so a combo marked as batch-made is described as sold from
  // batch stock.
  if (batch) {
    served = "Only from stock made in batches";
  } else if (recipe.isCombo) {
    served = "Each dish from its ready portions, else cooked";
  }
  Nodes facts{fact("restaurant", "Served", served)};
  // Left out where ready portions are not a figure of this recipe: a batch-made dish sells from
  // stock, and a combo draws on the portions of its dishes.
  if (!batch && !recipe.isCombo) facts.push_back(fact("inventory", "Ready now", recipeAmountText(recipe.readyPortions) + " " + recipe.yieldUnit));
  facts.push_back(fact("scale", "Makes", recipeAmountText(recipe.yieldQuantity) + " " + recipe.yieldUnit));
  if (recipe.prepTimeMinutes > 0) facts.push_back(fact("timer", "Prep", std::to_string(recipe.prepTimeMinutes) + " min"));
  if (recipe.processTimeMinutes > 0) facts.push_back(fact("local_fire_department", "Cooking", std::to_string(recipe.processTimeMinutes) + " min"));
  // Trimming first keeps instructions of nothing but blanks from adding a divider with no steps
  // beneath it.
  if (!trimText(recipe.instructions).empty()) {
    facts.push_back(Divider{});
    int number = 0;
    std::size_t start = 0;
    const std::string& text = recipe.instructions;
    // Splits the text at line breaks. "Chop\n\nFry" gives "Chop" as 1 and "Fry" as 2, since the
    // blank line between takes no number. On the last line `end` is the text's size, so `start`
    // becomes size + 1 and the loop ends. A text ending in a line break makes one more pass, with
    // an empty step that is skipped.
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string step = trimText(std::string_view(text).substr(start, end - start));
      // Must come before the `continue`: a blank line would otherwise be read again without end.
      start = end + 1;
      if (step.empty()) continue;
      ++number;
      facts.push_back(Row{.key = Key("recipe-step-" + std::to_string(number)), .gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {Box{.width = 22.0, .height = 22.0, .color = tones::kBlue.withOpacity(0.12), .circle = true,
                                           .child = Center{.child = Text{.text = std::to_string(number), .style = {.size = 11, .weight = 700}}}},
                                       Expanded{.child = Text{.text = step}}}});
    }
  }
  return recipeDetailsCard(context, "recipe-method", "Method", "",
                           Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(facts)},
                           StatusChip{.key = "recipe-active", .label = recipe.isActive ? "ACTIVE" : "INACTIVE",
                                      .color = recipe.isActive ? tones::kGreen : tones::kAmber});
}

}  // namespace

// Appends the id to the menu's path, the same path remove() falls back to after a delete.
std::string recipeDetailsRoute(std::int64_t recipeId) { return "/verticals/restaurant/menu/" + std::to_string(recipeId); }

// Uses the batches' formatter, so an amount reads the same on this page as it does for a batch.
std::string recipeAmountText(double value) { return batchQuantityText(value); }

// Puts a dish's availability into one sentence, with a flag that build() turns into a green or red
// row. `canMake` alone decides whether the dish counts as served. With 4 ready and ingredients for
// 8 it reads "4 ready, and ingredients to cook 8 more."; with none ready and ingredients for 12,
// "None ready; ingredients to cook 12."
RecipeAvailabilityLine recipeAvailabilityLine(const DishAvailability& a) {
  if (a.canMake > 0) {
    if (a.ready < 1) return {"None ready; ingredients to cook " + std::to_string(a.canCook) + ".", true};
    return {std::to_string(a.ready) + " ready, and ingredients to cook " + std::to_string(a.canCook) + " more.", true};
  }
  std::string missing;
  for (const std::string& name : a.missing) missing += (missing.empty() ? "" : ", ") + name;
  return {"Cannot be served: none ready, and short of " + missing + " to cook it. Cook a batch, or receive or count the stock.", false};
}

// Invalidates this recipe alone, then waits for its next value, so the pull-to-refresh indicator
// stays until the answer is in. The invalidation must come first, or there would be no new value
// to wait for.
async::Task<void> RecipeDetailsScreen::refresh() {
  state::Container& container = this->container();
  const auto member = recipeDetailsProvider(props().recipeId);
  container.invalidate(member);
  // The screen shows the failure.
  co_await nextValueOf(container, member);
}

// Takes the recipe by value: the coroutine goes on after the button's handler has returned, so a
// reference to the handler's copy could dangle. Combos have an editor of their own.
async::Task<void> RecipeDetailsScreen::edit(Recipe recipe) {
  if (recipe.isCombo) {
    co_await openComboEditor(context(), std::move(recipe));
  } else {
    co_await openRecipeEditor(context(), std::move(recipe));
  }
}

// Asks, deletes, then refreshes and leaves the page. The user can leave while the dialog is open
// or the request is under way, so `alive` is checked after each wait, before the screen's context
// or providers are touched.
async::Task<void> RecipeDetailsScreen::remove(Recipe recipe) {
  const auto alive = lifetime();
  // The name is copied into the builder, as `recipe` is still needed after the dialog for its id
  // and its name.
  OverlayBuilder builder = [name = recipe.name](BuildContext& c) -> Node {
    PopupHandle popup = popupOf(c);
    return AlertDialog{.title = "Delete " + name + "?",
                       .content = Text{.text = "The dish stays on the menu; its sales stop taking ingredients from stock."},
                       .actions = {Button{.key = "recipe-keep", .label = "Keep it", .variant = ButtonVariant::text,
                                          .onPressed = [popup] { popup.close(std::any(false)); }},
                                   Button{.key = "recipe-delete-confirm", .label = "Delete", .onPressed = [popup] { popup.close(std::any(true)); },
                                          .background = tones::kRed}}};
  };
  DialogOptions options;
  const std::optional<bool> yes = co_await showDialog<bool>(context(), options, std::move(builder));
  // No result counts as a refusal, the same as "Keep it"; only an explicit true goes on to the
  // delete.
  if (!alive || !yes || !*yes) co_return;
  auto repository = read(productionRepositoryProvider);
  std::optional<std::string> failure;
  bool unknown = false;
  bool stale = false;
  // The handler just records what went wrong. A coroutine cannot wait inside a catch block, and
  // std::current_exception() gives the error only while it is being handled, so both questions
  // about it are answered here and acted on below.
  try {
    co_await repository->deleteRecipe(recipe.id);
  } catch (const std::exception& error) {
    failure = cleanErrorMessage(error);
    unknown = writeOutcomeOf(std::current_exception()) == WriteOutcome::unknown;
    stale = failureLeavesPageStale(std::current_exception());
  }
  if (!alive) co_return;
  // Done, perhaps done (no answer came) or refused as the recipe moved on: the recipes show what the server holds.
  if (!failure || stale) {
    // Comes before the page closes, so the lists the user returns to are already marked for
    // reloading. The details provider is named without an id here, unlike in refresh().
    invalidate(recipesProvider);
    invalidate(menuRecipesProvider);
    invalidate(recipeDetailsProvider);
  }
  if (failure) {
    // `unknown` travels with the message because a delete that got no answer may still have gone
    // through, and the text must not claim otherwise. The page stays open after a failure.
    AppSnackBar::showError(context(), writeFailureText(unknown, *failure));
    co_return;
  }
  AppSnackBar::showSuccess(context(), recipe.name + " deleted");
  closePageOr(context(), "/verticals/restaurant/menu");
}

// Runs again when a watched provider changes. It settles the error and loading states first, since
// everything below needs a loaded recipe.
Node RecipeDetailsScreen::build(BuildContext& context) {
  const std::int64_t id = props().recipeId;
  const auto& value = watch(recipeDetailsProvider(id));
  // An error that is being retried does not count: the page then shows the recipe it still holds,
  // or the spinner if there is none, instead of the error it is trying to clear.
  if (value.hasError() && !value.isLoading()) {
    return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                  .children = {AppBar{},
                               Expanded{.child = Center{.child = ErrorRetry{.key = "recipe-error", .what = "the recipe", .failure = value.error(),
                                                                            .onRetry = [this, id] { invalidate(recipeDetailsProvider(id)); }}}}}};
  }
  const Recipe* loaded = value.valueOrNull();
  if (!loaded) return Center{.child = CircularProgress{.key = "recipe-loading"}};
  // A copy, because the button handlers below capture the recipe and run long after this build,
  // when the provider's value may have been replaced.
  const Recipe recipe = *loaded;
  const double width = context.metrics().size.width;
  const bool desktop = ResponsiveBreakpoints::isDesktop(width);
  const Color muted = moduleMutedColor(context.theme().isDark());
  Nodes actions{Button{.key = "recipe-edit", .label = "Edit", .icon = "edit", .variant = ButtonVariant::text,
                       .onPressed = [this, recipe] { spawnFor(*this, edit(recipe), "editing a recipe"); }},
                view<RowMenuButton>(RowMenuProps{.actions = {RowMenuAction{.value = "delete", .label = "Delete the recipe", .icon = "delete",
                                                                           .destructive = true,
                                                                           .onSelected = [this, recipe] { spawnFor(*this, remove(recipe), "deleting a recipe"); }}},
                                                 .key = "recipe-more"})};
  // Names the dish only when it is sold under another name than the recipe's; otherwise the bar
  // would show the same name twice.
  const std::string subtitle =
      !recipe.productName.empty() && recipe.productName != recipe.name ? "Sold as " + recipe.productName : std::string();
  Nodes items{costHeader(context, recipe)};
  const auto& availability = watch(dishAvailabilityProvider);
  // Availability is an extra: while it loads, when it failed or when the dish is not in it, the
  // row is left out and the rest of the page stays. The map is searched by the dish's product id,
  // not the recipe's id.
  if (const auto* map = availability.valueOrNull()) {
    const auto found = map->find(recipe.product);
    if (found != map->end()) {
      const RecipeAvailabilityLine line = recipeAvailabilityLine(found->second);
      const Color tone = line.served ? tones::kGreen : tones::kRed;
      items.push_back(Row{.key = "recipe-can-make", .gap = 8,
                          .children = {Icon{.name = line.served ? "check_circle" : "block", .size = 18, .color = tone},
                                       Expanded{.child = Text{.text = line.text, .style = {.color = tone}}}}});
    }
  }
  // Warns that the cost figures leave something out, and lists each reason the costing gave.
  if (!recipe.costing.problems.empty()) {
    Nodes problems{Row{.gap = 8, .children = {Icon{.name = "warning", .size = 18, .color = tones::kAmber},
                                              Text{.text = "The cost is incomplete", .style = {.weight = 700}}}}};
    for (const std::string& problem : recipe.costing.problems) problems.push_back(Text{.text = problem});
    items.push_back(Box{.key = "recipe-problems", .padding = EdgeInsets::all(12), .color = tones::kAmber.withOpacity(0.1),
                        .border = {tones::kAmber.withOpacity(0.4), 1}, .radius = BorderRadius::all(12),
                        .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                        .children = std::move(problems)}});
  }
  Nodes side{methodCard(context, recipe)};
  // A combo has no batches card.
  if (!recipe.isCombo) {
    side.push_back(recipeDetailsCard(context, "recipe-batches", "Batches",
                                     recipe.productionMethod == ProductionMethod::batch ? "Made ahead, then sold from stock."
                                                                                         : "Cooked ahead: the portions sell first, before anything is cooked to order.",
                                     view<RecipeBatchesPanel>(RecipeBatchesPanelProps{.recipe = recipe}),
                                     Button{.key = "recipe-new-batch", .label = "New batch", .icon = "add", .variant = ButtonVariant::text,
                                            .onPressed = [this, recipe] { spawnFor(*this, openNewBatch(this->context(), recipe), "a new batch"); }}));
  }
  // On a desktop the cards stand side by side in a ratio of 3 to 2: a row 1016 wide, less the gap
  // of 16, gives 600 to the ingredients and 400 to the rest. Narrower windows stack the same
  // cards, ingredients first.
  if (desktop) {
    items.push_back(Row{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::start,
                        .children = {Expanded{.flex = 3, .child = ingredientsCard(context, recipe, true)},
                                     Expanded{.flex = 2, .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                         .mainAxisSize = MainAxisSize::min, .children = std::move(side)}}}});
  } else {
    items.push_back(ingredientsCard(context, recipe, false));
    for (Node& node : side) items.push_back(std::move(node));
  }
  (void)muted;
  const double pad = modulePageSidePadding(context);
  // The lambda returns the task of refresh() and is not a coroutine itself. With a co_await of its
  // own, its captured `this` would be read from the closure, which would then have to outlive the
  // wait.
  const RefreshAction onRefresh = [this]() -> async::Task<void> { return refresh(); };
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {moduleDetailAppBar(std::move(actions), width < 600, recipe.name, {}, subtitle),
                             Expanded{.child = WorkspaceRefreshIndicator{
                                          .onRefresh = onRefresh,
                                          .child = Scroll{.child = Box{.padding = EdgeInsets{pad, 16, pad, 48},
                                                                       .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                       .mainAxisSize = MainAxisSize::min, .children = std::move(items)}}}}}}};
}
