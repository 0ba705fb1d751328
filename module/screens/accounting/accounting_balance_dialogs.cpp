/*
 * Builds two ledger dialogs and runs their writes. Each build draws what the watched providers
 * hold: data, a load error or a progress bar. A button starts a coroutine with spawnFor. It takes
 * a key for the write, marks the dialog as busy, awaits the repository call, then settles the key
 * with the outcome and invalidates the provider so that the list is read again. After an await,
 * members may be touched only once `alive` has been tested, because the dialog can be gone by
 * then. The key must be taken before the call and settled after it.
 */
#include "screens/accounting/accounting_balance_dialogs.hpp"

#include <cmath>

#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "providers/accounting_providers.hpp"
#include "screens/accounting/accounting_entry_dialogs.hpp"
#include "screens/accounting/accounting_error.hpp"
#include "screens/accounting/accounting_panels.hpp"
#include "data/services/write_outcome.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/widgets/offline_data_banner.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/popup_hold.hpp"

using namespace ui;
using json = nlohmann::json;

namespace accounting {

namespace {

// A dialog's frame; `failure`, when given, is said above the actions (the page's messages lie under the dialog).
Node titled(BuildContext& context, std::string key, std::string title, double width, Nodes content, Nodes actions,
            const std::optional<std::string>& failure) {
  // Only the content lies inside the Scroll. The title, the failure text and the actions stay
  // outside it, so a long list of lines scrolls while the buttons remain in view.
  Nodes rows{Text{.text = std::move(title), .style = context.theme().text.titleMedium.merge({.weight = 700}), .maxLines = 2},
             Flexible{.child = Scroll{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                     .mainAxisSize = MainAxisSize::min, .children = std::move(content)}}}};
  // `key` is read here and moved from in the return below, so this row has to be built first.
  if (failure) rows.push_back(dialogFailure(context.theme(), key + "-error", *failure));
  rows.push_back(Wrap{.spacing = 8, .runSpacing = 8, .alignment = WrapAlignment::end, .children = std::move(actions)});
  Node body = dialogBody(14, std::move(rows));
  return SizedBox{.key = std::move(key), .width = width, .child = view<OfflineDataBanner>(OfflineDataBannerProps{.child = std::move(body)})};
}

}  // namespace

// Sums both sides in one pass. An empty list gives 0 against 0 and so counts as balanced, which is
// why the dialog also asks whether there are lines before it offers the post.
_OpeningTotals _openingTotals(const std::vector<OpeningBalanceLine>& lines) {
  _OpeningTotals totals;
  for (const auto& line : lines) {
    totals.debits += line.debit;
    totals.credits += line.credit;
  }
  // The tolerance absorbs the rounding error of summed doubles. Debits of 0.1 and 0.2 against a
  // credit of 0.3 differ by a tiny fraction and are balanced; 100.00 against 99.99 differs by 0.01
  // and is not.
  totals.balanced = std::abs(totals.debits - totals.credits) < 0.005;
  return totals;
}

std::string _openingTotalsText(const _OpeningTotals& totals) {
  return "Debits " + PriceFormatter::format(totals.debits) + "  |  Credits " + PriceFormatter::format(totals.credits);
}

// ---- opening balances ----

