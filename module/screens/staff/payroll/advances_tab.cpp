/*
 * Lists a business's or one member's advances and loans and carries out the steps that move them
 * from request to repayment. Free functions decide which filter an advance falls under, which
 * actions its stage and the user's rights allow, and what the totals are; build() and listView()
 * turn those into cards. A pressed action goes through perform() to a flow that asks what it needs
 * and, for all but the instalment change, hands its request to _run. There busy_ lets one step run
 * at a time and the payroll is refreshed afterwards. A pay-out also goes under a WriteKey, so that
 * a repeat after a lost answer first checks what became of it.
 */
#include "screens/staff/payroll/advances_tab.hpp"

#include <fmt/format.h>

#include "core/components/page_states.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/payroll_provider.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/reason_dialog.hpp"
#include "screens/shared/shown_failure.hpp"
#include "screens/staff/components/staff_reload.hpp"
#include "screens/staff/components/staff_ui.hpp"
#include "screens/staff/payroll/advance_dialog.hpp"
#include "screens/staff/payroll/payroll_dialogs.hpp"
#include "ui/lists.hpp"
#include "ui/overlay.hpp"

namespace {

// Fixed colours rather than theme ones, so they are the same in light and dark mode.
const ui::Color kAdvanceAmber = ui::Color::rgb(0xF59E0B);
const ui::Color kAdvanceGreen = ui::Color::rgb(0x10B981);
const ui::Color kAdvanceRed = ui::Color::rgb(0xEF4444);
const ui::Color kAdvanceViolet = ui::Color::rgb(0x7C3AED);
const ui::Color kAdvanceBlue = ui::Color::rgb(0x3B82F6);

// True for the stages in which money has gone out and is coming back or has come back; the card
// shows the pay-out day, the repaid sum and the balance for these.
bool advanceRepaying(const SalaryAdvance& advance) { return advance.status == "active" || advance.status == "settled"; }

// A small label above a bold value, the building block of the row of figures on a card.
ui::Node advanceFact(ui::BuildContext& context, const std::string& label, const std::string& value) {
  const ui::Theme& theme = context.theme();
  return ui::Column{.gap = 2,
                    .crossAxisAlignment = ui::CrossAxisAlignment::start,
                    .mainAxisSize = ui::MainAxisSize::min,
                    .children = {ui::Text{.text = label, .style = {.size = 11, .color = theme.colors.onSurfaceVariant}},
                                 ui::Text{.text = value, .style = {.size = 13, .weight = 700, .color = theme.colors.onSurface}}}};
}

// The pay-out itself, settling its key with what became of the attempt.
async::Task<void> advancePaidOut(std::shared_ptr<PayrollRepository> repository, std::int64_t id, PayrollPayment payment,
                                 std::string key, WriteKey* keys, async::LifetimeToken alive) {
  // The parameters are taken by value so that the coroutine owns them while it waits. `keys` is
  // the exception: it points into the tab, so it is used just while `alive` says that the tab
  // still exists.
  try {
    co_await repository->payOutAdvance(id, localDateOf(payment.date), payment.method, payment.reference, key);
    if (alive.alive()) keys->settle(WriteOutcome::recorded);
  } catch (...) {
    // The kind of failure decides what the key remembers: after an unknown outcome the next
    // pay-out has to read back first.
    if (alive.alive()) keys->settle(writeOutcomeOf(std::current_exception()));
    // Thrown on so that _run can show the failure; this function settles the key and nothing else.
    throw;
  }
}

// The answered advance is not kept: the tab reloads instead.
async::Task<void> advanceIgnored(async::Task<SalaryAdvance> call) { co_await std::move(call); }

}  // namespace

// The order is that of the chips, and advanceStageFilter relies on it too: "all" has to stay last,
// since it matches everything and would hide the filters after it.
const std::vector<std::pair<std::string, std::string>>& advanceFilters() {
  static const std::vector<std::pair<std::string, std::string>> filters{{"review", "To review"},
                                                                        {"active", "Being repaid"},
                                                                        {"settled", "Repaid"},
                                                                        {"closed", "Declined / cancelled"},
                                                                        {"all", "All"}};
  return filters;
}

