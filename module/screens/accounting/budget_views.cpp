/*
 * Draws the budget screens' list, header, month grid, comparison with the books, and history. The
 * plan list watches budgetPlansProvider and makes a card per plan; opening or creating a plan runs
 * as a coroutine that invalidates the provider afterwards, so the list does not keep stale
 * figures. The comparison tab watches budgetVsActualProvider by plan id and hands its rows to
 * tiles and its months to the bar chart, and a tile opens a month sheet from its own copy of the
 * row. Header, grid and history hold no provider and draw what they are given. Wording, colours
 * and date rules come from budget_rules, which leaves layout and the choice of what to show here.
 */
#include "screens/accounting/budget_views.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_values.hpp"
#include "data/services/local_time.hpp"
#include "providers/accounting_providers.hpp"
#include "screens/accounting/accounting_error.hpp"
#include "screens/accounting/accounting_panels.hpp"
#include "screens/accounting/budget_detail_screen.hpp"
#include "screens/accounting/budget_dialogs.hpp"
#include "screens/accounting/budget_rules.hpp"
#include "screens/shared/local_today.hpp"
#include "ui/overlay.hpp"
#include "ui/scroll.hpp"

using namespace ui;

namespace accounting {

namespace {

// Separator for joinNonEmpty: a middle dot with two spaces on either side.
constexpr const char* kDot = "  \u00b7  ";


// Children stretch to the full width while the column stays as tall as its content, which suits
// panels and scrolled pages alike.
Column stack(Key key, Nodes children, double gap = 12) {
  return Column{.key = std::move(key), .gap = gap, .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min, .children = std::move(children)};
}

// The key comes last and defaults to empty, so callers name a text only where it has to be found
// or matched again.
Text muted(BuildContext& context, std::string text, double size = 12, Key key = {}) {
  return Text{.key = std::move(key), .text = std::move(text), .style = {.size = size, .color = _mutedColor(context)}};
}

// A cell of the grid: `width` wide, one line, cut with an ellipsis.
Node cell(double width, std::string text, TextStyle style, bool right = true) {
  // The padding lies inside the fixed width, so header, line and subtotal cells built with the
  // same width line up whatever their text. Wrapping is off and the text is cut, which keeps a
  // long account name from making its row taller.
  return SizedBox{.width = width,
                  .child = Box{.padding = EdgeInsets::symmetric(8, 8),
                               .child = Text{.text = std::move(text), .style = style, .maxLines = 1, .ellipsis = true,
                                             .softWrap = false, .align = right ? TextAlign::end : TextAlign::start}}};
}

}  // namespace

Node buildBudgetsTab(Key key) { return view<_BudgetsView>(std::move(key)); }

// ---- plans ----

Node _BudgetStatusChip::build(BuildContext&) const {
  // One colour serves twice: at full strength for the text and at 14% opacity for the pill behind
  // it, so a status needs a single entry in the rules.
  const Color color = _budgetStatusColor(plan.status);
  return Box{.padding = EdgeInsets::symmetric(8, 3),
             .color = color.withOpacity(0.14),
             .radius = BorderRadius::all(999),
             .child = Text{.text = _budgetStatusText(plan), .style = {.size = 11, .weight = 700, .color = color}, .maxLines = 1}};
}

// Without a colour of its own the figure takes the theme's text colour; the plan card passes red
// just for a loss.
Node _BudgetFigure::build(BuildContext& context) const {
  return Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                .children = {muted(context, label, 11),
                             Text{.text = PriceFormatter::format(value),
                                  .style = {.size = 15, .weight = 800, .color = color.value_or(_textColor(context.theme()))},
                                  .maxLines = 1}}};
}

// The version shows from 2 upwards, so a first version reads as its bare name and version 3 of
// "Shop" reads "Shop  (version 3)".
std::string _BudgetPlanCard::titleOf(const BudgetPlan& plan) {
  if (plan.version >= 2) return fmt::format("{}  (version {})", plan.name, plan.version);
  return plan.name;
}

