/*
 * Shows which materials the open work orders need, what is short, and whether each order can
 * start. build watches the plan, the open orders and the recipes; the plan alone decides between
 * error, skeleton and content, while the other two fill in buttons and rows when they are there.
 * Materials pass through the filtered list into splitPlan, and planMaterialAction chooses Make or
 * Buy for each short one. The orders come from their own provider and are matched by id to the
 * plan's readiness.
 */
#include "screens/production/manufacturing/planning_screen.hpp"

#include <exception>
#include <functional>
#include <memory>

#include "core/components/filtered_list.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_join.hpp"
#include "core/widgets/tones.hpp"
#include "providers/modules/manufacturing_providers.hpp"
#include "providers/modules/production_providers.hpp"
#include "screens/production/manufacturing/manufacturing_shared.hpp"
#include "screens/production/manufacturing/factory_dialogs.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/module_page_kit.hpp"

using namespace ui;

namespace {

constexpr const char* kNewPurchaseRoute = "/purchases/orders/create";

using MakeCallback = std::function<void(const Recipe&, double)>;
using BuyCallback = std::function<void()>;

// What the list builder needs besides the materials, gathered once for each build of the loaded
// page. Empty recipes or openOrders can also come from a load that failed or has not finished;
// openOrdersFailure sets a failed read of the orders apart.
struct PlanContext {
  std::vector<Recipe> recipes;
  std::vector<WorkOrder> openOrders;
  std::exception_ptr openOrdersFailure;  // the open work orders could not be read
  std::map<std::int64_t, WorkOrderReadiness> readiness;
};

// The choice is made by planMaterialAction; this function just draws it. An empty callback
// converts to false and so counts as an action that is not on offer. When no action applies, an
// empty node is returned and takes the button's place in the row.
Node actionButton(const PlanMaterial& material, const std::vector<Recipe>& recipes, const MakeCallback& make, const BuyCallback& buy) {
  const std::optional<PlanMaterialAction> action = planMaterialAction(material, recipes, bool(make), bool(buy));
  if (!action) return {};
  const std::string id = std::to_string(material.product);
  if (action->make) {
    // The handler keeps its own copies of the callback, recipe and amount, because action ends
    // with this function. Dereferencing the recipe relies on planMaterialAction filling it in
    // whenever it sets make.
    return Button{.key = Key("plan-make-" + id), .label = "Make", .icon = "precision_manufacturing", .variant = ButtonVariant::tonal,
                  .onPressed = [make, recipe = *action->recipe, amount = material.shortQuantity] { make(recipe, amount); }};
  }
  // The callback takes no arguments, so neither the material nor the short amount is passed on to
  // the purchase page.
  return Button{.key = Key("plan-buy-" + id), .label = "Buy", .icon = "shopping_cart", .variant = ButtonVariant::outlined, .onPressed = buy};
}

// Draws the materials as columns on a desktop and as stacked text on narrower screens. Both
// callbacks default to empty, which gives a table without buttons.
Node materialTable(BuildContext& context, const std::vector<PlanMaterial>& materials, const std::vector<Recipe>& recipes,
                   const MakeCallback& make = {}, const BuyCallback& buy = {}) {
  const Color muted = moduleMutedColor(context.theme().isDark());
  const bool desktop = ResponsiveBreakpoints::isDesktop(context);
  Nodes rows;
  auto number = [](std::string text, TextStyle style = {}) -> Node {
    // Digits of equal width, together with the fixed cell width and right alignment, keep the
    // figures in line from row to row.
    style.tabularFigures = true;
    return SizedBox{.width = 90, .child = Text{.text = std::move(text), .style = style, .align = TextAlign::end}};
  };
  if (desktop) {
    const TextStyle head{.size = 11, .weight = 800, .color = muted};
    // The last cell has no heading; its 110 matches the button cell of the rows below, so the
    // number columns line up with their headings.
    rows.push_back(Row{.children = {Expanded{.child = Text{.text = "MATERIAL", .style = head}}, number("NEEDED", head), number("IN STOCK", head),
                                    number("ON ORDER", head), number("SHORT", head), SizedBox{.width = 110}}});
  }
  for (const PlanMaterial& m : materials) {
    const std::string id = std::to_string(m.product);
    const bool isShort = m.shortQuantity > 0;
    Node button = actionButton(m, recipes, make, buy);
    // The test looks at the rows so far, not at the material's index. On a desktop the heading is
    // already there, so the first material gets a divider too; in the narrow layout it gets none.
    if (!rows.empty()) rows.push_back(Divider{});
    if (desktop) {
      rows.push_back(Row{.key = Key("plan-material-" + id),
                         .children = {Expanded{.child = Text{.text = m.name + " (" + m.unit + ")", .style = {.weight = 700}}},
                                      number(qty(m.required)), number(qty(m.onHand)), number(qty(m.onOrder)),
                                      isShort ? number(qty(m.shortQuantity), {.weight = 800, .color = tones::kRed}) : number("-"),
                                      SizedBox{.width = 110, .child = Align{.alignment = alignment::centerRight, .child = std::move(button)}}}});
      // Going on into the narrow layout would add a second row with the same key and use a button
      // that has already been moved from.
      continue;
    }
    // The order quantity is mentioned only above zero, whereas the desktop column prints it in any
    // case. A material may read "need 12 kg · 5 in stock · 3 on order", with "short 4 kg" below
    // it.
    std::string line = "need " + qty(m.required) + " " + m.unit + " · " + qty(m.onHand) + " in stock";
    if (m.onOrder > 0) line += " · " + qty(m.onOrder) + " on order";
    Nodes block{Text{.text = m.name, .style = {.weight = 700}},
                Text{.key = Key("plan-material-line-" + id), .text = std::move(line), .style = {.size = 12, .color = muted}}};
    if (isShort) {
      block.push_back(Text{.text = "short " + qty(m.shortQuantity) + " " + m.unit, .style = {.size = 12, .weight = 800, .color = tones::kRed}});
    }
    rows.push_back(Row{.key = Key("plan-material-" + id), .gap = 10,
                       .children = {Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start,
                                                             .mainAxisSize = MainAxisSize::min, .children = std::move(block)}},
                                    std::move(button)}});
  }
  return Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)};
}

