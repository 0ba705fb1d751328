/*
 * Builds the dialogs that create journal entries, accounts, periods, bank accounts and
 * reconciliations, along with the rules and JSON bodies behind them. Each `_save` ignores a press
 * while `saving_` is set, checks the input, copies it into a body, sets `saving_` and spawns the
 * shared `send`. `send` obtains a key for the content, holds the popup open during the write, then
 * either shows the failure and clears `saving_` or closes the dialog with true. That result
 * reaches the opener through `_openEntryDialog`. Any code that resumes after a wait checks the
 * view's lifetime before it touches members.
 */
#include "screens/accounting/accounting_entry_dialogs.hpp"

#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "core/utils/client_keys.hpp"
#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/services/local_time.hpp"
#include "providers/accounting_providers.hpp"
#include "screens/accounting/accounting_error.hpp"
#include "screens/accounting/accounting_ledger_views.hpp"
#include "screens/accounting/accounting_panels.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/local_today.hpp"
#include "screens/shared/widgets/offline_data_banner.hpp"
#include "ui/popup_hold.hpp"

using json = nlohmann::json;
using namespace ui;

namespace accounting {

namespace {

// Steps in blocks of 24 hours from the current wall clock and then drops the time of day. The date
// pickers use it for their upper limit.
Date daysFromNow(int days) { return localDateOf(wallClockNow() + std::chrono::hours(24 * days)); }
constexpr Date kFirstPickable = std::chrono::year{2020} / 1 / 1;

// `stoll` throws both for text that is no number and for one too large for the type, and either
// case counts as no choice.
std::optional<std::int64_t> idFromText(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  try {
    return std::stoll(*value);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}
std::optional<std::string> idText(const std::optional<std::int64_t>& id) {
  if (!id) return std::nullopt;
  return std::to_string(*id);
}

// Characters, not bytes, of a UTF-8 text.
std::size_t utf8Length(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    // Continuation bytes have the form 10xxxxxx and are skipped, so a character counts once, at
    // its first byte: "é" is the two bytes C3 A9 and counts as 1.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

Node errorLine(BuildContext& context, std::string key, std::string text) {
  return Text{.key = std::move(key), .text = std::move(text), .style = {.color = context.theme().colors.error}};
}

// An account choice over the active accounts: a thin bar while they load, `failure` text when they failed.
template <typename Value>
Node accountChoice(BuildContext& context, const state::AsyncValue<Value>& accounts, std::string key, std::string label,
                   std::optional<std::int64_t> chosen, std::function<void(std::optional<std::int64_t>)> onChanged,
                   std::function<std::optional<std::string>(const std::optional<std::string>&)> validator, bool enabled,
                   bool rawFailure, std::function<std::vector<Account>(const std::vector<Account>&)> filter = {}) {
  // A list at hand is tested before the error, so the choice stays usable if the state carries
  // both.
  if (const auto* list = accounts.valueOrNull()) {
    // The dropdown works with text values while the dialogs keep numeric ids, so ids are converted
    // on the way in and back again in `onChanged`.
    return SearchableDropdownField{.key = std::move(key),
                                   .options = _accountOptions(filter ? filter(*list) : *list),
                                   .value = idText(chosen),
                                   .onChanged = [onChanged](const std::optional<std::string>& v) { onChanged(idFromText(v)); },
                                   .labelText = std::move(label),
                                   .searchHintText = "Search accounts",
                                   .validator = std::move(validator),
                                   .enabled = enabled,
                                   .autovalidateMode = AutovalidateMode::onUserInteraction};
  }
  if (accounts.hasError()) {
    // `rawFailure` shows the error's own message without its exception prefix; otherwise
    // `_accountingError` words it.
    return errorLine(context, key + "-error",
                     rawFailure ? withoutExceptionPrefix(accounts.errorMessage()) : _accountingError(accounts.errorMessage()));
  }
  return LinearProgress{.key = key + "-loading", .height = 3};
}

}  // namespace

// ---- rules ----

std::string _journalAmountError(std::string_view text) {
  const auto value = readTypedNumber(text);
  // The rounded amount is tested, so a positive number that rounds to zero is refused as well. An
  // empty result means the amount is acceptable, as with the other error functions here.
  if (!value || roundMoney(*value) <= 0) return "Enter amount";
  return {};
}

json _journalBody(const JournalInput& input) {
  const std::string memo = trimText(input.memo);
  // Unreadable text would become 0 here, so callers check `_journalAmountError` first.
  const std::string amount = twoDecimalText(readTypedNumber(input.amount).value_or(0));
  return json{{"entry_date", formatLocalDate(input.date)},
              {"memo", memo},
              {"post", input.post},
              {"lines", json::array({json{{"account", input.debitAccount}, {"description", memo}, {"debit", amount}, {"credit", "0"}},
                                     json{{"account", input.creditAccount}, {"description", memo}, {"debit", "0"}, {"credit", amount}}})}};
}

std::string _valueLabel(std::string_view value) { return _statusLabel(std::string(value)); }

// Any type other than asset and expense counts as credit, including one that is not known here.
std::string _impliedBalance(std::string_view type) { return type == "asset" || type == "expense" ? "debit" : "credit"; }

std::string _normalBalanceError(std::string_view type, std::string_view balance) {
  const std::string implied = _impliedBalance(type);
  // The pair "income" and "credit" passes with an empty result, while "income" and "debit" returns
  // a message naming the implied side.
  if (balance == implied) return {};
  return _valueLabel(type) + " accounts normally use " + _valueLabel(implied);
}

// Checks the trimmed text in characters, with the limit itself allowed: at 150, a text of 150
// passes and one of 151 fails. Passing an empty `blank` makes the field optional, since blank text
// then returns an empty error.
std::string _lengthError(std::string_view text, std::size_t limit, std::string_view blank, std::string_view tooLong) {
  const std::string trimmed = trimText(text);
  if (trimmed.empty()) return std::string(blank);
  if (utf8Length(trimmed) > limit) return std::string(tooLong);
  return {};
}

json _accountBody(const AccountInput& input) {
  // The text is trimmed just as `_lengthError` trims it, so what was measured is what gets sent.
  return json{{"name", trimText(input.name)},
              {"description", trimText(input.description)},
              {"account_type", input.type},
              {"normal_balance", input.normalBalance},
              {"is_bank_account", input.bank},
              {"is_cash_account", input.cash},
              {"is_active", true}};
}

json _periodBody(std::string_view name, Date start, Date end) {
  // A new period is created open; the dialog offers no choice of status.
  return json{{"name", trimText(name)}, {"starts_on", formatIsoDate(start)}, {"ends_on", formatIsoDate(end)}, {"status", "open"}};
}

json _bankAccountBody(const BankAccountInput& input) {
  return json{{"name", trimText(input.name)},
              {"bank_name", trimText(input.bank)},
              {"account_number", trimText(input.number)},
              {"account", input.ledgerAccount},
              {"currency", PriceFormatter::currencyCode()},
              {"is_mobile_money", input.mobileMoney},
              {"is_active", true}};
}

// Serves both as the filter of the ledger choice and as the test for whether there is anything to
// link. The order of the input is kept.
std::vector<Account> _bankLedgerAccounts(const std::vector<Account>& accounts) {
  std::vector<Account> linked;
  for (const auto& a : accounts) {
    if (a.isBankAccount || a.isCashAccount) linked.push_back(a);
  }
  return linked;
}

std::vector<DropdownOption> _accountOptions(const std::vector<Account>& accounts) {
  std::vector<DropdownOption> options;
  for (const auto& a : accounts) {
    // The id travels as text and `idFromText` reads it back. The account type is part of the
    // search text, so typing a type finds its accounts even though the label does not show it.
    options.push_back({.value = std::to_string(a.id), .label = a.code + " - " + a.name,
                       .searchText = a.accountTypeDisplay + " " + a.accountType});
  }
  return options;
}

std::function<void(SnackBar)> _messagesTo(StatefulView& opener) {
  // The opener is held by reference, so the lifetime token has to be tested before the reference
  // is used. A message for an opener that has gone is dropped.
  return [&opener, alive = opener.lifetime()](SnackBar bar) {
    if (alive) showSnackBar(opener.context(), std::move(bar));
  };
}

async::Task<bool> _openEntryDialog(StatefulView& opener, ResponsiveDialogOptions options, std::function<Node()> make) {
  // `make` is copied into the builder and runs when the dialog is built, so whatever it captures
  // must still be valid then.
  auto builder = withOpenerScopes(opener.context(), [make](BuildContext&) -> Node { return make(); });
  const auto saved = co_await showResponsiveDialog<bool>(opener.context(), options, builder);
  // A dialog that closes without a result counts as not saved.
  co_return saved.value_or(false);
}

// ---- common ----

void _EntryDialogBase::fail(std::string message) {
  // Sets the message alone. A caller that has already set `saving_` must clear it too, or the
  // buttons stay disabled.
  setState([&] { failure_ = std::move(message); });
}

// Runs one create request from start to finish. The caller must have set `saving_`, and `content`
// must describe the same values that `write` sends, because the key is chosen from it. `readBack`
// is handed on when the outcome is settled.
async::Task<void> _EntryDialogBase::send(json content, std::string readBack, std::function<async::Task<void>(std::string key)> write) {
  // The token and the callback are copied before the first wait, because neither `this` nor its
  // props may be used afterwards until the token has been tested.
  const auto alive = lifetime();
  const auto onDone = props().onDone;
  const KeyedCreate create = keyedCreate(key_, content);
  // Without a key nothing is sent. The dialog stays open with the message that an earlier attempt
  // may have been recorded, and `onDone` lets the page behind read its data again.
  if (!create.key) {
    fail(kCreateMayHaveBeenRecorded);
    setState([&] { saving_ = false; });
    if (onDone) onDone();
    co_return;
  }
  setState([&] { failure_.reset(); });
  // Held while the write is on its way: closed by Escape or a tap beside it, the dialog could say neither
  // that the entry went through nor that it may have, and the page behind would not read it again.
  holdPopup(context(), true);
  // The exception is kept beyond the catch block because both settling the key and deciding
  // whether the page is stale need it.
  std::exception_ptr failed;
  std::optional<std::string> failure;
  try {
    co_await write(*create.key);
  } catch (...) {
    failed = std::current_exception();
    failure = _accountingWriteError(failed);
  }
  // If the dialog went away during the write, its members are gone, so the hold, the key and the
  // callback are all left alone.
  if (!alive) co_return;
  // Released on success and failure alike: a failed dialog must be closable again, and a
  // successful one is closed below.
  holdPopup(context(), false);
  // `failed` is null when the write threw nothing, which is how a success is told from a failure
  // here. This comes before either branch, so the key is settled in both cases.
  settleCreate(key_, failed, readBack);
  if (failure) {
    fail(*failure);
    setState([&] { saving_ = false; });
    // Perhaps recorded, or refused because the books moved on meanwhile: what the server holds now shows
    // behind the dialog.
    if (failureLeavesPageStale(failed) && onDone) onDone();
    co_return;
  }
  if (onDone) onDone();
  // `onDone` runs code from outside this class that may remove the dialog, so the token is tested
  // once more before the context is used.
  if (!alive) co_return;
  closePopup(context(), true);
}

Node _EntryDialogBase::frame(BuildContext& context, const std::string& keyPrefix, const std::string& title, double width,
                             Node content, std::string saveLabel, std::function<void()> onSave, bool spinner, bool closeButton) {
  // The save button copies `onSave` and the form below takes it by move, so the actions have to be
  // built before the form.
  Nodes actions{Button{.key = keyPrefix + "-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                       .onPressed = [this] { closePopup(this->context(), false); }, .enabled = !saving_},
                Button{.key = keyPrefix + "-save", .label = std::move(saveLabel), .icon = spinner ? "check" : "",
                       .onPressed = onSave, .enabled = !saving_, .loading = saving_ && spinner}};
  Nodes heading{Expanded{.child = Text{.text = title, .style = context.theme().text.titleMedium.merge({.weight = 700}), .maxLines = 1}}};
  if (closeButton) {
    heading.push_back(IconButton{.key = keyPrefix + "-close", .icon = "close", .onPressed = [this] { closePopup(this->context(), false); },
                                 .enabled = !saving_, .tooltip = "Close"});
  }
  // Enter in a one-line field saves, as the save button does (each save ignores a press while one is on its way).
  Node form = Form{.controller = &form_, .autovalidate = submitted_ ? AutovalidateMode::always : AutovalidateMode::onUserInteraction,
                   .onSubmit = std::move(onSave), .child = std::move(content)};
  // The form alone scrolls and gives way when space is short. The heading, the failure message and
  // the buttons lie outside it and stay in view.
  Nodes rows{Row{.gap = 10, .children = std::move(heading)}, Flexible{.child = Scroll{.child = std::move(form)}}};
  if (failure_) rows.push_back(dialogFailure(context.theme(), keyPrefix + "-error", *failure_));
  rows.push_back(Wrap{.spacing = 8, .runSpacing = 8, .alignment = WrapAlignment::end, .children = std::move(actions)});
  Node body = dialogBody(16, std::move(rows));
  return SizedBox{.key = keyPrefix, .width = width,
                  .child = view<OfflineDataBanner>(OfflineDataBannerProps{.child = std::move(body)})};
}

// ---- journal ----

Node _JournalSheet::build(BuildContext& context) {
  // A default timestamp stands for a date not set yet. The first build fills in the current time,
  // and later builds keep what the user picked.
  if (date_ == Timestamp{}) date_ = wallClockNow();
  const auto& accounts = watch(accountingAccountsProvider);
  // The error waits until the memo was edited or a save was tried, so a fresh dialog does not open
  // with red fields. The amount below follows the same rule with its own flag.
  const std::string memoError = (submitted_ || memoEdited_) && trimText(memo_.text()).empty() ? "Required" : "";
  const std::string amountError = submitted_ || amountEdited_ ? _journalAmountError(amount_.text()) : "";
  // The credit validator compares with this copy. A new debit choice goes through `setState`, so
  // the rebuild gives the validator the new value.
  const auto debit = debit_;
  Nodes fields{
      Button{.key = "journal-date", .label = formatLocalMediumDate(date_), .icon = "calendar_today", .variant = ButtonVariant::outlined,
             .onPressed = [this] { spawnFor(*this, _pickDate(), "journal date"); }, .enabled = !saving_},
      TextField{.key = "journal-memo", .controller = &memo_, .label = "Memo", .error = memoError, .enabled = !saving_,
                .onChanged = [this](const std::string&) { setState([&] { memoEdited_ = true; }); }},
      TextField{.key = "journal-amount", .controller = &amount_, .label = "Amount", .error = amountError,
                .prefix = PriceFormatter::inputPrefix().empty() ? Node{} : Node{Text{.text = PriceFormatter::inputPrefix()}},
                .suffix = PriceFormatter::inputSuffix().empty() ? Node{} : Node{Text{.text = PriceFormatter::inputSuffix()}},
                .enabled = !saving_, .onChanged = [this](const std::string&) { setState([&] { amountEdited_ = true; }); }},
  };
  if (accounts.valueOrNull()) {
    fields.push_back(accountChoice(context, accounts, "journal-debit", "Debit Account", debit_,
                                   [this](std::optional<std::int64_t> id) { setState([&] { debit_ = id; }); },
                                   [](const std::optional<std::string>& v) -> std::optional<std::string> {
                                     if (!v) return "Select debit account";
                                     return std::nullopt;
                                   },
                                   !saving_, true));
    fields.push_back(accountChoice(context, accounts, "journal-credit", "Credit Account", credit_,
                                   [this](std::optional<std::int64_t> id) { setState([&] { credit_ = id; }); },
                                   [debit](const std::optional<std::string>& v) -> std::optional<std::string> {
                                     if (!v) return "Select credit account";
                                     // Both sides on one account would cancel each other out. With
                                     // account 5 as debit, choosing 5 here is refused, while any
                                     // other account passes.
                                     if (debit && idFromText(v) == debit) return "Choose a different account";
                                     return std::nullopt;
                                   },
                                   !saving_, true));
  } else {
    // One loading bar or error line stands in for both choices. There is no list in this branch,
    // so the empty callbacks are not used.
    fields.push_back(accountChoice(context, accounts, "journal-accounts", "", std::nullopt, {}, {}, false, true));
  }
  fields.push_back(Switch{.key = "journal-post", .value = post_, .onChanged = [this](bool on) { setState([&] { post_ = on; }); },
                          .enabled = !saving_, .label = "Post immediately"});
  // The two closing flags turn on the save button's check icon with its loading state and the
  // close button in the heading.
  return frame(context, "journal", "New Journal Entry", 640, Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                   .mainAxisSize = MainAxisSize::min, .children = std::move(fields)},
               "Save Journal", [this] { _save(); }, true, true);
}

async::Task<void> _JournalSheet::_pickDate() {
  const auto alive = lifetime();
  // Entries can be dated up to 365 days ahead, unlike reconciliations, which stop at today.
  const DatePickerOptions options{.initial = localDateOf(date_), .first = kFirstPickable, .last = daysFromNow(365)};
  const auto chosen = co_await showDatePicker(context(), options);
  // The token is tested first because the dialog may close while the picker is open. A cancelled
  // picker leaves the date as it was.
  if (!alive || !chosen) co_return;
  // The picker returns a plain date while `date_` is a timestamp, so the choice is stored as the
  // local start of that day.
  setState([&] { date_ = localMidnight(*chosen); });
}

void _JournalSheet::_save() {
  if (saving_) return;
  bool valid = false;
  setState([&] {
    submitted_ = true;
    // Validation runs on its own line, ahead of the `&&`, so the account choices show their errors
    // even when the memo or amount is already wrong. Running inside `setState` puts all the errors
    // into one rebuild.
    const bool choices = form_.validate();
    valid = choices && !trimText(memo_.text()).empty() && _journalAmountError(amount_.text()).empty();
  });
  // The accounts are tested again because the form has no account fields to validate while the
  // list is loading or has failed. This also guarantees that the dereferences below have a value.
  if (!valid || !debit_ || !credit_ || *debit_ == *credit_) return;
  const json body = _journalBody({.date = date_, .memo = memo_.text(), .amount = amount_.text(), .debitAccount = *debit_,
                                  .creditAccount = *credit_, .post = post_});
  // Set before the task is spawned, so a second press or Enter is ignored from here on. `send`
  // clears it again if the write fails.
  setState([&] { saving_ = true; });
  auto repository = read(accountingRepositoryProvider);
  // The repository and the body are captured by value because the write runs on after this method
  // has returned. The same body goes to `send` for the key, so key and request belong together.
  spawnFor(*this, send(body, "/api/accounting/journal-entries/", [repository, body](std::string key) -> async::Task<void> {
             co_await repository->createJournalEntry(body, std::move(key));
           }),
           "journal save");
}

// ---- account ----

Node _AccountDialog::build(BuildContext& context) {
  static constexpr const char* kTypes[] = {"asset", "liability", "equity", "income", "expense"};
  // The limit passes text of up to 150 characters, counted after trimming, and `_save` applies the
  // same limit.
  const std::string nameError = submitted_ || nameEdited_
                                    ? _lengthError(name_.text(), 150, "Account name is required", "Account name must be 150 characters or fewer")
                                    : "";
  const std::string balanceError = submitted_ || balanceEdited_ ? _normalBalanceError(input_.type, input_.normalBalance) : "";
  std::vector<DropdownOption> types;
  for (const char* t : kTypes) types.push_back({.value = t, .label = _valueLabel(t)});
  const bool asset = input_.type == "asset";
  Nodes fields{
      TextField{.key = "account-name", .controller = &name_, .label = "Name *", .error = nameError, .enabled = !saving_,
                .autofocus = true, .onChanged = [this](const std::string&) { setState([&] { nameEdited_ = true; }); }},
      Dropdown{.key = "account-type", .value = input_.type, .options = std::move(types),
               .onChanged = [this](const std::optional<std::string>& v) {
                 if (!v) return;
                 setState([&] {
                   input_.type = *v;
                   // A new type resets the balance to the side it implies, so a switch from asset
                   // to income changes debit to credit and leaves no mismatch behind.
                   input_.normalBalance = _impliedBalance(*v);
                   // The bank and cash boxes are disabled for other types, so a tick left over
                   // from an asset could not be removed by hand and would still be sent.
                   if (*v != "asset") input_.bank = input_.cash = false;
                 });
               },
               .label = "Type *", .enabled = !saving_},
      Dropdown{.key = "account-balance", .value = input_.normalBalance,
               .options = {{.value = "debit", .label = "Debit"}, {.value = "credit", .label = "Credit"}},
               .onChanged = [this](const std::optional<std::string>& v) {
                 // A side that contradicts the type is accepted into the field but shown as an
                 // error at once, and `_save` refuses it.
                 if (v) setState([&] { input_.normalBalance = *v; balanceEdited_ = true; });
               },
               .label = "Normal Balance *", .error = balanceError, .enabled = !saving_},
      TextField{.key = "account-description", .controller = &description_, .label = "Description", .enabled = !saving_,
                .multiline = true, .minLines = 2, .maxLines = 2},
      Checkbox{.key = "account-bank", .value = input_.bank,
               .onChanged = [this](bool on) { setState([&] { input_.bank = on; if (on) input_.cash = false; }); },
               .enabled = asset && !saving_, .label = "Bank account"},
      Text{.text = "Used for bank reconciliation.", .style = {.size = 12}},
      Checkbox{.key = "account-cash", .value = input_.cash,
               .onChanged = [this](bool on) { setState([&] { input_.cash = on; if (on) input_.bank = false; }); },
               .enabled = asset && !saving_, .label = "Cash account"},
      Text{.text = "Used for tills, petty cash or wallet ledgers.", .style = {.size = 12}},
  };
  return frame(context, "account", "New Account", 640,
               Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = std::move(fields)},
               "Save", [this] { _save(); });
}

void _AccountDialog::_save() {
  if (saving_) return;
  setState([&] { submitted_ = true; });
  // Only whether the results are empty matters here, so "x" takes the place of the messages. The
  // visible texts come from the rebuild that `submitted_` has just triggered.
  if (!_lengthError(name_.text(), 150, "x", "x").empty() || !_normalBalanceError(input_.type, input_.normalBalance).empty()) return;
  // The name and description live in their text controllers and not in `input_`, so they are
  // filled into a copy before the body is built.
  AccountInput input = input_;
  input.name = name_.text();
  input.description = description_.text();
  const json body = _accountBody(input);
  setState([&] { saving_ = true; });
  auto repository = read(accountingRepositoryProvider);
  spawnFor(*this, send(body, "/api/accounting/accounts/", [repository, body](std::string key) -> async::Task<void> {
             co_await repository->createAccount(body, std::move(key));
           }),
           "account save");
}

// ---- period ----

Node _PeriodDialog::build(BuildContext& context) {
  const Date now = localToday();
  // A default start date means that nothing is set yet. Both ends are filled together with the
  // current calendar year, 1 January to 31 December, and picked dates survive later builds.
  if (start_ == Date{}) {
    start_ = now.year() / 1 / 1;
    end_ = now.year() / 12 / 31;
  }
  if (name_.text().empty()) name_.setText("FY " + std::to_string(static_cast<int>(now.year())));
  const std::string nameError =
      submitted_ || nameEdited_ ? _lengthError(name_.text(), 120, "Financial period name is required", "Name must be 120 characters or fewer") : "";
  Nodes fields{TextField{.key = "period-name", .controller = &name_, .label = "Name *", .error = nameError, .enabled = !saving_,
                         .onChanged = [this](const std::string&) { setState([&] { nameEdited_ = true; }); }},
               Wrap{.spacing = 8, .runSpacing = 8,
                    .children = {_DateButton{.key = "period-starts", .label = "Starts", .date = localMidnight(start_),
                                             .onPressed = [this] { spawnFor(*this, _pickDate(true), "period start"); }},
                                 _DateButton{.key = "period-ends", .label = "Ends", .date = localMidnight(end_),
                                             .onPressed = [this] { spawnFor(*this, _pickDate(false), "period end"); }}}}};
  // Shown as soon as the dates are out of order, without waiting for a save. Equal dates pass, so
  // a period may be a single day.
  if (std::chrono::sys_days(end_) < std::chrono::sys_days(start_)) {
    fields.push_back(errorLine(context, "period-order", "End date cannot be before start date."));
  }
  return frame(context, "period", "New Financial Period", 520,
               Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = std::move(fields)},
               "Save", [this] { _save(); });
}

// One picker serves both ends, with `start` choosing which date is offered first and which is
// replaced. The order of the two is not enforced here but in `build` and `_save`.
async::Task<void> _PeriodDialog::_pickDate(bool start) {
  const auto alive = lifetime();
  // Periods may be planned further ahead than journal entries, up to 3650 days from now.
  const DatePickerOptions options{.initial = start ? start_ : end_, .first = kFirstPickable, .last = daysFromNow(3650)};
  const auto chosen = co_await showDatePicker(context(), options);
  if (!alive || !chosen) co_return;
  setState([&] { (start ? start_ : end_) = *chosen; });
}

void _PeriodDialog::_save() {
  if (saving_) return;
  setState([&] { submitted_ = true; });
  if (!_lengthError(name_.text(), 120, "x", "x").empty()) return;
  if (std::chrono::sys_days(end_) < std::chrono::sys_days(start_)) {
    // `saving_` is not set yet at this point, so showing the message is enough and the dialog
    // stays usable.
    fail("End date cannot be before start date");
    return;
  }
  // The dates are copied into the body before the task starts, so the request does not depend on
  // the dialog's state afterwards.
  const json body = _periodBody(name_.text(), start_, end_);
  setState([&] { saving_ = true; });
  auto repository = read(accountingRepositoryProvider);
  spawnFor(*this, send(body, "/api/accounting/periods/", [repository, body](std::string key) -> async::Task<void> {
             co_await repository->createPeriod(body, std::move(key));
           }),
           "period save");
}

// ---- bank account ----

Node _BankAccountDialog::build(BuildContext& context) {
  const auto& accounts = watch(accountingAccountsProvider);
  // One flag covers all three text fields, so typing in any of them brings up the errors of the
  // others too.
  const bool show = submitted_ || edited_;
  const std::string nameError = show ? _lengthError(name_.text(), 150, "Bank account name is required", "Name must be 150 characters or fewer") : "";
  std::string bankError;
  if (show) {
    // For mobile money the blank message is empty, which makes the provider optional. The length
    // limit applies either way.
    bankError = _lengthError(bank_.text(), 150, mobile_ ? "" : "Bank name is required", "Bank/provider must be 150 characters or fewer");
  }
  // The number may be left blank, so its length is the one thing checked. Exactly 100 characters
  // still pass.
  const std::string numberError =
      show && utf8Length(trimText(number_.text())) > 100 ? "Account number must be 100 characters or fewer" : "";
  const auto edited = [this](const std::string&) { setState([&] { edited_ = true; }); };
  Nodes fields{TextField{.key = "bank-name", .controller = &name_, .label = "Display Name *", .error = nameError, .enabled = !saving_,
                         .onChanged = edited},
               TextField{.key = "bank-bank", .controller = &bank_, .label = mobile_ ? "Provider" : "Bank *",
                         .helper = mobile_ ? "Example: Airtel Money, TNM Mpamba" : "", .error = bankError, .enabled = !saving_,
                         .onChanged = edited},
               TextField{.key = "bank-number", .controller = &number_, .label = mobile_ ? "Wallet / Phone Number" : "Account Number",
                         .error = numberError, .enabled = !saving_, .onChanged = edited}};
  const auto* list = accounts.valueOrNull();
  // The warning needs a loaded list with no bank or cash account in it. While the list is loading
  // or has failed, `list` is null and the other branch shows the bar or the error instead.
  if (list && _bankLedgerAccounts(*list).empty()) {
    fields.push_back(_InlineWarning{.key = "bank-no-ledger",
                                    .message = "Create an asset account marked as Bank account or Cash account before linking banking."});
  } else {
    // The choice receives the same filter as the test above, so it offers bank and cash accounts
    // alone.
    fields.push_back(accountChoice(context, accounts, "bank-ledger", "Ledger Account *", ledger_,
                                   [this](std::optional<std::int64_t> id) { setState([&] { ledger_ = id; }); },
                                   [](const std::optional<std::string>& v) -> std::optional<std::string> {
                                     if (!v) return "Select the ledger account to link";
                                     return std::nullopt;
                                   },
                                   !saving_, false, _bankLedgerAccounts));
  }
  fields.push_back(Checkbox{.key = "bank-mobile", .value = mobile_, .onChanged = [this](bool on) { setState([&] { mobile_ = on; }); },
                            .enabled = !saving_, .label = "Mobile money"});
  fields.push_back(Text{.text = "Use this for wallet-based accounts.", .style = {.size = 12}});
  return frame(context, "bank", "New Bank Account", 640,
               Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = std::move(fields)},
               "Save", [this] { _save(); });
}