// An approver takes precedence over the preparer, so one person at most is named. With neither
// name set, `who` stays empty and joinNonEmpty drops it together with its separator.
std::string _BudgetPlanCard::subtitleOf(const BudgetPlan& plan) {
  std::string who;
  if (!plan.approvedByName.empty()) {
    who = "Approved by " + plan.approvedByName;
  } else if (!plan.preparedByName.empty()) {
    who = "Prepared by " + plan.preparedByName;
  }
  return joinNonEmpty({_budgetRange(plan), countText(static_cast<double>(plan.lineCount), "account"), who}, kDot);
}

// The card does not look at the date: the list works out `inForce` and passes it in. Profit is
// income less expenses, so 1,000 against 1,200 gives -200 and turns red, while exactly 0 keeps the
// text colour.
Node _BudgetPlanCard::build(BuildContext& context) const {
  Nodes first{Expanded{.child = Text{.text = titleOf(plan), .style = {.size = 15, .weight = 700, .color = _textColor(context.theme())},
                                     .maxLines = 1}}};
  if (inForce) {
    first.push_back(Icon{.name = "verified", .size = 16, .color = kGreen});
    first.push_back(Text{.text = "In force", .style = {.size = 12, .weight = 600, .color = kGreen}});
  }
  first.push_back(_BudgetStatusChip{.plan = plan});
  const double profit = plan.incomeTotal - plan.expenseTotal;
  Nodes parts{Row{.gap = 8, .children = std::move(first)}, muted(context, subtitleOf(plan)),
              Wrap{.spacing = 24, .runSpacing = 8,
                   .children = {_BudgetFigure{.label = "Income", .value = plan.incomeTotal},
                                _BudgetFigure{.label = "Expenses", .value = plan.expenseTotal},
                                _BudgetFigure{.label = "Profit", .value = profit,
                                              .color = profit < 0 ? std::optional<Color>(kRed) : std::nullopt}}}};
  // Both conditions are needed: a reason still stored on a plan with another status stays hidden,
  // and a rejected plan without a reason gets no dangling "Sent back: ".
  if (plan.status == "rejected" && !plan.rejectionReason.empty()) {
    parts.push_back(Text{.text = "Sent back: " + plan.rejectionReason, .style = {.size = 12, .color = kRed}});
  }
  return Tappable{.onTap = onTap, .label = plan.name, .radius = BorderRadius::all(12),
                  .child = _Panel{.child = stack({}, std::move(parts), 8)}};
}

Node _BudgetsView::build(BuildContext& context) {
  const auto& plans = watch(budgetPlansProvider);
  // Shared by the button in the heading and the one shown under an empty list, so both start the
  // same flow.
  const auto startNewPlan = [this] { spawnFor(*this, startNew(), "new budget"); };
  Nodes children{Row{.gap = 12,
                     .children = {Expanded{.child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                                           .children = {Text{.text = "Budgets",
                                                                             .style = context.theme().text.titleMedium.merge({.weight = 800})},
                                                                        muted(context, "Plan income and spending month by month, get it approved, "
                                                                                       "and follow it against the books.")}}},
                                  Button{.key = "budget-new", .label = "New budget", .icon = "add", .onPressed = startNewPlan}}}};
  // The value is tested before the error, so a list that is present is drawn even if the provider
  // also reports an error. The loading panel is left for the case with neither.
  if (const auto* list = plans.valueOrNull()) {
    if (list->empty()) {
      children.push_back(_EmptyPanel{.icon = "savings", .message = "No budgets yet"});
      children.push_back(Align{.alignment = alignment::centerLeft,
                               .child = Button{.key = "budget-prepare", .label = "Prepare a budget", .icon = "add", .onPressed = startNewPlan}});
    } else {
      // Taken once before the loop, so that every card is judged against the same day even when
      // the build runs across midnight.
      const Date now = localToday();
      for (const auto& plan : *list) {
        // The tap handler captures the id by value. It runs after this build has ended, when a
        // reference to `plan` could point into a list that has since been replaced.
        const std::int64_t id = plan.id;
        children.push_back(_BudgetPlanCard{.key = "budget-card-" + std::to_string(id), .plan = plan,
                                           .inForce = _budgetInForce(plan, now),
                                           .onTap = [this, id] { spawnFor(*this, open(id), "open budget"); }});
      }
    }
  } else if (plans.hasError()) {
    children.push_back(_ErrorPanel{.message = _accountingError(plans.errorMessage()),
                                   .onRetry = [this] { invalidate(budgetPlansProvider); }});
  } else {
    children.push_back(_LoadingPanel{.height = 220});
  }
  return stack("accounting-budgets", std::move(children));
}

