/*
 * Draws the page of one staff member, found by the id in its props: a header with the actions on
 * that person, and six tabs below it. The build method watches the member's profile and, once it
 * is loaded, hands it to the header and to the body of the chosen tab; pay components and
 * attendance come from providers of their own, watched by their tabs. The free functions near the
 * top turn records into plain labels and figures, which the methods then lay out. Changes go the
 * other way: an action opens a dialog or calls a notifier, and invalidating the providers makes
 * the watching parts load again. The coroutines can outlast the page, so they look at its lifetime
 * after a wait before they touch it.
 */
#include "screens/staff/staff_detail_screen.hpp"

#include <fmt/format.h>

#include "core/utils/price_formatter.hpp"
#include "core/components/page_states.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/payroll_provider.hpp"
#include "providers/modules/staff_provider.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/confirm_dialog.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/widgets/app_network_image.hpp"
#include "screens/staff/attendance/attendance_rules.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/components/staff_ui.hpp"
#include "screens/staff/leave/leave_balances_tab.hpp"
#include "screens/staff/leave/leave_request_dialog.hpp"
#include "screens/staff/payroll/advance_dialog.hpp"
#include "screens/staff/payroll/advances_tab.hpp"
#include "screens/staff/payroll/payslips_tab.hpp"
#include "screens/staff/staff_dialogs.hpp"
#include "ui/avatar.hpp"
#include "ui/lists.hpp"
#include "ui/overlay.hpp"

namespace {

// A request that carries no "staffId" still opens the page, with id 0.
const ScreenRegistration<StaffDetailScreen> kStaffDetailScreen{
    ScreenModule::staff,
    [](const ScreenRequest& request) { return ui::view<StaffDetailScreen>(StaffDetailProps{.id = request.id("staffId").value_or(0)}); }};

// Fixed colours, the same in the light and the dark theme: green and red tell earnings from other
// pay components, amber and blue mark two of the attendance tiles.
const ui::Color kStaffDetailGreen = ui::Color::rgb(0x10B981);
const ui::Color kStaffDetailRed = ui::Color::rgb(0xEF4444);
const ui::Color kStaffDetailAmber = ui::Color::rgb(0xF59E0B);
const ui::Color kStaffDetailBlue = ui::Color::rgb(0x3B82F6);

// The member's latest 60 attendance records, in the server's order.
const state::FutureProviderFamily<std::vector<StaffAttendance>, std::int64_t> _staffAttendanceProvider{
    [](state::Ref ref, std::int64_t staffId) -> async::Task<std::vector<StaffAttendance>> {
      // Watched, not read, so a change of the tenant epoch loads the records again; the repository
      // is only read and does not trigger a reload by itself.
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(staffRepositoryProvider);
      // The tiles in attendanceTab say "last 60 records" in words, so this size and those hints
      // have to change together.
      const AttendanceQuery latest{.page = 1, .pageSize = 60, .staffId = staffId};
      co_return co_await repository->getAttendance(latest);
    },
    {.name = "staffDetailAttendance", .autoDispose = true}};

std::string staffDetailTwoDecimals(double value) { return PriceFormatter::formatWithoutSymbol(value, 2); }


// Sections side by side when the tab is wider than 900, else one under the other.
ui::Node staffDetailSections(ui::BuildContext& context, const std::string& key, ui::Nodes sections) {
  // Taken here because the page's context is at hand; the layout builder below runs later, with a
  // context of its own, and keeps copies of the padding and the sections.
  const ui::EdgeInsets padding = hrTabPadding(context);
  return ui::LayoutBuilder{.key = key, .builder = [sections, padding](ui::BuildContext&, const ui::Constraints& constraints) -> ui::Node {
    // Without a bounded width the layout counts as 1000 wide, which gives two columns.
    const double width = constraints.hasBoundedWidth() ? constraints.maxWidth : 1000;
    const int columns = width > 900 ? 2 : 1;
    // Takes the outer padding and the gaps between columns off the width, then shares out the
    // rest. At 1000 wide with 16 of padding on each side, two columns give (1000 - 32 - 12) / 2 =
    // 478 each; with one column the gap term is 12 - 12 = 0. The 12 is the spacing of the Wrap
    // below, and a larger spacing there alone would push the second cell onto a new line.
    const double cell = (width - padding.left - padding.right - (columns * 12 - 12)) / columns;
    ui::Nodes cells;
    // The sections are copied, not moved: the builder can run again when the width changes and
    // needs them whole each time.
    for (const ui::Node& section : sections) cells.push_back(ui::SizedBox{.width = cell, .child = section});
    ui::Nodes rows{ui::Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(cells)}};
    // The whole Wrap is the list's single item, so the list is here for scrolling and padding, not
    // for building sections one at a time.
    return ui::LazyList{.itemCount = 1,
                        .itemBuilder = [rows](ui::BuildContext&, int index) -> ui::Node { return rows[std::size_t(index)]; },
                        .estimatedExtent = 400,
                        .padding = padding};
  }};
}

