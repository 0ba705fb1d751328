/*
 * Builds the drawer cash page from one of two sources: the current session's movements held by the
 * drawer notifier, or, for managers with the switch on, one page of the history provider. Loads
 * for the session go through loadCurrent, which is called at start, on change notices, after an
 * outage, on refresh and when build sees a different session id. Recording runs in a bottom sheet
 * that validates, picks the movement type, sends the entry under a reusable key and closes with
 * the created movement; the page then reloads and reports the status. Work that resumes after an
 * await or a posted call checks a lifetime token before touching the widget, because the user may
 * have left meanwhile.
 */
#include "screens/pos_session/cash_movements_screen.hpp"

#include "core/components/filtered_list.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/sync_service.hpp"
#include "providers/current_session_provider.hpp"
#include "providers/pos_session_providers.hpp"
#include "providers/tenant_read.hpp"
#include "screens/pos_session/session_ui.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/purchase_advance_picker.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"
#include "ui/ui.hpp"

namespace {

using session_ui::kAmber;
using session_ui::kBlue;
using session_ui::kGreen;
using session_ui::kRed;

const ScreenRegistration<CashMovementsScreen> kCashMovementsScreen{ScreenModule::cashSessions};

// One page of the drawer log over every session; reloads on drawer change notices, on a business switch
// and on another signed-in user.
const state::FutureProviderFamily<CashMovementPage, int> _cashMovementHistoryProvider{
    TenantReadOf<posSessionRepositoryProvider, &POSSessionRepository::getCashMovementHistory, "cash_movement",
                 &authProvider>{},
    {.name = "cashMovementHistory", .autoDispose = true}};

// With nobody signed in this is false, so the page falls back to the session view.
bool hasManagerRights(const AuthState& auth) {
  return auth.user && auth.user->hasAnyPermission({"manage_settings", "approve_session", "view_cashreconciliation"});
}

std::string createdText(Timestamp instant) { return formatLocalMediumDate(instant) + " " + formatLocalClock(instant); }

// The tile is an Expanded, so it has to sit directly in a Row or Column; the three used on the
// page share the row's width equally.
ui::Node summaryTile(ui::BuildContext& context, std::string icon, double amount, std::string label, ui::Color colour) {
  using namespace ui;
  return Expanded{.child = Box{.padding = EdgeInsets::all(14),
                              .color = colour.withOpacity(0.08),
                              .border = {colour.withOpacity(0.3), 1},
                              .radius = BorderRadius::all(12),
                              .child = Column{.gap = 6,
                                              .mainAxisSize = MainAxisSize::min,
                                              .children = {Icon{.name = std::move(icon), .size = 20, .color = colour},
                                                           Text{.text = PriceFormatter::formatCompact(amount),
                                                                .style = {.size = 18, .weight = 700, .color = colour}},
                                                           Text{.text = std::move(label),
                                                                .style = {.size = 12, .color = context.theme().colors.onSurfaceVariant}}}}}};
}

// The container is borrowed through a raw pointer, so it must outlive the sheet; `kind` is owned,
// so the sheet doesn't depend on the caller's string.
struct EntrySheetProps {
  std::string kind;  // "cash_in" or "cash_out"
  state::Container* providers = nullptr;  // the page's: pop-ups live above the provider scope
};

// The record-entry sheet: validates, records through the drawer state and closes with the movement.
class EntrySheet final : public ui::StatefulViewOf<EntrySheetProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> submit();
  async::Task<void> chooseAdvance();
  bool cashIn() const { return props().kind == "cash_in"; }
  template <typename P>
  decltype(auto) read(const P& provider) {
    return props().providers->read(provider);
  }

  ui::TextController amount_;
  ui::TextController reason_;
  // Combined with `kind` this picks the movement type in submit: unticked sends `kind` itself,
  // ticked sends a purchase advance for cash out or a purchase return for cash in.
  bool purchase_ = false;
  // Survives unticking the checkbox, so ticking it again shows the earlier choice; submit sends it
  // only for a purchase return.
  std::optional<PurchaseAdvanceOption> advance_;
  // Blocks a second submit and disables the inputs. It is reset on every failure that leaves the
  // sheet open, and left set after success because the sheet is closing.
  bool submitting_ = false;
  // One entry, one key: pressed again after an answer that never came, the same entry goes under it.
  WriteKey key_{[] { return POSSessionRepository::newCashMovementKey(); }};
};