async::Task<void> _BudgetsView::open(std::int64_t planId) {
  // Taken before the wait because the view may be gone by the time the detail screen closes. After
  // co_await, `alive` must be tested before any member is touched, and invalidate is one.
  const auto alive = lifetime();
  co_await openBudgetDetail(context(), planId);
  if (!alive) co_return;
  // Runs whether or not anything changed on the detail screen, since openBudgetDetail's result is
  // not used here.
  invalidate(budgetPlansProvider);
}

async::Task<void> _BudgetsView::startNew() {
  const auto alive = lifetime();
  // A copy, because the provider's list may be replaced while the dialog is open. If the plans
  // have not loaded, the dialog opens with an empty list instead of waiting.
  std::vector<BudgetPlan> plans;
  if (const auto* list = read(budgetPlansProvider).valueOrNull()) plans = *list;
  const auto created = co_await showNewBudgetDialog(context(), std::move(plans));
  // An empty `created` means the dialog ended without a plan, and then there is nothing to refresh
  // or open.
  if (!alive || !created) co_return;
  // Invalidated twice on purpose: here so that the list behind the detail screen takes in the new
  // plan, and again after that screen closes to take in what was done to it there.
  invalidate(budgetPlansProvider);
  co_await openBudgetDetail(context(), created->id);
  if (!alive) co_return;
  invalidate(budgetPlansProvider);
}

// ---- header and grid ----

std::vector<std::string> _BudgetHeader::factsOf(const BudgetPlan& plan) {
  // The range must stay first: build places facts[0] beside the status chip and gives each later
  // fact a line of its own.
  std::vector<std::string> facts{_budgetRange(plan), plan.controlLabel};
  if (!plan.preparedByName.empty()) facts.push_back("Prepared by " + plan.preparedByName);
  // The name and the instant are both required, since the sentence uses both and dereferences the
  // instant. The instant is turned into a local date first, so a step taken shortly after local
  // midnight shows the local day.
  if (!plan.submittedByName.empty() && plan.submittedAt) {
    facts.push_back("Submitted by " + plan.submittedByName + " on " + _dayMonthYear(localDateOf(*plan.submittedAt)));
  }
  if (!plan.approvedByName.empty() && plan.approvedAt) {
    facts.push_back("Approved by " + plan.approvedByName + " on " + _dayMonthYear(localDateOf(*plan.approvedAt)));
  }
  return facts;
}