// The "review" and "closed" filters cover two statuses each. A filter that is not listed here,
// "all" among them, lets everything through, so an advance with an unfamiliar status can still be
// found there.
bool advanceMatches(const SalaryAdvance& advance, std::string_view filter) {
  const std::string& s = advance.status;
  if (filter == "review") return s == "requested" || s == "approved";
  if (filter == "active") return s == "active";
  if (filter == "settled") return s == "settled";
  if (filter == "closed") return s == "rejected" || s == "cancelled";
  return true;
}

// Keeps the current filter when the advance is visible under it, else takes the first one that
// shows it. With "settled" chosen, a new "active" advance turns the chip to "active"; with "all"
// chosen nothing changes.
std::string advanceStageFilter(const std::string& status, const std::string& current) {
  // A stand-alone advance with just the status set is enough, because advanceMatches reads no
  // other field.
  SalaryAdvance advance;
  advance.status = status;
  if (advanceMatches(advance, current)) return current;
  for (const auto& [filter, label] : advanceFilters()) {
    if (advanceMatches(advance, filter)) return filter;
  }
  return current;
}

// Money is summed over active advances alone: balances of 300 and 500 with instalments of 100 and
// 50 give 800 to recover and 150 per pay run. Requested and approved ones are counted as work to
// review but add nothing to the sums.
AdvanceFigures advanceFigures(const std::vector<SalaryAdvance>& advances) {
  AdvanceFigures figures;
  for (const SalaryAdvance& advance : advances) {
    if (advance.isRequested() || advance.isApproved()) ++figures.toReview;
    if (advance.isActive()) {
      ++figures.active;
      figures.toRecover += advance.balance;
      figures.perPayRun += advance.installment;
    }
  }
  return figures;
}

// The stage decides which actions exist, and the rights and `busy` decide whether they can be
// pressed. An advance that is settled, rejected or cancelled gets no actions, so its card has no
// action bar.
std::vector<AdvanceActionItem> advanceActions(const SalaryAdvance& advance, AdvanceRights rights, bool busy) {
  std::vector<AdvanceActionItem> items;
  auto add = [&](AdvanceFlow flow, std::string label, std::string icon, bool primary, bool destructive, bool right) {
    // An action without the needed right stays in the list but disabled, so the user can see that
    // the step exists.
    items.push_back({.flow = flow, .label = std::move(label), .icon = std::move(icon), .primary = primary,
                     .destructive = destructive, .enabled = right && !busy});
  };
  if (advance.isRequested()) {
    add(AdvanceFlow::approve, "Approve", "check_circle", true, false, rights.approve);
    // A request can be paid out without a separate approval, which is why this step appears at
    // both stages, here as the secondary button.
    add(AdvanceFlow::payOut, "Approve & pay out", "payments", false, false, rights.approve);
    add(AdvanceFlow::decline, "Decline", "block", false, true, rights.approve);
  } else if (advance.isApproved()) {
    add(AdvanceFlow::payOut, "Pay out", "payments", true, false, rights.approve);
    add(AdvanceFlow::decline, "Decline", "block", false, true, rights.approve);
  } else if (advance.isActive()) {
    // Changing an instalment needs the manage right, while every other action here needs the
    // approve right. An active salary advance does not get it.
    if (advance.isLoan()) add(AdvanceFlow::changeInstallment, "Change instalment", "tune", false, false, rights.manage);
    // Offered just until the first repayment; after that part of the money has already been taken
    // back through a payslip.
    if (advance.repayments.empty()) add(AdvanceFlow::cancel, "Cancel", "undo", false, true, rights.approve);
  }
  return items;
}

// For an amount of 300 repaid over 3 months at 100 the text says that 100 will come off each of
// the next 3 payslips; with 1 month it speaks of the next payslip.
std::string advancePayOutMessage(const SalaryAdvance& advance) {
  const std::string when = advance.repaymentMonths == 1
                               ? std::string("the next payslip")
                               : fmt::format("each of the next {} payslips", advance.repaymentMonths);
  return fmt::format("{} to {}. {} will come off {}.", hrMoney(advance.amount), advance.staffName, hrMoney(advance.installment),
                     when);
}

