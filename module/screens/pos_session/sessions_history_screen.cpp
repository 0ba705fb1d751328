/*
 * Draws the cash session list and runs a manager's two actions on it, approving a waiting close
 * and forcing one. build watches the list and both permissions and hands the shown sessions to
 * sessionRow, whose buttons either push a route or spawn one of two coroutines. Both coroutines
 * check or fetch something first, then show a dialog whose typed text lives in a shared form
 * object, and then write through SessionsNotifier. The view can be disposed while a coroutine
 * waits, so lifetime() is checked after each wait before the view is touched again. When a write
 * fails, _reloadIfStale decides whether the list is read again.
 */
#include "screens/pos_session/sessions_history_screen.hpp"

#include <cmath>

#include "core/components/filtered_list.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/cash_count.hpp"
#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/current_session_provider.hpp"
#include "providers/pos_session_providers.hpp"
#include "screens/shared/close_guard.hpp"
#include "screens/pos_session/session_ui.hpp"
#include "screens/shared/feedback.hpp"
#include "data/services/local_time.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

using namespace session_ui;
using namespace feedback;

const ScreenRegistration<SessionsHistoryScreen> kSessionsHistoryScreen{ScreenModule::cashSessions};

// Works on the raw status, so the wording of the display text has no effect on the colour. A
// status that is not listed here, including an empty one, falls through to light grey instead of
// failing.
ui::Color statusColour(const std::string& status) {
  if (status == "open") return kGreen;
  if (status == "closed") return kSlate;
  if (status == "closing" || status == "pending_approval") return kAmber;
  return kLightGrey;
}

// Falls back to the raw status, so a session without display text still has a label in its pill.
std::string statusLabel(const POSSession& session) { return session.statusDisplay.empty() ? session.status : session.statusDisplay; }

// Adds only the plus; the sign of a negative amount is left to PriceFormatter. Zero takes the
// first branch and also gets a plus.
std::string signedMoney(double amount) { return std::string(amount >= 0 ? "+" : "") + PriceFormatter::format(amount); }

// Returned as an Expanded so that the pills of one row share its width, which means it belongs
// directly among a Row's children. The label is held to one line. Without a colour the value's
// style leaves its colour unset.
ui::Node statPill(ui::BuildContext& context, std::string label, std::string value, std::string icon,
                  std::optional<ui::Color> colour = std::nullopt) {
  using namespace ui;
  const Color muted = context.theme().colors.onSurfaceVariant;
  return Expanded{.child = Box{.padding = EdgeInsets::all(10), .border = {context.theme().dividerColor, 1}, .radius = BorderRadius::all(10),
                              .child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                              .children = {Row{.gap = 4, .children = {Icon{.name = std::move(icon), .size = 14, .color = muted},
                                                                                      Expanded{.child = Text{.text = std::move(label),
                                                                                                             .style = {.size = 11, .color = muted},
                                                                                                             .maxLines = 1}}}},
                                                           // Two lines: a register's name stays whole in a narrow window.
                                                           Text{.text = std::move(value), .style = {.weight = 700, .color = colour}, .maxLines = 2}}}}};
}

// Has no effect when the context sits in no route page or the page has no router. The push is
// spawned and its result dropped, so the caller carries on at once. `extra` travels with the
// location, which lets a row hand over the session it already holds.
void push(ui::BuildContext& context, const std::string& location, std::any extra = {}) {
  if (auto* page = context.find<ui::RoutePageInfo>(); page && page->router) async::spawn(page->router->push(location, std::move(extra)));
}

// The dialog state of a force close: the closing cash and reason texts, and the count's error.
struct ForceCloseForm {
  ui::TextController cash;
  ui::TextController reason;
  // Empty means no error. The dialog's builder reads it on each rebuild, so a change shows only
  // after `rebuild` is called.
  std::string error;
};

// The approval's reason text and its error.
struct ApprovalForm {
  ui::TextController reason;
  std::string error;
};

}  // namespace

// Uses integer division, so leftover seconds are dropped: 3,725 seconds become 62 minutes, then 1
// hour and 62 - 60 = 2 minutes, giving "1h 2m". Below an hour only the minutes appear, so 45
// seconds reads "0m". Hours are the largest unit, so 90,000 seconds reads "25h 0m".
std::string SessionsHistoryScreen::_formatDuration(std::chrono::seconds duration) {
  const auto minutes = duration.count() / 60;
  const auto hours = minutes / 60;
  if (hours < 1) return std::to_string(minutes) + "m";
  return std::to_string(hours) + "h " + std::to_string(minutes - 60 * hours) + "m";
}