// A label and its value: the label in a 150-wide column from 420 wide, above the value when narrower.
ui::Node staffDetailInfoRow(const std::string& label, const std::string& value) {
  // An empty value is shown as a dash, so the label never stands alone; callers can pass fields as
  // they come.
  const std::string shown = value.empty() ? "-" : value;
  return ui::LayoutBuilder{.builder = [label, shown](ui::BuildContext& c, const ui::Constraints& constraints) -> ui::Node {
    const ui::Theme& theme = c.theme();
    ui::Node labelText = ui::Text{.text = label, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}};
    ui::Node valueText = ui::Text{.text = shown, .style = {.size = 14, .color = theme.colors.onSurface}};
    // This is the width inside the section, not that of the page. On a tab 901 wide without
    // padding, a cell is (901 - 12) / 2 = 444.5, and the section's 16 on each side leaves at most
    // 412.5, so the label still goes above the value although the tab has two columns.
    const double width = constraints.hasBoundedWidth() ? constraints.maxWidth : 1000;
    if (width >= 420) {
      return ui::Row{.gap = 8, .children = {ui::SizedBox{.width = 150, .child = std::move(labelText)},
                                            ui::Expanded{.child = std::move(valueText)}}};
    }
    return ui::Column{.gap = 2, .crossAxisAlignment = ui::CrossAxisAlignment::start, .mainAxisSize = ui::MainAxisSize::min,
                      .children = {std::move(labelText), std::move(valueText)}};
  }};
}

// A bordered card with the title as its first line. The rows are taken by value, so the loop can
// move them out without touching anything the caller holds.
ui::Node staffDetailSection(ui::BuildContext& context, const std::string& title, ui::Nodes rows) {
  const ui::Theme& theme = context.theme();
  ui::Nodes children{ui::Text{.text = title, .style = {.size = 14, .weight = 700, .color = theme.colors.onSurface}}};
  for (auto& row : rows) children.push_back(std::move(row));
  return ui::Box{.padding = ui::EdgeInsets::all(16), .border = ui::Border{.color = theme.colors.outline, .width = 1},
                 .radius = ui::BorderRadius::all(8),
                 .child = ui::Column{.gap = 10, .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                     .mainAxisSize = ui::MainAxisSize::min, .children = std::move(children)}};
}

}  // namespace

// The page's actions in the order the bar gets them, so the first ones are the most likely to stay
// visible on a narrow screen. A missing permission disables an action but leaves it in the list;
// asking for leave needs neither permission. The labels are also what the header compares to
// choose what a press does.
std::vector<StaffDetailActionItem> staffDetailActions(bool mayEdit, bool mayPayroll) {
  return {{.label = "Edit details", .icon = "edit", .primary = true, .enabled = mayEdit},
          {.label = "Request leave", .icon = "beach_access", .enabled = true},
          {.label = "Advance or loan", .icon = "savings", .enabled = mayPayroll},
          {.label = "Change status", .icon = "manage_accounts", .enabled = mayEdit},
          {.label = "Remove", .icon = "person_remove", .destructive = true, .enabled = mayEdit}};
}

// A salary or rate is listed only when above zero, so a member paid by the hour sees just the
// hourly rate. Overtime, commission and the tax number are listed whatever they hold: a multiplier
// of 1.5 reads "1.50x", a commission of 0 reads "0.00%".
std::vector<std::pair<std::string, std::string>> staffPayFacts(const StaffProfile& p) {
  std::vector<std::pair<std::string, std::string>> facts{{"Pay type", codeTitle(p.payType)}, {"Paid", codeTitle(p.payFrequency)}};
  if (p.salary > 0) facts.emplace_back("Monthly salary", hrMoney(p.salary));
  if (p.hourlyRate > 0) facts.emplace_back("Hourly rate", hrMoney(p.hourlyRate));
  if (p.dailyRate > 0) facts.emplace_back("Daily rate", hrMoney(p.dailyRate));
  if (p.pieceRate > 0) facts.emplace_back("Piece rate", hrMoney(p.pieceRate));
  facts.emplace_back("Overtime", staffDetailTwoDecimals(p.overtimeMultiplier) + "x");
  facts.emplace_back("Commission", staffDetailTwoDecimals(p.commissionRate) + "%");
  facts.emplace_back("Tax ID (TPIN)", p.taxIdentifier);
  return facts;
}

