/*
 * Draws the factory dashboard from one watched overview record: four figure cards, a chart of
 * daily output, a product ranking and the orders due next. The page's build picks between an error
 * with a retry, a skeleton and the page by the state of that record's provider. The due list is a
 * view of its own that watches the open orders and the material plan, so it can fail or fill in
 * apart from the rest. Retry of the page, pull to refresh and the return from an outage share
 * refreshFactory, which reloads through the container.
 */
#include "screens/production/manufacturing/factory_dashboard_screen.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/utils/pack_units.hpp"
#include "core/components/standard_page.hpp"
#include "core/components/trend_charts.hpp"
#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "providers/modules/manufacturing_providers.hpp"
#include "screens/production/manufacturing/manufacturing_shared.hpp"
#include "screens/production/manufacturing/factory_dialogs.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/module_page_kit.hpp"

using namespace ui;

namespace {

constexpr const char* kWorkOrdersRoute = "/verticals/manufacturing/work-orders";

Node outputCard(const FactoryOverview& overview) {
  DailyValues made;
  // Days go in as the overview lists them, and `made` is expected to keep a running total that the
  // subtitle needs.
  for (const DailyOutput& day : overview.daily) made.add(day.date, day.made);
  // Taken before `made` is moved into the chart: the subtitle is evaluated after the child, when
  // `made` must no longer be read.
  const double total = made.total;
  // With no days at all the subtitle stays empty; days that were all zero still get one, with a
  // total of 0.
  return TavrinSectionCard{.key = "factory-output",
                           .child = dailyBarChart(std::move(made), "Made", [](double value) { return factoryOutputText(value) + " made"; },
                                                  [](double value) { return factoryOutputText(value); }, 200),
                           .title = "Made, last 14 days",
                           .subtitle = overview.daily.empty() ? std::string() : factoryOutputText(total) + " " + countNoun(total, "good unit"),
                           .look = CardLook::module};
}

// Products are passed on in the overview's order and number; nothing is sorted or cut here.
Node topProductsCard(const FactoryOverview& overview) {
  std::vector<::RankedItem> items;
  for (const ProductOutput& product : overview.topProducts) items.push_back({.label = product.name, .value = product.made});
  return TavrinSectionCard{.key = "factory-top-products",
                           .child = ::RankedBars{.items = std::move(items), .formatValue = [](double value) { return factoryOutputText(value); }},
                           .title = "Made most, 30 days", .look = CardLook::module};
}

// The open orders due next, each with what the plan says it is short of.
class DueSoon final : public ConsumerStatefulView {
 public:
  Node build(BuildContext& context) override {
    const auto& open = watch(workOrdersProvider("open"));
    const auto& plan = watch(materialPlanProvider);
    std::vector<WorkOrder> orders;
    // A value that comes together with an error is not used, so the list holds either order cards
    // or the error row, never both.
    if (open.hasValue() && !open.hasError()) orders = dueNextOrders(open.value());
    // Null while the plan is loading or has failed. The cards are then drawn without a readiness
    // rather than held back. The pointer looks into the provider's value, so it is used within
    // this build only.
    const MaterialPlan* loadedPlan = plan.hasValue() && !plan.hasError() ? &plan.value() : nullptr;
    Nodes rows;
    for (const WorkOrder& order : orders) {
      std::optional<WorkOrderReadiness> readiness;
      if (loadedPlan) {
        const auto found = loadedPlan->readiness.find(order.id());
        // An order the plan does not list keeps an empty readiness, the same as when there is no
        // plan.
        if (found != loadedPlan->readiness.end()) readiness = found->second;
      }
      rows.push_back(WorkOrderCard{.key = Key("due-next-" + std::to_string(order.id())), .order = order, .readiness = std::move(readiness)});
    }
    // Work orders that could not be read are said as such, not as no open work order.
    if (open.hasError()) {
      // The retry invalidates the open orders alone; the material plan and the overview are left
      // as they are.
      rows.push_back(ErrorRetry{.key = "due-next-failed", .what = "the open work orders", .failure = open.error(),
                                .onRetry = [this] { container().invalidate(workOrdersProvider("open")); }});
    } else if (rows.empty()) {
      rows.push_back(Text{.key = "due-next-none", .text = "No open work orders.",
                          .style = {.size = 12, .color = moduleMutedColor(context.theme().isDark())}});
    }
    return TavrinSectionCard{.key = "factory-due-next",
                             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                 .children = std::move(rows)},
                             .title = "Due next",
                             .trailing = Button{.key = "factory-all-orders", .label = "All work orders", .variant = ButtonVariant::text,
                                                    .onPressed = [this] { goFromPage(this->context(), kWorkOrdersRoute); }},
                             .look = CardLook::module};
  }
};

}  // namespace