// Compares whole cents instead of doubles, and ignores the sign, so a cent too much and a cent too
// little both count. A missing variance and one of zero cents both give false. Callers may
// dereference the optional once this returns true.
bool SessionsHistoryScreen::varianceShown(const std::optional<double>& variance) {
  return variance && std::llabs(cashVarianceCents(*variance, 0)) >= 1;
}

void SessionsHistoryScreen::initState() {
  // The callback uses this view, so the hook is tied to its lifetime here and stopped again in
  // dispose.
  serverReturn_.start(lifetime(), [this] {
    SessionsNotifier& notifier = read(sessionsProvider.notifier());
    // A load already under way is left to finish; starting another on the server's return would
    // only run two at once.
    if (!notifier.state().isLoading) ui::spawnFor(*this, notifier.loadSessions(true), "reloading the session history");
  },
                      ServerReturnReload::On::serverReturn);
  // The first load is posted to the loop, so initState returns before the notifier's state can
  // change. The view may be disposed before the posted call runs, hence the check before `this` is
  // used.
  async::Loop::current().post([this, alive = lifetime()] {
    if (!alive.alive()) return;
    ui::spawnFor(*this, read(sessionsProvider.notifier()).loadSessions(), "loading the session history");
  });
}

void SessionsHistoryScreen::dispose() { serverReturn_.stop(); }