// Provider and number share one line, joined only from the parts that are filled: both give
// "provider - number", one alone stands without a dash, and neither gives an empty text. The bank
// fields are passed on as they are, empty or not.
std::vector<std::pair<std::string, std::string>> staffPaidIntoFacts(const StaffProfile& p) {
  std::vector<std::string> mobile;
  if (!p.mobileMoneyProvider.empty()) mobile.push_back(p.mobileMoneyProvider);
  if (!p.mobileMoneyNumber.empty()) mobile.push_back(p.mobileMoneyNumber);
  return {{"Bank", p.bankName},
          {"Account name", p.bankAccountName},
          {"Account number", p.bankAccountNumber},
          {"Mobile money", fmt::format("{}", fmt::join(mobile, " - "))}};
}

// The same field holds a percentage or an amount of money, depending on the calculation code. For
// "percent_of_basic" a value of 7.5 reads "7.50% of basic"; under any other code it is formatted
// as money.
std::string staffComponentAmount(const StaffPayComponent& component) {
  if (component.componentCalculation == "percent_of_basic") return staffDetailTwoDecimals(component.effectiveAmount) + "% of basic";
  return hrMoney(component.effectiveAmount);
}

// The hours add up over all the records given, approved or not, so they can be more than what will
// be paid.
StaffAttendanceFigures staffAttendanceFigures(const std::vector<StaffAttendance>& records) {
  StaffAttendanceFigures figures;
  for (const StaffAttendance& record : records) {
    figures.regularHours += record.regularHours;
    figures.overtimeHours += record.overtimeHours;
    // A record without a clock-out is left out of this count, as the shift is still running. Of
    // three records, one approved, one closed but unapproved and one still open, the count is 1.
    if (!record.isApproved && record.clockOut) ++figures.notYetApproved;
  }
  return figures;
}

// ---- the page ----

void StaffDetailScreen::initState() {
  // Redraws once the tab change has settled, not while the index is still moving; build then reads
  // the index to pick the body. Without this the tab bar could move on while the old body stayed.
  tabListener_ = tabs_.addListener([this] {
    if (!tabs_.indexIsChanging()) setState();
  });
}

// The listener captures this page, so it has to come off the controller before the page goes.
void StaffDetailScreen::dispose() { tabs_.removeListener(tabListener_); }

// Drops everything the tabs show about this member, then waits for the profile alone. The
// payslips, advances, leave balances, pay components and attendance load again on their own when
// something watches them, so a slow one does not hold up the refresh.
async::Task<void> StaffDetailScreen::_refresh() {
  state::Container& providers = container();
  // Copied out before the wait, so the rest works on the member the refresh began with.
  const std::int64_t id = props().id;
  const StaffKey key = id;
  providers.invalidate(payslipsProvider(key));
  providers.invalidate(salaryAdvancesProvider(key));
  providers.invalidate(leaveBalancesProvider(key));
  providers.invalidate(staffPayComponentsProvider(key));
  providers.invalidate(_staffAttendanceProvider(id));
  // Has to come before the wait below, which is meant for the newly loaded profile and not for the
  // one already held.
  providers.invalidate(staffDetailProvider(id));
  // The page shows the failure.
  co_await nextValueOf(providers, staffDetailProvider(id));
}

// Refreshes whenever the dialog closes, also when it was dismissed without a request, since its
// outcome is not looked at here.
async::Task<void> StaffDetailScreen::_requestLeave() {
  const auto alive = lifetime();
  co_await showLeaveRequestDialog(*this, props().id);
  // The page can be gone by the time the dialog closes, and _refresh reads its container and
  // props.
  if (!alive.alive()) co_return;
  co_await _refresh();
}

