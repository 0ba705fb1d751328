/*
 * Shows the attendance page as three tabs: who is on shift, finished shifts to approve, and the
 * history. The first and last draw the same attendance state, while the approval tab and the
 * page's badge share a separate list of unapproved shifts, so a write in one tab has to refresh
 * both sources. Clock-outs and approvals run as coroutines that may outlive their view: they take
 * what they need before the first await, touch the view afterwards only if it is still alive, and
 * reload through the container.
 */
#include "screens/staff/attendance/attendance_screen.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/utils/price_formatter.hpp"
#include "core/components/filtered_list.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/text.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/staff_provider.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/staff/attendance/attendance_rules.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/components/staff_reload.hpp"
#include "screens/staff/components/staff_ui.hpp"
#include "ui/lists.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"

namespace {

// Nothing here uses this object by name: constructing it during static initialisation is what
// registers the screen under the staff module.
const ScreenRegistration<AttendanceScreen> kAttendanceScreen{ScreenModule::staff};

const ui::Color kAttendanceAmber = ui::Color::rgb(0xF59E0B);
// Both the size of the one page requested and the threshold for `capped`. The notice in the
// approval view spells out 200 in its text, so the two have to change together.
constexpr int kToApprovePageSize = 200;

// Loads a single page of unapproved records and keeps those with a clock-out, since a shift still
// running has no final hours to approve. Watching the tenant epoch makes the list load again when
// that value changes.
async::Task<TimesheetsToApprove> timesheetsToApproveOf(state::Ref ref) {
  ref.watch(tenantEpochProvider);
  auto repository = ref.read(staffRepositoryProvider);
  AttendanceQuery query{.page = 1, .pageSize = kToApprovePageSize, .isApproved = false};
  const std::vector<StaffAttendance> rows = co_await repository->getAttendance(std::move(query));
  // The cap is tested on the rows received, not on the finished ones: 200 rows of which 15 are
  // still open give 185 records, yet `capped` is true because the server may hold more.
  co_return TimesheetsToApprove{.records = finishedRecords(rows), .capped = int(rows.size()) >= kToApprovePageSize};
}

const state::FutureProvider<TimesheetsToApprove> attendanceToApproveProvider{timesheetsToApproveOf,
                                                                             {.name = "attendanceToApprove"}};

// Returns a share in the notifier's ownership instead of a reference, so a coroutine that keeps it
// in its frame can suspend without the notifier being destroyed under it.
std::shared_ptr<AttendanceNotifier> attendanceNotifierOf(state::Container& providers) {
  return std::static_pointer_cast<AttendanceNotifier>(providers.read(attendanceProvider.notifier()).shared_from_this());
}

async::Task<void> attendanceReloaded(state::Container& providers) {
  auto notifier = attendanceNotifierOf(providers);
  co_await notifier->refresh();
}

async::Task<void> timesheetsReloaded(state::Container& providers) {
  return staffValueReloaded(providers, attendanceToApproveProvider);
}

// Refreshes everything the page draws on. The timesheet task is created before the attendance
// refresh is awaited and is itself awaited last, so the refresh button's task completes after both
// lists have been read.
async::Task<void> attendancePageReloaded(state::Container& providers) {
  providers.invalidate(clockedInStaffProvider);
  auto timesheets = timesheetsReloaded(providers);
  co_await attendanceReloaded(providers);
  co_await std::move(timesheets);
}

ui::Node attendanceSkeleton(ui::BuildContext& context, const char* key) {
  return ui::Box{.key = key, .padding = hrTabPadding(context), .child = SkeletonList{.count = 6}};
}

// ---- on shift now ----

class AttendanceOnShiftTab final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const AttendanceState& state = watch(attendanceProvider);
    std::vector<StaffAttendance> open;
    // The tab has no request of its own: it picks the open records out of the state that the
    // history tab also shows, so a refresh of either tab updates both.
    std::copy_if(state.records.begin(), state.records.end(), std::back_inserter(open),
                 [](const StaffAttendance& record) { return record.isOpen(); });
    state::Container* providers = &container();
    // Captures the container and not the view, so a refresh under way does not depend on this tab
    // still being shown.
    auto refreshed = [providers]() -> async::Task<void> { return attendanceReloaded(*providers); };
    // The skeleton is for a load with nothing to show yet. During a reload the records already
    // held stay on screen.
    if (state.isLoading && state.records.empty()) return attendanceSkeleton(context, "on-shift-loading");
    Node body;
    // An error takes the place of the cards even if older records are held, so the tab does not
    // present an outdated list as who is on shift now.
    if (state.error) {
      body = EmptyView{.key = "on-shift-failed", .icon = "error_outline", .title = "Could not load attendance",
                       .message = withoutExceptionPrefix(*state.error)};
    } else if (open.empty()) {
      body = EmptyView{.key = "on-shift-empty", .icon = "schedule", .title = "Nobody is clocked in",
                       .message = "Staff clock in from the POS or the Clock in screen."};
    } else {
      Nodes cards;
      for (const StaffAttendance& record : open) cards.push_back(card(context, record));
      body = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                    .children = std::move(cards)};
    }
    // The failed and empty bodies sit inside the same scroll and refresh indicator as the cards,
    // so they too can be pulled down to try again.
    return WorkspaceRefreshIndicator{.onRefresh = refreshed,
                                     .child = Scroll{.key = "on-shift-list", .padding = hrTabPadding(context), .child = std::move(body)}};
  }

 private:
  ui::Node card(ui::BuildContext& context, const StaffAttendance& record) {
    using namespace ui;
    const Theme& theme = context.theme();
    const HeaderCardDecoration decoration = headerCardDecoration(theme.isDark());
    // Copied because the button's callback runs after this build, when the record, an element of a
    // vector local to `build`, is gone.
    const std::int64_t id = record.id;
    // Progress is looked up per record, so one running clock-out disables and spins its own button
    // while the other cards stay usable.
    const bool running = std::find(clockingOut_.begin(), clockingOut_.end(), id) != clockingOut_.end();
    Node bubble = tintedIconBubble(context, record.status == "on_break" ? "coffee" : "login", statusPillColor(record.status));
    return Box{.key = "on-shift-" + std::to_string(id), .padding = EdgeInsets::all(12), .color = decoration.color,
               .border = decoration.border, .radius = BorderRadius::all(8),
               .child = Row{.gap = 12,
                            .children = {std::move(bubble),
                                         Expanded{.child = Column{
                                                      .gap = 2,
                                                      .mainAxisSize = MainAxisSize::min,
                                                      .children = {Text{.text = attendanceDisplayName(record),
                                                                        .style = {.size = 14, .weight = 700}, .maxLines = 1},
                                                                   Text{.text = attendanceOnShiftLine(record),
                                                                        .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                                                                        .maxLines = 1}}}},
                                         Button{.key = "clock-out-" + std::to_string(id), .label = "Clock out", .icon = "logout",
                                                .variant = ButtonVariant::outlined, .onPressed = [this, id] { clockOut(id); },
                                                .enabled = !running, .loading = running}}}};
  }

  void clockOut(std::int64_t id) {
    // The button is disabled only by the next build, so a second press that arrives before it is
    // dropped here and no second request starts for the same record.
    if (std::find(clockingOut_.begin(), clockingOut_.end(), id) != clockingOut_.end()) return;
    // The id is added before the coroutine is spawned, so `run` can count on finding it there to
    // remove when it ends.
    setState([&] { clockingOut_.push_back(id); });
    ui::spawnFor(*this, run(id), "clock out");
  }

  // A failed clock-out is the manager's action failing, not the list: it shows as a message and the list stays.
  // Once answered, the lists are read again whether the page is still shown or not: they outlive it.
  async::Task<void> run(std::int64_t id) {
    // All that is needed after the wait is taken now, while the view surely exists. `alive` tells
    // later whether members and `context()` may still be used, and `keep` holds shared ownership
    // of the container so that the raw `providers` pointer stays usable once the page has gone.
    const auto alive = lifetime();
    auto repository = read(staffRepositoryProvider);
    state::Container* providers = &container();
    const std::shared_ptr<state::Container> keep = staffContainerOwner(context());
    // For record 42 this is "clock-out:42". The same string goes to `attempt` and `settle`, so the
    // outcome is filed under the decision whose key was sent.
    const std::string decision = "clock-out:" + std::to_string(id);
    StaffRepository::Key key = keys_.attempt(decision);
    std::optional<std::string> failure;
    bool stale = false;
    try {
      co_await repository->clockOut(id, std::move(key));
      // `keys_` is a member of the view, so it is left alone if the view was disposed during the
      // wait.
      if (alive) keys_.settle(decision, WriteOutcome::recorded);
    } catch (const std::exception& error) {
      // A catch handler cannot contain `co_await`, so it just notes the text and whether the page
      // is stale, and the reload follows after the block. The exception itself has to be examined
      // here, as `std::current_exception()` is null once the handler ends.
      failure = writeFailureText(error);
      stale = failureLeavesPageStale(std::current_exception());
      if (alive) keys_.settle(decision, writeOutcomeOf(std::current_exception()));
    }
    // A closed shift moves from the people clocked in to the timesheets awaiting approval, so both
    // providers are invalidated. This happens after a failure as well, before it is known to
    // matter.
    providers->invalidate(attendanceToApproveProvider);
    providers->invalidate(clockedInStaffProvider);
    if (alive) {
      // The id is removed on success and on failure, so a clock-out that failed can be pressed
      // again.
      setState([&] { std::erase(clockingOut_, id); });
      if (failure) {
        // The failure text may be empty, and a fixed message then stands in so that the snack bar
        // is not blank.
        AppSnackBar::showError(context(), failure->empty() ? "Clock-out failed" : *failure);
      } else {
        AppSnackBar::showSuccess(context(), "Clocked out");
      }
    }
    // A clock-out whose answer was lost may have been made, or the member was clocked out elsewhere
    // meanwhile: who is on shift is read again, so no second clock-out is offered for a closed record.
    if (!failure || stale) co_await attendanceReloaded(*providers);
  }

  // Ids of the records whose clock-out is still waiting for its answer. `clockOut` adds an id at
  // most once, and several members can be clocked out at the same time.
  std::vector<std::int64_t> clockingOut_;
  // The factory passes on the part before the first colon, so "clock-out:42" asks for a client key
  // made from "clock-out". A decision without a colon would be passed whole.
  DecisionKeys keys_{[](const std::string& decision) { return newClientKey(decision.substr(0, decision.find(':'))); }};
};