// Runs blocker check, dialog, write and message in that order, and an early end at any step leaves
// the session as it was. The session is taken by value because the coroutine goes on after the tap
// has returned, and the list may be reloaded while the dialog is open.
async::Task<void> SessionsHistoryScreen::_forceCloseSession(POSSession session) {
  // The id addresses both the blocker check and the write, so a session without one ends here with
  // no message.
  if (!session.id) co_return;
  const auto alive = lifetime();
  const std::int64_t id = *session.id;
  // The pending-sync blocker runs first: a session whose sales or drawer entries still wait here is not
  // closed behind them.
  async::Task<std::optional<std::string>> check = pendingSyncBlocker(id);
  const auto blocker = co_await std::move(check);
  if (!alive.alive()) co_return;
  // A value is the text of the reason to stop, and it is shown instead of the dialog; an empty
  // optional lets the close go on.
  if (blocker) {
    showRed(context(), *blocker, std::chrono::seconds(6));
    co_return;
  }
  // Shared between this coroutine and the dialog's callbacks. The text fields hold plain pointers
  // to its controllers, so the copies of `form` in the lambdas keep those pointers valid while the
  // dialog is up, and the texts can still be read here after it closes.
  auto form = std::make_shared<ForceCloseForm>();
  // The cashier's count goes before the expected cash. With no count and 250 expected the field
  // starts from 250; with a count of 240 it starts from 240. The manager can overwrite either.
  form->cash.setText(typedNumberText(roundMoney(session.closingCash.value_or(session.expectedCash)), 2));
  form->reason.setText("Administrative force close");
  // Tests whether a count is present, not its amount, so a counted zero is still described as the
  // cashier's count in the helper text.
  const bool counted = session.closingCash.has_value();
  const std::string intro = "This will close " + session.sessionNumber + " on " + session.registerName +
                            ". Use this only for stale, abandoned, or manager-reconciled sessions.";
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 480};
  ui::OverlayBuilder content = [form, counted, intro](ui::BuildContext&) -> ui::Node {
    // Gives the dialog a state of its own, so showing or clearing the field's error redraws the
    // dialog alone and not the session list under it.
    return ui::view<Rebuilding>(RebuildingProps{.builder = [form, counted, intro](ui::BuildContext&, std::function<void()> rebuild) -> ui::Node {
      return ui::AlertDialog{
          .title = "Force-close session",
          .content = ui::Column{.gap = 12, .crossAxisAlignment = ui::CrossAxisAlignment::stretch, .mainAxisSize = ui::MainAxisSize::min,
                                .children = {ui::Text{.text = intro},
                                             ui::TextField{.key = "force-close-cash", .controller = &form->cash, .label = "Closing cash",
                                                           .helper = counted ? "Defaults to the cashier's counted cash" : "Defaults to expected drawer cash",
                                                           .error = form->error,
                                                           .onChanged = [form, rebuild](const std::string&) {
                                                             // Any edit removes the old error at once; the text
                                                             // is checked again only when the confirm button is
                                                             // pressed.
                                                             form->error.clear();
                                                             rebuild();
                                                           }},
                                             ui::TextField{.key = "force-close-reason", .controller = &form->reason, .label = "Reason",
                                                           .multiline = true, .minLines = 2, .maxLines = 3}}},
          .actions = {ui::Builder{.builder = [](ui::BuildContext& b) -> ui::Node {
                        return ui::Button{.key = "force-close-cancel", .label = "Cancel", .variant = ui::ButtonVariant::text,
                                          .onPressed = [&b] { ui::closePopup(b, false); }};
                      }},
                      ui::Builder{.builder = [form, rebuild](ui::BuildContext& b) -> ui::Node {
                        return ui::Button{.key = "force-close-confirm", .label = "Force close", .icon = "lock",
                                          .onPressed = [&b, form, rebuild] {
                                            // A count that is not a number is refused, never sent as no count.
                                            const std::string text = trimText(form->cash.text());
                                            // Empty text is let through, so the field may be
                                            // cleared on purpose. Text such as "abc" sets the
                                            // error and returns before closePopup, which keeps the
                                            // dialog open with what was typed.
                                            if (!text.empty() && !parseCashCountCents(text)) {
                                              form->error = "Enter a valid cash amount with up to two decimal places.";
                                              rebuild();
                                              return;
                                            }
                                            // This true is the only answer that leads to the write
                                            // below.
                                            ui::closePopup(b, true);
                                          },
                                          .background = kRed,
                                          .foreground = ui::Color::rgb(0xFFFFFF)};
                      }}}};
    }});
  };
  const auto answer = co_await ui::showResponsiveDialog<bool>(context(), options, std::move(content));
  // No answer at all is treated like Cancel, so only an explicit confirmation goes further.
  if (!alive.alive() || !answer || !*answer) co_return;
  // Read from the form after the dialog has closed. The confirm button has already refused text
  // that does not parse.
  const std::optional<double> closingCash = readCashAmount(form->cash.text());
  SessionsNotifier& notifier = read(sessionsProvider.notifier());
  // Holds the notifier while the write is awaited. The reference above owns nothing, and
  // `notifier` is used again after the wait.
  const auto keep = notifier.shared_from_this();
  const auto closed = co_await notifier.forceCloseSession(closingCash, trimText(form->reason.text()), id);
  if (!alive.alive()) co_return;
  // An empty result means the write failed. The notifier's own message is preferred, and the fixed
  // text stands in when it has none.
  if (!closed) {
    showRed(context(), notifier.lastWrite().errorOr("Force close failed."));
    _reloadIfStale(notifier);
    co_return;
  }
  CurrentSessionNotifier& current = read(currentSessionProvider.notifier());
  // When the session just closed is also the current one, it is cleared so that the app does not
  // go on working with a closed session. Any other current session is left alone.
  if (current.state().session && current.state().session->id == closed->id) current.clearSession();
  showGreen(context(), "Session force-closed.", std::chrono::seconds(4));
}

