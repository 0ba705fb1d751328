/*
 * Draws the tab that lists the pay runs, with four figures above a row of filter chips and one
 * card per run. The build method watches the provider's runs and hands a loaded, non-empty list to
 * listView, which works out the figures, applies the filter and gathers the rows for a lazy list.
 * The chosen filter is the tab's own state: the chips and two of the figure tiles set it, and each
 * change redraws the list without loading again. Pulling to refresh invalidates the provider, and
 * tapping a card opens the run's page.
 */
#include "screens/staff/payroll/pay_runs_tab.hpp"

#include <fmt/format.h>

#include "core/components/page_states.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/local_time.hpp"
#include "providers/modules/payroll_provider.hpp"
#include "screens/shared/can.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/components/staff_ui.hpp"
#include "screens/staff/payroll/new_pay_run_dialog.hpp"
#include "ui/lists.hpp"

namespace {

const ui::Color kPayRunGreen = ui::Color::rgb(0x10B981);
const ui::Color kPayRunAmber = ui::Color::rgb(0xF59E0B);
const ui::Color kPayRunBlue = ui::Color::rgb(0x3B82F6);

// Passes a missing timestamp on as a missing day, so the callers can format either without a test
// of their own.
std::optional<Date> payRunDay(const std::optional<Timestamp>& at) {
  if (!at) return std::nullopt;
  return localDateOf(*at);
}

// A small muted label over its value, drawn smaller where a long amount would be cut short.
ui::Node payRunFigure(ui::BuildContext& context, const std::string& label, const std::string& value, bool emphasised) {
  const ui::Theme& theme = context.theme();
  return ui::Column{
      .gap = 2,
      .crossAxisAlignment = ui::CrossAxisAlignment::start,
      .mainAxisSize = ui::MainAxisSize::min,
      .children = {ui::Text{.text = label, .style = {.size = 11, .color = theme.colors.onSurfaceVariant}, .maxLines = 1},
                   ui::Text{.text = value,
                            .style = {.size = 14,
                                      .weight = emphasised ? 800 : 600,
                                      .color = emphasised ? theme.colors.primary : theme.colors.onSurface},
                            .maxLines = 1,
                            .minSize = 10}}};
}

// Waits for the pay runs' next result; a failure is the tab's to show.
async::Task<void> payRunsReloaded(state::Container& providers) {
  // Invalidating has to come first, so that the wait below is for a new load and not for the
  // result already on screen.
  providers.invalidate(payRunsProvider);
  co_await nextValueOf(providers, payRunsProvider);
}

}  // namespace

std::string payRunRoute(std::int64_t id) { return "/staff/payroll/runs/" + std::to_string(id); }

const std::vector<std::pair<std::string, std::string>>& payRunFilters() {
  // The first of each pair is what payRunPassesFilter receives. "approved", "paid" and "cancelled"
  // are status values compared as they stand; "all" and "open" are handled there by name, so a new
  // chip needs either a real status or its own branch.
  static const std::vector<std::pair<std::string, std::string>> filters{
      {"all", "All"}, {"open", "In progress"}, {"approved", "Ready to pay"}, {"paid", "Paid"}, {"cancelled", "Cancelled"}};
  return filters;
}

bool payRunPassesFilter(const PayRun& run, std::string_view filter) {
  if (filter == "all") return true;
  if (filter == "open") return run.isOpen();
  return run.status == filter;
}

// Relies on the order of `runs`: the first one that is not cancelled counts as the latest. Example
// for 2025: a cancelled run, then "March" paid with 900 net and a period ending in 2025, then a
// pending run. The latest is "March" with 900, 900 is paid in the year, and one run awaits
// approval.
PayRunFigures payRunFigures(const std::vector<PayRun>& runs, int year) {
  PayRunFigures figures;
  const PayRun* latest = nullptr;
  for (const PayRun& run : runs) {
    if (!run.isCancelled()) {
      latest = &run;
      break;
    }
  }
  // When all runs are cancelled the first one is used after all. An empty list leaves the figures
  // at their defaults.
  if (!latest && !runs.empty()) latest = &runs.front();
  if (latest) {
    figures.latestNet = latest->netTotal;
    figures.latestName = latest->name;
  }
  for (const PayRun& run : runs) {
    // The year is that of the period's end, not of the payment, so a December period paid in
    // January counts for the old year. A paid run without a period end is left out of the sum.
    if (run.isPaid() && run.periodEnd && int(localDateOf(*run.periodEnd).year()) == year) figures.paidInYear += run.netTotal;
    if (run.isPending()) ++figures.awaitingApproval;
    if (run.isApproved()) ++figures.approvedNotPaid;
  }
  return figures;
}

// ---- the card ----