// Changes just the status code that the pill is given; the words on the pill still come from the
// advance's own status.
std::string advanceChipStatus(const std::string& status) { return status == "requested" ? "pending" : status; }

// ---- the card ----

ui::Node AdvanceCard::build(ui::BuildContext& context) const {
  using namespace ui;
  const Theme& theme = context.theme();
  const HeaderCardDecoration card = headerCardDecoration(theme.isDark());
  const SalaryAdvance& a = advance;
  // Reference, pay-out day and reason make up the second line of the card, in this order.
  std::vector<std::string> details{a.reference};
  if (advanceRepaying(a) && a.issuedOn) details.push_back("paid out " + hrDate(localDateOf(*a.issuedOn)));
  if (!a.reason.empty()) details.push_back(a.reason);
  // An empty reference would otherwise leave a stray " - " at the start of the joined line.
  std::erase_if(details, [](const std::string& part) { return part.empty(); });
  const std::string title = showStaffName ? a.staffName + " - " + a.kindDisplay : a.kindDisplay;
  Nodes facts{advanceFact(context, "Amount", hrMoney(a.amount))};
  // An advance without interest gets no interest figure, rather than one that says 0.
  if (a.interestAmount > 0) {
    facts.push_back(advanceFact(context, "Interest (" + PriceFormatter::formatWithoutSymbol(a.interestRate, 1) + "%)", hrMoney(a.interestAmount)));
  }
  // One month is worded as a single deduction; more months show the count and the instalment, such
  // as 6 months times 220.
  if (a.repaymentMonths == 1) {
    facts.push_back(advanceFact(context, "Taken back", "next payslip"));
  } else {
    facts.push_back(advanceFact(context, "Repaid over", countText(static_cast<double>(a.repaymentMonths), "month") + " x " + hrMoney(a.installment)));
  }
  if (advanceRepaying(a)) {
    facts.push_back(advanceFact(context, "Repaid", hrMoney(a.repaid)));
    facts.push_back(advanceFact(context, "Balance", hrMoney(a.balance)));
  }
  Nodes rows;
  rows.push_back(Row{
      .gap = 12,
      .children = {tintedIconBubble(context, a.isLoan() ? "account_balance" : "bolt", a.isLoan() ? kAdvanceViolet : kAdvanceBlue),
                   Expanded{.child = Column{
                                .gap = 2,
                                .crossAxisAlignment = CrossAxisAlignment::start,
                                .mainAxisSize = MainAxisSize::min,
                                .children = {Text{.text = title, .style = {.size = 15, .weight = 700, .color = theme.colors.onSurface},
                                                  .maxLines = 1},
                                             Text{.text = fmt::format("{}", fmt::join(details, " - ")),
                                                  .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .maxLines = 2}}}},
                   StatusPill{.status = advanceChipStatus(a.status), .label = a.statusDisplay.empty() ? codeTitle(a.status) : a.statusDisplay}}});
  rows.push_back(Wrap{.spacing = 20, .runSpacing = 8, .children = std::move(facts)});
  // The bar is for advances still being repaid. A settled one shows its repaid sum and balance
  // without it.
  if (a.isActive()) rows.push_back(LinearProgress{.value = a.progress(), .height = 6});
  // The note is shown at any stage that has one, but just a rejected advance gets the "Declined: "
  // prefix and the red colour.
  if (!a.decisionNote.empty()) {
    const bool rejected = a.status == "rejected";
    rows.push_back(Text{.text = rejected ? "Declined: " + a.decisionNote : a.decisionNote,
                        .style = {.size = 12, .color = rejected ? kAdvanceRed : theme.colors.onSurfaceVariant}});
  }
  // The bar shows up to three actions, which is the most that advanceActions gives for one stage.
  if (!actions.empty()) rows.push_back(ui::ActionBar{.actions = actions, .maxVisible = 3, .alignment = ui::BarAlignment::end});
  return Box{.key = key, .padding = EdgeInsets::all(14), .color = card.color, .border = card.border, .radius = BorderRadius::all(8),
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(rows)}};
}

// ---- the tab ----