// Asks first, deletes through the staff notifier, then leaves for the list, because the member
// shown here no longer exists. A refusal keeps the page open and shows the notifier's error. The
// profile is taken by value, as it must last through two waits while the page may be rebuilt with
// another copy.
async::Task<void> StaffDetailScreen::_deleteStaff(StaffProfile profile) {
  const auto alive = lifetime();
  const std::string message = "This deletes " + profile.displayName() +
                              "'s staff profile and removes their user access from this business only. Their login "
                              "remains available for any other businesses they use.";
  const bool confirmed =
      co_await askToConfirm(context(), "staff-remove", "Remove staff member?", message, "Cancel", "Remove", true);
  // Covers both a cancelled question and a page closed while it was open; the container and the
  // context are used only after this test.
  if (!confirmed || !alive.alive()) co_return;
  state::Container& providers = container();
  // The shared pointer keeps the notifier alive through the delete, even if its provider lets go
  // of it meanwhile, and it is needed again afterwards for the error text.
  auto notifier = std::static_pointer_cast<StaffNotifier>(read(staffProvider.notifier()).shared_from_this());
  const bool removed = co_await notifier->deleteStaff(profile.id);
  // If the page has closed during the delete, the deletion stands but nothing more is shown and no
  // navigation takes place.
  if (!alive.alive()) co_return;
  if (!removed) {
    AppSnackBar::showError(context(), notifier->lastWrite().errorOr("Could not remove staff member"));
    co_return;
  }
  // The dashboard was loaded with this member still in it, so it has to load again.
  providers.invalidate(staffDashboardProvider);
  AppSnackBar::showSuccess(context(), "Staff member removed");
  if (auto* router = routerOf(context())) router->go("/staff/list");
}