// Fetches the reconciliation first and bases the dialog and the write on it, not on the figures in
// the list row. The session itself supplies only the id and the heading.
async::Task<void> SessionsHistoryScreen::_approveClose(POSSession session) {
  if (!session.id) co_return;
  const auto alive = lifetime();
  const std::int64_t id = *session.id;
  SessionsNotifier& notifier = read(sessionsProvider.notifier());
  // Taken before the first wait, because the same notifier serves the fetch, the write and the
  // error message after it.
  const auto keep = notifier.shared_from_this();
  // Stays empty when the fetch throws, which is how the code after the lifetime check recognises a
  // failure.
  std::optional<CashReconciliation> reconciliation;
  std::string failure;
  try {
    const auto repository = notifier.repository();
    reconciliation = co_await repository->getReconciliation(id);
  } catch (const std::exception& error) {
    // Only the text is kept here. Showing it needs the view, which may have gone during the
    // request, so that waits until after the lifetime check.
    failure = failureText(error);
  }
  if (!alive.alive()) co_return;
  if (!reconciliation) {
    ui::showSnackBar(context(), AppSnackBar::error("Could not load the submitted cash count: " + failure));
    co_return;
  }
  const double counted = reconciliation->closingCash;
  const double expected = reconciliation->expectedCash;
  const double variance = reconciliation->variance;
  // Classified in cents, and the one result drives both the reason rule and the colour. A shortage
  // is red and an overage amber, and both need a reason; a balanced count is green and needs none.
  const CashVariance kind = classifyCashVariance(cashVarianceCents(variance, 0));
  const bool needsReason = kind != CashVariance::balanced;
  const ui::Color tone = kind == CashVariance::overage ? kAmber : kind == CashVariance::shortage ? kRed : kGreen;
  auto form = std::make_shared<ApprovalForm>();
  const CashReconciliation r = *reconciliation;
  const std::string heading = session.sessionNumber + " on " + session.registerName;
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 480};
  // The figures are captured by value, so the dialog keeps showing the numbers that were fetched
  // even if the list changes behind it.
  ui::OverlayBuilder content = [form, r, heading, needsReason, tone, counted, expected, variance](ui::BuildContext&) -> ui::Node {
    return ui::view<Rebuilding>(RebuildingProps{.builder = [=](ui::BuildContext&, std::function<void()> rebuild) -> ui::Node {
      ui::Nodes lines{ui::Text{.text = heading, .style = {.weight = 600}},
                      ui::Text{.text = "Gross sales: " + PriceFormatter::format(r.grossSales)},
                      ui::Text{.text = "Refunds: " + PriceFormatter::format(r.totalRefunds)},
                      ui::Text{.text = "Net sales: " + PriceFormatter::format(r.netSales)},
                      ui::SizedBox{.height = 8},
                      ui::Text{.text = "Expected drawer cash: " + PriceFormatter::format(expected)},
                      ui::Text{.text = "Counted drawer cash: " + PriceFormatter::format(counted)},
                      ui::Text{.key = "approval-variance", .text = "Variance: " + signedMoney(variance), .style = {.weight = 700, .color = tone}}};
      // A balanced count gets no reason field, so the manager can approve straight away.
      if (needsReason) {
        lines.push_back(ui::TextField{.key = "approval-reason", .controller = &form->reason, .label = "Reason for accepting this variance",
                                      .error = form->error, .multiline = true, .minLines = 2, .maxLines = 3,
                                      .onChanged = [form, rebuild](const std::string&) {
                                        // Rebuilds only when there is an error to remove, so
                                        // ordinary typing does not redraw the dialog.
                                        if (!form->error.empty()) {
                                          form->error.clear();
                                          rebuild();
                                        }
                                      }});
      }
      return ui::AlertDialog{
          .title = "Approve session close",
          .content = ui::Column{.gap = 6, .crossAxisAlignment = ui::CrossAxisAlignment::stretch, .mainAxisSize = ui::MainAxisSize::min,
                                .children = std::move(lines)},
          .actions = {ui::Builder{.builder = [](ui::BuildContext& b) -> ui::Node {
                        return ui::Button{.key = "approval-cancel", .label = "Cancel", .variant = ui::ButtonVariant::text,
                                          .onPressed = [&b] { ui::closePopup(b, false); }};
                      }},
                      ui::Builder{.builder = [form, needsReason, rebuild](ui::BuildContext& b) -> ui::Node {
                        return ui::Button{.key = "approval-confirm", .label = "Approve", .icon = "check",
                                          .onPressed = [&b, form, needsReason, rebuild] {
                                            // The text is trimmed first, so a reason made of
                                            // spaces counts as missing. The dialog then stays open
                                            // with the error under the field.
                                            if (needsReason && trimText(form->reason.text()).empty()) {
                                              form->error = "A reason is required";
                                              rebuild();
                                              return;
                                            }
                                            ui::closePopup(b, true);
                                          }};
                      }}}};
    }});
  };
  const auto answer = co_await ui::showResponsiveDialog<bool>(context(), options, std::move(content));
  if (!alive.alive() || !answer || !*answer) co_return;
  // A balanced close is sent with an empty reason. Otherwise the text is trimmed in the same way
  // as in the dialog's check, so it cannot be empty here.
  const std::string reason = needsReason ? trimText(form->reason.text()) : std::string();
  // Sends the same counted and expected amounts the dialog showed, so the approval refers to the
  // figures the manager actually saw.
  const bool approved = co_await notifier.approveClose(id, reason, counted, expected);
  if (!alive.alive()) co_return;
  if (approved) {
    showGreen(context(), "Session close approved.");
  } else {
    showRed(context(), notifier.lastWrite().errorOr("Approval failed."));
    _reloadIfStale(notifier);
  }
}