// ---- to approve ----

class AttendanceApproveTab final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const auto& list = watch(attendanceToApproveProvider);
    state::Container* providers = &container();
    // Every state but the first load can be pulled down to read the list again.
    auto pulled = [providers](Node child) -> Node {
      return WorkspaceRefreshIndicator{.onRefresh = [providers]() -> async::Task<void> { return timesheetsReloaded(*providers); },
                                       .child = std::move(child)};
    };
    // The three branches are value, error and first load. The list is handed to the approval view
    // as props, while the ticks, the search and the busy flag live in that view.
    return list.when(
        [&](const TimesheetsToApprove& value) -> Node {
          if (value.records.empty()) {
            return pulled(Scroll{.child = EmptyView{.key = "to-approve-empty", .icon = "task_alt", .title = "All caught up",
                                                    .message = "Finished shifts appear here for approval before payroll."}});
          }
          return pulled(Scroll{.key = "to-approve-list", .padding = hrTabPadding(context),
                               .child = view<TimesheetApprovalView>(TimesheetApprovalProps{.list = value})});
        },
        [&](std::exception_ptr, const std::string& message) -> Node {
          return pulled(Scroll{.child = EmptyView{.key = "to-approve-failed", .icon = "error_outline",
                                                  .title = "Could not load timesheets", .message = withoutExceptionPrefix(message)}});
        },
        [&]() -> Node { return attendanceSkeleton(context, "to-approve-loading"); });
  }
};