Node _BudgetHeader::build(BuildContext& context) const {
  const auto facts = factsOf(plan);
  Nodes parts{Row{.gap = 10, .children = {_BudgetStatusChip{.plan = plan}, Flexible{.child = muted(context, facts[0])}}}};
  // Starts at 1 because facts[0] is already in the first row, so the keys begin at
  // "budget-fact-1". They number positions: if the preparer is missing, the submission moves up to
  // "budget-fact-2".
  for (std::size_t i = 1; i < facts.size(); ++i) parts.push_back(muted(context, facts[i], 12, "budget-fact-" + std::to_string(i)));
  if (plan.revisionOf && !plan.revisionReason.empty()) {
    parts.push_back(Text{.text = "Revision: " + plan.revisionReason, .style = {.size = 12, .weight = 600}});
  }
  if (plan.status == "rejected" && !plan.rejectionReason.empty()) {
    // The name is optional here, unlike the reason: the text reads "Sent back by Ann: too high" or
    // just "Sent back: too high".
    std::string text = "Sent back";
    if (!plan.rejectedByName.empty()) text += " by " + plan.rejectedByName;
    parts.push_back(_InlineWarning{.message = text + ": " + plan.rejectionReason});
  }
  if (plan.hasRevisionInProgress) {
    parts.push_back(_InlineWarning{.message = "A revision of this budget is being prepared. This version stays in force until the revision is approved."});
  }
  if (!plan.notes.empty()) parts.push_back(Text{.text = plan.notes, .style = {.size = 13}});
  // The buttons come from the caller. An empty list adds no Wrap, which would otherwise leave an
  // extra gap at the foot of the panel.
  if (!actions.empty()) parts.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = actions});
  return _Panel{.child = stack({}, std::move(parts), 6)};
}

// The result has exactly `months` entries whatever the lines hold: _amountAt gives 0 past a line's
// end, and amounts beyond `months` are not read. For three months, {10, 20} and {5, 5, 5} give
// {15, 25, 5}.
std::vector<double> _BudgetGrid::monthSums(const std::vector<BudgetPlanLine>& lines, std::size_t months) {
  std::vector<double> sums(months, 0.0);
  for (const auto& line : lines) {
    for (std::size_t k = 0; k < months; ++k) sums[k] += _amountAt(line, k);
  }
  return sums;
}

Node _BudgetGrid::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const Color border = _borderColor(theme);
  const Color strong = _textColor(theme);
  const TextStyle plain{.size = 12, .color = strong};
  const TextStyle bold{.size = 12, .weight = 700, .color = strong};
  const std::size_t n = months.size();
  // One account column, n month columns and one for the total: a 12-month plan has 13 money
  // columns. This must match the cells pushed into each row below, as the scrolled content is
  // given exactly this width.
  const double width = kAccountWidth + kMonthWidth * double(n + 1);

  Nodes rows;
  Nodes head{cell(kAccountWidth, "Account", bold, false)};
  for (const auto& m : months) head.push_back(cell(kMonthWidth, _shortMonth(m), bold));
  head.push_back(cell(kMonthWidth, "Total", bold));
  rows.push_back(Box{.key = "budget-grid-head", .color = border.withOpacity(0.4), .child = Row{.mainAxisSize = MainAxisSize::min, .children = std::move(head)}});

  for (const auto& group : groups) {
    // Skipped before anything is pushed, so a group without lines leaves neither a heading nor a
    // subtotal of zeros.
    if (group.lines.empty()) continue;
    rows.push_back(cell(width, upperAscii(group.title), bold, false));
    for (const auto& line : group.lines) {
      Nodes cells{cell(kAccountWidth, line.accountCode + "  " + line.accountName, plain, false)};
      // Month cells go through _gridCell and show "-" for zero, whereas the total column formats
      // its amount directly, so a zero total is still printed as an amount.
      for (std::size_t k = 0; k < n; ++k) cells.push_back(cell(kMonthWidth, _gridCell(_amountAt(line, k)), plain));
      cells.push_back(cell(kMonthWidth, PriceFormatter::formatCompact(line.total()), bold));
      Node row = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                        .children = {Row{.mainAxisSize = MainAxisSize::min, .children = std::move(cells)},
                                     Divider{.thickness = 0.8, .space = 1, .color = border}}};
      // Keyed by account, not position, so a row keeps its identity when lines are added or
      // removed above it. This relies on an account appearing once in the grid.
      const std::string rowKey = "budget-row-" + std::to_string(line.account);
      // Without an edit callback the grid is read-only: the same row sits in a plain Box under the
      // same key. With one, the handler holds copies of the callback and the line, because it runs
      // after this build and the loop variable are gone.
      if (onEdit) {
        auto edit = onEdit;
        rows.push_back(Tappable{.key = rowKey, .onTap = [edit, line] { edit(line); }, .label = line.accountName,
                                .radius = BorderRadius::all(0), .child = std::move(row)});
      } else {
        rows.push_back(Box{.key = rowKey, .child = std::move(row)});
      }
    }
    const auto sums = monthSums(group.lines, n);
    // The group's total adds up the lines' own totals, not the month sums, so it agrees with the
    // column of line totals above it.
    double total = 0;
    for (const auto& line : group.lines) total += line.total();
    Nodes cells{cell(kAccountWidth, "Total " + lowerText(group.title), bold, false)};
    for (double s : sums) cells.push_back(cell(kMonthWidth, _gridCell(s), bold));
    cells.push_back(cell(kMonthWidth, PriceFormatter::formatCompact(total), bold));
    rows.push_back(Box{.key = "budget-subtotal-" + lowerText(group.title), .child = Row{.mainAxisSize = MainAxisSize::min, .children = std::move(cells)}});
  }
  return _Panel{.child = Scroll{.axes = ScrollAxes::horizontal,
                                            .child = SizedBox{.width = width,
                                                              .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                              .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}}},
                .padding = EdgeInsets::all(0)};
}