ui::Node PayRunCard::build(ui::BuildContext& context) const {
  using namespace ui;
  const Theme& theme = context.theme();
  const HeaderCardDecoration card = headerCardDecoration(theme.isDark());
  std::vector<std::string> details{run.reference, hrPeriod(payRunDay(run.periodStart), payRunDay(run.periodEnd))};
  if (run.payDate) details.push_back("Pay day " + hrDate(payRunDay(run.payDate)));
  // Missing parts go before the join, so the line has no stray separators.
  std::erase_if(details, [](const std::string& part) { return part.empty(); });
  const std::string detailLine = fmt::format("{}", fmt::join(details, " - "));
  // The layout builder runs later, once the width is known, so it holds its own copy of the run
  // and does not refer to this card.
  const PayRun shown = run;
  Node face = LayoutBuilder{.builder = [shown, detailLine](BuildContext& c, const Constraints& constraints) -> Node {
    const Theme& t = c.theme();
    // Without a width limit there is no number to decide with, so 1000 stands in for it.
    const double width = constraints.hasBoundedWidth() ? constraints.maxWidth : 1000;
    Node titles = Column{
        .gap = 2,
        .crossAxisAlignment = CrossAxisAlignment::start,
        .mainAxisSize = MainAxisSize::min,
        .children = {Text{.text = shown.name, .style = {.size = 15, .weight = 700, .color = t.colors.onSurface}, .maxLines = 1},
                     // Stacked (narrow), the reference, period and pay day may take two lines.
                     Text{.text = detailLine, .style = {.size = 12, .color = t.colors.onSurfaceVariant},
                          .maxLines = payRunCardOneLine(width) ? 1 : 2}}};
    Node bubble = tintedIconBubble(c, "request_quote");
    Node chip = StatusPill{.status = shown.status, .label = shown.statusLabel()};
    Node employees = payRunFigure(c, "Employees", std::to_string(shown.staffCount), false);
    Node gross = payRunFigure(c, "Gross", hrMoney(shown.grossTotal), false);
    Node net = payRunFigure(c, "Net pay", hrMoney(shown.netTotal), true);
    // The figures have fixed widths so that they line up from card to card, and the titles take
    // what is left. The four fixed boxes need 90 + 130 + 130 + 140 = 490 and the five gaps 80, so
    // 570 is used before the icon and the titles get any room.
    if (payRunCardOneLine(width)) {
      return Row{.gap = 16,
                 .children = {std::move(bubble), Expanded{.child = std::move(titles)},
                              SizedBox{.width = 90, .child = std::move(employees)}, SizedBox{.width = 130, .child = std::move(gross)},
                              SizedBox{.width = 130, .child = std::move(net)},
                              SizedBox{.width = 140, .child = Align{.alignment = alignment::centerRight, .child = std::move(chip)}}}};
    }
    // On a narrow card the titles and the status share the first row, and the three figures split
    // the second one evenly.
    return Column{.gap = 12,
                  .crossAxisAlignment = CrossAxisAlignment::stretch,
                  .mainAxisSize = MainAxisSize::min,
                  .children = {Row{.gap = 12, .children = {std::move(bubble), Expanded{.child = std::move(titles)}, std::move(chip)}},
                               Row{.gap = 12,
                                   .children = {Expanded{.child = std::move(employees)}, Expanded{.child = std::move(gross)},
                                                Expanded{.child = std::move(net)}}}}};
  }};
  Node body = Box{.padding = EdgeInsets::all(14), .color = card.color, .border = card.border,
                  .radius = BorderRadius::all(8), .child = std::move(face)};
  // A card without a handler is returned bare, so it shows no hover colour and does not pass for a
  // button.
  if (!onTap) return body;
  return Tappable{.onTap = onTap, .label = run.name, .hoverColor = theme.colors.primary.withOpacity(0.05),
                  .radius = BorderRadius::all(8), .child = std::move(body)};
}

// ---- the tab ----

void PayRunsTab::open(std::int64_t id) {
  // Does nothing when the context has no router. The push is spawned because this method is no
  // coroutine and cannot wait for the page.
  if (auto* router = routerOf(context())) async::spawn(router->push(payRunRoute(id)), "pay run page");
}