void _BankAccountDialog::_save() {
  if (saving_) return;
  bool valid = false;
  setState([&] {
    submitted_ = true;
    // Called so that the ledger choice shows its own error. Its result does not enter `valid`,
    // because a missing ledger account is reported separately below.
    const bool choice = form_.validate();
    valid = _lengthError(name_.text(), 150, "x", "x").empty() &&
            _lengthError(bank_.text(), 150, mobile_ ? "" : "x", "x").empty() && utf8Length(trimText(number_.text())) <= 100;
    (void)choice;
  });
  if (!valid) return;
  // This also covers the times when no ledger field is on screen, such as during loading or when
  // the warning has taken its place.
  if (!ledger_) {
    fail("Select the ledger account to link");
    return;
  }
  const json body = _bankAccountBody({.name = name_.text(), .bank = bank_.text(), .number = number_.text(), .ledgerAccount = *ledger_,
                                      .mobileMoney = mobile_});
  setState([&] { saving_ = true; });
  auto repository = read(accountingRepositoryProvider);
  spawnFor(*this, send(body, "/api/accounting/bank-accounts/", [repository, body](std::string key) -> async::Task<void> {
             co_await repository->createBankAccount(body, std::move(key));
           }),
           "bank account save");
}

// ---- reconciliation ----

