/*
 * Builds two dialogs that list dated money movements between an opening and a closing balance,
 * over a range the user can change. Both take their first range from `_monthsBackRange`, keep it
 * in `start_` and `end_`, and change it through the shared `pickRange`; the rows and the frame are
 * shared too. They differ in how they load: the account ledger watches a provider under a request
 * made from its dates, so a rebuild with new dates is enough to ask for the new range. The party
 * statement calls the repository itself and numbers its requests, so `_load` has to run after each
 * change of the dates.
 */
#include "screens/accounting/accounting_ledger_dialogs.hpp"

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "data/services/local_time.hpp"
#include "providers/accounting_providers.hpp"
#include "screens/accounting/accounting_error.hpp"
#include "screens/accounting/accounting_panels.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/local_today.hpp"
#include "screens/shared/widgets/offline_data_banner.hpp"
#include "ui/overlay.hpp"

using namespace ui;

namespace accounting {

namespace {

// The picker of both dialogs, from 1 January ten years back to today, opened at `start`: a chosen range
// goes to `chosen` while the dialog is still shown.
async::Task<void> pickRange(StatefulView& dialog, Date start, std::function<void(const DateRange&)> chosen) {
  // Taken before the wait, because the dialog can be closed while the picker is open and `chosen`
  // works on the dialog's own fields.
  const auto alive = dialog.lifetime();
  const Date now = localToday();
  // The year is lowered by ten and then set to 1 January: on 15 March 2025 the first day offered
  // is 1 January 2015. With `last` at today, no future day can be picked.
  const DatePickerOptions options{.initial = start, .first = (now.year() - std::chrono::years{10}) / 1 / 1, .last = now,
                                  .title = "Select dates"};
  const std::optional<DateRange> picked = co_await showDateRangePicker(dialog.context(), options);
  // Without a picked range the dates stay as they were and nothing is loaded again.
  if (!alive || !picked) co_return;
  chosen(*picked);
}

Node rangeButton(std::string key, Date start, Date end, std::function<void()> onPressed) {
  return Align{.alignment = alignment::centerLeft,
               .child = Button{.key = std::move(key), .label = _rangeLabel(start, end), .icon = "date_range",
                               .variant = ButtonVariant::outlined, .onPressed = std::move(onPressed)}};
}

// One line: title, date and reference below; the amount in its colour and the running balance at the right.
Node movementRow(std::string title, Timestamp date, const std::string& reference, std::string amount, Color color, double balance) {
  return Row{.gap = 12,
             .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                   .children = {Text{.text = std::move(title), .style = {.weight = 600}, .maxLines = 1},
                                                                Text{.text = formatLocalMediumDate(date) + " · " + reference, .style = {.size = 12}}}}},
                          Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                                 .children = {Text{.text = std::move(amount), .style = {.size = 12, .color = color}},
                                              Text{.text = PriceFormatter::format(balance), .style = {.weight = 700}}}}}};
}

Node dialogFrame(BuildContext& context, std::string key, std::string title, Nodes content, std::function<void()> onClose) {
  // Only the content scrolls; the title and the Close button sit outside the scroll area and stay
  // in view however many rows there are.
  Node body = dialogBody(14, {Text{.text = std::move(title), .style = context.theme().text.titleMedium.merge({.weight = 700}), .maxLines = 2},
                              Flexible{.child = Scroll{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                      .mainAxisSize = MainAxisSize::min, .children = std::move(content)}}},
                              Align{.alignment = alignment::centerRight,
                                    .child = Button{.key = key + "-close", .label = "Close", .variant = ButtonVariant::text,
                                                    .onPressed = std::move(onClose)}}});
  // `key` is moved here, so the body, which derives the Close button's key from it, has to be
  // built first.
  return SizedBox{.key = std::move(key), .width = 560, .child = view<OfflineDataBanner>(OfflineDataBannerProps{.child = std::move(body)})};
}

}  // namespace

std::pair<Date, Date> _monthsBackRange(Date now, int monthsBack) {
  // Counting in whole months carries over the year and never meets a missing day such as 31
  // February. The current month counts as well: from 15 March, 2 gives 1 January to 15 March,
  // three calendar months; from 10 February, 5 gives 1 September of the year before.
  const std::chrono::year_month first = now.year() / now.month() - std::chrono::months{monthsBack};
  return {first / 1, now};
}

std::string _rangeLabel(Date start, Date end) {
  return formatLocalMediumDate(localMidnight(start)) + " - " + formatLocalMediumDate(localMidnight(end));
}

Node _ledgerFigure(std::string label, double amount, bool bold) {
  const int weight = bold ? 900 : 600;
  return Row{.children = {Expanded{.child = Text{.text = std::move(label), .style = {.weight = weight}}},
                          Text{.text = PriceFormatter::format(amount), .style = {.weight = weight}}}};
}

// ---- account ledger ----

void _AccountLedgerDialog::initState() {
  const auto [start, end] = _monthsBackRange(localToday(), 2);
  start_ = start;
  end_ = end;
}