// ---- budget versus actual ----

std::vector<std::string> _BudgetVsActualTile::factsOf(const BudgetVsActualRow& row) {
  // Any kind other than "income" is treated as an expense, here and in the sheet and tab below.
  // Expenses alone get "Left", and "Committed" when it is above zero.
  const bool income = row.kind == "income";
  std::vector<std::string> facts{"Budget " + PriceFormatter::formatCompact(row.budgetTotal) + " (to date " + PriceFormatter::formatCompact(row.budgetToDate) + ")",
                                 "Actual " + PriceFormatter::formatCompact(row.actualToDate)};
  if (!income && row.committed > 0) facts.push_back("Committed " + PriceFormatter::formatCompact(row.committed));
  if (!income) facts.push_back("Left " + PriceFormatter::formatCompact(row.available));
  facts.push_back("Forecast " + PriceFormatter::formatCompact(row.forecast));
  return facts;
}

Node _BudgetVsActualTile::build(BuildContext& context) const {
  const Color flagColor = _budgetFlagColor(row.flag);
  Nodes facts;
  for (auto& fact : factsOf(row)) facts.push_back(muted(context, std::move(fact), 11));
  // The variance is optional, and a row without one simply has one fact fewer. An unfavourable
  // variance takes the flag's colour, so it matches the bar and the flag label.
  if (const auto variance = _varianceFact(row)) {
    facts.push_back(Text{.text = variance->text, .style = {.size = 11, .weight = 700, .color = variance->good ? kGreen : flagColor}});
  }
  const BudgetVsActualRow copy = row;
  // The lambda owns copies of the row, the colour and the facts, since it runs after this build
  // returns. It may run more than once, so `facts` is copied into the Wrap instead of being moved
  // out.
  return Builder{.builder = [=, facts = std::move(facts)](BuildContext& c) -> Node {
    return Tappable{.onTap = [&c, copy] { async::spawn(_showBudgetMonths(c, copy), "budget months"); }, .label = copy.name,
                    .radius = BorderRadius::all(12),
                    .child = _Panel{.child = stack({}, {Row{.gap = 8, .children = {Expanded{.child = Text{.text = copy.code + "  " + copy.name,
                                                                                                          .style = {.size = 13, .weight = 700},
                                                                                                          .maxLines = 1}},
                                                                                   Text{.text = copy.flagLabel(),
                                                                                        .style = {.size = 11, .weight = 700, .color = flagColor}}}},
                                                        LinearProgress{.value = _tileProgress(copy), .height = 8, .color = flagColor,
                                                                       .background = _borderColor(c)},
                                                        Wrap{.spacing = 12, .runSpacing = 4, .children = facts}},
                                                  8)}};
  }};
}