Node _OpeningBalancesDialog::build(BuildContext& context) {
  const FinancialPeriod& period = props().period;
  const auto& lines = watch(openingBalancesProvider(period.id));
  const auto& accounts = watch(accountingAccountsProvider);
  const auto* loaded = lines.valueOrNull();
  // Kept for _add(), which Enter in the amount field can reach while the lines are still loading:
  // that field is disabled only by busy_, unlike the add button.
  linesLoaded_ = loaded != nullptr;
  Nodes content{Text{.text = "Balances brought forward from before this period. They only appear in reports once posted to the ledger."}};
  if (loaded) {
    for (const auto& line : *loaded) {
      // A line is expected to carry its amount on one side, as _add() sends it with 0 on the
      // other. Whatever has no positive debit is shown as a credit.
      const std::string amount = line.debit > 0 ? "Debit " + PriceFormatter::format(line.debit) : "Credit " + PriceFormatter::format(line.credit);
      // The handler below takes the id by value, since `line` refers into the provider's list,
      // which a reload may replace before the button is pressed.
      const std::int64_t id = line.id;
      content.push_back(Row{.key = "opening-line-" + std::to_string(id), .gap = 8,
                            .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                  .children = {Text{.text = line.accountCode + " - " + line.accountName, .maxLines = 1},
                                                                               Text{.text = amount, .style = {.size = 12}}}}},
                                         IconButton{.key = "opening-delete-" + std::to_string(id), .icon = "delete_outline",
                                                    .onPressed = [this, id] { spawnFor(*this, remove(id), "opening balance delete"); },
                                                    .enabled = !busy_, .tooltip = "Delete"}}});
    }
  } else if (lines.hasError()) {
    // Copied for the retry handler, which runs after this build. It invalidates the lines of this
    // period alone.
    const std::int64_t periodId = period.id;
    content.push_back(_ErrorPanel{.key = "opening-lines-error", .message = _accountingError(lines.errorMessage()),
                                  .onRetry = [this, periodId] { container().invalidate(openingBalancesProvider(periodId)); }});
  } else {
    content.push_back(LinearProgress{.key = "opening-lines-loading", .height = 3});
  }
  content.push_back(Divider{});
  // The accounts load independently of the lines, so this section has its own error and progress
  // states, and one part can be usable while the other still waits.
  if (const auto* list = accounts.valueOrNull()) {
    std::vector<DropdownOption> options;
    for (const auto& a : *list) options.push_back({.value = std::to_string(a.id), .label = a.code + " - " + a.name});
    content.push_back(Dropdown{.key = "opening-account", .value = account_ ? std::optional(std::to_string(*account_)) : std::nullopt,
                               .options = std::move(options),
                               .onChanged = [this](const std::optional<std::string>& v) {
                                 // Undoes the std::to_string of the option values above, so the
                                 // text parsed here is an account id. Clearing the choice empties
                                 // account_, and _add() then refuses the line.
                                 setState([&] { account_ = v ? std::optional<std::int64_t>(std::stoll(*v)) : std::nullopt; });
                               },
                               .label = "Account", .enabled = !busy_});
  } else if (accounts.hasError()) {
    content.push_back(Text{.key = "opening-account-error", .text = _accountingError(accounts.errorMessage()),
                           .style = {.color = context.theme().colors.error}});
  } else {
    content.push_back(LinearProgress{.key = "opening-account-loading", .height = 3});
  }
  content.push_back(Row{.gap = 8,
                        .children = {Expanded{.child = TextField{.key = "opening-amount", .controller = &amount_, .label = "Amount", .enabled = !busy_,
                                                                     // Enter adds the line, as its add button does.
                                                                     .onSubmitted = [this](const std::string&) { _add(); }}},
                                     SegmentedButtons{.key = "opening-side",
                                                      .segments = {{.value = "debit", .label = "Debit"}, {.value = "credit", .label = "Credit"}},
                                                      .selected = debitSide_ ? "debit" : "credit",
                                                      .onChanged = [this](const std::string& v) { setState([&] { debitSide_ = v == "debit"; }); }},
                                     IconButton{.key = "opening-add", .icon = "add_circle_outline", .onPressed = [this] { _add(); },
                                                .enabled = !busy_ && loaded != nullptr, .tooltip = "Add"}}});
  // Null while loading or after a failed load, so posting needs a loaded list with at least one
  // line. Unbalanced totals do not disable the post; they turn the text red and bring up the
  // equity checkbox.
  const bool hasLines = loaded && !loaded->empty();
  if (loaded) {
    const _OpeningTotals totals = _openingTotals(*loaded);
    content.push_back(Text{.key = "opening-totals", .text = _openingTotalsText(totals),
                           .style = {.weight = 700, .color = totals.balanced ? kGreen : kRed}});
    if (!totals.balanced && hasLines) {
      content.push_back(Checkbox{.key = "opening-to-equity", .value = toEquity_, .onChanged = [this](bool on) { setState([&] { toEquity_ = on; }); },
                                 .enabled = !busy_, .label = "Post the difference to Owner Equity"});
    }
  }
  // Closes with the result false; a recorded post closes with true instead.
  Nodes actions{Button{.key = "opening-close", .label = "Close", .variant = ButtonVariant::text,
                       .onPressed = [this] { closePopup(this->context(), false); }, .enabled = !busy_},
                Button{.key = "opening-post", .label = "Post to ledger", .onPressed = [this] { spawnFor(*this, post(), "opening balances post"); },
                       .enabled = !busy_ && hasLines}};
  return titled(context, "opening-balances", "Opening balances - " + period.name, 560, std::move(content), std::move(actions),
                failure_);
}

