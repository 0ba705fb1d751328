/*
 * Turns one loaded HrOverview value into the HR landing page. build() watches hrOverviewProvider
 * and picks a body for its loaded, failed or loading state; only the loaded one goes through
 * overviewBody(), which makes each section as a local node and arranges them at the end. The
 * hr-prefixed functions work out rows, a hint, bar heights and bar shares from plain data, with no
 * widget or provider involved. The screen has no fields of its own: taps lead to other pages, and
 * a refresh goes back through the provider that build() watches.
 */
#include "screens/staff/hr_overview_screen.hpp"

#include <algorithm>

#include "core/components/page_states.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/local_time.hpp"
#include "providers/modules/payroll_provider.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/components/staff_reload.hpp"
#include "screens/staff/components/staff_ui.hpp"
#include "screens/staff/payroll/pay_runs_tab.hpp"
#include "ui/avatar.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"

namespace {

// Nothing below reads this object: it is declared for what its construction does, tying the screen
// type to the staff module.
const ScreenRegistration<HrOverviewScreen> kHrOverviewScreen{ScreenModule::staff};

// These four accents are the same in the light and dark themes, unlike overviewMuted(), which
// picks its grey by theme.
const ui::Color kOverviewGreen = ui::Color::rgb(0x10B981);
const ui::Color kOverviewBlue = ui::Color::rgb(0x3B82F6);
const ui::Color kOverviewAmber = ui::Color::rgb(0xF59E0B);
const ui::Color kOverviewSlate = ui::Color::rgb(0x94A3B8);

ui::Color overviewMuted(const ui::Theme& theme) { return theme.isDark() ? ui::Color::rgb(0x94A3B8) : ui::Color::rgb(0x64748B); }

// A missing time is passed on as a missing date, so hrDate() alone decides how "no date" reads. A
// present one is turned into the local calendar day first, since near midnight the local day can
// differ from the UTC day.
std::string overviewDate(const std::optional<Timestamp>& at) {
  if (!at) return hrDate(std::nullopt);
  return hrDate(localDateOf(*at));
}

// Shared by the people away now and those away soon; only the ending differs ("until ..." or "from
// ..."). The name column is Expanded and each of its texts is held to one line, so a long name
// gives way to the ending on the right.
ui::Node leaveLine(ui::BuildContext& context, const HrLeaveRow& row, const std::string& ending) {
  using namespace ui;
  const Theme& theme = context.theme();
  return Box{.padding = EdgeInsets::symmetric(0, 4),
             .child = Row{.gap = 10,
                          .children = {Avatar{.name = row.name, .rule = {.maxLetters = 1, .oneWordLetters = 1, .fallback = "?"}, .size = 28},
                                       Expanded{.child = Column{.gap = 0,
                                                                .crossAxisAlignment = CrossAxisAlignment::start,
                                                                .mainAxisSize = MainAxisSize::min,
                                                                .children = {Text{.text = row.name, .style = {.size = 13, .weight = 600}, .maxLines = 1},
                                                                             Text{.text = row.leaveTypeDisplay,
                                                                                  .style = {.size = 12, .color = overviewMuted(theme)}, .maxLines = 1}}}},
                                       Text{.text = ending, .style = {.size = 12, .color = overviewMuted(theme)}}}}};
}

}  // namespace

// Rows with a count of 0 are kept, so the section always has the same rows in the same order.
// overviewBody() builds each row's key from its position here, so moving a row also changes its
// key.
std::vector<HrAttentionRow> hrAttentionRows(const HrOverview& o) {
  return {{"Leave requests to review", o.pendingLeaveRequests, "/staff/leave-requests"},
          {"Timesheets to approve", o.pendingAttendance, "/staff/attendance"},
          {"Wage entries to approve", o.pendingWageEntries, "/staff/payroll?tab=wages"},
          {"Pay runs awaiting approval", o.pendingPayRuns, "/staff/payroll"},
          {"Advance & loan requests", o.pendingMoneyRequests, "/staff/payroll?tab=advances"},
          {"Expense claims to review", o.pendingClaims, "/expenses"}};
}