// Offers the purchase advances for the current session and does nothing when there is no session
// with an id. Leaving the picker without a choice keeps the advance picked before. The session
// state is a reference into the provider, so it is read only before the await.
async::Task<void> EntrySheet::chooseAdvance() {
  const auto alive = lifetime();
  const auto& current = read(currentSessionProvider);
  if (!current.session || !current.session->id) co_return;
  async::Task<std::optional<PurchaseAdvanceOption>> pick = pickPurchaseAdvance(context(), current.session->id);
  const auto chosen = co_await std::move(pick);
  if (alive.alive() && chosen) setState([&] { advance_ = chosen; });
}

// Checks run in a fixed order, each ending with its own message, and nothing is sent until all
// have passed. From there the entry is either recorded, which closes the sheet, or refused, which
// leaves the typed values in place for another try.
async::Task<void> EntrySheet::submit() {
  // Declared first so that it lives in the coroutine frame until the very end, across the await
  // and through every early return.
  const ui::PopupHold heldOpen(context());
  // There is no await between this test and the line that sets the flag, so two quick presses on
  // the same loop can't both get through.
  if (submitting_) co_return;
  const auto alive = lifetime();
  const auto amount = readTypedAmount(amount_.text());
  // Zero and negative amounts are refused because the direction is carried by the movement type,
  // not by the sign: taking out 20 is sent as 20 with a cash-out type.
  if (!amount || *amount <= 0) {
    ui::showSnackBar(context(), ui::SnackBar{.message = "Enter a valid amount"});
    co_return;
  }
  const std::string reason = trimText(reason_.text());
  if (reason.empty()) {
    ui::showSnackBar(context(), ui::SnackBar{.message = "Reason is required"});
    co_return;
  }
  // Only a return has to name an advance; taking cash to buy stock creates a new one and needs no
  // choice. An option whose id is zero or less counts as not chosen.
  if (cashIn() && purchase_ && !(advance_ && advance_->id > 0)) {
    ui::showSnackBar(context(), ui::SnackBar{.message = "Choose the drawer cash you are returning."});
    co_return;
  }
  setState([&] { submitting_ = true; });
  const auto& current = read(currentSessionProvider);
  // The session may have ended while the sheet was open, so it is looked up at submit time instead
  // of being passed in when the sheet opens.
  if (!current.session || !current.session->id) {
    setState([&] { submitting_ = false; });
    ui::showSnackBar(context(), ui::SnackBar{.message = "No active session found"});
    co_return;
  }
  // Copied out of the provider's state, since the reference must not be relied on once the
  // coroutine has been suspended.
  const std::int64_t sessionId = *current.session->id;
  // For kind "cash_out" the ticked box gives "purchase_advance"; for "cash_in" it gives
  // "purchase_return"; without the tick the type is "cash_out" or "cash_in" as it stands.
  const std::string type = purchase_ ? (cashIn() ? "purchase_return" : "purchase_advance") : props().kind;
  // If the user picks an advance and then unticks the box, the type is "cash_in" and the leftover
  // choice is dropped here instead of being attached to an ordinary entry.
  const std::optional<std::int64_t> advanceId = type == "purchase_return" && advance_ ? std::optional(advance_->id) : std::nullopt;
  // Describes the entry for the key, so it has to hold every value that the user can change on the
  // sheet. A missing advance is written as an explicit null, which keeps the shape the same for
  // all types. A new input that is sent to the server belongs here as well.
  const nlohmann::json entry{{"movement_type", type}, {"amount", *amount}, {"reason", reason},
                                   {"purchase_advance_id", advanceId ? nlohmann::json(*advanceId) : nlohmann::json()}};
  const KeyedCreate attempt = keyedCreate(key_, entry);
  // Without a key nothing is sent. The user is told that the entry may already have been recorded,
  // and the sheet stays open.
  if (!attempt.key) {
    setState([&] { submitting_ = false; });
    feedback::showRed(context(), kCreateMayHaveBeenRecorded);
    co_return;
  }
  // Two separate results: `failure` is the text to show, while `failed` holds the exception that
  // the notifier hands back through its pointer, used to judge whether the write may have gone
  // through.
  std::string failure;
  std::exception_ptr failed;
  try {
    CashMovementsNotifier& notifier = read(cashMovementsProvider.notifier());
    // Shares ownership of the notifier for the length of the call; without it the plain reference
    // could dangle if the provider were disposed during the await.
    const auto keep = notifier.shared_from_this();
    const auto created = co_await notifier.createCashMovement(sessionId, type, *amount, reason, advanceId, *attempt.key, &failed);
    // Comes before the key is settled, because `key_` is a member of the sheet and must not be
    // touched once the sheet is gone.
    if (!alive.alive()) co_return;
    // The key is settled only when there is a result to judge, either a movement or a captured
    // exception. When neither came back it is left as it was.
    if (created || failed) settleCreate(key_, failed, kAnyReadBack);
    if (created) {
      // Hands the movement to the page, which is waiting on the sheet and uses its status to word
      // the final message.
      ui::closePopup(context(), *created);
      co_return;
    }
    failure = notifier.lastWrite().errorOr("Could not record the movement");
  } catch (const std::exception& error) {
    failure = failureText(error, FailedWork::write);
  }
  // Needed a second time because the catch branch arrives here without having passed the check
  // after the await.
  if (!alive.alive()) co_return;
  // When it is unknown whether the write arrived, the error's own text could make the user believe
  // nothing was recorded and enter the cash twice, so it is replaced.
  if (failed && writeOutcomeOf(failed) == WriteOutcome::unknown) failure = kMayHaveBeenRecorded;
  feedback::showRed(context(), CashMovementsScreen::_friendlyError(failure));
  // Unlocks the form with the amount, reason and choices still filled in, so the same entry can be
  // sent again.
  setState([&] { submitting_ = false; });
}

