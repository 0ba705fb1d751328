/*
 * Gives the factory pages their common texts, colours, navigation entries and work order card. The
 * formatters build on one another: qty writes the amounts, factoryDayMonth is the base of the
 * longer date texts, and WorkOrderCard::build sets the detail and progress lines into the card.
 * Nothing here loads data: the card draws from the order and readiness it is given, and a tap on
 * it pushes a route.
 */
#include "screens/production/manufacturing/manufacturing_shared.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/utils/pack_units.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text_join.hpp"
#include "core/utils/text_values.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/local_time.hpp"
#include "async/task.hpp"
#include "core/widgets/opener_scope.hpp"
#include "ui/focus.hpp"

using namespace ui;

std::string qty(double value) { return formatQuantity(value); }

std::string factoryWorkOrderRoute(std::int64_t orderId) {
  return "/verticals/manufacturing/work-orders/" + std::to_string(orderId);
}

const std::vector<ModuleNavItem>& manufacturingNavItems() {
  // The order matters, because pages name their own entry by index, such as 2 for Planning and 3
  // for Products. The list is built on the first call and lives until the program ends, so the
  // returned reference stays valid.
  static const std::vector<ModuleNavItem> items{
      {.label = "Dashboard", .route = "/verticals/manufacturing/dashboard", .icon = "dashboard"},
      {.label = "Work orders", .route = "/verticals/manufacturing/work-orders", .icon = "precision_manufacturing"},
      {.label = "Planning", .route = "/verticals/manufacturing/planning", .icon = "checklist"},
      {.label = "Products", .route = "/verticals/manufacturing/products", .icon = "account_tree"}};
  return items;
}

Color factoryStatusColor(std::string_view status) { return Color::argb(workOrderStatusColor(status)); }
Color factoryPriorityColor(std::string_view priority) { return Color::argb(priorityColor(priority)); }

std::string factoryDayMonth(Date date) {
  // std::chrono counts months from 1 while monthAbbreviation is given a number counted from 0, so
  // March goes in as 3 - 1 = 2.
  return std::to_string(static_cast<unsigned>(date.day())) + " " + monthAbbreviation(static_cast<int>(static_cast<unsigned>(date.month())) - 1);
}

std::string factoryWeekdayDayMonth(Date date) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  // The weekday is worked out from the day count that sys_days gives. c_encoding() runs from 0 for
  // Sunday to 6 for Saturday, and the names above have to keep that order.
  const std::chrono::weekday weekday{std::chrono::sys_days(date)};
  return std::string(days[weekday.c_encoding()]) + " " + factoryDayMonth(date);
}

std::string factoryDayMonthTime(Timestamp instant) {
  const Date day = localDateOf(instant);
  // The clock time is the distance from local midnight of the same local day: 870 minutes give 870
  // / 60 = 14 and 870 % 60 = 30, shown as 14:30.
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(instant - localMidnight(day)).count();
  char clock[8];
  std::snprintf(clock, sizeof clock, "%02d:%02d", static_cast<int>(minutes / 60 % 24), static_cast<int>(minutes % 60));
  return factoryDayMonth(day) + " " + clock;
}

std::string workOrderDetailLine(const WorkOrder& order) {
  // The order number is put in unconditionally; the lot, the due date and the result follow only
  // when there is something to say.
  std::vector<std::string> parts{order.number};
  if (!order.lotNumber.empty()) parts.push_back(order.lotNumber);
  if (order.dueDate) parts.push_back("due " + factoryDayMonth(*order.dueDate));
  // Both conditions are needed: the status limits the text to finished orders, and the actual
  // quantity is optional and dereferenced on the next line. With nothing rejected the part stays
  // at "40 made".
  if (order.status() == "completed" && order.batch.actualQuantity) {
    std::string made = qty(*order.batch.actualQuantity) + " made";
    if (order.rejectedQuantity > 0) made += ", " + qty(order.rejectedQuantity) + " rejected";
    parts.push_back(std::move(made));
  }
  return joinNonEmpty(parts);
}