// With 4 departments and nobody new the count goes to countText() with the singular noun; with 3
// new people the hint is "3 joined this month". A negative joined count is treated like 0.
std::string hrActiveStaffHint(const HrOverview& o) {
  if (o.joinedThisMonth < 1) return countText(static_cast<double>(o.departments), "department");
  return std::to_string(o.joinedThisMonth) + " joined this month";
}

std::vector<double> hrTrendBarHeights(const std::vector<PayrollTrendPoint>& points) {
  // Starting from 0 means that an empty list and a list with no positive gross both end at 0,
  // which the check below turns into "no bars" before anything is divided by it.
  double largest = 0;
  for (const PayrollTrendPoint& point : points) largest = std::max(largest, point.gross);
  if (largest <= 0) return {};
  std::vector<double> heights;
  // One height per point, in the same order, because the caller pairs the two lists by index.
  // Grosses of 50, 200 and -10 give 27.5, 110 and 0: the largest fills the full 110 and a negative
  // gross is drawn as nothing.
  for (const PayrollTrendPoint& point : points) heights.push_back(std::max(0.0, point.gross) * 110 / largest);
  return heights;
}

double hrDepartmentShare(const HrOverview& o, std::int64_t count) {
  // With 18 active and 2 on leave the total is 20, so a department of 5 fills 0.25 of its bar.
  // Raising the total to 1 avoids dividing by zero when there is no staff.
  std::int64_t total = o.activeStaff + o.staffOnLeave;
  if (total < 1) total = 1;
  // The count and the total are separate figures, so the result is clamped: 6 people against a
  // total of 5 draws a full bar, not 1.2.
  return std::clamp(double(count) / double(total), 0.0, 1.0);
}

void HrOverviewScreen::openPayRun(std::int64_t id) {
  // Without a router around the page the tap does nothing. The push is a task, so it is spawned
  // and this handler returns without waiting for the pay run page.
  if (auto* router = routerOf(context())) async::spawn(router->push(payRunRoute(id)), "pay run page");
}