// The sheet has one layout for both directions; `in` switches the wording, icon and colour. Each
// input is disabled while submitting, so the values on screen stay the ones that were sent.
ui::Node EntrySheet::build(ui::BuildContext& context) {
  using namespace ui;
  const bool in = cashIn();
  const Color tone = in ? kGreen : kRed;
  Nodes children{Text{.text = in ? "Record Cash In" : "Record Cash Out", .style = context.theme().text.titleMedium.merge({.weight = 700})},
                 Text{.text = in ? "Use this when physical cash is added to the drawer outside a sale, such as extra float."
                                 : "Use this when physical cash is removed from the drawer outside a sale, such as a safe drop or petty cash.",
                      .style = {.size = 13, .color = context.theme().colors.onSurfaceVariant}},
                 Checkbox{.key = "purchase-flag",
                          .value = purchase_,
                          .onChanged = [this](bool on) { setState([&] { purchase_ = on; }); },
                          .enabled = !submitting_,
                          .label = in ? "Return unused purchase cash" : "Take cash to buy stock"}};
  // Shown under the same condition on which submit demands an advance; the two have to change
  // together, or the user could be asked for a choice that has no control.
  if (in && purchase_) {
    children.push_back(Tappable{.key = "choose-advance",
                                .onTap = [this] { ui::spawnFor(*this, chooseAdvance(), "choosing a purchase advance"); },
                                .label = "Choose drawer cash",
                                .enabled = !submitting_,
                                .child = Box{.padding = EdgeInsets::all(12),
                                             .border = {context.theme().dividerColor, 1},
                                             .radius = BorderRadius::all(10),
                                             .child = Row{.gap = 8,
                                                          .children = {Icon{.name = "account_balance_wallet", .size = 18},
                                                                       Expanded{.child = Text{.text = advance_ ? advance_->label : "Choose drawer cash"}},
                                                                       Icon{.name = "chevron_right", .size = 18}}}}});
  }
  // The currency sign may stand before or after the number, so whichever side is empty gets an
  // empty node instead of a blank text.
  const std::string prefix = PriceFormatter::inputPrefix();
  const std::string suffix = PriceFormatter::inputSuffix();
  children.push_back(TextField{.key = "entry-amount",
                               .controller = &amount_,
                               .label = PriceFormatter::withCurrency("Amount") + " *",
                               .prefix = prefix.empty() ? Node{} : Node{Text{.text = prefix}},
                               .suffix = suffix.empty() ? Node{} : Node{Text{.text = suffix}},
                               .prefixIcon = in ? "add" : "remove",
                               .enabled = !submitting_});
  children.push_back(TextField{.key = "entry-reason", .controller = &reason_, .label = "Reason *", .enabled = !submitting_,
                               .multiline = true, .maxLines = 3});
  children.push_back(Text{.text = "Your workflow determines who approves this entry. Approved entries update the drawer balance.",
                          .style = {.size = 12, .color = context.theme().colors.onSurfaceVariant}});
  children.push_back(Button{.key = "submit-entry",
                            .label = "Submit cash entry",
                            .onPressed = [this] { ui::spawnFor(*this, submit(), "recording a cash movement"); },
                            .enabled = !submitting_,
                            .loading = submitting_,
                            .background = tone,
                            .foreground = Color::rgb(0xFFFFFF),
                            .expand = true});
  return Box{.padding = EdgeInsets::all(20),
                                       .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                       .mainAxisSize = MainAxisSize::min, .children = std::move(children)}};
}

}  // namespace