// Shared frame of the add, delete and post writes: sets busy_, holds the popup, awaits the action,
// then undoes both. Exceptions of the action end here and come back as a WriteFailure, so callers
// read the outcome instead of catching. Callers must test their own lifetime again after awaiting
// it, since the result is also returned when the dialog has gone.
async::Task<WriteFailure> _OpeningBalancesDialog::_run(std::function<async::Task<void>()> action) {
  const auto alive = lifetime();
  setState([&] {
    busy_ = true;
    failure_.reset();
  });
  // Held while the write is on its way, as the entry dialogs are.
  holdPopup(context(), true);
  WriteFailure failed;
  try {
    // `action` is a by-value parameter and so lives in this coroutine's frame. The lambdas passed
    // in are coroutines that read their captures from the closure stored in it, so it must outlast
    // this await; taking it by reference would tie that to the caller.
    co_await action();
  } catch (...) {
    failed.failure = std::current_exception();
    failed.outcome = writeOutcomeOf(failed.failure);
    failed.message = _accountingWriteError(failed.failure);
  }
  // With the dialog gone, context() and setState must not be used, so just the result is handed
  // back.
  if (!alive) co_return failed;
  holdPopup(context(), false);
  setState([&] {
    busy_ = false;
    // A write that threw can still count as recorded. Its text is then not shown, and the callers
    // treat it as a success.
    if (failed.outcome != WriteOutcome::recorded) failure_ = failed.message;
  });
  co_return failed;
}

void _OpeningBalancesDialog::_add() {
  // The disabled button does not cover every way in, since Enter calls this too. A second add
  // during a write, or one before the lines have loaded, stops here.
  if (busy_ || !linesLoaded_) return;
  const auto amount = readTypedNumber(amount_.text());
  // Rounding comes before the comparison, so an amount too small to count as money is refused
  // along with zero and negative ones. Text that is not a number yields no amount and gets the
  // same message.
  if (!account_ || !amount || roundMoney(*amount) <= 0) {
    setState([&] { failure_ = "Choose an account and enter an amount"; });
    return;
  }
  // The side becomes two numbers: 250 with debit chosen is sent as debit 250 and credit 0, with
  // credit chosen as debit 0 and credit 250.
  spawnFor(*this, add(*account_, debitSide_ ? *amount : 0, debitSide_ ? 0 : *amount), "opening balance add");
}

async::Task<void> _OpeningBalancesDialog::add(std::int64_t account, double debit, double credit) {
  const auto alive = lifetime();
  const std::int64_t period = props().period.id;
  state::Container& providers = container();
  // The key is bound to the content of the line, so account and both amounts all go in. A field
  // left out here would let two different lines pass for the same create.
  const KeyedCreate create = keyedCreate(addKey_, json{{"account", account}, {"debit", debit}, {"credit", credit}});
  if (!create.key) {
    // The line added before may be on the server: the reloaded lines say whether it is.
    setState([&] { failure_ = kCreateMayHaveBeenRecorded; });
    providers.invalidate(openingBalancesProvider(period));
    co_return;
  }
  const std::string key = *create.key;
  auto repository = read(accountingRepositoryProvider);
  // Captures copies and not `this`, so the call does not depend on the dialog while it is under
  // way.
  std::function<async::Task<void>()> action = [repository, period, account, debit, credit, key]() -> async::Task<void> {
    co_await repository->saveOpeningBalance(period, account, debit, credit, key);
  };
  const WriteFailure failed = co_await _run(std::move(action));
  if (!alive) co_return;
  // addKey_ is a member, hence the lifetime test before it. It must be settled on a refusal as
  // well, so this comes ahead of the early return below.
  settleCreate(addKey_, failed.outcome, AccountingRepository::kOpeningBalancesPath);
  // Refused, and nothing moved on meanwhile: the lines shown stand.
  if (!mayBeRecorded(failed.outcome) && !failed.leavesPageStale()) co_return;
  // The typed amount is kept unless the line was recorded, so that it can be sent again. Account
  // and side stay chosen for the next line.
  if (failed.outcome == WriteOutcome::recorded) amount_.clear();
  providers.invalidate(openingBalancesProvider(period));
  // Changes no field but asks for a rebuild: the setState in _run came before the amount was
  // cleared.
  setState([] {});
}