ui::Node HrOverviewScreen::overviewBody(ui::BuildContext& context, const HrOverview& o) {
  using namespace ui;
  const Theme& theme = context.theme();
  // Makes a tap handler for an address. The address is moved into the handler, because the handler
  // runs after this function has returned; the context is asked for at the moment of the tap, not
  // captured now.
  auto to = [this](std::string address) { return [this, address = std::move(address)] { goFromPage(this->context(), address); }; };

  // "On leave today" counts the same list that the "Away today" section draws further down, so the
  // tile and the section agree. The other tiles show figures taken directly from the overview.
  Node figures = KpiGrid{
      .key = "overview-figures",
      .items = {KpiTile{.label = "Active staff", .value = std::to_string(o.activeStaff), .icon = "groups", .color = theme.colors.primary,
                        .hint = hrActiveStaffHint(o), .onTap = to("/staff/list")},
                KpiTile{.label = "Clocked in now", .value = std::to_string(o.clockedInNow), .icon = "login", .color = kOverviewGreen,
                        .onTap = to("/staff/attendance")},
                KpiTile{.label = "On leave today", .value = std::to_string(o.onLeaveToday.size()), .icon = "beach_access",
                        .color = kOverviewBlue, .onTap = to("/staff/leave-requests")},
                KpiTile{.label = "Advances outstanding", .value = PriceFormatter::formatCompact(o.advancesOutstanding), .icon = "savings",
                        .color = kOverviewAmber, .hint = std::to_string(o.activeAdvances) + " being repaid",
                        .onTap = to("/staff/payroll?tab=advances")}},
      .columns = 4};

  // maxVisible equals the number of actions listed; when adding one, raise it too if all of them
  // are to stay in view.
  Node actions = ui::ActionBar{.key = "overview-actions",
                               .actions = {ui::BarAction{.label = "Run payroll", .icon = "request_quote", .onPressed = to("/staff/payroll"), .primary = true},
                                           ui::BarAction{.label = "Staff", .icon = "groups", .onPressed = to("/staff/list")},
                                           ui::BarAction{.label = "Leave", .icon = "event_note", .onPressed = to("/staff/leave-requests")},
                                           ui::BarAction{.label = "Attendance", .icon = "schedule", .onPressed = to("/staff/attendance")},
                                           ui::BarAction{.label = "Shifts", .icon = "calendar_month", .onPressed = to("/staff/shifts")}},
                               .maxVisible = 5,
                               .alignment = ui::BarAlignment::start};

  // Needs your attention.
  const std::vector<HrAttentionRow> waiting = hrAttentionRows(o);
  // Used only to decide whether the section says "Nothing waiting"; the sum itself is not shown.
  std::int64_t waitingTotal = 0;
  Nodes attentionRows;
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    const HrAttentionRow& row = waiting[i];
    // Negative counts add 0, so they cannot cancel a real one: counts of 2 and -2 make 2, and the
    // section does not claim that nothing waits. The row itself still prints the count as it came.
    waitingTotal += std::max<std::int64_t>(0, row.count);
    // Decides the colours alone. A row with nothing waiting turns its icon slate and its number to
    // the normal text colour, but it can still be tapped.
    const bool some = row.count >= 1;
    attentionRows.push_back(Tappable{
        .key = "overview-attention-" + std::to_string(i),
        .onTap = to(row.route),
        .label = row.title,
        .child = Box{.padding = EdgeInsets::symmetric(4, 6),
                     .child = Row{.gap = 10,
                                  .children = {Icon{.name = "pending_actions", .size = 20, .color = some ? kOverviewAmber : kOverviewSlate},
                                               Expanded{.child = Text{.text = row.title, .style = {.size = 13}}},
                                               Text{.key = "overview-attention-count-" + std::to_string(i), .text = std::to_string(row.count),
                                                    .style = {.size = 14, .weight = 800,
                                                              .color = some ? kOverviewAmber : theme.colors.onSurface}},
                                               Icon{.name = "chevron_right", .size = 18, .color = overviewMuted(theme)}}}}});
  }
  // Even when the total is 0 the rows stay below the subtitle, as links to their pages.
  Node attention = DetailSection{.key = "overview-attention", .title = "Needs your attention",
                                 .subtitle = waitingTotal == 0 ? "Nothing waiting" : "",
                                 .child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                 .children = std::move(attentionRows)}};

  // Latest pay run.
  Node latestBody;
  if (o.latestPayRun) {
    // The id is copied out so that the tap handler holds a plain number rather than a reference
    // into the overview, which a reload may have replaced by the time of the tap.
    const std::int64_t id = o.latestPayRun->id;
    latestBody = PayRunCard{.key = "overview-latest-run", .run = *o.latestPayRun, .onTap = [this, id] { openPayRun(id); }};
  } else {
    latestBody = Text{.key = "overview-no-runs", .text = "No pay runs yet. Start one from Payroll.",
                      .style = {.size = 13, .color = overviewMuted(theme)}};
  }
  Node latest = DetailSection{.key = "overview-latest", .title = "Latest pay run",
                              .trailing = Button{.key = "overview-all-runs", .label = "All pay runs", .variant = ButtonVariant::text,
                                                 .onPressed = to("/staff/payroll")},
                              .child = std::move(latestBody)};

  // Payroll cost, last 6 months.
  const std::vector<double> heights = hrTrendBarHeights(o.payrollTrend);
  Node trendBody;
  // Empty heights mean that no month has a gross above 0, which covers an overview without any
  // trend points too. One sentence then stands in for a row of blank columns.
  if (heights.empty()) {
    trendBody = Box{.key = "overview-no-trend", .padding = EdgeInsets::symmetric(0, 24),
                    .child = Text{.text = "No approved payroll in the last six months.", .style = {.size = 13, .color = overviewMuted(theme)}}};
  } else {
    Nodes columns;
    for (std::size_t i = 0; i < o.payrollTrend.size(); ++i) {
      const PayrollTrendPoint& point = o.payrollTrend[i];
      // The label under the bar is the month text up to its first space, so "Mar 2025" becomes
      // "Mar". Without a space find() gives npos and substr() keeps the whole text. The tooltip
      // shows the month in full.
      const std::string word = point.month.substr(0, point.month.find(' '));
      // A month with zero gross keeps an empty amount text instead of showing a zero, so its
      // column has the same parts as the others apart from the bar.
      Nodes parts{Text{.key = "overview-trend-amount-" + std::to_string(i),
                       .text = point.gross == 0 ? std::string() : PriceFormatter::formatCompact(point.gross),
                       .style = {.size = 10, .color = overviewMuted(theme)}, .maxLines = 1},
                  SizedBox{.height = 4}};
      // A month without a positive gross gets no bar at all, while its amount slot, gaps and month
      // label remain.
      if (heights[i] > 0) {
        parts.push_back(Box{.key = "overview-trend-bar-" + std::to_string(i), .height = heights[i],
                            .color = theme.colors.primary.withOpacity(0.75),
                            .radius = BorderRadius::top(4)});
      }
      parts.push_back(SizedBox{.height = 6});
      parts.push_back(Text{.text = word, .style = {.size = 11, .color = overviewMuted(theme)}, .maxLines = 1});
      // Each month takes an equal share of the width. Its parts are pushed to the bottom of the
      // column, so the month labels line up and the bars grow upwards from them.
      columns.push_back(Expanded{.child = Tooltip{
                                     .message = point.month + "\nGross " + PriceFormatter::format(point.gross) + "\nNet " +
                                                PriceFormatter::format(point.net),
                                     .child = Box{.padding = EdgeInsets::symmetric(6, 0),
                                                  .child = Column{.mainAxisAlignment = MainAxisAlignment::end,
                                                                  .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                  .children = std::move(parts)}}}});
    }
    // The fixed height must hold the tallest column: a bar of 110 plus the gaps of 4 and 6 makes
    // 120, which leaves 50 for the amount and the month label. Raising the 110 in
    // hrTrendBarHeights() means raising this as well.
    trendBody = SizedBox{.key = "overview-trend", .height = 170,
                         .child = Row{.crossAxisAlignment = CrossAxisAlignment::end, .children = std::move(columns)}};
  }
  Node trend = DetailSection{.key = "overview-trend-section", .title = "Payroll cost, last 6 months", .subtitle = "Approved and paid payslips",
                             .child = std::move(trendBody)};

  // Away today.
  Nodes awayRows;
  // People away now are listed by the day their leave ends; the upcoming ones below by the day it
  // starts.
  for (const HrLeaveRow& row : o.onLeaveToday) awayRows.push_back(leaveLine(context, row, "until " + overviewDate(row.endDate)));
  // The divider and heading are added only with upcoming leave to show, so an empty list leaves no
  // heading without rows. The "Everyone is in" subtitle looks at today's list alone and can stand
  // above upcoming leave.
  if (!o.upcomingLeave.empty()) {
    awayRows.push_back(Divider{});
    awayRows.push_back(Text{.text = "Next two weeks", .style = theme.text.labelLarge});
    for (const HrLeaveRow& row : o.upcomingLeave) awayRows.push_back(leaveLine(context, row, "from " + overviewDate(row.startDate)));
  }
  Node away = DetailSection{.key = "overview-away", .title = "Away today", .subtitle = o.onLeaveToday.empty() ? "Everyone is in" : "",
                            .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                            .children = std::move(awayRows)}};

  // People by department.
  Nodes people;
  // The label and the number have fixed widths (140 and 30), so the bars between them start and
  // end at the same place in every row and can be compared by eye.
  for (std::size_t i = 0; i < o.byDepartment.size(); ++i) {
    const HrCount& count = o.byDepartment[i];
    people.push_back(Box{.padding = EdgeInsets::symmetric(0, 5),
                         .child = Row{.gap = 0,
                                      .children = {SizedBox{.width = 140, .child = Text{.text = count.label, .maxLines = 1}},
                                                   Expanded{.child = LinearProgress{.key = "overview-department-" + std::to_string(i),
                                                                                    .value = hrDepartmentShare(o, count.count), .height = 8}},
                                                   SizedBox{.width = 10},
                                                   SizedBox{.width = 30, .child = Text{.text = std::to_string(count.count),
                                                                                       .style = {.weight = 700}, .align = TextAlign::end}}}}});
  }
  // The chips, such as "Full time: 12", go under the department bars in the same section; the gap
  // above them is added only along with them.
  if (!o.byEmploymentType.empty()) {
    Nodes chips;
    for (const HrCount& count : o.byEmploymentType) chips.push_back(Chip{.label = count.label + ": " + std::to_string(count.count)});
    people.push_back(SizedBox{.height = 8});
    people.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)});
  }
  Node departments = DetailSection{.key = "overview-departments", .title = "People by department",
                                   .child = Column{.gap = 0, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                   .children = std::move(people)}};

  // The sections are captured by value because the builder is called with the layout's
  // constraints, which this function does not have, and its own local nodes are gone once it
  // returns.
  Node pairs = LayoutBuilder{.builder = [attention, latest, trend, away](BuildContext&, const Constraints& c) -> Node {
    auto pair = [&](Node left, Node right) -> Node {
      // Side by side needs a known width above 980; at exactly 980 the sections stack. The bounded
      // check comes first because Expanded children need a finite width to share out.
      if (c.hasBoundedWidth() && c.maxWidth > 980) {
        return Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                   .children = {Expanded{.child = left}, Expanded{.child = right}}};
      }
      return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                    .children = {left, right}};
    };
    // The same test as in pair(), so the key tells which arrangement is in use. Change both
    // conditions together.
    return Column{.key = c.hasBoundedWidth() && c.maxWidth > 980 ? "overview-wide" : "overview-narrow",
                  .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = {pair(attention, latest), pair(trend, away)}};
  }};
  // The figures, actions and departments take the full width at every size; only the four sections
  // inside pairs change their arrangement.
  return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {figures, actions, pairs, departments}};
}