// Puts the avatar, name, details and status in a card above the action bar. It is called from
// build with a loaded profile, and its watches make the page redraw when a permission changes.
ui::Node StaffDetailScreen::header(ui::BuildContext& context, const StaffProfile& profile) {
  using namespace ui;
  const Theme& theme = context.theme();
  const HeaderCardDecoration card = headerCardDecoration(theme.isDark());
  const std::string name = profile.displayName();
  const std::string initial = ui::initialsOf(name, ui::InitialsRule{.maxLetters = 1, .fallback = "?"});
  // The circle with the initial serves twice: it stands in when there is no avatar path, and it is
  // handed to the network image as its fallback.
  Node fallback = Box{.width = 56, .height = 56, .alignment = alignment::center, .color = theme.colors.primary.withOpacity(0.12),
                      .circle = true,
                      .child = Text{.key = "staff-detail-initial", .text = initial,
                                    .style = {.size = 22, .weight = 700, .color = theme.colors.primary}}};
  Node avatar = profile.avatar && !profile.avatar->empty()
                    ? Node(Box{.width = 56, .height = 56, .circle = true, .clip = true,
                                .child = AppNetworkImage{.path = profile.avatar, .width = 56, .height = 56, .fallback = fallback}})
                    : fallback;
  std::vector<std::string> details{profile.employeeId, profile.positionName, profile.departmentName, profile.email};
  // Empty parts go before the joining, so no stray dashes appear: an id and an email with no
  // position or department read "id - email".
  std::erase_if(details, [](const std::string& part) { return part.empty(); });
  const bool mayEdit = watch(canProvider(AppAction::staffCreate));
  const bool mayPayroll = watch(canProvider(AppAction::payrollManage));
  std::vector<ui::BarAction> bar;
  for (const StaffDetailActionItem& item : staffDetailActions(mayEdit, mayPayroll)) {
    // Stays empty for a disabled action, and the bar then receives an item without a handler.
    std::function<void()> press;
    if (item.enabled) {
      const std::string label = item.label;
      // The label and the profile are captured by value because the press comes long after this
      // build has returned. The comparisons must match the labels in staffDetailActions letter for
      // letter: whatever equals none of the four falls through to the removal, so a new or renamed
      // action has to be changed in both places.
      press = [this, label, profile] {
        if (label == "Edit details") return ui::spawnFor(*this, showStaffEditDialog(*this, profile), "edit staff");
        if (label == "Request leave") return ui::spawnFor(*this, _requestLeave(), "request leave");
        if (label == "Advance or loan") return ui::spawnFor(*this, showCreateAdvanceDialog(*this, profile.id), "new advance");
        if (label == "Change status") return ui::spawnFor(*this, showStaffStatusDialog(*this, profile), "staff status");
        ui::spawnFor(*this, _deleteStaff(profile), "remove staff");
      };
    }
    bar.push_back(ui::BarAction{.label = item.label, .icon = item.icon, .onPressed = std::move(press), .primary = item.primary,
                                .destructive = item.destructive});
  }
  const double width = context.metrics().size.width;
  // Measured on the whole screen, not on the card: 419 shows one action, 420 shows two, and from
  // 720 up to four of the five.
  const int visible = width < 420 ? 1 : width < 720 ? 2 : 4;
  return Box{
      .key = "staff-detail-header", .padding = EdgeInsets::all(16), .color = card.color, .border = card.border,
      .radius = BorderRadius::all(8),
      .child = Column{
          .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
          .children = {Row{.gap = 14,
                           .children = {std::move(avatar),
                                        Expanded{.child = Column{
                                                     .gap = 2, .crossAxisAlignment = CrossAxisAlignment::start,
                                                     .mainAxisSize = MainAxisSize::min,
                                                     .children = {Text{.key = "staff-detail-name", .text = name,
                                                                       .style = {.size = 18, .weight = 800, .color = theme.colors.onSurface}},
                                                                  Text{.text = fmt::format("{}", fmt::join(details, " - ")),
                                                                       .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                                        StatusPill{.status = profile.status,
                                                   .label = profile.statusDisplay.empty() ? codeTitle(profile.status) : profile.statusDisplay}}},
                       ui::ActionBar{.key = "staff-detail-actions", .actions = std::move(bar), .maxVisible = visible,
                                     .alignment = ui::BarAlignment::end}}}};
}

// Needs nothing beyond the loaded profile, so this tab has no loading or error state of its own.
ui::Node StaffDetailScreen::profileTab(ui::BuildContext& context, const StaffProfile& p) {
  // Without a display name from the server, the raw employment type is shown.
  const std::string type = p.employmentTypeDisplay.empty() ? p.employmentType : p.employmentTypeDisplay;
  ui::Node employment = staffDetailSection(context, "Employment",
                                           {staffDetailInfoRow("Employee ID", p.employeeId), staffDetailInfoRow("Position", p.positionName),
                                            staffDetailInfoRow("Department", p.departmentName), staffDetailInfoRow("Employment Type", type),
                                            staffDetailInfoRow("Phone", p.phone), staffDetailInfoRow("Email", p.email)});
  ui::Node access = staffDetailSection(
      context, "Access Control",
      {ui::Text{.text = "Groups, permissions and POS-specific privileges are managed from Access Control so authorization remains "
                        "dynamic and auditable.",
                .style = {.size = 13, .color = context.theme().colors.onSurfaceVariant}}});
  return staffDetailSections(context, "staff-detail-profile", {std::move(employment), std::move(access)});
}

// Compensation and bank details come straight from the profile, while allowances and deductions
// load apart. Their loading bar or error therefore fills only the third section, and the first two
// stay readable.
ui::Node StaffDetailScreen::payTab(ui::BuildContext& context, const StaffProfile& profile) {
  using namespace ui;
  const Theme& theme = context.theme();
  const auto& components = watch(staffPayComponentsProvider(StaffKey(profile.id)));
  Node list = components.when(
      [&](const std::vector<StaffPayComponent>& all) -> Node {
        Nodes rows;
        for (const StaffPayComponent& c : all) {
          // Inactive components are not shown, so the list can end up empty although the server
          // sent some; "None" covers that case too.
          if (!c.isActive) continue;
          // Only the exact code "earning" gets the green plus; every other kind is drawn as a
          // deduction.
          const bool earning = c.componentKind == "earning";
          rows.push_back(Row{.gap = 10,
                             .children = {Icon{.name = earning ? "add_circle" : "remove_circle", .size = 18,
                                               .color = earning ? kStaffDetailGreen : kStaffDetailRed},
                                          Expanded{.child = Text{.text = c.componentName, .style = {.size = 13}}},
                                          Text{.text = staffComponentAmount(c), .style = {.size = 13, .weight = 700}}}});
        }
        if (rows.empty()) return Text{.key = "staff-pay-components-none", .text = "None", .style = {.size = 13}};
        return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = std::move(rows)};
      },
      [&](std::exception_ptr, const std::string& message) -> Node {
        return Text{.key = "staff-pay-components-failed", .text = withoutExceptionPrefix(message),
                    .style = {.size = 13, .color = theme.colors.error}};
      },
      [&]() -> Node { return LinearProgress{.key = "staff-pay-components-loading", .height = 2}; });
  return staffDetailSections(
      context, "staff-detail-pay",
      {DetailSection{.title = "Compensation", .child = FactList{.facts = staffPayFacts(profile)}},
       DetailSection{.title = "Paid into", .child = FactList{.facts = staffPaidIntoFacts(profile)}},
       DetailSection{.title = "Allowances & deductions", .subtitle = "Added to every payslip. Manage them in Payroll > Setup.",
                     .child = std::move(list)}});
}

// Everything on this tab, the figures included, is one flat list of rows, so it scrolls as a
// whole. Three records make seven rows: the tiles, a spacer, three records and two dividers.
ui::Node StaffDetailScreen::attendanceTab(ui::BuildContext& context) {
  using namespace ui;
  const auto& records = watch(_staffAttendanceProvider(props().id));
  return records.when(
      [&](const std::vector<StaffAttendance>& list) -> Node {
        const Theme& theme = context.theme();
        const StaffAttendanceFigures figures = staffAttendanceFigures(list);
        Nodes rows;
        rows.push_back(KpiGrid{
            .key = "staff-attendance-figures",
            .items = {KpiTile{.label = "Regular hours", .value = PriceFormatter::formatWithoutSymbol(figures.regularHours, 1), .icon = "schedule",
                              .color = theme.colors.primary, .hint = "last 60 records"},
                      KpiTile{.label = "Overtime hours", .value = PriceFormatter::formatWithoutSymbol(figures.overtimeHours, 1), .icon = "more_time",
                              .color = kStaffDetailAmber, .hint = "last 60 records"},
                      KpiTile{.label = "Not yet approved", .value = std::to_string(figures.notYetApproved), .icon = "pending_actions",
                              .color = kStaffDetailBlue, .hint = "Only approved hours are paid"}},
            .columns = 3});
        rows.push_back(SizedBox{.height = 12});
        // The tiles stay above the notice when there are no records, and the loop below then adds
        // nothing.
        if (list.empty()) {
          rows.push_back(Box{.key = "staff-attendance-none", .padding = EdgeInsets::all(24),
                             .child = Center{.child = Text{.text = "No attendance recorded yet.",
                                                           .style = {.size = 14, .color = theme.colors.onSurfaceVariant}}}});
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
          const StaffAttendance& r = list[i];
          // The divider goes in front of each record but the first, so none is left hanging after
          // the last.
          if (i > 0) rows.push_back(Divider{});
          std::string hours = PriceFormatter::formatWithoutSymbol(r.regularHours, 1) + " h";
          // Overtime is added only when there is some: "8.0 h + 1.5 OT", otherwise just "8.0 h".
          if (r.overtimeHours > 0) hours += " + " + PriceFormatter::formatWithoutSymbol(r.overtimeHours, 1) + " OT";
          rows.push_back(Box{
              .key = "staff-attendance-" + std::to_string(r.id), .padding = EdgeInsets::symmetric(0, 8),
              .child = Row{.gap = 12,
                           .children = {Expanded{.child = Column{
                                                     .gap = 2, .crossAxisAlignment = CrossAxisAlignment::start,
                                                     .mainAxisSize = MainAxisSize::min,
                                                     .children = {Text{.text = attendanceClockDayText(r.clockIn),
                                                                       .style = {.size = 14, .weight = 700}},
                                                                  Text{.text = attendanceTimeText(r.clockIn) + " - " +
                                                                               (r.clockOut ? attendanceTimeText(r.clockOut) : "still in"),
                                                                       .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                                        Text{.text = hours, .style = {.size = 13}},
                                        StatusPill{.status = r.isApproved ? "approved" : "pending",
                                                   .label = r.isApproved ? "Approved" : "To approve"}}}});
        }
        // The refresh handler captures the container and the id, not the page. It only invalidates
        // and returns at once, without waiting for the new records; the watch at the top of this
        // method brings them in.
        state::Container* providers = &container();
        const std::int64_t id = props().id;
        return WorkspaceRefreshIndicator{
            .onRefresh = [providers, id]() -> async::Task<void> {
              providers->invalidate(_staffAttendanceProvider(id));
              co_return;
            },
            .child = LazyList{.key = "staff-attendance-list",
                              .itemCount = int(rows.size()),
                              .itemBuilder = [rows](BuildContext&, int index) -> Node { return rows[std::size_t(index)]; },
                              .estimatedExtent = 56,
                              .padding = hrTabPadding(context)}};
      },
      [&](std::exception_ptr, const std::string& message) -> Node {
        return EmptyView{.key = "staff-attendance-failed", .icon = "error_outline", .title = "Could not load attendance",
                         .message = withoutExceptionPrefix(message)};
      },
      [&]() -> Node {
        return Box{.key = "staff-attendance-loading", .padding = hrTabPadding(context), .child = SkeletonList{.count = 6}};
      });
}

// The case numbers are positions in the tab list in build, so moving or adding a tab there means
// renumbering here; Profile, at 0, is the default. Only the chosen tab is built, which means that
// pay components and attendance are first watched when their tab is opened.
ui::Node StaffDetailScreen::tabBody(ui::BuildContext& context, const StaffProfile& profile, int tab) {
  const StaffKey key = profile.id;
  switch (tab) {
    case 1: return payTab(context, profile);
    case 2: return ui::view<LeaveBalancesTab>(LeaveBalancesTabProps{.staffId = key});
    case 3: return attendanceTab(context);
    case 4: return ui::view<PayslipsTab>(PayslipsTabProps{.staffId = key});
    case 5: return ui::view<AdvancesTab>(AdvancesTabProps{.staffId = key});
    default: return profileTab(context, profile);
  }
}

// The profile decides the body: skeleton, failure notice, or header with tabs. The title bar with
// its back and refresh buttons stands outside that choice, so a failed load can be retried or
// left.
ui::Node StaffDetailScreen::build(ui::BuildContext& context) {
  using namespace ui;
  watch(staffProvider);  // the staff list exists, and has its first page, while a member's page is open
  const auto& detail = watch(staffDetailProvider(props().id));
  const StaffProfile* profile = detail.valueOrNull();
  Node body = detail.when(
      [&](const StaffProfile& loaded) -> Node {
        // The order fixes the index that tabBody switches on, and the number of entries has to
        // agree with the controller behind tabs_.
        static const std::vector<std::pair<const char*, const char*>> kTabs{
            {"Profile", "badge"}, {"Pay", "payments"}, {"Leave", "beach_access"},
            {"Attendance", "schedule"}, {"Payslips", "receipt_long"}, {"Advances & loans", "savings"}};
        std::vector<CountedTab> tabs;
        for (const auto& [label, icon] : kTabs) tabs.push_back(CountedTab{.label = label, .icon = icon});
        return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                      .children = {Box{.padding = EdgeInsets::only(hrTabPadding(context).left, 8, hrTabPadding(context).right, 0),
                                       .child = header(context, loaded)},
                                   CountedTabBar{.key = "staff-detail-tabs", .controller = &tabs_, .tabs = std::move(tabs)},
                                   Expanded{.child = tabBody(context, loaded, tabs_.index())}}};
      },
      [&](std::exception_ptr, const std::string& message) -> Node {
        return StaffEmptyState{.key = "staff-detail-failed", .icon = "error_outline", .title = "Could not load staff",
                               .message = withoutExceptionPrefix(message)};
      },
      [&]() -> Node { return SkeletonScreen{.key = "staff-detail-loading"}; });
  // The error is tested as well as the value, so the title never names a member while the body
  // says the load failed; while there is no profile it reads "Employee".
  const std::string title = profile && !detail.hasError() ? profile->displayName() : "Employee";
  Nodes actions{IconButton{.key = "staff-detail-back", .icon = "arrow_back",
                           .onPressed =
                               [this] {
                                 // The context is looked up at the time of the press, through the
                                 // page, because the one passed to build belongs to that call.
                                 auto* router = routerOf(this->context());
                                 if (!router) return;
                                 // When the page was opened directly there is nothing to go back
                                 // to, and the staff list takes the place of the previous page.
                                 if (router->canPop()) {
                                   router->pop();
                                 } else {
                                   router->go("/staff/list");
                                 }
                               },
                           .tooltip = "Back to staff"},
                WorkspaceRefreshButton{.key = "staff-detail-refresh", .icon = "refresh", .tooltip = "Refresh",
                                       .onPressed = [this]() -> async::Task<void> { return _refresh(); }}};
  return SnackBarHost{.child = HeaderCardPage{.key = "staff-detail-page", .title = title, .actions = std::move(actions),
                                              .body = std::move(body)}};
}