Node readinessRow(BuildContext& context, const WorkOrder& order, const std::optional<WorkOrderReadiness>& readiness,
                  const std::function<void(std::int64_t)>& open) {
  // An order without a readiness entry counts as ready. It follows that readiness holds a value
  // whenever ready is false, and the "Waiting for" text below depends on that when it reads the
  // missing names.
  const bool ready = !readiness || readiness->ready;
  const Color status = factoryStatusColor(order.status());
  const std::string id = std::to_string(order.id());
  const std::int64_t orderId = order.id();
  return Tappable{
      .key = Key("plan-ready-" + id),
      .onTap = [open, orderId] { open(orderId); },
      .label = order.number,
      .child = Box{.padding = EdgeInsets::symmetric(4, 8),
                   .child = Row{.gap = 10,
                                .children = {Icon{.key = Key("plan-ready-icon-" + id), .name = ready ? "check_circle" : "pending_actions", .size = 22,
                                                  .color = ready ? tones::kGreen : tones::kAmber},
                                             Expanded{.child = Column{
                                                          .gap = 2, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                                                          .children = {Text{.text = order.number + " · " + qty(order.batch.plannedQuantity) + " " +
                                                                                    order.unit + " " + order.productName,
                                                                            .style = {.weight = 700}},
                                                                       Text{.key = Key("plan-ready-line-" + id),
                                                                            .text = ready ? std::string("Materials are there")
                                                                                          : "Waiting for " + joinTexts(readiness->missing, ", "),
                                                                            .style = {.size = 12, .color = moduleMutedColor(context.theme().isDark())}}}}},
                                             Text{.text = workOrderStatusLabel(order.status()), .style = {.weight = 800, .color = status}}}}}};
}

}  // namespace