// ---- history ----

class AttendanceHistoryTab final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const AttendanceState& state = watch(attendanceProvider);
    state::Container* providers = &container();
    auto refreshed = [providers]() -> async::Task<void> { return attendanceReloaded(*providers); };
    // Later pages and reloads arrive with records already held, so they skip the skeleton and the
    // list keeps its place.
    if (state.isLoading && state.records.empty()) return attendanceSkeleton(context, "history-loading");
    Node body;
    if (state.records.empty()) {
      body = EmptyView{.key = "history-empty", .icon = "schedule", .title = "No attendance records",
                       .message = "Clock-ins will appear here."};
    } else {
      // Disables "Load more" while a load is running, so the button does not ask for a further
      // page before the current one has arrived.
      const bool loading = state.isLoading;
      Node more;
      if (state.hasMore) {
        more = Center{.child = Button{.key = "history-load-more", .label = "Load more", .variant = ButtonVariant::text,
                                      .onPressed = [providers] {
                                        auto notifier = attendanceNotifierOf(*providers);
                                        async::spawn(notifier->loadAttendance(), "attendance next page");
                                      },
                                      .enabled = !loading}};
      }
      // Search and status filters work on the records loaded so far. An older shift can be found
      // once "Load more" has brought it in. Without a further page `more` stays an empty node.
      body = Column{
          .gap = 8,
          .crossAxisAlignment = CrossAxisAlignment::stretch,
          .mainAxisSize = MainAxisSize::min,
          .children = {FilteredList<StaffAttendance>{
                           .key = "history-records",
                           .items = state.records,
                           .searchTexts = [](const StaffAttendance& r) { return ListSearchValues{attendanceDisplayName(r), r.status}; },
                           .builder = [](BuildContext& c, const std::vector<StaffAttendance>& shown) -> Node { return rows(c, shown); },
                           .searchHint = "Find by staff name",
                           .filters = listFiltersBy<StaffAttendance>(state.records,
                                                                     [](const StaffAttendance& r) { return listLabel(r.status); }),
                           .horizontalPadding = 0,
                           .shrinkWrap = true},
                       std::move(more)}};
    }
    return WorkspaceRefreshIndicator{.onRefresh = refreshed,
                                     .child = Scroll{.key = "history-list", .padding = hrTabPadding(context), .child = std::move(body)}};
  }

 private:
  // Static, as it needs nothing from the tab: the builder that calls it captures nothing and gets
  // both the context and the filtered records as arguments.
  static ui::Node rows(ui::BuildContext& context, const std::vector<StaffAttendance>& shown) {
    using namespace ui;
    const Theme& theme = context.theme();
    Nodes children;
    for (const StaffAttendance& record : shown) {
      const auto [chipStatus, chipLabel] = attendanceHistoryChip(record);
      const std::string out = record.clockOut ? attendanceTimeText(record.clockOut) : "still in";
      // The day shown is that of the clock-in, so a night shift reads "5 Mar 2025  22:00 - 06:00"
      // although it ended on the 6th. An open record ends in "still in".
      const std::string line = attendanceClockDayText(record.clockIn) + "  " + attendanceTimeText(record.clockIn) + " - " + out;
      children.push_back(Box{
          .key = "history-" + std::to_string(record.id),
          .padding = EdgeInsets::symmetric(0, 10),
          .child = Row{.gap = 12,
                       .children = {Expanded{.child = Column{
                                                 .gap = 2,
                                                 .mainAxisSize = MainAxisSize::min,
                                                 .children = {Text{.text = attendanceDisplayName(record),
                                                                   .style = {.size = 14, .weight = 700}, .maxLines = 1},
                                                              Text{.text = line,
                                                                   .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                                                                   .maxLines = 1}}}},
                                    Text{.text = attendanceHoursText(record.totalWorkedHours, 2), .style = {.size = 13, .weight = 600}},
                                    StatusPill{.status = chipStatus, .label = chipLabel}}}});
      children.push_back(Divider{.thickness = 1, .space = 1});
    }
    return Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = std::move(children)};
  }
};

}  // namespace