Node _ReconciliationDialog::build(BuildContext& context) {
  // As in the journal dialog, a default timestamp means not set yet and becomes the current time
  // on the first build.
  if (statementDate_ == Timestamp{}) statementDate_ = wallClockNow();
  const auto& banks = watch(accountingBankAccountsProvider);
  Nodes fields;
  // A list that is present wins over an error, and the bar appears when there is neither. This
  // dropdown has no validator, so `_save` checks that an account was chosen.
  if (const auto* list = banks.valueOrNull()) {
    std::vector<DropdownOption> options;
    for (const auto& b : *list) options.push_back({.value = std::to_string(b.id), .label = b.name});
    fields.push_back(Dropdown{.key = "reconciliation-bank", .value = idText(bankAccount_), .options = std::move(options),
                              .onChanged = [this](const std::optional<std::string>& v) { setState([&] { bankAccount_ = idFromText(v); }); },
                              .label = "Bank account *", .enabled = !saving_});
  } else if (banks.hasError()) {
    fields.push_back(errorLine(context, "reconciliation-bank-error", _accountingError(banks.errorMessage())));
  } else {
    fields.push_back(LinearProgress{.key = "reconciliation-bank-loading", .height = 3});
  }
  fields.push_back(_DateButton{.key = "reconciliation-date", .label = "Statement date", .date = statementDate_,
                               .onPressed = [this] { spawnFor(*this, _pickDate(), "statement date"); }});
  fields.push_back(TextField{.key = "reconciliation-balance", .controller = &balance_, .label = "Statement closing balance *",
                             .enabled = !saving_});
  // The closing `false` turns off the spinner, so the button shows neither the check icon nor the
  // loading state. It is still disabled while `saving_` is set.
  return frame(context, "reconciliation", "New Reconciliation", 480,
               Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = std::move(fields)},
               "Start", [this] { _save(); }, false);
}