// Puts each material into exactly one of two groups, keeping the given order within each. A
// shortage of exactly 0 is covered.
PlanSplit splitPlan(const std::vector<PlanMaterial>& materials) {
  PlanSplit split;
  for (const PlanMaterial& m : materials) {
    if (m.shortQuantity > 0) {
      split.shortOnes.push_back(m);
      // Materials to be made are listed as short but add nothing to the cost. A shortage of 3 at a
      // unit cost of 2.50 adds 7.50 if it is to be bought and 0 if it is to be made.
      if (m.action == "buy") split.costToBuy += m.shortQuantity * m.unitCost;
    } else {
      split.covered.push_back(m);
    }
  }
  return split;
}

// Making comes first, but only if the plan says "make", the caller allows it and a recipe for the
// product is found. Otherwise the result falls back to buying, so a material marked "make" without
// a recipe can still get a Buy button. Nothing is returned for a material that is not short, or
// when buying is not allowed either.
std::optional<PlanMaterialAction> planMaterialAction(const PlanMaterial& material, const std::vector<Recipe>& recipes, bool canMake,
                                                     bool canBuy) {
  if (material.shortQuantity <= 0) return std::nullopt;
  if (material.action == "make" && canMake) {
    for (const Recipe& recipe : recipes) {
      // The first recipe for the product wins, so with several of them the order of the list
      // decides which one is planned.
      if (recipe.product == material.product) return PlanMaterialAction{.make = true, .recipe = recipe};
    }
  }
  if (canBuy) return PlanMaterialAction{};
  return std::nullopt;
}

// Invalidates the plan and the work orders together, as the page shows one against the other;
// reloading one alone could pair new orders with an old readiness. The recipes are left as they
// are.
void PlanningScreen::refresh() {
  container().invalidate(materialPlanProvider);
  container().invalidate(workOrdersProvider);
}