Node _AccountLedgerDialog::build(BuildContext& context) {
  const Account& account = props().account;
  // The request takes the end date before the start date. As it is rebuilt from the fields on
  // every build, `_pickRange` only has to set them.
  const auto& ledger = watch(accountingLedgerProvider(AccountLedgerRequest{account.id, localMidnight(end_), localMidnight(start_)}));
  Nodes content{rangeButton("ledger-range", start_, end_, [this] { spawnFor(*this, _pickRange(), "ledger range"); })};
  // A value wins over an error, and the spinner shows only when there is neither.
  if (const auto* l = ledger.valueOrNull()) {
    content.push_back(_ledgerFigure("Opening balance", l->openingBalance));
    // A period without lines still shows its opening and closing balance around this text.
    if (l->lines.empty()) content.push_back(Center{.child = Text{.key = "ledger-empty", .text = "No activity in this period"}});
    for (std::size_t i = 0; i < l->lines.size(); ++i) {
      const AccountLedgerLine& line = l->lines[i];
      if (i > 0) content.push_back(Divider{});
      // The debit decides the side: debit 0 with credit 50 gives a red "Cr" amount, and so would a
      // line with both at zero.
      const bool debit = line.debit > 0;
      // A line without a memo takes its entry number as title, which then appears again beside the
      // date. The running balance arrives with the line; nothing is added up here.
      content.push_back(movementRow(line.memo.empty() ? line.entryNumber : line.memo, line.date, line.entryNumber,
                                    debit ? "Dr " + PriceFormatter::format(line.debit) : "Cr " + PriceFormatter::format(line.credit),
                                    debit ? kGreen : kRed, line.balance));
    }
    content.push_back(Divider{});
    content.push_back(_ledgerFigure("Closing balance", l->closingBalance, true));
  } else if (ledger.hasError()) {
    content.push_back(Text{.key = "ledger-error", .text = "Could not load the ledger: " + withoutExceptionPrefix(ledger.errorMessage())});
  } else {
    content.push_back(Center{.child = CircularProgress{.key = "ledger-loading"}});
  }
  return dialogFrame(context, "account-ledger", account.code + " - " + account.name, std::move(content),
                     [this] { closePopup(this->context()); });
}

async::Task<void> _AccountLedgerDialog::_pickRange() {
  std::function<void(const DateRange&)> chosen = [this](const DateRange& range) {
    // Both dates change in one step, so no build asks for a new start with an old end.
    setState([&] {
      start_ = range.start;
      end_ = range.end;
    });
  };
  co_await pickRange(*this, start_, std::move(chosen));
}

// ---- party statement ----

void _StatementDialog::initState() {
  const auto [start, end] = _monthsBackRange(localToday(), 5);
  start_ = start;
  end_ = end;
  // Comes after the dates are set, since `_load` hands them to the request.
  _load();
}

// Clearing both the statement and the error brings back the spinner. This does not ask for a
// rebuild itself, so it is called before the first build or inside `setState`.
void _StatementDialog::_load() {
  const int request = ++request_;
  statement_.reset();
  error_.reset();
  spawnFor(*this, fetch(request, start_, end_), "party statement");
}

async::Task<void> _StatementDialog::fetch(int request, Date start, Date end) {
  const auto alive = lifetime();
  auto repository = read(accountingRepositoryProvider);
  // The party is copied so that the call does not depend on the dialog's props while it waits.
  const _StatementProps party = props();
  std::optional<PartyStatement> answer;
  std::string failure;
  try {
    answer = co_await repository->getPartyStatement(party.partyType, party.partyId, localMidnight(start), localMidnight(end));
  } catch (...) {
    // The failure is kept as text and handled after the `try`, so that the check below covers
    // answers and failures alike.
    failure = _accountingError(std::current_exception());
  }
  // `alive` is tested first because `request_` belongs to the dialog. If request 1 answers after a
  // new range has started request 2, then 1 != 2 and its result or error is dropped.
  if (!alive || request != request_) co_return;
  setState([&] {
    if (answer) {
      statement_ = std::move(answer);
    } else {
      error_ = failure;
    }
  });
}

Node _StatementDialog::build(BuildContext& context) {
  // Any type other than "customer" gets the supplier wording.
  const bool customer = props().partyType == "customer";
  Nodes content{rangeButton("statement-range", start_, end_, [this] { spawnFor(*this, _pick(), "statement range"); })};
  if (statement_) {
    content.push_back(_ledgerFigure("Balance brought forward", statement_->openingBalance));
    if (statement_->lines.empty()) content.push_back(Center{.child = Text{.key = "statement-empty", .text = "No activity in this period"}});
    for (std::size_t i = 0; i < statement_->lines.size(); ++i) {
      const StatementLine& line = statement_->lines[i];
      if (i > 0) content.push_back(Divider{});
      // A line with a charge above zero is shown as a bill; every other line is shown as a
      // payment.
      const bool charge = line.charge > 0;
      content.push_back(movementRow(line.description, line.date, line.reference,
                                    charge ? std::string(customer ? "Billed " : "Bill ") + PriceFormatter::format(line.charge)
                                           : "Paid " + PriceFormatter::format(line.payment),
                                    charge ? kAmber : kGreen, line.balance));
    }
    content.push_back(Divider{});
    content.push_back(_ledgerFigure(customer ? "They owe you" : "You owe them", statement_->closingBalance, true));
  } else if (error_) {
    content.push_back(Text{.key = "statement-error", .text = *error_});
  } else {
    content.push_back(Center{.child = CircularProgress{.key = "statement-loading"}});
  }
  return dialogFrame(context, "party-statement", props().partyName + " — statement", std::move(content),
                     [this] { closePopup(this->context()); });
}

async::Task<void> _StatementDialog::_pick() {
  std::function<void(const DateRange&)> chosen = [this](const DateRange& range) {
    setState([&] {
      start_ = range.start;
      end_ = range.end;
      // Runs after both dates are set and within the same `setState`, so the new range and the
      // spinner appear together. Picking the same range again also sends a new request.
      _load();
    });
  };
  co_await pickRange(*this, start_, std::move(chosen));
}

}  // namespace accounting