// Rounds before formatting, halves away from zero: 2.25 reads 2.3, and 0.04 becomes 0. Cards,
// chart labels and subtitle share it, so the same quantity reads the same in each.
std::string factoryOutputText(double quantity) {
  return formatQuantity(roundHalfAwayFromZero(quantity, 1));
}

// The order of the four figures is a contract with the dashboard's build, which pairs them by
// position with its icon and key arrays. A figure added, removed or moved here needs the same
// change there, since a fifth would index past the end of both arrays.
std::vector<FactoryFigure> factoryFigures(const FactoryOverview& o) {
  // The rate is a fraction and is shown as a percentage: 0.034 gives 3.4, and the percent sign is
  // added in the caption.
  const std::string rejected = PriceFormatter::formatWithoutSymbol(o.rejectRate30d * 100, 1);
  // Two cards change colour from a count of one: Late goes from blue to red, Materials short from
  // green to amber. Materials short leads to planning, the other three to the work orders.
  return {{.label = "Open work orders", .value = std::to_string(o.open), .caption = std::to_string(o.inProgress) + " in progress",
           .color = 0xFF2564EB, .route = kWorkOrdersRoute},
          {.label = "Late", .value = std::to_string(o.late), .caption = std::to_string(o.dueThisWeek) + " due this week",
           .color = o.late >= 1 ? 0xFFEF4444u : 0xFF3B82F6u, .route = kWorkOrdersRoute},
          {.label = "Made, 30 days", .value = factoryOutputText(o.made30d), .caption = std::string(rejected) + "% rejected",
           .color = 0xFF10B981, .route = kWorkOrdersRoute},
          {.label = "Materials short", .value = std::to_string(o.shortages),
           .caption = PriceFormatter::formatCompact(o.wipLabour) + " labour in WIP", .color = o.shortages >= 1 ? 0xFFF59E0Bu : 0xFF10B981u,
           .route = "/verticals/manufacturing/planning"}};
}

// Takes the list by value, so sorting and cutting work on a copy and the provider's list keeps its
// order.
std::vector<WorkOrder> dueNextOrders(std::vector<WorkOrder> orders) {
  // Stands in for a missing due date, so that undated orders sort behind any real one.
  const Date undated{std::chrono::year(9999), std::chrono::January, std::chrono::day(1)};
  // Stable, so orders due on the same day, and all undated ones, keep the order they came in.
  std::stable_sort(orders.begin(), orders.end(), [&](const WorkOrder& a, const WorkOrder& b) {
    return std::chrono::sys_days(a.dueDate.value_or(undated)) < std::chrono::sys_days(b.dueDate.value_or(undated));
  });
  // Cut only after sorting: of eight orders the two due last drop out, whereas cutting first could
  // lose the most urgent one.
  if (orders.size() > 6) orders.resize(6);
  return orders;
}

void FactoryDashboardScreen::initState() {
  // Back from an outage, or the writes made offline sent: the figures are read again.
  serverReturn_.start(lifetime(), [this] { refreshFactory(container()); });
}