// Reads the notifier's last write, so call it straight after the failed one, before another write
// through the same notifier replaces that record.
void SessionsHistoryScreen::_reloadIfStale(SessionsNotifier& notifier) {
  // A failure that leaves the shown list correct ends here and costs no reload.
  if (!failureLeavesPageStale(notifier.lastWrite().failure())) return;
  ui::spawnFor(*this, notifier.loadSessions(true), "reloading the sessions");
}

// Builds one card from the session's own fields. The keys, routes and manager actions all need the
// id, so a session without one is drawn as a plain card with no buttons and no tap.
ui::Node SessionsHistoryScreen::sessionRow(ui::BuildContext& context, const POSSession& s, bool mayApprove, bool mayForceClose) {
  using namespace ui;
  const Color muted = context.theme().colors.onSurfaceVariant;
  const Color tone = statusColour(s.status);
  // An unfinished session is measured up to the moment of this build, so its duration moves on
  // only when the row is built again. One opened 510 minutes ago ends in "ongoing  -  8h 30m".
  const Timestamp end = s.closedAt.value_or(wallClockNow());
  const std::string times = formatLocalClock(s.openedAt) + " - " + (s.closedAt ? formatLocalClock(*s.closedAt) : std::string("ongoing")) + "  -  " +
                            _formatDuration(std::chrono::duration_cast<std::chrono::seconds>(end - s.openedAt));
  Nodes column{Row{.gap = 8,
                   .children = {Text{.text = formatLocalMediumDate(s.openedAt), .style = {.weight = 700}},
                                Box{.padding = EdgeInsets::symmetric(8, 3), .color = tone.withOpacity(0.14), .radius = BorderRadius::all(8),
                                    .child = Text{.text = statusLabel(s), .style = {.size = 12, .weight = 600, .color = tone}}}}},
               Text{.text = times, .style = {.size = 13, .color = muted}},
               Row{.gap = 8,
                   .children = {statPill(context, "Register", s.registerName, "point_of_sale"),
                                statPill(context, "Orders", std::to_string(s.orderCount), "receipt_long"),
                                statPill(context, "Gross sales", PriceFormatter::formatCompact(s.totalSales), "trending_up", kGreen)}}};
  if (s.id) {
    const std::int64_t id = *s.id;
    // The buttons fire after this build is over, and `s` refers to an item of a list that a reload
    // can replace, so the callbacks hold their own copy.
    const POSSession copy = s;
    Nodes actions;
    // Needs both the permission and the exact status "closing". A "pending_approval" session has
    // the same amber pill but gets no approve button.
    if (mayApprove && s.status == "closing") {
      actions.push_back(Button{.key = Key("approve-" + std::to_string(id)), .label = "Approve close", .icon = "verified",
                               .variant = ButtonVariant::tonal,
                               .onPressed = [this, copy] { ui::spawnFor(*this, _approveClose(copy), "approving a close"); }});
    }
    actions.push_back(Button{.key = Key("orders-" + std::to_string(id)), .label = "View session orders", .variant = ButtonVariant::outlined,
                             .onPressed = [&context, id, copy] { push(context, "/pos/session/history/" + std::to_string(id) + "/orders", copy); }});
    actions.push_back(Button{.key = Key("zreport-" + std::to_string(id)), .label = "Z-report", .variant = ButtonVariant::outlined,
                             .onPressed = [&context, id] { push(context, "/pos/session/z-report?sessionId=" + std::to_string(id)); }});
    // Whether a session can still be forced closed is left to the model's isActive, combined with
    // the manager's permission.
    if (mayForceClose && s.isActive()) {
      actions.push_back(Button{.key = Key("force-close-" + std::to_string(id)), .label = "Force close", .icon = "lock_reset",
                               .variant = ButtonVariant::outlined,
                               .onPressed = [this, copy] { ui::spawnFor(*this, _forceCloseSession(copy), "force-closing a session"); }});
    }
    column.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(actions)});
  }
  // varianceShown is true only for a present value, which is what allows the dereferences inside
  // this block.
  if (varianceShown(s.variance)) {
    // Uses the same colours as the approval dialog: amber for too much cash, red for too little.
    const Color colour = *s.variance > 0 ? kAmber : kRed;
    column.push_back(Box{.padding = EdgeInsets::all(8), .color = colour.withOpacity(0.1), .radius = BorderRadius::all(8),
                         .child = Row{.gap = 6, .children = {Icon{.name = "warning", .size = 16, .color = colour},
                                                             Text{.text = "Variance: " + signedMoney(*s.variance),
                                                                  .style = {.size = 13, .weight = 600, .color = colour}}}}});
  }
  Node card = TavrinSectionCard{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)}};
  if (!s.id) return card;
  const std::int64_t id = *s.id;
  const POSSession copy = s;
  // A tap on the card leads to the same place as the "View session orders" button and passes the
  // same copy of the session.
  return Tappable{.key = Key("session-" + std::to_string(id)),
                  .onTap = [&context, id, copy] { push(context, "/pos/session/history/" + std::to_string(id) + "/orders", copy); },
                  .label = s.sessionNumber,
                  .child = std::move(card)};
}