async::Task<void> _ReconciliationDialog::_pickDate() {
  const auto alive = lifetime();
  // Today is the last date on offer, so a statement cannot be dated in the future.
  const DatePickerOptions options{.initial = localDateOf(statementDate_), .first = kFirstPickable, .last = localToday()};
  const auto chosen = co_await showDatePicker(context(), options);
  if (!alive || !chosen) co_return;
  setState([&] { statementDate_ = localMidnight(*chosen); });
}

void _ReconciliationDialog::_save() {
  if (saving_) return;
  const auto balance = readTypedNumber(balance_.text());
  // Tests whether a number could be read, not its size, so a closing balance of 0 is accepted. One
  // message covers both fields, as neither shows an error of its own.
  if (!bankAccount_ || !balance) {
    fail("Choose a bank account and enter the statement balance");
    return;
  }
  setState([&] { saving_ = true; });
  auto repository = read(accountingRepositoryProvider);
  // The three values are copied into locals so that the key's content and the repository call use
  // the same ones, and so that the write does not reach back into the dialog.
  const std::int64_t bank = *bankAccount_;
  const std::string date = formatLocalDate(statementDate_);
  const double amount = *balance;
  spawnFor(*this, send(json{{"bank_account", bank}, {"statement_date", date}, {"statement_balance", amount}}, "/api/accounting/bank-reconciliations/", [repository, bank, date, amount](std::string key) -> async::Task<void> {
             co_await repository->createBankReconciliation(bank, date, amount, std::move(key));
           }),
           "reconciliation start");
}

}  // namespace accounting