// The row is taken by value so that the coroutine owns it while the sheet is open; the report it
// came from may be reloaded meanwhile. The builder captures a further copy for the same reason.
async::Task<void> _showBudgetMonths(BuildContext& context, BudgetVsActualRow row) {
  SheetOptions options{.showHandle = true, .initialHeightFactor = 0.7, .maxHeightFactor = 0.7};
  OverlayBuilder builder = [row](BuildContext& c) -> Node {
    const bool expense = row.kind != "income";
    const auto cellOf = [](std::string text, int flex, bool head, bool right, std::optional<Color> color = std::nullopt) -> Node {
      return Expanded{.flex = flex, .child = Text{.text = std::move(text),
                                                  .style = {.size = 13, .weight = head ? 700 : 400, .color = color},
                                                  .maxLines = 1, .align = right ? TextAlign::end : TextAlign::start}};
    };
    // The flex numbers must be the same in the head and in the month rows, or the columns drift
    // apart. The month takes 13 of 33 shares for income and 13 of 43 once an expense adds its
    // committed column.
    Nodes head{cellOf("Month", 13, true, false), cellOf("Budget", 10, true, true), cellOf("Actual", 10, true, true)};
    if (expense) head.push_back(cellOf("Committed", 10, true, true));
    Nodes rows{Row{.gap = 8, .children = std::move(head)}, Divider{}};
    for (const auto& m : row.months) {
      Nodes cells{cellOf(_monthLabel(m.month), 13, false, false), cellOf(PriceFormatter::format(m.budget), 10, false, true),
                  cellOf(PriceFormatter::format(m.actual), 10, false, true,
                         expense && m.actual > m.budget ? std::optional<Color>(kRed) : std::nullopt)};
      if (expense) cells.push_back(cellOf(PriceFormatter::format(m.committed), 10, false, true));
      rows.push_back(Row{.gap = 8, .children = std::move(cells)});
    }
    return Box{.key = "budget-months-sheet", .padding = EdgeInsets::all(20),
               .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                               .children = {Text{.text = row.code + "  " + row.name, .style = c.theme().text.titleMedium.merge({.weight = 700})},
                                            Expanded{.child = Scroll{.child = stack({}, std::move(rows), 8)}}}}};
  };
  co_await openBottomSheet(context, options, std::move(builder));
}

// Each month gives one group of two bars, budget then actual. The first pass gathers the values of
// both so that a single axis covers them, and the second builds the bars.
std::optional<_MoneyBarChart> _budgetMonthlyBars(const std::vector<BudgetMonthTotals>& monthly) {
  double peak = 0;
  std::vector<double> values;
  for (const auto& m : monthly) {
    values.push_back(m.expenseBudget);
    values.push_back(m.expenseActual);
    peak = std::max({peak, m.expenseBudget, m.expenseActual});
  }
  // `peak` starts at 0, so months that are all zero or negative, as well as an empty list, give no
  // chart, and the card shows its empty panel instead.
  if (peak <= 0) return std::nullopt;
  _MoneyBarChart chart{.axis = NiceAxis::of(values, true), .fromZero = true, .barWidth = 7, .barSpace = 3, .bottomRoom = 28, .labelSize = 10};
  for (const auto& m : monthly) {
    const std::string month = _monthLabel(m.month);
    chart.groups.push_back({.bars = {{.parts = {{m.expenseBudget, kGrey}}, .tooltip = month + " budget\n" + PriceFormatter::formatCompact(m.expenseBudget)},
                                     {.parts = {{m.expenseActual, m.expenseActual > m.expenseBudget ? kRed : kGreen}},
                                      .tooltip = month + " actual\n" + PriceFormatter::formatCompact(m.expenseActual)}},
                            .label = _shortMonth(m.month)});
  }
  return chart;
}