// The prefixes are removed one after the other, "Exception:" first, so "Exception: Error: Drawer
// closed" becomes "Drawer closed", while "Error: Exception: x" keeps its inner "Exception: x". The
// prefix match is case-sensitive, but the search for "unknown error" is not and finds it anywhere
// in the text. A text that holds nothing but a prefix ends up empty and gets the fixed sentence
// too.
std::string CashMovementsScreen::_friendlyError(const std::string& text) {
  std::string out = trimText(text);
  if (startsWith(out, "Exception:")) out = trimText(out.substr(10));
  if (startsWith(out, "Error:")) out = trimText(out.substr(6));
  if (out.empty() || lowerText(out).find("unknown error") != std::string::npos) {
    return "Could not record the cash drawer movement. Check that the session is still open and try again.";
  }
  return out;
}

// Any status other than the three named reads as "Approved". movementRow picks its colour from the
// same statuses in a chain of its own, and _showAddMovement words its message from them, so a new
// status needs a case in all three places.
std::string CashMovementsScreen::statusLine(const CashMovement& movement) {
  const std::string label = movement.status == "pending"    ? "Pending approval"
                            : movement.status == "rejected" ? "Rejected"
                            : movement.status == "queued"   ? "Waiting to sync"
                                                            : "Approved";
  // An advance that has no id yet falls through to the plain label.
  if (movement.movementType == "purchase_advance" && movement.id) {
    return "Purchase advance #" + std::to_string(*movement.id) + " ? " + label;
  }
  return label;
}

// Folds two cases into one empty result: no session at all, and a session that has no id.
std::optional<std::int64_t> CashMovementsScreen::currentSessionId() {
  const auto& current = read(currentSessionProvider);
  if (!current.session || !current.session->id) return std::nullopt;
  return current.session->id;
}

// Starts a load of the current session's movements and returns without waiting for it. With no
// session it changes nothing.
void CashMovementsScreen::loadCurrent(bool silent) {
  const auto id = currentSessionId();
  if (!id) return;
  // Recorded before the load starts, not when it finishes: build compares against this value, and
  // would otherwise queue another load on each rebuild while the first is still running.
  loadedSessionId_ = id;
  CashMovementsNotifier& notifier = read(cashMovementsProvider.notifier());
  ui::spawnFor(*this, notifier.loadCashMovements(*id, silent), "loading cash movements");
}

// Drops only the page being shown, and watching it in build fetches it again.
void CashMovementsScreen::reloadHistoryPage() { container().invalidate(_cashMovementHistoryProvider(page_)); }