// ---- the approval body ----

void TimesheetApprovalView::toggle(std::int64_t id, bool ticked) {
  // Removing the id first keeps it in the list at most once and puts a new tick last: with 4 and 7
  // selected, ticking 4 again gives 7, 4. That order is the one in which the ids are sent.
  setState([&] {
    std::erase(selected_, id);
    if (ticked) selected_.push_back(id);
  });
}

void TimesheetApprovalView::approve(std::vector<std::int64_t> ids) {
  // One approval runs at a time. The test on `busy_` also stops a press that arrives before the
  // rebuilt button has lost its callback, and an empty list never becomes a request.
  if (busy_ || ids.empty()) return;
  setState([&] { busy_ = true; });
  ui::spawnFor(*this, run(std::move(ids)), "approve timesheets");
}

async::Task<void> TimesheetApprovalView::run(std::vector<std::int64_t> ids) {
  // Taken before the first wait for the same reasons as in a clock-out: the view may be disposed
  // while the server answers, but the reload at the end still needs the container.
  const auto alive = lifetime();
  auto repository = read(staffRepositoryProvider);
  state::Container* providers = &container();
  const std::shared_ptr<state::Container> keep = staffContainerOwner(context());
  // Counted here because `ids` is moved into the request and can no longer be relied on for the
  // success message.
  const std::size_t count = ids.size();
  // Has three states: empty when the request threw, false when the server answered without
  // confirming, true when the approval is confirmed.
  std::optional<bool> confirmed;
  std::optional<std::string> failure;
  bool stale = false;
  try {
    confirmed = co_await repository->approveAttendance(std::move(ids));
  } catch (const std::exception& error) {
    failure = writeFailureText(error);
    stale = failureLeavesPageStale(std::current_exception());
  }
  if (alive) {
    setState([&] {
      // The view becomes usable again whatever the outcome, but the ticks are cleared only by a
      // confirmed approval, so after a failure the same selection can be sent again.
      busy_ = false;
      if (confirmed && *confirmed) selected_.clear();
    });
    // Has to come before the test of `*confirmed`, which holds no value after a failure and must
    // not be dereferenced then.
    if (failure) {
      AppSnackBar::showError(context(), *failure);
    } else if (*confirmed) {
      AppSnackBar::showSuccess(context(),
                               fmt::format("Approved {} timesheet(s) - the hours will be paid in the next pay run", count));
    } else {
      // The server took the request without confirming it: what it holds now is shown by the reload.
      AppSnackBar::showError(context(), "The approval was not confirmed - the list was reloaded to show what the server holds");
    }
  }
  // Answered, or lost on its way and perhaps made, or the timesheets were decided meanwhile: the lists show
  // what the server holds, whether the page is still shown or not (they outlive it).
  if (failure && !stale) co_return;
  // The reload after it refreshes the history too, where the chips of the approved shifts change
  // from "To approve" to "Approved". A failure that leaves the page current has already returned,
  // so it costs no extra reads.
  providers->invalidate(attendanceToApproveProvider);
  co_await attendanceReloaded(*providers);
}