async::Task<void> _OpeningBalancesDialog::remove(std::int64_t line) {
  // Tested before a key is taken, so a press during another write leaves deleteKeys_ untouched.
  if (busy_) co_return;
  const auto alive = lifetime();
  // Names the decision by its line, such as "delete:12", so that each line's deletion has its own
  // key. The same text must be used for the attempt and for settling it.
  const std::string decision = "delete:" + std::to_string(line);
  const std::string key = deleteKeys_.attempt(decision);
  const std::int64_t period = props().period.id;
  auto repository = read(accountingRepositoryProvider);
  state::Container& providers = container();
  std::function<async::Task<void>()> action = [repository, line, key]() -> async::Task<void> {
    co_await repository->deleteOpeningBalance(line, key);
  };
  const WriteFailure failed = co_await _run(std::move(action));
  if (!alive) co_return;
  deleteKeys_.settle(decision, failed.outcome);
  // A plain refusal leaves the line where it was, so the list is read again only if the delete may
  // have happened or the data has moved on.
  if (mayBeRecorded(failed.outcome) || failed.leavesPageStale()) {
    providers.invalidate(openingBalancesProvider(period));
  }
}

async::Task<void> _OpeningBalancesDialog::post() {
  // Lives in the coroutine's frame until it ends, so it spans the onDone calls below, after _run
  // has lifted its own hold.
  const ui::PopupHold heldOpen(context());
  if (busy_) co_return;
  const auto alive = lifetime();
  const std::int64_t period = props().period.id;
  const bool toEquity = toEquity_;
  // Copied before the await, like the period and the equity choice, so the steps after it use what
  // held when the post was started.
  const auto onDone = props().onDone;
  // The post is of the lines shown: once they changed (a line added after a refusal), it is a post of its own
  // under a new key, not a retry of the refused one that a server would answer with the same refusal.
  json shown = json::array();
  // Two lines give [[4,100.0,0.0],[5,0.0,100.0]]. Adding, deleting or changing a line alters this
  // array and with it the content the key is bound to.
  if (const auto* lines = read(openingBalancesProvider(period)).valueOrNull()) {
    for (const auto& line : *lines) shown.push_back({line.id, line.debit, line.credit});
  }
  const KeyedCreate create = keyedCreate(postKey_, json{{"period", period}, {"to_equity", toEquity}, {"lines", std::move(shown)}});
  if (!create.key) {
    // The post sent before may have gone through: the ledger behind says whether it did.
    setState([&] { failure_ = kCreateMayHaveBeenRecorded; });
    if (onDone) onDone();
    co_return;
  }
  const std::string key = *create.key;
  auto repository = read(accountingRepositoryProvider);
  std::function<async::Task<void>()> action = [repository, period, toEquity, key]() -> async::Task<void> {
    co_await repository->postOpeningBalances(period, toEquity, key);
  };
  const WriteFailure failed = co_await _run(std::move(action));
  if (!alive) co_return;
  settleCreate(postKey_, failed.outcome, kAnyReadBack);
  // Perhaps posted, or the period moved on meanwhile: the ledger behind shows what the server holds.
  if (failed.leavesPageStale() && onDone) onDone();
  // After a failure the dialog stays open with the text that _run put into failure_, so the user
  // can correct the lines and post again.
  if (failed.outcome != WriteOutcome::recorded) co_return;
  if (onDone) onDone();
  // onDone is the owner's code and may itself end this dialog, so the lifetime is tested once more
  // before context() is used.
  if (!alive) co_return;
  closePopup(context(), true);
}

// ---- posting failures ----