// Sets up the three triggers that don't come from the user: change notices, the return of the
// server and the first load. The history pages follow change notices through their own provider,
// so the listener here reloads only the session's movements.
void CashMovementsScreen::initState() {
  changes_ = SyncService::instance().changesFor("cash_movement").listen([this, alive = lifetime()](RealtimeEvent) {
    if (!alive.alive()) return;
    // Passing through the debouncer turns a burst of notices, such as several approvals in a row,
    // into one silent reload. The lifetime is tested again inside because the delayed call can run
    // after the page is gone.
    merge_.call([this, alive] {
      if (alive.alive()) loadCurrent(true);
    });
  });
  // Back from an outage, or the entries that waited on the device sent: one listed as waiting to sync gives
  // way to the server's.
  serverReturn_.start(lifetime(), [this] {
    // The history page is refreshed only when it is the one on screen; the session's movements are
    // reloaded in both views.
    if (hasManagerRights(read(authProvider)) && !currentSessionOnly_) reloadHistoryPage();
    loadCurrent(false);
  });
  // Posted so that the load begins after initState has returned. If the session isn't known yet,
  // this call does nothing and build starts the load once the session appears.
  async::Loop::current().post([this, alive = lifetime()] {
    if (alive.alive()) loadCurrent(false);
  });
}

// Besides ending the subscription and the server watch, this drops a merged reload that is still
// waiting for its delay.
void CashMovementsScreen::dispose() {
  changes_.cancel();
  serverReturn_.stop();
  merge_.cancel();
}

// Two colours with separate meanings: `tone` follows the direction of the cash and `statusTone`
// the approval state, so a pending cash-in is green with an amber status line.
ui::Node CashMovementsScreen::movementRow(ui::BuildContext& context, const CashMovement& movement, bool allSessions) {
  using namespace ui;
  const Color muted = context.theme().colors.onSurfaceVariant;
  const bool in = movement.isCashIn();
  const Color tone = in ? kGreen : kRed;
  Nodes lines{Text{.text = movement.reason, .style = {.weight = 700}, .maxLines = 2},
              Text{.text = "By " + movement.performedByName + " \u00b7 " + createdText(movement.createdAt), .style = {.size = 12, .color = muted}}};
  if (allSessions) {
    std::string where = movement.registerName;
    // An entry without a session number falls back to the id: register "Front" and session id 42
    // give "Front · Session 42", and with no register name just "Session 42".
    const std::string session = "Session " + (movement.sessionNumber.empty() ? std::to_string(movement.sessionId) : movement.sessionNumber);
    where = where.empty() ? session : where + " \u00b7 " + session;
    lines.push_back(Text{.text = where, .style = {.size = 12, .color = muted}});
  }
  const Color statusTone = movement.status == "pending" || movement.status == "queued" ? kAmber
                           : movement.status == "rejected"                             ? kRed
                                                                                       : kGreen;
  lines.push_back(Text{.text = statusLine(movement), .style = {.size = 12, .weight = 600, .color = statusTone}});
  // The amount is printed with a sign taken from the direction, since the stored value doesn't
  // carry it for entries recorded here.
  return TavrinSectionCard{
      .child = Row{.gap = 12,
                   .children = {Box{.width = 40, .height = 40, .alignment = alignment::center, .color = tone.withOpacity(0.12),
                                    .radius = BorderRadius::all(10), .child = Icon{.name = in ? "add" : "remove", .color = tone}},
                                Expanded{.child = Column{.gap = 3, .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}},
                                Text{.text = std::string(in ? "+" : "-") + " " + PriceFormatter::format(movement.amount),
                                     .style = {.weight = 700, .color = tone}}}},
      .padding = EdgeInsets::all(12)};
}

// Opens the entry sheet and waits for it to close. `kind` is taken by value because the coroutine
// goes on using it after the button's callback has returned. Dismissing the sheet gives no
// movement, so there is neither a reload nor a message.
async::Task<void> CashMovementsScreen::_showAddMovement(std::string kind) {
  const auto alive = lifetime();
  ui::SheetOptions options{};
  // The address is taken here, on the page, since the sheet can't reach this container through its
  // own context.
  state::Container* providers = &container();
  ui::OverlayBuilder content = [kind, providers](ui::BuildContext&) -> ui::Node {
    // The sheet's own messages show inside it.
    return ui::SnackBarHost{.child = ui::view<EntrySheet>(EntrySheetProps{.kind = kind, .providers = providers})};
  };
  const auto created = co_await ui::showBottomSheet<CashMovement>(context(), options, std::move(content));
  if (!alive.alive() || !created) co_return;
  // The list is reloaded before the message appears, so the new entry can be seen when the user
  // reads about it. If the session has ended meanwhile, the reload is skipped but the message is
  // still shown.
  if (const auto id = currentSessionId()) {
    CashMovementsNotifier& notifier = read(cashMovementsProvider.notifier());
    const auto keep = notifier.shared_from_this();
    co_await notifier.loadCashMovements(*id);
    if (!alive.alive()) co_return;
  }
  // A queued entry is still on the device and a pending one awaits a decision; only the remaining
  // case may be announced as recorded.
  const std::string message = created->status == "queued"    ? "Cash entry saved offline. It will be submitted when you reconnect."
                              : created->status == "pending" ? "Cash entry submitted for approval."
                                                             : "Cash entry approved and recorded.";
  ui::SnackBar bar = kind == "cash_in" ? AppSnackBar::success(message) : AppSnackBar::info(message);
  ui::showSnackBar(context(), std::move(bar));
}

