/*
 * Shows the current session's figures, takes the counted cash and notes, and closes the session on
 * the server. build prefers the server's copy of the session to the one held by
 * currentSessionProvider, and compares the count only with the server's expected cash. The close
 * button hands the session id and the parsed count to _closeSession, which checks for unsynced
 * work, then asks about held carts, then sends the close under a write key. That key and busy_ are
 * the state that ties attempts together: busy_ stops a second press during a close, and the key
 * outlives an attempt whose result is unknown. A successful close moves on to the Z report.
 */
#include "screens/pos_session/session_close_screen.hpp"

#include <cmath>

#include "async/log.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/cash_count.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "providers/current_session_provider.hpp"
#include "screens/shared/close_guard.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

using tones::kGreen;
using tones::kAmber;
using tones::kRed;

// No factory is passed, since this screen takes no arguments from its route.
const ScreenRegistration<SessionCloseScreen> kSessionCloseScreen{ScreenModule::cashSessions};

// The label takes the free width, which pushes the value to the right edge. Emphasis only raises
// the value's weight from 600 to 700.
ui::Node summaryRow(std::string label, std::string value, std::optional<ui::Color> colour = std::nullopt,
                    bool emphasis = false) {
  using namespace ui;
  return Row{.children = {Expanded{.child = Text{.text = std::move(label), .style = {.size = 13}}},
                          Text{.text = std::move(value), .style = {.weight = emphasis ? 700 : 600, .color = colour}}}};
}

// "May 1, 8:05 AM" in local time.
std::string openedAtText(Timestamp instant) { return formatLocalMonthDay(instant) + ", " + formatLocalClock(instant); }


}  // namespace

// Parsed from the text on each call, so there is no stored amount that could fall out of step with
// the field.
std::optional<double> SessionCloseScreen::_enteredCashCount() const {
  return readCashAmount(counted_.text());
}

async::Task<void> SessionCloseScreen::_closeSession(std::int64_t sessionId, double countedCash) {
  // A press that arrives while an earlier close is suspended ends here. busy_ is set before the
  // first co_await, so two closes cannot interleave.
  if (busy_) co_return;
  // Taken before the first suspension and tested after each one: the screen may be gone by then,
  // and its members and context must not be touched.
  const auto alive = lifetime();
  setState([&] { busy_ = true; });
  std::string failure;
  try {
    const auto blocker = co_await pendingSyncBlocker(sessionId);
    if (!alive.alive()) co_return;
    if (blocker) {
      // A blocker ends the attempt before the cashier is asked anything and before a key is used;
      // control still reaches the reset of busy_ at the end.
      feedback::showRed(context(), *blocker, std::chrono::seconds(6));
    } else {
      async::Task<bool> confirm = confirmHeldCartsBeforeClose(context(), container(), sessionId, alive);
      // A false answer sends nothing and leaves the session open.
      const bool goOn = co_await std::move(confirm);
      if (!alive.alive()) co_return;
      if (goOn) {
        CurrentSessionNotifier& notifier = read(currentSessionProvider.notifier());
        // Holds a share in the notifier across the awaits below, so it stays alive even if its
        // provider lets go of it meanwhile.
        const auto keep = notifier.shared_from_this();
        std::string notes = trimText(notes_.text());
        // The count is this form's content: sent again as it was after a lost answer, it goes under the
        // first attempt's key.
        const KeyedCreate attempt =
            keyedCreate(closeKey_, nlohmann::json{{"session", sessionId}, {"closing_cash", countedCash}, {"closing_notes", notes}});
        // These two carry the outcome: a session means it closed, an exception in thrown means a
        // failure, and neither means a failure without a reason. closeSession writes through the
        // pointer, so thrown has to live until the await ends.
        std::optional<POSSession> closed;
        std::exception_ptr thrown;
        if (attempt.key) {
          async::Task<std::optional<POSSession>> close =
              notifier.closeSession(std::move(notes), sessionId, countedCash, *attempt.key, &thrown);
          closed = co_await std::move(close);
          if (!alive.alive()) co_return;
          // With neither a session nor an error there is nothing to judge the attempt by, so the
          // key is left as it was.
          if (closed || thrown) settleCreate(closeKey_, thrown, kAnyReadBack);
          // Perhaps closed, or refused as the session moved on: its figures are read again.
          if (!closed && failureLeavesPageStale(thrown)) invalidate(sessionByIdProvider(sessionId));
        }
        // Without a key nothing was sent in this attempt. This case comes first because closed is
        // empty here too and would otherwise be reported as an ordinary failure.
        if (!attempt.key) {
          feedback::showRed(context(), kCreateMayHaveBeenRecorded);
        } else if (!closed && thrown && writeOutcomeOf(thrown) == WriteOutcome::unknown) {
          // The session read back is still open on the server, or could not be read: the count and its key
          // stay for the next press.
          feedback::showRed(context(), kMayHaveBeenRecorded);
        } else if (!closed) {
          // Reached only when the outcome is not unknown; the fixed text covers a failure that
          // came without an exception.
          feedback::showRed(context(), thrown ? failureText(thrown, FailedWork::write) : std::string("Failed to close session"));
        } else {
          // A close that waits for a manager counts as success here: only the message differs, and
          // both go on to the Z report.
          AppSnackBar::showSuccess(context(), closed->isClosing() ? "Count submitted. A manager must approve this close."
                                                                  : "Session closed successfully");
          // The server's copy this screen watched is of the open session; the Z report shown next takes it
          // over, so it is read again to hold the count, the difference and the closing time.
          invalidate(sessionByIdProvider(sessionId));
          // Replacing the page, rather than pushing a new one, keeps Back on the Z report from
          // returning to the form of a session already closed.
          if (auto* page = context().find<ui::RoutePageInfo>(); page && page->router) {
            page->router->replace("/pos/session/z-report?sessionId=" + std::to_string(sessionId));
          }
        }
      }
    }
  } catch (const std::exception& error) {
    // Only the text is kept here. The exception may have come out of an await during which the
    // screen went away, so it is shown after the check below.
    failure = failureText(error, FailedWork::write);
  }
  if (!alive.alive()) co_return;
  if (!failure.empty()) feedback::showRed(context(), "Error: " + failure);
  // Blocked, declined, failed and successful attempts all meet here, which makes the button usable
  // again. The early returns skip it only when the screen is gone.
  setState([&] { busy_ = false; });
}

