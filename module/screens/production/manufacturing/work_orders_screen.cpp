/*
 * Turns the loaded work orders and the material plan into one page, choosing between an error, a
 * skeleton, an empty message and a searchable list. The open/done choice lives in showDone_: it
 * selects which list is watched, and changing it through setState builds the page again. The
 * search and filter run first, and the builder then splits what is left into groups, so the group
 * counts follow the search. The material plan only adds to the cards, so the orders appear without
 * waiting for it.
 */
#include "screens/production/manufacturing/work_orders_screen.hpp"

#include <map>
#include <memory>

#include "core/components/filtered_list.hpp"
#include "core/utils/text.hpp"
#include "providers/modules/manufacturing_providers.hpp"
#include "screens/production/manufacturing/manufacturing_shared.hpp"
#include "screens/production/manufacturing/factory_dialogs.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "ui/navigation_chrome.hpp"

using namespace ui;

namespace {

using Readiness = std::map<std::int64_t, WorkOrderReadiness>;

// Stretches the cards to the full width but takes only the height they need, because the column
// sits inside a Scroll.
Node cardColumn(Nodes children) {
  return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(children)};
}

// `readiness` may be null, which means the plan is not available; the cards are then built without
// it. The title shows the number of orders passed in, so an empty group still appears, with a
// count of 0.
Node orderGroup(const char* key, const std::string& name, const std::vector<WorkOrder>& orders, const Readiness* readiness) {
  Nodes rows{Text{.key = Key(std::string(key) + "-title"),
                  .spans = {TextSpan{.text = name + "  "}, TextSpan{.text = std::to_string(orders.size()), .style = TextStyle{.weight = 800}}}}};
  for (const WorkOrder& order : orders) {
    // Stays empty when the plan has no entry for this order, so the card can tell "nothing known"
    // from a readiness that was found.
    std::optional<WorkOrderReadiness> ready;
    if (readiness) {
      const auto found = readiness->find(order.id());
      if (found != readiness->end()) ready = found->second;
    }
    rows.push_back(WorkOrderCard{.order = order, .readiness = std::move(ready)});
  }
  return Column{.key = Key(key), .gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(rows)};
}

}  // namespace

// Keeps the incoming order within each group, since it only appends. The two status texts exclude
// each other, so an order lands in one group at most.
OpenWorkOrderGroups groupOpenWorkOrders(const std::vector<WorkOrder>& orders) {
  OpenWorkOrderGroups groups;
  for (const WorkOrder& order : orders) {
    if (order.status() == "planned") groups.waiting.push_back(order);
    if (order.status() == "in_progress") groups.inProgress.push_back(order);
  }
  return groups;
}