Node _PostingFailuresDialog::build(BuildContext& context) {
  const auto& failures = watch(postingFailuresProvider);
  Nodes content;
  if (const auto* list = failures.valueOrNull()) {
    if (list->empty()) {
      content.push_back(Center{.child = Text{.key = "failures-none", .text = "Everything has been posted."}});
    }
    for (std::size_t i = 0; i < list->size(); ++i) {
      const PostingFailure& f = (*list)[i];
      if (i > 0) content.push_back(Divider{});
      Node trailing;
      // An empty processing_ equals no id. While a write runs, its row shows the spinner and the
      // buttons of the other rows are disabled through the same field.
      if (processing_ == f.id) {
        trailing = CircularProgress{.key = "failure-busy-" + std::to_string(f.id), .size = 18, .strokeWidth = 2};
      } else {
        Nodes buttons;
        // Retry depends on the record, whereas dismissing is offered on every row that is not
        // being processed.
        if (f.canRetry) {
          // The record is copied into the handler and again into the coroutine's parameter,
          // because _run invalidates the provider whose list `f` refers to.
          buttons.push_back(Button{.key = "failure-retry-" + std::to_string(f.id), .label = "Retry", .variant = ButtonVariant::text,
                                   .onPressed = [this, f] { spawnFor(*this, _run(f, true), "posting retry"); }, .enabled = !processing_});
        }
        buttons.push_back(Button{.key = "failure-dismiss-" + std::to_string(f.id), .label = "Dismiss", .variant = ButtonVariant::text,
                                 .onPressed = [this, f] { spawnFor(*this, _run(f, false), "posting dismiss"); }, .enabled = !processing_});
        trailing = Row{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(buttons)};
      }
      content.push_back(Row{.key = "failure-" + std::to_string(f.id), .gap = 8,
                            .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                  .children = {Text{.text = f.description.empty() ? f.action : f.action + ": " + f.description,
                                                                                    .style = {.weight = 600}, .maxLines = 2},
                                                                               Text{.text = f.error, .style = {.size = 12}, .maxLines = 3}}}},
                                         std::move(trailing)}});
    }
  } else if (failures.hasError()) {
    content.push_back(Text{.key = "failures-error", .text = "Could not load: " + withoutExceptionPrefix(failures.errorMessage())});
  } else {
    content.push_back(Center{.child = CircularProgress{.key = "failures-loading"}});
  }
  Nodes actions{Button{.key = "failures-close", .label = "Close", .variant = ButtonVariant::text,
                       .onPressed = [this] { closePopup(this->context()); }}};
  return titled(context, "posting-failures", "Transactions not in your accounts", 560, std::move(content), std::move(actions),
                failure_);
}

// Carries out one retry or dismissal. processing_ acts as the lock: it is tested first, set before
// the await and reset at the end, so a second press while one is running returns at once.
async::Task<void> _PostingFailuresDialog::_run(PostingFailure failure, bool retry) {
  if (processing_) co_return;
  const auto alive = lifetime();
  const auto showMessage = props().showMessage;
  // keys_ reads the prefix to choose the kind of key, so "retry:" must stay the same here and in
  // its starts_with test.
  const std::string slot = (retry ? "retry:" : "dismiss:") + std::to_string(failure.id);
  const std::string key = keys_.attempt(slot);
  auto repository = read(accountingRepositoryProvider);
  // Used after the await even if the dialog has gone by then, which is why `keep` below shares
  // ownership of the container when a scope is found.
  state::Container& providers = container();
  const auto* scope = context().find<ProviderContainerRef>();
  const std::shared_ptr<state::Container> keep = scope ? scope->owner : nullptr;  // held while the call runs
  setState([&] {
    processing_ = failure.id;
    failure_.reset();
  });
  std::optional<std::string> problem;
  // Starts as recorded and is changed only in the catch, so a call that returns normally settles
  // its key as done.
  WriteOutcome outcome = WriteOutcome::recorded;
  try {
    if (retry) {
      co_await repository->retryPostingFailure(failure.id, key);
    } else {
      co_await repository->dismissPostingFailure(failure.id, key);
    }
  } catch (...) {
    outcome = writeOutcomeOf(std::current_exception());
    problem = _accountingWriteError(std::current_exception());
  }
  // Comes before the lifetime test on purpose of order: the provider outlives the dialog, so the
  // list is read again even when the dialog was closed meanwhile, and after a failure too.
  providers.invalidate(postingFailuresProvider);
  if (!alive) co_return;
  keys_.settle(slot, outcome);
  // Success is announced through the page's callback, while a failure is shown inside the dialog
  // by failure_ below.
  if (!problem && showMessage) showMessage(AppSnackBar::success(retry ? "Posted to your accounts" : "Dismissed"));
  setState([&] {
    processing_.reset();
    failure_ = problem;
  });
}

}  // namespace accounting