Node FactoryDashboardScreen::build(BuildContext& context) {
  const auto& loaded = watch(factoryOverviewProvider);
  // The window width decides the desktop layout and the side padding; the card widths further down
  // come from the space left inside that padding.
  const double window = context.metrics().size.width;
  const bool desktop = ResponsiveBreakpoints::isDesktop(window);
  auto refresh = [this] { refreshFactory(container()); };
  Node body;
  // An error counts only when no new read is running. During a retry the page falls through to the
  // skeleton, or to the earlier figures if the provider still has them.
  if (loaded.hasError() && !loaded.isLoading()) {
    body = ErrorRetry{.key = "factory-error", .what = "the factory dashboard", .failure = loaded.error(), .onRetry = refresh};
  } else if (!loaded.hasValue()) {
    body = ModuleDashboardSkeleton{};
  } else {
    // The layout callback runs later than this build, so it shares ownership of a copy instead of
    // keeping a reference into the provider. Copying the callback then copies a pointer, not the
    // whole record.
    const auto overview = std::make_shared<const FactoryOverview>(loaded.value());
    const double side = modulePageSidePadding(window);
    body = WorkspaceRefreshIndicator{
        .onRefresh = refresh,
        .child = Scroll{
            .padding = EdgeInsets::only(side, 4, side, 16),
            .child = LayoutBuilder{.builder = [this, overview, desktop](BuildContext&, const Constraints& constraints) -> Node {
              const FactoryOverview& o = *overview;
              const int columns = desktop ? 4 : 2;
              const double gap = desktop ? 16 : 12;
              // The gaps between the cards are taken off first, then the rest is divided: 1248
              // wide on a desktop gives (1248 - 48) / 4 = 300, and 372 on a phone gives (372 - 12)
              // / 2 = 180.
              const double cardWidth = (constraints.maxWidth - gap * (columns - 1)) / columns;
              // Both arrays follow the order of factoryFigures and need one entry for each figure.
              static const char* const icons[] = {"precision_manufacturing", "schedule", "inventory_2", "warning_amber"};
              static const char* const keys[] = {"factory-open", "factory-late", "factory-made", "factory-short"};
              Nodes sized;
              int index = 0;
              for (const FactoryFigure& figure : factoryFigures(o)) {
                // The route is copied into the tap handler because `figure` refers to an element
                // of a temporary list that is gone when the loop ends.
                sized.push_back(Box{.width = cardWidth,
                                    .child = TavrinStatCard{.key = Key(keys[index]), .label = figure.label,
                                                            .value = figure.value, .icon = icons[index],
                                                            .color = Color::argb(figure.color), .caption = figure.caption,
                                                            .onTap = [this, route = figure.route] { goFromPage(this->context(), route); }}});
                ++index;
              }
              Nodes column{Wrap{.key = "factory-figures", .spacing = gap, .runSpacing = gap, .children = std::move(sized)}};
              if (desktop) {
                // The flex shares what the gap leaves: of 1016 wide, 1000 is split 600 to the
                // output chart and 400 to the products.
                column.push_back(Row{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::start,
                                     .children = {Expanded{.flex = 3, .child = outputCard(o)}, Expanded{.flex = 2, .child = topProductsCard(o)}}});
              } else {
                column.push_back(outputCard(o));
                column.push_back(topProductsCard(o));
              }
              // Placed without data, as it reads its own providers; the figures above do not wait
              // for it.
              column.push_back(view<DueSoon>());
              return Column{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                            .children = std::move(column)};
            }}}};
  }
  // Used by the header button and the floating one. It passes no recipe or quantity, so the dialog
  // starts empty.
  auto plan = [this] { spawnFor(*this, openNewWorkOrder(*this, container()), "planning a work order"); };
  return ModulePageScaffold{
      .selectedIndex = 0,
      .navItems = manufacturingNavItems(),
      .title = "Factory",
      .subtitle = "Work in progress, what is due, and what came off the line.",
      .body = std::move(body),
      .actions = {IconButton{.key = "factory-settings-open", .icon = "tune",
                             .onPressed = [this] { spawnFor(*this, openFactorySettings(this->context()), "opening the costing settings"); },
                             .tooltip = "Costing settings"},
                  Button{.key = "factory-new-order", .label = "New work order", .icon = "add", .onPressed = plan}},
      .compactActions = {},
      .floatingButton = AdaptiveFloatingActionButton{.key = "factory-new-order-floating", .onPressed = plan, .label = "Work order",
                                                     .heroTag = "new-work-order"},
      .onRefresh = refresh};
}
