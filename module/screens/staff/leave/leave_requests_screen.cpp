/*
 * Shows the leave requests in the first of three tabs and lets a leave manager approve, decline or
 * cancel them. The tab draws from the shared requests provider, and one filter key decides which
 * requests are listed. Approve goes straight to decide(), while decline and cancel first pass
 * through a reason dialog whose send step ends in the same decide(). That method marks the request
 * busy, awaits the server and then invalidates the leave providers, which is how the new state
 * gets back into the lists.
 */
#include "screens/staff/leave/leave_requests_screen.hpp"

#include <algorithm>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/payroll_provider.hpp"
#include "providers/modules/staff_provider.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/reason_dialog.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/components/staff_reload.hpp"
#include "screens/staff/components/staff_ui.hpp"
#include "screens/staff/leave/leave_balances_tab.hpp"
#include "screens/staff/leave/leave_request_dialog.hpp"
#include "screens/staff/leave/leave_rules.hpp"
#include "ui/layout.hpp"
#include "ui/overlay.hpp"

namespace {

// Below this width a request's actions go under it.
constexpr double kNarrowTile = 540;

const ScreenRegistration<LeaveRequestsScreen> kLeaveRequestsScreen{
    ScreenModule::staff, [](const ScreenRequest& request) {
      // A request without a tab id opens tab 0; a number outside the three tabs is pulled into
      // range later, in build().
      return ui::view<LeaveRequestsScreen>(LeaveRequestsScreenProps{.tab = int(request.id("tab").value_or(0))});
    }};

const ui::Color kLeaveAmber = ui::Color::rgb(0xF59E0B);
const ui::Color kLeaveBlue = ui::Color::rgb(0x3B82F6);
const ui::Color kLeaveRed = ui::Color::rgb(0xEF4444);

// A decision reaches beyond the request itself, to the balances and the HR overview, so the three
// are invalidated together; leaving one out would keep old figures on show there.
void leaveDecisionsChanged(state::Container& providers) {
  providers.invalidate(leaveRequestsProvider);
  providers.invalidate(leaveBalancesProvider);
  providers.invalidate(hrOverviewProvider);
}

async::Task<void> leaveRequestsReloaded(state::Container& providers) {
  return staffValueReloaded(providers, leaveRequestsProvider);
}

// Balances and policies are only invalidated here. The task waits for the requests alone, so a
// refresh can end before the other two are back.
async::Task<void> leavePageReloaded(state::Container& providers) {
  providers.invalidate(leaveBalancesProvider);
  providers.invalidate(leavePoliciesProvider);
  co_await leaveRequestsReloaded(providers);
}

// Lists the requests of one set at a time. Its own state is the set's key and the ids whose
// decision is running; the requests stay in the provider, so a reload replaces them without
// touching either.
class LeaveRequestsTab final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const auto& requests = watch(leaveRequestsProvider);
    const bool mayManage = watch(canProvider(AppAction::leaveManage));
    state::Container* providers = &container();
    return requests.when(
        [&](const std::vector<StaffLeaveRequest>& list) -> Node {
          return WorkspaceRefreshIndicator{
              .onRefresh = [providers]() -> async::Task<void> { return leaveRequestsReloaded(*providers); },
              .child = Scroll{.key = "leave-requests-list", .padding = hrTabPadding(context),
                              .child = listView(context, list, mayManage)}};
        },
        [&](std::exception_ptr, const std::string& message) -> Node {
          return EmptyView{.key = "leave-requests-failed", .icon = "error_outline", .title = "Could not load leave",
                           .message = withoutExceptionPrefix(message)};
        },
        [&]() -> Node { return Box{.key = "leave-requests-loading", .padding = hrTabPadding(context), .child = SkeletonList{.count = 6}}; });
  }

 private:
  ui::Node listView(ui::BuildContext& context, const std::vector<StaffLeaveRequest>& list, bool mayManage) {
    using namespace ui;
    const Theme& theme = context.theme();
    const Timestamp now = wallClockNow();  // the sets follow the clock at every redraw
    // Counts over the whole list, whatever filter is on, with the same test and the same now as
    // the rows below. A tile's figure is therefore the number of rows its set has at this redraw.
    auto count = [&](const char* key) {
      return std::to_string(std::count_if(list.begin(), list.end(),
                                          [&](const StaffLeaveRequest& r) { return leaveRequestInSet(r, key, now); }));
    };
    // Each callback owns its key, since it runs after this function has returned.
    auto choose = [this](std::string key) {
      return [this, key = std::move(key)] { setState([&] { filter_ = key; }); };
    };
    Nodes rows;
    rows.push_back(KpiGrid{
        .key = "leave-figures",
        .items = {KpiTile{.label = "To review", .value = count("pending"), .icon = "pending_actions", .color = kLeaveAmber,
                          .onTap = choose("pending")},
                  KpiTile{.label = "Away today", .value = count("away"), .icon = "flight_takeoff", .onTap = choose("away")},
                  KpiTile{.label = "Coming up", .value = count("upcoming"), .icon = "event_available", .color = kLeaveBlue,
                          .onTap = choose("upcoming")},
                  KpiTile{.label = "All requests", .value = count("all"), .icon = "list", .onTap = choose("all")}},
        .columns = 4});
    rows.push_back(ChoiceChipRow{.key = "leave-filters", .options = leaveRequestSets(), .selected = filter_,
                                 .onChanged = [this](const std::string& key) { setState([&] { filter_ = key; }); }});
    bool any = false;
    for (const StaffLeaveRequest& request : list) {
      if (!leaveRequestInSet(request, filter_, now)) continue;
      any = true;
      rows.push_back(tile(context, request, mayManage));
    }
    if (!any) {
      rows.push_back(Box{.key = "leave-requests-none", .padding = EdgeInsets::all(24),
                         .child = Center{.child = Text{.text = "Nothing here.",
                                                       .style = {.size = 14, .color = theme.colors.onSurfaceVariant}}}});
    }
    return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = std::move(rows)};
  }

  // Builds one request's card. What stands at its end depends on status and rights: a manager gets
  // Decline and Approve on a pending request, where others see the status pill. On an approved
  // request a manager gets a cancel button beside the pill.
  ui::Node tile(ui::BuildContext& context, const StaffLeaveRequest& request, bool mayManage) {
    using namespace ui;
    const Theme& theme = context.theme();
    const HeaderCardDecoration card = headerCardDecoration(theme.isDark());
    const std::string name = request.staffName.empty() ? "Staff member" : request.staffName;
    const std::string id = std::to_string(request.id);
    const bool busy = busy_.contains(request.id);
    Nodes text{Text{.text = name, .style = {.size = 14, .weight = 800}, .maxLines = 1},
               Text{.text = leaveRequestLine(request), .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}};
    if (!request.reason.empty()) text.push_back(Text{.text = request.reason, .style = {.size = 13}, .maxLines = 2});
    if (!request.rejectionReason.empty()) {
      text.push_back(Text{.text = "Declined: " + request.rejectionReason, .style = {.size = 12, .color = kLeaveRed}});
    }
    Nodes end;
    if (mayManage && request.status == "pending") {
      // The closure holds a copy of the request, because a reload can replace the list while the
      // button or its dialog is still in use.
      end.push_back(Button{.key = "leave-decline-" + id, .label = "Decline", .variant = ButtonVariant::outlined,
                           .onPressed = [this, request] { ui::spawnFor(*this, decline(request), "decline leave"); },
                           .enabled = !busy});
      // busy covers any decision on this request, so Approve also shows as loading while a decline
      // is being sent.
      end.push_back(Button{.key = "leave-approve-" + id, .label = "Approve",
                           .onPressed = [this, request] { ui::spawnFor(*this, approve(request), "approve leave"); },
                           .enabled = !busy, .loading = busy});
    } else {
      end.push_back(StatusPill{.status = request.status, .label = request.statusDisplay});
      if (mayManage && request.status == "approved") {
        end.push_back(IconButton{.key = "leave-cancel-" + id, .icon = "event_busy",
                                 .onPressed = [this, request] { ui::spawnFor(*this, cancel(request), "cancel leave"); },
                                 .enabled = !busy, .tooltip = "Cancel this leave"});
      }
    }
    Node icon = tintedIconBubble(context, "beach_access");
    // Narrow, the actions go under the request so that its name and reason keep the row's width.
    Node body = LayoutBuilder{.builder = [icon, text, end](BuildContext&, const Constraints& c) -> Node {
      Node details = Expanded{.child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = text}};
      Node actions = Wrap{.spacing = 8, .runSpacing = 8, .alignment = WrapAlignment::end, .children = end};
      // An unbounded width counts as wide. At 539 the actions go below the request, at 540 they
      // stay in its row.
      if (c.hasBoundedWidth() && c.maxWidth < kNarrowTile) {
        return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = {Row{.gap = 12, .children = {icon, details}}, actions}};
      }
      return Row{.gap = 12, .children = {icon, details, Row{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = end}}};
    }};
    return Box{.key = "leave-request-" + id, .padding = EdgeInsets::all(12), .color = card.color, .border = card.border,
               .radius = BorderRadius::all(8), .child = std::move(body)};
  }

  // The reason dialog of a decision, keyed "leave-reason".
  async::Task<void> askReason(std::string title, std::string label, std::string back, std::string confirm, EmptyReason empty,
                              SaveOf<std::string> decide) {
    ReasonDialogProps props{.title = std::move(title), .fieldKey = "leave-reason", .fieldLabel = std::move(label),
                            .backKey = "leave-reason-back", .backLabel = std::move(back), .confirmKey = "leave-reason-confirm",
                            .confirmLabel = std::move(confirm), .failureKey = "leave-reason-failure", .empty = empty,
                            .send = std::move(decide)};
    const ReasonDialogOptions options{.maxWidth = 420};
    co_await askReasonAndSend(context(), std::move(props), options);
  }

  // Runs one decision on the request: a press while it runs is ignored; the failure's message (none once
  // taken), shown in the page's bar unless a dialog asked for it (the dialog says it), or `done`.
  template <typename Call>
  async::Task<std::optional<std::string>> decide(std::int64_t id, Call call, std::string done, std::string unconfirmed,
                                                 bool inDialog = false) {
    // An empty text rather than nullopt, because nullopt is what tells the caller that the
    // decision was taken.
    if (busy_.contains(id)) co_return std::string();
    const auto alive = lifetime();
    state::Container* providers = &container();
    setState([&] { busy_.insert(id); });
    // Stays empty only when the call threw, and then failure is set. That is why it can be read
    // further down once failure is known to be empty.
    std::optional<bool> confirmed;
    std::optional<std::string> failure;
    bool stale = false;
    try {
      confirmed = co_await call();
    } catch (const std::exception& error) {
      // current_exception() gives the error only inside the handler, so staleness is settled here
      // and acted on after the handler.
      stale = failureLeavesPageStale(std::current_exception());
      failure = writeFailureText(error);
    }
    // With the page gone there is no state to change and no bar to show, but the result still goes
    // back to the caller.
    if (!alive) co_return failure;
    // Cleared after success and failure alike, or the request's buttons would stay disabled for as
    // long as the tab lives.
    setState([&] { busy_.erase(id); });
    // No answer came, or the request was decided meanwhile: the list shows what the server holds.
    if (!failure || stale) leaveDecisionsChanged(*providers);
    // The call came back with false: the lists have been invalidated, yet it ends as a failure. So
    // true gives the done message, false the unconfirmed one, and an exception its own text.
    if (!failure && !*confirmed) failure = unconfirmed;
    if (!failure) {
      AppSnackBar::showSuccess(context(), done);
      co_return std::nullopt;
    }
    // A success uses the bar in both cases; only a failure is left to the dialog.
    if (!inDialog) AppSnackBar::showError(context(), *failure);
    co_return failure;
  }

  // Takes the request by value, as a coroutine can outlive the list element it was started from.
  // The result of decide() is dropped, since without a dialog it has already shown the outcome in
  // the bar.
  async::Task<void> approve(StaffLeaveRequest request) {
    if (busy_.contains(request.id)) co_return;
    auto repository = read(staffRepositoryProvider);
    const std::int64_t id = request.id;
    auto call = [repository, id]() { return repository->approveLeaveRequest(id); };
    co_await decide(id, call, "Leave approved", "Approval failed");
  }

  // The decision a reason dialog takes for `request`: `send(repository, id, reason)` while the page is there.
  template <typename Send>
  SaveOf<std::string> reasonedDecision(const StaffLeaveRequest& request, Send send, std::string done, std::string unconfirmed) {
    // The closure is made when the dialog opens and may run much later, so it carries its own
    // lifetime token and touches the view only after testing it. The repository is read at
    // sending, not at opening.
    return [this, alive = lifetime(), id = request.id, send, done, unconfirmed](std::string reason) -> async::Task<std::optional<std::string>> {
      if (!alive) co_return std::nullopt;  // the page has gone: the dialog goes with it
      auto repository = read(staffRepositoryProvider);
      auto call = [repository, id, send, text = std::move(reason)]() { return send(repository, id, text); };
      co_return co_await decide(id, call, done, unconfirmed, true);
    };
  }

  async::Task<void> decline(StaffLeaveRequest request) {
    // Keeps the dialog from opening during a running decision. decide() tests again, because
    // another decision can start while the dialog is open.
    if (busy_.contains(request.id)) co_return;
    const std::string name = request.staffName.empty() ? "Staff member" : request.staffName;
    // An empty reason is still a decline.
    auto send = [](std::shared_ptr<StaffRepository> repository, std::int64_t id, std::string text) {
      return repository->rejectLeaveRequest(id, std::move(text));
    };
    co_await askReason("Decline " + name + "'s leave?", "Reason", "Cancel", "Decline", EmptyReason::sent,
                       reasonedDecision(request, send, "Leave declined",
                                        "The decline was not confirmed - the list was reloaded to show what the server holds"));
  }

  async::Task<void> cancel(StaffLeaveRequest request) {
    if (busy_.contains(request.id)) co_return;
    const std::string name = request.staffName.empty() ? "Staff member" : request.staffName;
    // Whatever the repository call yields is not looked at: a cancel that does not throw counts as
    // confirmed. The unconfirmed text passed below is therefore never shown and can be empty.
    auto send = [](std::shared_ptr<StaffRepository> repository, std::int64_t id, std::string text) -> async::Task<bool> {
      co_await repository->cancelLeaveRequest(id, text);
      co_return true;
    };
    co_await askReason("Cancel " + name + "'s approved leave?", "Reason (the employee sees it)", "Back", "Cancel leave",
                       EmptyReason::waits, reasonedDecision(request, send, "Leave cancelled", ""));
  }

  // One of the keys of leaveRequestSets(); any other value would match no request.
  std::string filter_ = "pending";
  // Ids with a decision under way. Kept per request, so one running call does not block decisions
  // on the others.
  std::set<std::int64_t> busy_;
};

}  // namespace