ui::Node TimesheetApprovalView::build(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  const std::vector<StaffAttendance>& records = props().list.records;
  const std::vector<StaffAttendance> shown = timesheetsMatching(records, search_.text());
  // Worked out from the visible rows in each build, so the button's label and the ids it sends
  // come from the same list.
  const std::vector<std::int64_t> ids = timesheetsToApprove(shown, selected_);
  // Counts ticks on visible rows alone. A tick hidden by the search stays in `selected_` and
  // counts again when the search is cleared, but it does not affect the label now.
  const bool anyTicked = std::any_of(shown.begin(), shown.end(), [this](const StaffAttendance& r) {
    return std::find(selected_.begin(), selected_.end(), r.id) != selected_.end();
  });
  std::string label;
  // With five records and no search the label is "Approve all". A search that leaves two gives
  // "Approve 2 shown", and ticking one of those gives "Approve 1". The word "shown" warns that the
  // rest are left out.
  if (anyTicked) {
    label = "Approve " + std::to_string(ids.size());
  } else if (shown.size() == records.size()) {
    label = "Approve all";
  } else {
    label = "Approve " + std::to_string(ids.size()) + " shown";
  }
  // The callback holds its own copy of `ids`, so a press sends exactly what this build's label
  // counted. While an approval runs, or when no row matches, the button gets an empty callback.
  Node action = ui::ActionBar{.key = "to-approve-actions",
                              .actions = {ui::BarAction{.label = label, .icon = "done_all",
                                                        .onPressed = busy_ || ids.empty() ? std::function<void()>{}
                                                                                          : std::function<void()>([this, ids] { approve(ids); }),
                                                        .primary = true}},
                            .maxVisible = 3,
                            .alignment = ui::BarAlignment::end};
  Nodes rows;
  // The text lives in `search_`, which the field edits directly, so `onChanged` has no value to
  // store and just asks for a build that filters again.
  rows.push_back(TextField{.key = "to-approve-search", .controller = &search_, .hint = "Find by staff name",
                           .prefixIcon = "search", .clearButton = true,
                           .onChanged = [this](const std::string&) { setState(); }});
  // Shown when the request came back full. Approved shifts drop out of the unapproved query, which
  // lets the next load reach those behind them.
  if (props().list.capped) {
    rows.push_back(Text{.key = "to-approve-capped",
                        .text = "Showing the first 200 unapproved shifts - more appear once these are approved.",
                        .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
  }
  for (const StaffAttendance& record : shown) {
    const std::int64_t id = record.id;
    const bool ticked = std::find(selected_.begin(), selected_.end(), id) != selected_.end();
    const bool overtime = record.overtimeHours > 0;
    // A shift of 8 regular and 1.5 overtime hours reads "8.0 h" with "+1.5 OT" on a second line,
    // all in amber. Without overtime there is one line in the normal colour.
    std::string hours = attendanceHoursText(record.regularHours, 1);
    if (overtime) hours += "\n+" + PriceFormatter::formatWithoutSymbol(record.overtimeHours, 1) + " OT";
    // The clock-out is present on these rows, as the provider dropped the records without one, so
    // no "still in" case is needed here.
    const std::string line = attendanceClockDayText(record.clockIn) + "  " + attendanceTimeText(record.clockIn) + " - " +
                             attendanceTimeText(record.clockOut);
    rows.push_back(Row{.key = "timesheet-row-" + std::to_string(id),
                       .gap = 8,
                       .children = {Checkbox{.key = "timesheet-" + std::to_string(id), .value = ticked,
                                             .onChanged = [this, id](bool on) { toggle(id, on); }},
                                    Expanded{.child = Column{
                                                 .gap = 2,
                                                 .mainAxisSize = MainAxisSize::min,
                                                 .children = {Text{.text = attendanceDisplayName(record),
                                                                   .style = {.size = 14, .weight = 600}, .maxLines = 1},
                                                              Text{.text = line,
                                                                   .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                                                                   .maxLines = 1}}}},
                                    Text{.text = hours,
                                         .style = {.size = 13, .weight = 700,
                                                   .color = overtime ? kAttendanceAmber : theme.colors.onSurface},
                                         .align = TextAlign::end}}});
  }
  // Can only come from the search, because the tab shows its own empty state, and not this view,
  // when there are no records at all.
  if (shown.empty()) {
    rows.push_back(Text{.key = "to-approve-none-match", .text = "No timesheet matches this search.",
                        .style = {.size = 13, .color = theme.colors.onSurfaceVariant}});
  }
  // The title sums all the records and not the filtered ones, so the count and hours stay the same
  // while the user types a search.
  return DetailSection{.key = "to-approve-section",
                       .title = timesheetsTitle(records),
                       .subtitle = "Only approved hours are paid.",
                       .trailing = std::move(action),
                       .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                       .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}};
}

// ---- the page ----

ui::Node AttendanceScreen::build(ui::BuildContext&) {
  using namespace ui;
  // Watched by the page itself and not just by the tab, so the badge follows the list whichever
  // tab is open.
  const auto& toApprove = watch(attendanceToApproveProvider);
  std::optional<int> badge;
  // The badge stays unset while the list is loading or has failed, so no outdated number is shown.
  // A loaded but empty list gives 0, which is different from unset.
  if (!toApprove.isLoading() && !toApprove.hasError()) {
    if (const TimesheetsToApprove* list = toApprove.valueOrNull()) badge = int(list->records.size());
  }
  state::Container* providers = &container();
  std::vector<CountedTab> tabs{
      CountedTab{.label = "On shift now", .icon = "how_to_reg", .body = view<AttendanceOnShiftTab>()},
      CountedTab{.label = "To approve", .icon = "checklist", .body = view<AttendanceApproveTab>(), .count = badge},
      CountedTab{.label = "History", .icon = "history", .body = view<AttendanceHistoryTab>()},
  };
  // The tab index is ignored: the button refreshes all the sources from any tab, while pulling a
  // list down reloads just the source behind that tab.
  auto actions = [providers](int) -> Nodes {
    return {WorkspaceRefreshButton{.key = "attendance-refresh", .icon = "refresh", .tooltip = "Refresh",
                                   .onPressed = [providers]() -> async::Task<void> { return attendancePageReloaded(*providers); }}};
  };
  auto floating = [this](int tab) -> Node {
    // Index 0 is "On shift now" in `tabs` above, the one tab with a clock-in button. Reordering
    // the tabs means changing this number too.
    if (tab != 0) return Node{};
    return AdaptiveFloatingActionButton{.key = "attendance-clock-in",
                                        .onPressed = [this] {
                                          // Looked up at the time of the press. Without route
                                          // information or a router the press does nothing.
                                          if (auto* page = context().find<RoutePageInfo>(); page && page->router) {
                                            page->router->go("/staff/clock-in");
                                          }
                                        },
                                        .icon = "login",
                                        .label = "Clock in"};
  };
  return SnackBarHost{.child = HrTabbedPage{.key = "attendance-page",
                                            .title = "Attendance",
                                            .tabs = std::move(tabs),
                                            .initialIndex = 0,
                                            .actionsBuilder = actions,
                                            .floatingButtonBuilder = floating}};
}