Node _BudgetMonthlyChart::build(BuildContext&) const {
  auto chart = _budgetMonthlyBars(monthly);
  Node body = chart ? Node(*chart) : Node(_EmptyPanel{.icon = "bar_chart", .message = "Nothing to compare yet"});
  return _AccountingChartCard{.title = "Spending by month", .subtitle = "Budget (grey) and actual with committed (colour)",
                              .icon = "bar_chart", .body = std::move(body)};
}

Node _BudgetVsActualTab::build(BuildContext& context) {
  const BudgetPlan& plan = props();
  const std::int64_t id = plan.id;
  const auto& report = watch(budgetVsActualProvider(id));
  const BudgetVsActual* r = report.valueOrNull();
  // As in the plan list, a value that is present wins over an error. Past this block `r` is not
  // null, and the rest of the build reads from it.
  if (!r) {
    if (report.hasError()) {
      return Box{.padding = EdgeInsets::all(16),
                 .child = _ErrorPanel{.message = _accountingError(report.errorMessage()),
                                      .onRetry = [this, id] { invalidate(budgetVsActualProvider(id)); }}};
    }
    return Center{.child = CircularProgress{}};
  }
  // The summary is looked up by name, and a missing name counts as 0, so an incomplete summary
  // shows zeros instead of failing. A misspelt name would therefore go unnoticed as a zero.
  const auto figure = [r](const char* name) {
    const auto found = r->summary.find(name);
    return found == r->summary.end() ? 0.0 : found->second;
  };
  Nodes parts;
  // A closed plan counts as approved here, since it is measured like one; any other status gets
  // the notice.
  if (plan.status != "approved" && plan.status != "closed") {
    parts.push_back(_InlineWarning{.message = "This budget is not approved yet - these are the figures it would be measured against."});
  }
  // `through` is empty until there is a month to report, and that case has its own sentence
  // because _monthLabel needs a date.
  parts.push_back(muted(context, r->through ? "Figures up to the end of " + _monthLabel(*r->through) +
                                                  ". Committed = expenses submitted or approved but not yet paid."
                                            : std::string("The budget has not started yet.")));
  const double incomeActual = figure("income_actual_to_date"), incomeBudget = figure("income_budget_to_date");
  const double expenseActual = figure("expense_actual_to_date"), expenseBudget = figure("expense_budget_to_date");
  const double committed = figure("expense_committed");
  const double netActual = figure("net_actual_to_date"), netBudget = figure("net_budget_to_date");
  // Meeting the plan exactly is green on all three compared cards. A shortfall in income or profit
  // is amber, while overspending is red, and it counts committed money: 80 actual and 30 committed
  // against 100 is red although 80 alone is within the plan.
  parts.push_back(TavrinStatsGrid{.cards = {
      TavrinStatCard{.label = "Income to date", .value = PriceFormatter::formatCompact(incomeActual), .icon = "trending_up",
                     .color = incomeActual >= incomeBudget ? kGreen : kAmber, .caption = "Plan " + PriceFormatter::formatCompact(incomeBudget)},
      TavrinStatCard{.label = "Expenses to date", .value = PriceFormatter::formatCompact(expenseActual), .icon = "trending_down",
                     .color = expenseActual + committed > expenseBudget ? kRed : kGreen,
                     .caption = "Plan " + PriceFormatter::formatCompact(expenseBudget) + " \u00b7 committed " + PriceFormatter::formatCompact(committed)},
      TavrinStatCard{.label = "Profit to date", .value = PriceFormatter::formatCompact(netActual), .icon = "savings",
                     .color = netActual >= netBudget ? kGreen : kAmber, .caption = "Plan " + PriceFormatter::formatCompact(netBudget)},
      TavrinStatCard{.label = "Forecast profit", .value = PriceFormatter::formatCompact(figure("net_forecast")), .icon = "insights", .color = kBlue,
                     .caption = "Budget " + PriceFormatter::formatCompact(figure("net_budget_total")) + " for the year"}}});
  Nodes chips;
  // The order comes from _attentionFlags, not from the report's map, so the chips keep their
  // places. A flag the report lacks, or whose count is zero or less, gets no chip.
  for (const auto& flag : _attentionFlags()) {
    const auto found = r->attention.find(flag);
    if (found == r->attention.end() || found->second <= 0) continue;
    const Color color = _budgetFlagColor(flag);
    chips.push_back(Box{.key = "budget-attention-" + flag, .padding = EdgeInsets::symmetric(10, 5), .color = color.withOpacity(0.1),
                        .border = {.color = color.withOpacity(0.4), .width = 1}, .radius = BorderRadius::all(999),
                        .child = Text{.text = _attentionChipText(flag, found->second), .style = {.size = 12, .weight = 700, .color = color}}});
  }
  if (!chips.empty()) parts.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)});
  parts.push_back(_BudgetMonthlyChart{.key = "budget-monthly-chart", .monthly = r->monthly});
  // Two passes over the same rows put income before expenses while keeping the report's order
  // within each. The key uses the row's index in the whole report, so it stays unique across both
  // sections.
  for (const bool income : {true, false}) {
    Nodes tiles;
    for (std::size_t i = 0; i < r->rows.size(); ++i) {
      if ((r->rows[i].kind == "income") != income) continue;
      tiles.push_back(_BudgetVsActualTile{.key = "budget-tile-" + std::to_string(i), .row = r->rows[i]});
    }
    // The title is added after the tiles are known, so a section without rows leaves no bare
    // heading.
    if (tiles.empty()) continue;
    parts.push_back(Text{.text = income ? "Income" : "Expenses", .style = context.theme().text.titleSmall.merge({.weight = 700})});
    for (auto& tile : tiles) parts.push_back(std::move(tile));
  }
  return Scroll{.key = "budget-vs-actual", .padding = EdgeInsets::all(16), .child = stack({}, std::move(parts))};
}