void AdvancesTab::perform(const SalaryAdvance& advance, AdvanceFlow flow) {
  // The buttons are disabled while busy_ is set, but a press can still arrive from a card built
  // before that.
  if (busy_) return;  // a second press while one runs
  auto repository = read(payrollRepositoryProvider);
  // Copied out because the request runs later, when the referenced advance may have been replaced
  // by a reload.
  const std::int64_t id = advance.id;
  // Approving is sent at once; the other flows first ask for payment details, a reason, an amount
  // or a confirmation. Each is spawned for this tab and not waited for here.
  switch (flow) {
    case AdvanceFlow::approve:
      return ui::spawnFor(*this, _run([repository, id] { return advanceIgnored(repository->approveAdvance(id)); },
                                      "Approved"),
                          "approve advance");
    case AdvanceFlow::payOut:
      return ui::spawnFor(*this, _payOut(advance), "pay out advance");
    case AdvanceFlow::decline:
      return ui::spawnFor(*this, _decline(advance), "decline advance");
    case AdvanceFlow::changeInstallment:
      return ui::spawnFor(*this, _changeInstallment(advance), "change instalment");
    case AdvanceFlow::cancel:
      return ui::spawnFor(*this, _cancel(advance), "cancel advance");
  }
}

async::Task<std::optional<std::string>> AdvancesTab::_run(Request request, std::string success, bool inDialog) {
  // An empty text rather than none, because none means that the step succeeded.
  if (busy_) co_return std::string();
  const auto alive = lifetime();
  // Fetched before the wait, while the tab is sure to exist; the reference is then used without
  // going through the tab.
  state::Container& providers = container();  // the reload happens even when the tab has gone
  setState([&] { busy_ = true; });
  // The failure is kept instead of handled in the catch block, so that success and failure share
  // the refresh that follows.
  std::exception_ptr failure;
  try {
    // The task is created here and not by the caller, so a request refused by the busy check above
    // sends nothing.
    co_await request();
  } catch (...) {
    failure = std::current_exception();
  }
  // A step whose answer was lost may have been taken, or the advance moved on meanwhile: the payroll is read
  // again.
  if (!failure || failureLeavesPageStale(failure)) refreshPayroll(providers);
  if (!failure) {
    // busy_ is cleared on both the success and the failure path; missing one would leave every
    // action on the tab disabled.
    if (alive.alive()) setState([&] { busy_ = false; });
    if (alive.alive()) AppSnackBar::showSuccess(context(), std::move(success));
    co_return std::nullopt;
  }
  const std::string text = writeFailureText(failure);
  // With the tab gone there is no state to reset and no context for a message, but the caller
  // still learns that the step failed.
  if (!alive.alive()) co_return text;
  setState([&] { busy_ = false; });
  // A dialog that is still open shows the returned text itself, so a message here would say it
  // twice.
  if (!inDialog) AppSnackBar::showError(context(), text);
  co_return text;
}