// A stage in hand takes precedence over the other texts. The leading number counts finished
// stages, not the position of the current one, so the first stage under way reads "0 of 3".
std::string workOrderProgressLine(const WorkOrder& order) {
  std::string where;
  if (order.currentStage) {
    where = *order.currentStage;
  } else if (order.stagesComplete()) {
    where = "All stages done - ready to finish";
  } else {
    // No stage in hand and some still to do: the next one waits to be started.
    const auto next = std::find_if(order.stages.begin(), order.stages.end(), [](const WorkStage& s) { return !s.isDone(); });
    where = order.stagesDone == 0 ? "Not started" : "Next: " + next->name;
  }
  return std::to_string(order.stagesDone) + " of " + std::to_string(order.stages.size()) + " · " + where;
}

// The rows are collected first and wrapped in the card at the end, so optional parts leave no gap.
// Progress and shortage belong to open orders, the unit cost to completed ones. The status colour
// is used for both the strip at the left edge and the progress bar.
Node WorkOrderCard::build(BuildContext& context) const {
  const bool dark = context.theme().isDark();
  const Color muted = moduleMutedColor(dark);
  const Color status = factoryStatusColor(order.status());
  const std::string id = std::to_string(order.id());
  Nodes title{Expanded{.child = Text{.text = qty(order.batch.plannedQuantity) + " " + order.unit + " · " + order.productName,
                                     .style = {.weight = 800}, .maxLines = 1}}};
  // A normal priority gets no badge, which lets the others stand out.
  if (order.priority != "normal") {
    const Color tone = factoryPriorityColor(order.priority);
    title.push_back(Box{.key = Key("work-order-priority-" + id), .padding = EdgeInsets::symmetric(8, 2), .color = tone.withOpacity(0.12),
                        .radius = BorderRadius::all(999),
                        .child = Text{.text = priorityLabel(order.priority), .style = {.size = 11, .weight = 700, .color = tone}}});
  }
  Nodes rows{Row{.gap = 8, .children = std::move(title)},
             Text{.key = Key("work-order-line-" + id), .text = workOrderDetailLine(order),
                  .style = order.isLate ? TextStyle{.size = 12, .weight = 800, .color = tones::kRed} : TextStyle{.size = 12, .color = muted}}};
  // The check for stages also keeps the division below from dividing by zero. The casts keep the
  // fraction: 1 of 4 stages gives 0.25, where whole numbers would give 0.
  if (order.isOpen() && !order.stages.empty()) {
    rows.push_back(LinearProgress{.key = Key("work-order-progress-" + id),
                                  .value = static_cast<double>(order.stagesDone) / static_cast<double>(order.stages.size()),
                                  .height = 4, .color = status, .background = status.withOpacity(0.15)});
    rows.push_back(Text{.key = Key("work-order-stage-" + id), .text = workOrderProgressLine(order), .style = {.size = 12, .color = muted}});
  }
  // Without a readiness nothing is known about the materials, so the card stays silent rather than
  // warn.
  if (order.isOpen() && readiness && !readiness->ready) {
    rows.push_back(Row{.key = Key("work-order-short-" + id), .gap = 6,
                       .children = {Icon{.name = "warning_amber", .size = 16, .color = tones::kAmber},
                                    Expanded{.child = Text{.text = "Short of " + joinTexts(readiness->missing, ", "),
                                                           .style = {.size = 12, .weight = 700, .color = tones::kAmber}, .maxLines = 1}}}});
  }
  if (order.status() == "completed" && order.batch.unitCost) {
    rows.push_back(Text{.key = Key("work-order-unit-cost-" + id), .text = PriceFormatter::format(*order.batch.unitCost) + " a unit",
                        .style = {.weight = 700}});
  }
  const ModuleCardDecoration look = moduleCardDecoration(dark);
  const std::int64_t orderId = order.id();
  // The router is looked up during the build, so the tap handler holds just the pointer and the id
  // and needs neither the context nor the order later. With a null router the tap does nothing.
  ui::AppRouter* router = routerOf(context);
  return Tappable{
      .key = Key("work-order-" + id),
      .onTap = [router, orderId] {
        if (router) async::spawn(router->push(factoryWorkOrderRoute(orderId)), "opening a work order");
      },
      .label = order.number,
      .radius = look.radius,
      .child = Box{.color = look.color, .border = look.border, .radius = look.radius, .clip = true,
                   .child = Row{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                .children = {Box{.width = 4.0, .color = status},
                                             Expanded{.child = Box{.padding = EdgeInsets::all(12),
                                                                   .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                   .mainAxisSize = MainAxisSize::min,
                                                                                   .children = std::move(rows)}}}}}}};
}