ui::Node LeaveRequestsScreen::build(ui::BuildContext&) {
  using namespace ui;
  watch(staffProvider);  // loads the staff list the request dialog relies on
  const auto& requests = watch(leaveRequestsProvider);
  // Stays empty until the list has loaded, so the tab is given no count rather than a false 0.
  std::optional<int> pending;
  if (const auto* list = requests.valueOrNull()) {
    pending = int(std::count_if(list->begin(), list->end(), [](const StaffLeaveRequest& r) { return r.status == "pending"; }));
  }
  state::Container* providers = &container();
  // The order matters: the route's tab number, the clamp below and the floating button's test for
  // 0 all count on these positions.
  std::vector<CountedTab> tabs{
      CountedTab{.label = "Requests", .icon = "inbox", .body = view<LeaveRequestsTab>(), .count = pending},
      CountedTab{.label = "Balances", .icon = "donut_large", .body = view<LeaveBalancesTab>(LeaveBalancesTabProps{})},
      CountedTab{.label = "Policies", .icon = "policy", .body = view<LeavePoliciesTab>()},
  };
  auto actions = [providers](int) -> Nodes {
    return {WorkspaceRefreshButton{.key = "leave-refresh", .icon = "refresh", .tooltip = "Refresh",
                                   .onPressed = [providers]() -> async::Task<void> { return leavePageReloaded(*providers); }}};
  };
  auto floating = [this](int tab) -> Node {
    // New requests are filed from the first tab; the other two get an empty node.
    if (tab != 0) return Node{};
    return AdaptiveFloatingActionButton{.key = "leave-request-new",
                                        .onPressed = [this] { ui::spawnFor(*this, showLeaveRequestDialog(*this, std::nullopt), "request leave"); },
                                        .icon = "add",
                                        .label = "Request leave"};
  };
  // The clamp's 2 is the index of the last tab: a tab number of 7 opens Policies and -1 opens
  // Requests. Another tab needs a higher bound.
  return SnackBarHost{.child = HrTabbedPage{.key = "leave-page",
                                            .title = "Leave",
                                            .tabs = std::move(tabs),
                                            .initialIndex = std::clamp(props().tab, 0, 2),
                                            .actionsBuilder = actions,
                                            .floatingButtonBuilder = floating}};
}