// Takes a copy of the advance, because a reload during the waits can replace the list it came
// from.
async::Task<void> AdvancesTab::_payOut(SalaryAdvance advance) {
  const auto alive = lifetime();
  std::optional<PayrollPayment> payment = co_await showPayrollPaymentDialog(
      context(), "cash", advancePayOutMessage(advance), "Pay out " + advance.reference);
  // busy_ is looked at again because another step may have started while the payment dialog was
  // open.
  if (!alive.alive() || !payment || busy_) co_return;
  // Identifies this pay-out for the key: the advance with its day, method and reference. The day
  // is the local date, the same one that advancePaidOut sends.
  const nlohmann::json content{{"advance", advance.id},
                               {"paid_on", formatIsoDate(localDateOf(payment->date))},
                               {"payment_method", payment->method},
                               {"payment_reference", payment->reference}};
  auto repository = read(payrollRepositoryProvider);
  // Gives the key to send under and says whether an earlier attempt with an unknown outcome has to
  // be cleared up first.
  WriteKey::Attempt attempt = payOutKey_.attempt(content);
  if (attempt.readBackFirst) {
    // An earlier pay-out's outcome is not known: the advance's own stage says whether it was recorded.
    std::optional<bool> paid;
    // `paid` has three states: true, false, and none when the read fails or the advance is not in
    // the list. A failed read is swallowed because none already stands for not knowing.
    try {
      for (const SalaryAdvance& found : co_await repository->getAdvances(props().staffId)) {
        if (found.id == advance.id) paid = !found.isRequested() && !found.isApproved();
      }
    } catch (const std::exception&) {
    }
    if (!alive.alive()) co_return;
    // Without an answer nothing is sent, since a second pay-out might book the money twice. The
    // key is left unsettled, so the next try starts with the same check.
    if (!paid) {
      AppSnackBar::showError(context(), kCreateMayHaveBeenRecorded);
      co_return;
    }
    // Settling comes before the new attempt below; until then the key still counts the earlier
    // outcome as unknown.
    payOutKey_.settle(*paid ? WriteOutcome::recorded : WriteOutcome::notRecorded);
    // The earlier pay-out did get through, so the user sees the success message and no second
    // request goes out.
    if (*paid) {
      refreshPayroll(container());
      AppSnackBar::showSuccess(context(), "Paid out - repayments start on the next payslip");
      co_return;
    }
    // The earlier attempt is now known not to have been recorded, so this one may be sent without
    // reading back.
    attempt = payOutKey_.attempt(content);
  }
  const std::int64_t id = advance.id;
  const PayrollPayment paid = *payment;
  const std::string key = attempt.key;
  // Points at a member of this tab; advancePaidOut checks the lifetime token before it follows the
  // pointer.
  WriteKey* keys = &payOutKey_;
  Request request = [repository, id, paid, key, keys, alive] { return advancePaidOut(repository, id, paid, key, keys, alive); };
  co_await _run(std::move(request), "Paid out - repayments start on the next payslip");
}

// Opens a dialog for a short text and runs `send` while it is open, so a failure can be shown next
// to what was typed. `send` answers none when it is done, or the text to show.
async::Task<void> AdvancesTab::_askText(std::string title, std::string label, SaveOf<std::string> send) {
  ReasonDialogProps props{.title = std::move(title), .fieldKey = "advance-ask-text", .fieldLabel = std::move(label),
                          .backKey = "advance-ask-cancel", .backLabel = "Cancel", .confirmKey = "advance-ask-ok", .confirmLabel = "OK",
                          .failureKey = "advance-ask-failure", .empty = EmptyReason::waits, .minLines = 3, .maxLines = 3,
                          .autofocus = true, .send = std::move(send)};
  const ReasonDialogOptions options{.maxWidth = 420};
  co_await askReasonAndSend(context(), std::move(props), options);
}

async::Task<void> AdvancesTab::_decline(SalaryAdvance advance) {
  auto repository = read(payrollRepositoryProvider);
  const std::int64_t id = advance.id;
  // `this` is captured, so the token is captured along with it and checked before any member is
  // used.
  SaveOf<std::string> send = [this, alive = lifetime(), repository, id](std::string note) -> async::Task<std::optional<std::string>> {
    if (!alive.alive()) co_return std::nullopt;  // the tab has gone: the dialog goes with it
    Request request = [repository, id, note] { return advanceIgnored(repository->rejectAdvance(id, note)); };
    // The last argument tells _run that a dialog is open, so a failure comes back as text and is
    // not also shown as a message on the page.
    co_return co_await _run(std::move(request), "Declined", true);
  };
  co_await _askText("Decline " + advance.reference, "Reason (the employee sees it)", std::move(send));
}