// Chooses the source first, reduces both to the same rows, loading, failed and next-page values,
// and then lays out the page from those. The drawer state is watched in the all-sessions view too,
// so switching back has its data at hand.
ui::Node CashMovementsScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const AuthState& auth = watch(authProvider);
  const CurrentSessionState& current = watch(currentSessionProvider);
  const CashMovementsState& drawer = watch(cashMovementsProvider);
  const bool manager = hasManagerRights(auth);
  // The flag starts as false, so managers open on all sessions; everyone else gets the session
  // view whatever the flag says.
  const bool allSessions = manager && !currentSessionOnly_;
  const std::optional<std::int64_t> sessionId = current.session ? current.session->id : std::nullopt;
  // Catches a session that opened or changed after the page did. The load is posted instead of
  // started in the middle of a build, and the ids are compared again when it runs: on first
  // opening, the load posted by initState has usually set the id by then, and this one does
  // nothing.
  if (sessionId && sessionId != loadedSessionId_) {
    async::Loop::current().post([this, alive = lifetime()] {
      if (alive.alive() && currentSessionId() != loadedSessionId_) loadCurrent(false);
    });
  }

  std::vector<CashMovement> rows;
  bool loading = false;
  bool failed = false;
  std::string failure;
  bool hasNext = false;
  if (allSessions) {
    const auto& page = watch(_cashMovementHistoryProvider(page_));
    loading = page.isLoading();
    failed = page.hasError();
    // Rows are taken only from a settled page, so during a reload the list gives way to the
    // loading indicator instead of showing old entries.
    if (!loading && !failed && page.valueOrNull()) {
      rows = page.valueOrNull()->movements;
      hasNext = page.valueOrNull()->hasNext;
    }
  } else {
    // The notifier can still hold the movements of the session before until the new load arrives.
    // Filtering by id keeps them out of the list and the totals; without a session nothing matches
    // and the list is empty.
    for (const auto& movement : drawer.movements) {
      if (sessionId && movement.sessionId == *sessionId) rows.push_back(movement);
    }
    loading = drawer.isLoading;
    failed = drawer.error.has_value();
  }

  // Captures the view chosen in this build, so the button refreshes the source that is on screen.
  const auto refresh = [this, allSessions]() {
    if (allSessions) {
      reloadHistoryPage();
    } else {
      loadCurrent(false);
    }
  };
  Nodes children{TavrinPageHeader{.icon = "payments", .title = "Drawer Cash Log",
                                  .actions = {WorkspaceRefreshButton{.tooltip = "Refresh", .onPressed = refresh}}}};
  if (manager) {
    // Going back to page 1 matters because a page number reached earlier would otherwise be reused
    // when the switch is turned on again.
    children.push_back(Switch{.key = "all-sessions", .value = allSessions, .onChanged = [this](bool on) {
                                setState([&] {
                                  currentSessionOnly_ = !on;
                                  page_ = 1;
                                });
                              },
                              .label = "All sessions"});
  }
  if (!allSessions) {
    // The totals come from the session's full rows, before the list's search and filters, so
    // narrowing the list doesn't change them. They are left out of the all-sessions view, where
    // the rows are just one page.
    std::vector<CashMovement> counted = rows;
    const CashMovementTotals totals = approvedTotals(counted);
    children.push_back(Row{.gap = 12,
                           .children = {summaryTile(context, "south_west", totals.cashIn, "Cash In", kGreen),
                                        summaryTile(context, "north_east", totals.cashOut, "Cash Out", kRed),
                                        summaryTile(context, "account_balance_wallet", totals.net(), "Net",
                                                    totals.cashIn >= totals.cashOut ? kBlue : kRed)}});
    children.push_back(TavrinSectionCard{
        .child = Text{.text = "Sales are recorded automatically. Use cash movements only for real drawer actions like opening float "
                              "top-ups, safe drops, cash pickups, petty cash, or other drawer adjustments. Approve or reject pending "
                              "entries in Workflows before closing the session.",
                      .style = {.size = 13}},
        .title = "Tracks cash added or removed outside sales",
        .icon = "info"});
    // Entries can be added only to an open session; a closed one still shows its rows and totals.
    if (current.session && current.session->isOpen()) {
      children.push_back(Row{.gap = 12,
                             .children = {Expanded{.child = Button{.key = "cash-in", .label = "Cash In", .icon = "add",
                                                                   .onPressed = [this] { ui::spawnFor(*this, _showAddMovement("cash_in"), "recording cash in"); },
                                                                   .background = kGreen, .foreground = Color::rgb(0xFFFFFF), .expand = true}},
                                          Expanded{.child = Button{.key = "cash-out", .label = "Cash Out", .icon = "remove",
                                                                   .onPressed = [this] { ui::spawnFor(*this, _showAddMovement("cash_out"), "recording cash out"); },
                                                                   .background = kRed, .foreground = Color::rgb(0xFFFFFF), .expand = true}}}});
    }
  }
  // The order decides what is seen: loading comes first, an error is shown only when there are no
  // rows to fall back on, and the empty message means that a load ended without error and without
  // entries.
  if (loading) {
    children.push_back(LoadingWidget{});
  } else if (failed && rows.empty()) {
    children.push_back(Center{.child = Text{.key = "load-failed", .text = "Could not load drawer cash entries."}});
  } else if (!rows.empty()) {
    // Search and filters work on the rows already loaded, not on the server, so in the
    // all-sessions view they cover the current page only, as the hint says.
    children.push_back(FilteredList<CashMovement>{
        .items = rows,
        .searchTexts = [](const CashMovement& m) { return ListSearchValues{m.reason, m.performedByName, m.sessionNumber, m.registerName}; },
        .builder = [this, allSessions](BuildContext& c, const std::vector<CashMovement>& shown) -> Node {
          Nodes list;
          for (const auto& movement : shown) list.push_back(movementRow(c, movement, allSessions));
          return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(list)};
        },
        .searchHint = allSessions ? "Filter this page" : "Find by reason or person",
        .filters = {{.label = "Cash in", .test = [](const CashMovement& m) { return m.isCashIn(); }},
                    {.label = "Cash out", .test = [](const CashMovement& m) { return !m.isCashIn(); }}},
        .horizontalPadding = 0,
        .shrinkWrap = true});
  } else {
    children.push_back(EmptyStateWidget{.icon = "payments", .title = "No drawer cash entries",
                                        .message = allSessions ? "Cash movements from all registers and sessions appear here."
                                                               : "Record cash added to or removed from the drawer outside sales."});
  }
  // The pager is hidden when page 1 is also the last. Beyond page 1 it stays even if the page
  // turns out empty or fails, so that "Previous page" still leads back. Both buttons are off while
  // loading, which keeps quick presses from running past the last page.
  if (allSessions && (page_ > 1 || hasNext)) {
    children.push_back(Row{.gap = 12,
                           .mainAxisAlignment = MainAxisAlignment::center,
                           .children = {Button{.key = "previous-page", .label = "Previous page", .variant = ButtonVariant::outlined,
                                               .onPressed = [this] { setState([&] { --page_; }); }, .enabled = page_ > 1 && !loading},
                                        Text{.text = "Page " + std::to_string(page_)},
                                        Button{.key = "next-page", .label = "Next page", .variant = ButtonVariant::outlined,
                                               .onPressed = [this] { setState([&] { ++page_; }); }, .enabled = hasNext && !loading}}});
  }
  (void)failure;
  return TavrinPageScaffold{.child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(children)}};
}