// ---- history ----

std::string _BudgetHistoryTab::subtitleOf(const BudgetEventItem& event) {
  // Time, person and comment are each optional. An event without an instant contributes an empty
  // string, which is dropped with its separator; with none of the three the result is empty, and
  // build leaves the second line out.
  return joinNonEmpty({event.createdAt ? _dayMonthYearTime(*event.createdAt) : std::string(), event.performedByName, event.comment}, kDot);
}

Node _BudgetHistoryTab::build(BuildContext& context) const {
  if (plan.events.empty()) {
    return Box{.padding = EdgeInsets::all(16), .child = _EmptyPanel{.icon = "history", .message = "No history"}};
  }
  Nodes rows;
  for (std::size_t i = 0; i < plan.events.size(); ++i) {
    const auto& event = plan.events[i];
    // Drawn before each event but the first, so no line trails after the last one.
    if (i > 0) rows.push_back(Divider{.thickness = 0.6});
    const std::string subtitle = subtitleOf(event);
    Nodes text{Text{.text = _budgetEventLabel(event.action), .style = {.size = 14, .weight = 600}}};
    if (!subtitle.empty()) text.push_back(muted(context, subtitle));
    rows.push_back(Box{.key = "budget-event-" + std::to_string(i), .padding = EdgeInsets::symmetric(4, 10),
                       .child = Row{.gap = 14, .children = {Icon{.name = _budgetEventIcon(event.action), .size = 20, .color = _mutedColor(context)},
                                                            Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                                     .children = std::move(text)}}}}});
  }
  return Scroll{.padding = EdgeInsets::all(16), .child = _Panel{.child = stack({}, std::move(rows), 0)}};
}

}  // namespace accounting