// Called only with at least one run. The figures are taken from all of `runs`, before the filter,
// so choosing a chip changes the cards but not the tiles.
ui::Node PayRunsTab::listView(ui::BuildContext& context, const std::vector<PayRun>& runs, bool more) {
  using namespace ui;
  const Theme& theme = context.theme();
  const int year = int(localDateOf(wallClockNow()).year());  // the device's calendar year as the tab is drawn
  const PayRunFigures figures = payRunFigures(runs, year);
  // Makes a tap handler for a tile. Each handler owns its copy of the filter name, since it runs
  // after this method has returned.
  auto choose = [this](std::string filter) {
    return [this, filter = std::move(filter)] { setState([&] { filter_ = filter; }); };
  };
  Nodes rows;
  rows.push_back(KpiGrid{
      .key = "pay-run-figures",
      .items = {KpiTile{.label = "Latest net pay", .value = hrMoney(figures.latestNet), .icon = "payments",
                        .color = theme.colors.primary, .hint = figures.latestName},
                KpiTile{.label = fmt::format("Paid in {}", year), .value = hrMoney(figures.paidInYear), .icon = "price_check",
                        .color = kPayRunGreen},
                KpiTile{.label = "Awaiting approval", .value = std::to_string(figures.awaitingApproval), .icon = "hourglass_top",
                        .color = kPayRunAmber, .onTap = choose("open")},
                KpiTile{.label = "Approved, not paid", .value = std::to_string(figures.approvedNotPaid), .icon = "task_alt",
                        .color = kPayRunBlue, .onTap = choose("approved")}},
      .columns = 4});
  rows.push_back(SizedBox{.height = 14});
  rows.push_back(ChoiceChipRow{.key = "pay-run-filters", .options = payRunFilters(), .selected = filter_,
                               .onChanged = [this](const std::string& value) { setState([&] { filter_ = value; }); }});
  rows.push_back(SizedBox{.height = 10});
  // The figures and the filter work on the loaded runs alone, so the note tells the user that both
  // may be incomplete.
  if (more) {
    rows.push_back(Box{.key = "pay-runs-first-page", .padding = EdgeInsets::only(0, 0, 0, 10),
                       .child = Text{.text = "Showing the first 100 pay runs",
                                     .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}});
  }
  // Serves two purposes: it puts a gap before each card but the first shown, and it tells
  // afterwards whether the filter left anything.
  bool any = false;
  for (const PayRun& run : runs) {
    if (!payRunPassesFilter(run, filter_)) continue;
    if (any) rows.push_back(SizedBox{.height = 10});
    any = true;
    // The tap handler keeps the number and not the run, because a reload may replace the list that
    // `run` refers to.
    const std::int64_t id = run.id;
    rows.push_back(PayRunCard{.key = "pay-run-" + std::to_string(id), .run = run, .onTap = [this, id] { open(id); }});
  }
  // Runs exist here but none pass the filter. The figures and chips stay above this message, so
  // the user can pick another filter; a tab with no runs at all is handled in build.
  if (!any) {
    rows.push_back(Box{.key = "pay-runs-none-match", .padding = EdgeInsets::all(24),
                       .child = Center{.child = Text{.text = "No pay runs match this filter.",
                                                     .style = {.size = 14, .color = theme.colors.onSurfaceVariant}}}});
  }
  // The refresh handler captures the container and not the tab, so the reload can finish without
  // touching this view.
  state::Container* providers = &container();
  return WorkspaceRefreshIndicator{
      .onRefresh = [providers]() -> async::Task<void> { return payRunsReloaded(*providers); },
      .child = LazyList{.key = "pay-runs-list",
                        .itemCount = int(rows.size()),
                        .itemBuilder = [rows](BuildContext&, int index) -> Node { return rows[std::size_t(index)]; },
                        .estimatedExtent = 110,
                        .padding = hrTabPadding(context)}};
}

ui::Node PayRunsTab::build(ui::BuildContext& context) {
  using namespace ui;
  // Both providers are watched before any branch, so the tab redraws when either the runs or the
  // user's right changes.
  const auto& runs = watch(payRunsProvider);
  const bool mayManage = watch(canProvider(AppAction::payrollManage));
  return runs.when(
      [&](const PayRunList& list) -> Node {
        // Tests the loaded list itself, before any filter, so this view means that there are no
        // pay runs and not that the filter hides them.
        if (list.runs.empty()) {
          Node start = Button{.key = "pay-runs-start-first", .label = "Start first pay run", .icon = "add",
                              .onPressed = mayManage ? std::function<void()>([this] {
                                ui::spawnFor(*this, showCreatePayRunDialog(*this), "new pay run");
                              })
                                                     : std::function<void()>{},
                              .enabled = mayManage};
          return EmptyView{.key = "pay-runs-empty", .icon = "request_quote", .title = "No pay runs yet",
                           .message = "A pay run works out every employee's payslip for a period - salary, hours, wages, "
                                      "commission, allowances, PAYE, pension and advance repayments - then takes them "
                                      "through approval and payment together.",
                           .action = std::move(start)};
        }
        return listView(context, list.runs, list.more);
      },
      [&](std::exception_ptr, const std::string& message) -> Node {
        // Only the message is shown, with its exception prefix removed; the exception itself is
        // not used.
        return EmptyView{.key = "pay-runs-failed", .icon = "error_outline", .title = "Could not load pay runs",
                         .message = withoutExceptionPrefix(message)};
      },
      [&]() -> Node { return Box{.key = "pay-runs-loading", .padding = hrTabPadding(context), .child = SkeletonList{.count = 6}}; });
}