// Saves through the amount dialog instead of _run, so the refreshes and the success message are
// handled in this function.
async::Task<void> AdvancesTab::_changeInstallment(SalaryAdvance advance) {
  if (busy_) co_return;
  const auto alive = lifetime();
  auto repository = read(payrollRepositoryProvider);
  // A pointer to the container, not to the tab, so the save callback can refresh the payroll after
  // the tab has closed.
  state::Container* providers = &container();
  const std::int64_t id = advance.id;
  // Saved with the dialog open, which keeps what was entered when the save fails; nothing is sent for none.
  SaveOf<PayrollAmount> save = [repository, providers, id](PayrollAmount typed) -> async::Task<std::optional<std::string>> {
    // An amount of 0 or less ends without a request. The same test after the dialog keeps
    // "Instalment changed" from being shown for it.
    if (typed.first <= 0) co_return std::nullopt;
    // Captures by reference, which works because the surrounding coroutine waits for the change to
    // finish before its own variables go away.
    auto change = [&]() -> async::Task<void> { co_await repository->updateAdvanceInstallment(id, typed.first); };
    // A change whose answer was lost may have been made: the payroll is read again.
    std::function<void(const std::exception_ptr&)> failed = [providers](const std::exception_ptr& failure) {
      if (failureLeavesPageStale(failure)) refreshPayroll(*providers);
    };
    co_return co_await writtenOrFailureText(change, std::move(failed));
  };
  AmountDialogOptions options{.save = std::move(save)};
  const auto answer =
      co_await showAmountDialog(context(), "Recover each pay run", "Change instalment", advance.installment, std::move(options));
  // None means that the dialog was left without saving. A failed save is answered inside the
  // dialog, so this point is about what was entered and saved.
  if (!alive.alive() || !answer || answer->first <= 0) co_return;
  refreshPayroll(container());
  AppSnackBar::showSuccess(context(), "Instalment changed");
}

// Asks first, since cancelling also reverses the payout in the books. The request is built after
// the confirmation, and _run drops it if another step has started meanwhile.
async::Task<void> AdvancesTab::_cancel(SalaryAdvance advance) {
  const auto alive = lifetime();
  const bool confirmed = co_await confirmPayrollAction(
      context(), "Cancel it",
      "Use this when the money was returned or recorded by mistake. Nothing more is deducted and the payout is reversed in the books.",
      "Cancel " + advance.reference + "?", true);
  if (!alive.alive() || !confirmed) co_return;
  auto repository = read(payrollRepositoryProvider);
  const std::int64_t id = advance.id;
  Request request = [repository, id] { return advanceIgnored(repository->cancelAdvance(id)); };
  co_await _run(std::move(request), "Cancelled");
}