// Uses watch for what is drawn, so a change in the list or in a permission rebuilds the page. The
// callbacks use read instead, which looks the notifier up when they are called.
ui::Node SessionsHistoryScreen::build(ui::BuildContext&) {
  using namespace ui;
  const SessionsState& state = watch(sessionsProvider);
  const bool mayApprove = watch(canProvider(AppAction::sessionApprove));
  const bool mayForceClose = watch(canProvider(AppAction::sessionForceClose));
  // Returns the load's task to the refresh button, whereas `older` spawns its load and returns
  // nothing.
  const auto reload = [this] { return read(sessionsProvider.notifier()).loadSessions(true); };
  const auto older = [this] { ui::spawnFor(*this, read(sessionsProvider.notifier()).loadSessions(), "loading older sessions"); };
  Nodes children{TavrinPageHeader{.icon = "history", .title = "Session History",
                                  .actions = {WorkspaceRefreshButton{.tooltip = "Refresh", .onPressed = reload}}}};
  // The loading view appears only while there are no rows yet. During a later load the existing
  // rows stay on screen.
  if (state.isLoading && state.sessions.empty()) {
    children.push_back(LoadingWidget{});
  } else if (state.sessions.empty()) {
    children.push_back(EmptyStateWidget{.icon = "history", .title = "No session history", .message = "Previous sessions will appear here"});
  } else {
    // Search and filters work on the sessions loaded so far, so an older one can be found only
    // after its page has been loaded.
    children.push_back(FilteredList<POSSession>{
        .items = state.sessions,
        .searchTexts = [](const POSSession& s) { return ListSearchValues{s.registerName, s.statusDisplay}; },
        .builder = [this, mayApprove, mayForceClose](BuildContext& c, const std::vector<POSSession>& shown) -> Node {
          Nodes rows;
          for (const auto& session : shown) rows.push_back(sessionRow(c, session, mayApprove, mayForceClose));
          return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(rows)};
        },
        .searchHint = "Find by register or status",
        .filters = listFiltersBy<POSSession>(state.sessions, [](const POSSession& s) { return s.statusDisplay; }),
        .horizontalPadding = 0,
        .shrinkWrap = true});
    // Sits outside the filtered list, so it stays reachable when a search hides every row. It is
    // disabled during a load, so repeated taps do not request more pages at once.
    if (state.hasMore) {
      children.push_back(Center{.child = Button{.key = "load-older", .label = state.isLoading ? "Loading..." : "Load older sessions",
                                                .icon = "expand_more", .variant = ButtonVariant::outlined, .onPressed = older,
                                                .enabled = !state.isLoading}});
    }
  }
  return TavrinPageScaffold{.child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(children)},
                            .onRefresh = [this] { return read(sessionsProvider.notifier()).loadSessions(); }};
}