ui::Node HrOverviewScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const auto& overview = watch(hrOverviewProvider);
  state::Container* providers = &container();
  // One reload serves both the refresh indicator and the header button. It captures the container
  // pointer rather than the screen, so running it does not touch this object.
  auto reload = [providers]() -> async::Task<void> { return staffValueReloaded(*providers, hrOverviewProvider); };
  // Exactly one of the three handlers supplies the body: loaded, failed or loading. Their captures
  // by reference are used while build() is still running; what has to last longer, such as reload,
  // is copied into the nodes.
  Node body = overview.when(
      [&](const HrOverview& loaded) -> Node {
        return WorkspaceRefreshIndicator{.onRefresh = reload,
                                         .child = Scroll{.key = "overview-scroll", .padding = hrTabPadding(context),
                                                         .child = overviewBody(context, loaded)}};
      },
      [&](std::exception_ptr, const std::string& message) -> Node {
        return StaffEmptyState{.key = "overview-failed", .icon = "error_outline", .title = "Could not load the HR overview",
                               .message = withoutExceptionPrefix(message)};
      },
      [&]() -> Node { return SkeletonScreen{.key = "overview-loading"}; });
  // The refresh button sits in the header, outside the body, so it is there after a failed load
  // too, when the body has no refresh indicator to use.
  return SnackBarHost{.child = HeaderCardPage{
                          .title = "HR overview",
                          .actions = {WorkspaceRefreshButton{.key = "overview-refresh", .icon = "refresh", .tooltip = "Refresh",
                                                             .onPressed = reload}},
                          .body = std::move(body)}};
}