// Reads showDone_ once into `done`, so that the watched list, the empty text, the list key and the
// selected chip agree within one build.
Node WorkOrdersScreen::build(BuildContext& context) {
  const bool done = showDone_;
  const auto& loaded = watch(workOrdersProvider(done ? "done" : "open"));
  const auto& plan = watch(materialPlanProvider);
  // Shared because the list builder below runs after this method has returned and keeps its own
  // reference. It stays null while the plan loads for the first time or when it has failed, and
  // orderGroup accepts that.
  std::shared_ptr<const Readiness> readiness;
  if (plan.hasValue() && !plan.hasError()) readiness = std::make_shared<const Readiness>(plan.value().readiness);
  const double side = modulePageSidePadding(context);
  auto refresh = [this] { refreshFactory(container()); };
  auto plan_ = [this] { spawnFor(*this, openNewWorkOrder(*this, container()), "planning a work order"); };

  Node orders;
  // The order of these branches matters. An error is shown only when no new load is running, so
  // during a retry the page falls through to the skeleton or, if there is an earlier value, to
  // that list. The value is read only after hasValue() has been checked.
  if (loaded.hasError() && !loaded.isLoading()) {
    orders = ErrorRetry{.key = "work-orders-error", .what = "the work orders", .failure = loaded.error(), .onRetry = refresh};
  } else if (!loaded.hasValue()) {
    orders = ModuleSkeletonList{.count = 5};
  } else if (loaded.value().empty()) {
    orders = Center{.child = Text{.key = "work-orders-empty",
                                  .text = done ? "Nothing finished yet." : "No open work orders. Plan one to start making."}};
  } else {
    // Captures `done`, `readiness` and `side` by value, as these are locals of build and the
    // builder is called later. `shown` holds the orders that passed the search and the filter, not
    // the whole loaded list.
    auto builder = [this, done, readiness, side](BuildContext& inner, const std::vector<WorkOrder>& shown) -> Node {
      Node content;
      if (done) {
        Nodes cards;
        for (const WorkOrder& order : shown) cards.push_back(WorkOrderCard{.order = order});
        content = cardColumn(std::move(cards));
      } else {
        // Only the open list is grouped; finished orders take the plain column above and are given
        // no readiness, as material shortages no longer matter to them.
        const OpenWorkOrderGroups groups = groupOpenWorkOrders(shown);
        Node waiting = orderGroup("work-orders-waiting", "Waiting to start", groups.waiting, readiness.get());
        Node running = orderGroup("work-orders-in-progress", "In progress", groups.inProgress, readiness.get());
        // On a wide window the groups share the width equally, waiting orders on the left. On a
        // narrow one they are stacked with the running orders first, so those are seen without
        // scrolling.
        if (ResponsiveBreakpoints::isDesktop(inner)) {
          content = Row{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::start,
                        .children = {Expanded{.child = std::move(waiting)}, Expanded{.child = std::move(running)}}};
        } else {
          content = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                           .children = {std::move(running), std::move(waiting)}};
        }
      }
      return WorkspaceRefreshIndicator{.onRefresh = [this] { refreshFactory(container()); },
                                       .child = Scroll{.padding = EdgeInsets::only(side, 4, side, 16), .child = std::move(content)}};
    };
    // The key differs between the open and the done list, which keeps them two separate lists for
    // the framework. A missing current stage is searched as empty text.
    orders = FilteredList<WorkOrder>{
        .key = Key(done ? "work-orders-done-list" : "work-orders-open-list"),
        .items = loaded.value(),
        .searchTexts = [](const WorkOrder& o) { return ListSearchValues{o.number, o.productName, o.lotNumber, o.currentStage.value_or("")}; },
        .builder = std::move(builder),
        .searchHint = "Find by number, product or lot",
        .filters = {{.label = "Late", .test = [](const WorkOrder& o) { return o.isLate; }}},
        .horizontalPadding = side};
  }
  // The chips stay above whichever state is shown, so the user can switch lists even while one is
  // loading or has failed.
  Node choices = Box{.padding = EdgeInsets::only(side, 4, side, 8),
                     .child = Row{.gap = 8,
                                  .children = {Chip{.key = "work-orders-open", .label = "Open", .selected = !done,
                                                    .onPressed = [this] { setState([&] { showDone_ = false; }); }},
                                               Chip{.key = "work-orders-done", .label = "Done", .selected = done,
                                                    .onPressed = [this] { setState([&] { showDone_ = true; }); }}}}};
  return ModulePageScaffold{
      .selectedIndex = 1,
      .navItems = manufacturingNavItems(),
      .title = "Work orders",
      .subtitle = "What is being made, where each order is, and what is due.",
      .body = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = {std::move(choices), Expanded{.child = std::move(orders)}}},
      .actions = {Button{.key = "work-orders-new", .label = "New work order", .icon = "add", .onPressed = plan_}},
      .compactActions = {},
      .floatingButton = AdaptiveFloatingActionButton{.key = "work-orders-new-floating", .onPressed = plan_, .label = "Work order",
                                                     .heroTag = "new-work-order"},
      .onRefresh = refresh};
}