ui::Node SessionCloseScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const CurrentSessionState& current = watch(currentSessionProvider);
  std::optional<POSSession> shown = current.session;
  std::optional<POSSession> server;
  bool serverFailed = false;
  if (shown && shown->id) {
    const auto& value = watch(sessionByIdProvider(*shown->id));
    // A value that comes with an error is not used: the figures then fall back to the provider's
    // session and the expected cash reads "Unavailable".
    if (const POSSession* fresh = value.valueOrNull(); fresh && !value.hasError()) server = *fresh;
    serverFailed = value.hasError();
    if (server) shown = server;
  }
  const auto back = [&context] {
    auto* page = context.find<RoutePageInfo>();
    if (!page || !page->router) return;
    // With no earlier page to return to, Back leads to the terminal instead.
    if (page->router->canPop()) {
      page->router->pop();
    } else {
      page->router->go("/pos/terminal");
    }
  };
  if (!shown) {
    return TavrinPageScaffold{.child = Column{.gap = 16, .children = {TavrinPageHeader{.title = "Close Session"},
                                                                      Center{.child = Text{.text = "No active session found."}}}}};
  }
  // Refers to the local copy, so it is valid only during this build; the button's callback
  // captures plain copies of the id and amount instead.
  const POSSession& s = *shown;
  const std::optional<double> counted = _enteredCashCount();

  Nodes summary{summaryRow("Session #", s.sessionNumber), summaryRow("Register", s.registerName),
                summaryRow("Opened By", s.openedByName), summaryRow("Opened At", openedAtText(s.openedAt)),
                summaryRow("Total Orders", std::to_string(s.orderCount)),
                Divider{}, summaryRow("Cash Sales", PriceFormatter::format(s.totalCashSales), kGreen),
                summaryRow("Opening Float", PriceFormatter::format(s.openingCash))};
  // The approved movements are shown only from the server's copy. Purchase advances are already
  // part of Cash Out, so their row is a detail and must not be added to it again.
  if (server && server->approvedDrawer) {
    summary.push_back(summaryRow("Approved Cash In", PriceFormatter::format(server->approvedDrawer->cashIn)));
    summary.push_back(summaryRow("Approved Cash Out", PriceFormatter::format(server->approvedDrawer->cashOut)));
    if (server->approvedDrawer->purchaseAdvances > 0) {
      summary.push_back(summaryRow("Purchase Advances (included in Cash Out)",
                                   PriceFormatter::format(server->approvedDrawer->purchaseAdvances)));
    }
  }
  // Three states: the server's amount, a failed read, or a read still under way.
  const std::string expected = server ? PriceFormatter::format(server->expectedCash)
                                      : serverFailed ? "Unavailable" : "Calculating…";
  summary.push_back(summaryRow("Expected Cash", expected, std::nullopt, true));

  Nodes children{TavrinPageHeader{.title = "Close Session",
                                  .actions = {PageActionButton{.icon = "arrow_back", .label = "Back", .onPressed = back}}},
                 TavrinSectionCard{.child = Column{.gap = 8, .children = std::move(summary)}}};
  // A blank field shows no error. The empty setState on each edit below only forces a rebuild,
  // which parses the text again and refreshes the error, the variance and the button.
  const bool invalid = !trimText(counted_.text()).empty() && !counted;
  children.push_back(TextField{.controller = &counted_,
                               .label = "Actual Cash in Drawer",
                               .helper = "Enter all cash counted in the drawer, including the opening float.",
                               .error = invalid ? "Enter a valid cash amount with up to two decimal places." : "",
                               .prefix = PriceFormatter::inputPrefix().empty() ? Node{} : Node{Text{.text = PriceFormatter::inputPrefix()}},
                               .suffix = PriceFormatter::inputSuffix().empty() ? Node{} : Node{Text{.text = PriceFormatter::inputSuffix()}},
                               .onChanged = [this](const std::string&) { setState([] {}); }});
  // No variance is shown until the server's expected cash is known, as the local copy is not used
  // for it.
  if (counted && server) {
    const CashVariance kind = classifyCashVariance(cashVarianceCents(*counted, server->expectedCash));
    // Compared in whole cents and shown without a sign, since the label gives the direction: 97.50
    // counted against 100.00 expected is 250 cents apart and reads 2.50.
    const double variance = std::fabs(static_cast<double>(cashVarianceCents(*counted, server->expectedCash)) / 100.0);
    const char* label = kind == CashVariance::overage ? "Cash Overage" : kind == CashVariance::shortage ? "Cash Shortage" : "Balanced";
    const Color colour = kind == CashVariance::overage ? kAmber : kind == CashVariance::shortage ? kRed : kGreen;
    children.push_back(TavrinSectionCard{
        .child = Row{.gap = 12,
                     .children = {Icon{.name = kind == CashVariance::balanced ? "check_circle" : "warning", .color = colour},
                                  Column{.gap = 2,
                                         .children = {Text{.text = label, .style = {.weight = 700, .color = colour}},
                                                      Text{.text = "Variance: " + PriceFormatter::format(variance)}}}}}});
  }
  children.push_back(TavrinSectionCard{
      .child = Column{.gap = 8,
                      .children = {summaryRow("Gross sales", PriceFormatter::format(s.totalSales), kGreen, true),
                                   summaryRow("Cash Sales", PriceFormatter::format(s.totalCashSales)),
                                   summaryRow("Card Sales", PriceFormatter::format(s.totalCardSales)),
                                   summaryRow("Mobile Money", PriceFormatter::format(s.totalMobileMoneySales)), Divider{},
                                   summaryRow("Refunds", PriceFormatter::format(s.totalRefunds), kRed),
                                   summaryRow("Net sales", PriceFormatter::format(s.netSales)),
                                   summaryRow("Discounts", PriceFormatter::format(s.totalDiscounts), kAmber)}},
      .title = "Sales Summary"});
  children.push_back(TextField{.controller = &notes_, .label = "Closing Notes (optional)",
                               .hint = "Any notes for this session...", .maxLines = 3});
  // Needs a readable count and a session id, but not the server's figures, so a close can be sent
  // while the expected cash is still being read.
  const bool enabled = !busy_ && counted && s.id;
  // The zero fallbacks here and for the amount are never sent, because the button has no action
  // unless both values are present.
  const std::int64_t sessionId = s.id.value_or(0);
  const double amount = counted.value_or(0);
  children.push_back(Button{.key = "close-session",
                            .label = busy_ ? "Closing Session..." : "Close Session",
                            .icon = busy_ ? "" : "stop_circle",
                            .onPressed = enabled ? std::function<void()>([this, sessionId, amount] {
                              ui::spawnFor(*this, _closeSession(sessionId, amount), "closing the session");
                            })
                                                 : std::function<void()>{},
                            .loading = busy_,
                            .background = kRed,
                            .foreground = Color::rgb(0xFFFFFF),
                            .expand = true});
  return TavrinPageScaffold{.child = Column{.gap = 16, .children = std::move(children)}};
}
