/*
 * Builds the tabbed payroll page and registers it for the payroll module. `build` watches the pay
 * runs, the wage entries and the right to manage payroll, so a change in one of them rebuilds the
 * page with fresh tab counts and the right floating button. The refresh action works on the same
 * shared providers: it invalidates them and then waits for the pay runs. Tabs are known by name in
 * the address and by position on the page, so the list of names and the list of tabs have to stay
 * in the same order.
 */
#include "screens/staff/payroll_screen.hpp"

#include <algorithm>

#include "core/components/standard_page.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "providers/modules/payroll_provider.hpp"
#include "providers/modules/staff_provider.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/payroll/advance_dialog.hpp"
#include "screens/staff/payroll/advances_tab.hpp"
#include "screens/staff/payroll/new_pay_run_dialog.hpp"
#include "screens/staff/payroll/pay_runs_tab.hpp"
#include "screens/staff/payroll/payroll_setup_tab.hpp"
#include "screens/staff/payroll/payslips_tab.hpp"
#include "screens/staff/payroll/wage_dialog.hpp"
#include "screens/staff/wage_entries_tab.hpp"
#include "ui/overlay.hpp"

namespace {

// The tab name is passed on unchecked; `build` turns it into a position, so an address with a
// misspelt tab still opens the page.
const ScreenRegistration<PayrollScreen> kPayrollScreen{
    ScreenModule::payroll,
    [](const ScreenRequest& request) { return ui::view<PayrollScreen>(PayrollScreenProps{.tab = request.text("tab")}); }};

// The header's refresh: every payroll value the page shows, then the wait for the pay runs.
async::Task<void> payrollPageReloaded(state::Container& providers) {
  // Everything is invalidated before the wait, so the other tabs' values are already stale while
  // the action is still pending on the pay runs.
  refreshPayroll(providers);
  providers.invalidate(wageEntriesProvider);
  providers.invalidate(payrollSettingsProvider);
  providers.invalidate(payComponentsProvider);
  // The tab shows the failure.
  co_await nextValueOf(providers, payRunsProvider);
}

}  // namespace

// Built once and returned by reference; the views point at string literals, so both stay valid for
// the whole run. A name added here needs its tab at the same position in `build`.
const std::vector<std::string_view>& payrollTabNames() {
  static const std::vector<std::string_view> names{"runs", "payslips", "wages", "advances", "setup"};
  return names;
}

// "wages" gives 2, its distance from the start of the list; "Wages" is not found and gives 0.
int payrollTabIndex(const std::optional<std::string>& tab, const std::vector<std::string_view>& names) {
  if (!tab) return 0;
  const auto found = std::find(names.begin(), names.end(), std::string_view(*tab));
  return found == names.end() ? 0 : int(found - names.begin());
}

ui::Node PayrollScreen::build(ui::BuildContext&) {
  using namespace ui;
  const auto& runs = watch(payRunsProvider);
  const bool mayManage = watch(canProvider(AppAction::payrollManage));
  const auto& wages = watch(wageEntriesProvider);
  // Both counts stay 0 while their provider has no value, so a tab shows no stale number during
  // the first load or after a failure without data.
  int pending = 0;
  int wagesPending = 0;
  if (const auto* entries = wages.valueOrNull()) {
    wagesPending = int(std::count_if(entries->begin(), entries->end(), [](const StaffWageEntry& e) { return e.isPendingApproval(); }));
  }
  if (const PayRunList* list = runs.valueOrNull()) {
    pending = int(std::count_if(list->runs.begin(), list->runs.end(), [](const PayRun& run) { return run.isPending(); }));
  }
  // The refresh callback runs after `build` has returned, so it captures this pointer by value and
  // not a reference to a local.
  state::Container* providers = &container();
  // Same order as `payrollTabNames`: the floating button and the initial tab are both found by
  // position.
  std::vector<CountedTab> tabs{CountedTab{.label = "Pay runs", .icon = "request_quote", .body = view<PayRunsTab>(), .count = pending},
                          CountedTab{.label = "Payslips", .icon = "receipt_long", .body = view<PayslipsTab>()},
                          CountedTab{.label = "Wages", .icon = "work_history", .body = view<WageEntriesTab>(), .count = wagesPending},
                          CountedTab{.label = "Advances & loans", .icon = "savings", .body = view<AdvancesTab>()},
                          CountedTab{.label = "Setup", .icon = "settings", .body = view<PayrollSetupTab>()}};
  // The position is ignored: each tab gets the same refresh, which reloads the values of the whole
  // page.
  auto actions = [providers](int) -> Nodes {
    return {WorkspaceRefreshButton{.key = "payroll-refresh", .icon = "refresh", .tooltip = "Refresh",
                                   .onPressed = [providers]() -> async::Task<void> { return payrollPageReloaded(*providers); }}};
  };
  // An empty node means no button. `mayManage` is copied as it was at this build; since it is
  // watched, a change of rights builds a new callback.
  auto floating = [this, mayManage](int tab) -> Node {
    if (!mayManage) return Node{};
    const auto& names = payrollTabNames();
    // Indexing the vector does not check its bounds, so a position without a name is turned away
    // first.
    if (tab < 0 || std::size_t(tab) >= names.size()) return Node{};
    if (names[std::size_t(tab)] == "advances") {
      return AdaptiveFloatingActionButton{
          .key = "payroll-new-advance",
          .onPressed = [this] { ui::spawnFor(*this, showCreateAdvanceDialog(*this, std::nullopt), "new advance"); },
          .icon = "add",
          .label = "Advance or loan"};
    }
    if (names[std::size_t(tab)] == "wages") {
      // The dialog shares the page's draft through the pointer, so a second press after closing it
      // works on the same entry and key.
      return AdaptiveFloatingActionButton{
          .key = "payroll-record-wage",
          .onPressed = [this] { ui::spawnFor(*this, showRecordWageDialog(*this, wageDraft_), "record wage"); },
          .icon = "add",
          .label = "Record wage"};
    }
    // Payslips and setup end here without a button; only the pay runs go on to the last one.
    if (names[std::size_t(tab)] != "runs") return Node{};
    return AdaptiveFloatingActionButton{.key = "payroll-new-pay-run",
                                        .onPressed = [this] { ui::spawnFor(*this, showCreatePayRunDialog(*this), "new pay run"); },
                                        .icon = "add",
                                        .label = "New pay run"};
  };
  return SnackBarHost{.child = HrTabbedPage{.key = "payroll-page",
                                            .title = "Payroll",
                                            .tabs = std::move(tabs),
                                            .initialIndex = payrollTabIndex(props().tab),
                                            .actionsBuilder = actions,
                                            .floatingButtonBuilder = floating}};
}