ui::Node AdvancesTab::listView(ui::BuildContext& context, const std::vector<SalaryAdvance>& advances, AdvanceRights rights) {
  using namespace ui;
  const Theme& theme = context.theme();
  // Worked out from the full list and not from the filtered one, so the tiles keep their figures
  // when another chip is chosen.
  const AdvanceFigures figures = advanceFigures(advances);
  // Returns a press handler for the given filter. The filter is moved into the handler, which
  // therefore does not depend on this build's variables.
  auto choose = [this](std::string filter) {
    return [this, filter = std::move(filter)] { setState([&] { filter_ = filter; }); };
  };
  Nodes rows;
  rows.push_back(Text{.text = "Salary advance: part of pay already earned, given early - no interest, taken back in full from the "
                              "next payslip. Staff loan: a larger sum repaid in equal monthly instalments over several months.",
                      .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
  rows.push_back(SizedBox{.height = 12});
  rows.push_back(KpiGrid{
      .key = "advance-figures",
      .items = {KpiTile{.label = "Requests to review", .value = std::to_string(figures.toReview), .icon = "pending_actions",
                        .color = kAdvanceAmber, .onTap = choose("review")},
                KpiTile{.label = "Still to recover", .value = hrMoney(figures.toRecover), .icon = "savings",
                        .color = theme.colors.primary, .hint = fmt::format("{} being repaid", figures.active),
                        .onTap = choose("active")},
                KpiTile{.label = "Recovered each pay run", .value = hrMoney(figures.perPayRun), .icon = "autorenew",
                        .color = kAdvanceGreen}},
      .columns = 3});
  rows.push_back(SizedBox{.height = 14});
  Nodes filterRow{Expanded{.child = ChoiceChipRow{.key = "advance-filters", .options = advanceFilters(), .selected = filter_,
                                                  .onChanged = [this](const std::string& value) { setState([&] { filter_ = value; }); }}}};
  // Shown when the tab is for one member and the user may manage payroll; the dialog then opens
  // with that member chosen.
  if (rights.manage && props().staffId) {
    const std::int64_t staffId = *props().staffId;
    filterRow.push_back(Button{.key = "advance-new", .label = "Advance or loan", .icon = "add", .onPressed = [this, staffId] {
                                 ui::spawnFor(*this, showCreateAdvanceDialog(*this, staffId), "new advance");
                               }});
  }
  rows.push_back(Row{.gap = 12, .children = std::move(filterRow)});
  rows.push_back(SizedBox{.height = 10});
  if (busy_) rows.push_back(LinearProgress{.key = "advance-busy"});
  // Serves two ends: a gap is put before every card but the first, and the "Nothing here." box
  // appears when no card passed the filter.
  bool any = false;
  for (const SalaryAdvance& advance : advances) {
    if (!advanceMatches(advance, filter_)) continue;
    if (any) rows.push_back(SizedBox{.height = 10});
    any = true;
    std::vector<ui::BarAction> bar;
    // Worked out on each build with the current busy_, so the setState calls in _run disable and
    // enable the buttons.
    for (const AdvanceActionItem& item : advanceActions(advance, rights, busy_)) {
      const AdvanceFlow flow = item.flow;
      // The handler keeps its own copy of the advance, because the list may be replaced before the
      // press. A disabled item gets an empty function in place of a handler.
      bar.push_back(ui::BarAction{.label = item.label, .icon = item.icon,
                                  .onPressed = item.enabled ? std::function<void()>([this, advance, flow] { perform(advance, flow); })
                                                            : std::function<void()>{},
                                  .primary = item.primary, .destructive = item.destructive});
    }
    // The key comes from the advance's id, so a card keeps its identity when the filter or a
    // reload changes its position.
    rows.push_back(AdvanceCard{.key = "advance-" + std::to_string(advance.id), .advance = advance, .actions = std::move(bar),
                               .showStaffName = true});
  }
  if (!any) {
    rows.push_back(Box{.key = "advances-none", .padding = EdgeInsets::all(24),
                       .child = Center{.child = Text{.text = "Nothing here.", .style = {.size = 14, .color = theme.colors.onSurfaceVariant}}}});
  }
  // The refresh callback captures the container and the key but not the tab, so a reload still
  // running when the tab closes does not touch it.
  state::Container* providers = &container();
  const StaffKey key = props().staffId;
  return WorkspaceRefreshIndicator{
      .onRefresh = [providers, key]() -> async::Task<void> { return staffValueReloaded(*providers, salaryAdvancesProvider(key)); },
      .child = LazyList{.key = "advances-list",
                        .itemCount = int(rows.size()),
                        .itemBuilder = [rows](BuildContext&, int index) -> Node { return rows[std::size_t(index)]; },
                        .estimatedExtent = 150,
                        .padding = hrTabPadding(context)}};
}

ui::Node AdvancesTab::build(ui::BuildContext& context) {
  using namespace ui;
  // An advance recorded while the tab shows: the chip turns to its stage, so that it is in sight.
  const RecordedAdvance& recorded = watch(recordedAdvanceProvider);
  // On the first build recordedSeen_ is none, so an advance recorded before the tab opened leaves
  // the chip alone. Later a serial going from 4 to 5 moves the filter once. The filter is set
  // directly, without setState, because this build is about to use it.
  if (recordedSeen_ && recorded.serial != *recordedSeen_) filter_ = advanceStageFilter(recorded.status, filter_);
  // Remembered on every build; otherwise the same advance would pull the chip back each time the
  // user chose another one.
  recordedSeen_ = recorded.serial;
  const auto& advances = watch(salaryAdvancesProvider(props().staffId));
  // Both rights are watched, so the buttons follow a change of rights without the tab being
  // reopened.
  const AdvanceRights rights{.manage = watch(canProvider(AppAction::payrollManage)),
                             .approve = watch(canProvider(AppAction::payrollApprove))};
  // One view for each state of the loaded value: the list, a failure with its message, or
  // placeholders while loading.
  return advances.when(
      [&](const std::vector<SalaryAdvance>& list) -> Node { return listView(context, list, rights); },
      [&](std::exception_ptr, const std::string& message) -> Node {
        return EmptyView{.key = "advances-failed", .icon = "error_outline", .title = "Could not load advances and loans",
                         .message = withoutExceptionPrefix(message)};
      },
      [&]() -> Node { return Box{.key = "advances-loading", .padding = hrTabPadding(context), .child = SkeletonList{.count = 6}}; });
}