Node PlanningScreen::build(BuildContext& context) {
  // All three are watched before any branch, so a change in one rebuilds the page whichever state
  // it is showing.
  const auto& plan = watch(materialPlanProvider);
  const auto& open = watch(workOrdersProvider("open"));
  const auto& recipes = watch(recipesProvider);
  const double side = modulePageSidePadding(context);
  // The screen's own context is asked for at the moment of the tap; the build parameter of the
  // same name is not kept beyond this call.
  auto buy = [this] { pushFromPage(this->context(), kNewPurchaseRoute); };
  Node body;
  // Only the plan can replace the whole page with an error, and only when no load is running. A
  // failure of the orders is reported further down, in their own card.
  if (plan.hasError() && !plan.isLoading()) {
    body = ErrorRetry{.key = "plan-error", .what = "the production plan", .failure = plan.error(), .onRetry = [this] { refresh(); }};
  } else if (!plan.hasValue()) {
    body = ModuleSkeletonList{.count = 6};
  } else {
    // The builder outlives this call and may be copied along with its std::function, so the data
    // sits behind a shared pointer and a copy of the builder does not copy the lists.
    auto shared = std::make_shared<PlanContext>();
    // If the recipes are not available the list stays empty and the page still works:
    // planMaterialAction finds nothing to make and offers Buy instead.
    if (recipes.hasValue() && !recipes.hasError()) shared->recipes = recipes.value();
    if (open.hasValue() && !open.hasError()) shared->openOrders = open.value();
    if (open.hasError()) shared->openOrdersFailure = open.error();
    shared->readiness = plan.value().readiness;
    // The short quantity from the table arrives here as amount and goes on to the new work order.
    MakeCallback make = [this](const Recipe& recipe, double amount) {
      spawnFor(*this, openNewWorkOrder(*this, container(), recipe, amount), "planning a work order");
    };
    auto builder = [this, shared, make, buy, side](BuildContext& inner, const std::vector<PlanMaterial>& shown) -> Node {
      Nodes cards;
      if (shown.empty()) {
        cards.push_back(TavrinSectionCard{.key = "plan-nothing",
                                          .child = Text{.text = "No open work orders need materials. Plan a work order and its materials show here."},
                                          .title = "Nothing to plan", .look = CardLook::module});
      } else {
        // The split is made from the materials handed to the builder, so the number short and the
        // cost follow what the list is showing, not the whole plan.
        const PlanSplit split = splitPlan(shown);
        const bool anyShort = !split.shortOnes.empty();
        std::string subtitle;
        if (!anyShort) {
          subtitle = "Stock and orders cover every open work order.";
        } else if (split.costToBuy > 0) {
          // If everything short is to be made, the cost is 0 and the subtitle stays empty.
          subtitle = "About " + PriceFormatter::format(split.costToBuy) + " to buy at today's costs";
        }
        // This card is drawn even when nothing is short; it then has an empty child and its title
        // carries the message.
        cards.push_back(TavrinSectionCard{.key = "plan-short",
                                          .child = anyShort ? materialTable(inner, split.shortOnes, shared->recipes, make, buy) : Node{},
                                          .title = anyShort ? "Short: " + std::to_string(split.shortOnes.size()) : "Everything is covered",
                                          .subtitle = std::move(subtitle), .look = CardLook::module});
        if (!split.covered.empty()) {
          // No callbacks are passed, so covered materials show no buttons.
          cards.push_back(TavrinSectionCard{.key = "plan-covered",
                                            .child = materialTable(inner, split.covered, shared->recipes), .title = "Covered",
                                            .look = CardLook::module});
        }
      }
      Nodes ready;
      for (const WorkOrder& order : shared->openOrders) {
        // Orders and readiness come from two providers that load separately, so an order may have
        // no entry yet. It is then passed on as nullopt, which readinessRow treats as ready.
        const auto found = shared->readiness.find(order.id());
        ready.push_back(readinessRow(inner, order, found == shared->readiness.end() ? std::nullopt : std::optional(found->second),
                                     [this](std::int64_t orderId) { pushFromPage(this->context(), factoryWorkOrderRoute(orderId)); }));
      }
      // Work orders that could not be read are said as such, not as no open work order.
      if (shared->openOrdersFailure) {
        // Retry reloads just the list of open orders, since the plan above it has loaded.
        ready.push_back(ErrorRetry{.key = "plan-orders-failed", .what = "the open work orders", .failure = shared->openOrdersFailure,
                                   .onRetry = [this] { container().invalidate(workOrdersProvider("open")); }});
      } else if (ready.empty()) {
        ready.push_back(Text{.key = "plan-no-orders", .text = "No open work orders."});
      }
      cards.push_back(TavrinSectionCard{.key = "plan-can-start",
                                        .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(ready)},
                                        .title = "Can they start?", .look = CardLook::module});
      return WorkspaceRefreshIndicator{
          .onRefresh = [this] { refresh(); },
          .child = Scroll{.padding = EdgeInsets::only(side, 4, side, 16),
                          .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                          .children = std::move(cards)}}};
    };
    // The two filters split the list at the same point as splitPlan: above 0 is short, 0 or less
    // is enough, so no material falls under both or neither.
    body = FilteredList<PlanMaterial>{
        .key = "plan-list",
        .items = plan.value().materials,
        .searchTexts = [](const PlanMaterial& m) { return ListSearchValues{m.name}; },
        .builder = std::move(builder),
        .searchHint = "Find a material",
        .filters = {{.label = "Short", .test = [](const PlanMaterial& m) { return m.shortQuantity > 0; }},
                    {.label = "Enough", .test = [](const PlanMaterial& m) { return m.shortQuantity <= 0; }}},
        .horizontalPadding = side};
  }
  // selectedIndex is the place of Planning in manufacturingNavItems(), counted from 0. The Buy
  // buttons and the page action share one callback and so open the same purchase page.
  return ModulePageScaffold{
      .selectedIndex = 2,
      .navItems = manufacturingNavItems(),
      .title = "Planning",
      .subtitle = "What the open work orders need, and what to buy or make.",
      .body = std::move(body),
      .actions = {Button{.key = "plan-new-purchase", .label = "New purchase order", .icon = "shopping_cart", .variant = ButtonVariant::outlined,
                         .onPressed = buy}},
      .onRefresh = [this] { refresh(); }};
}
