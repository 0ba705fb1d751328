#pragma once
// The five forms that create one ledger record each: the manual journal entry (one debit and one credit
// line), a ledger account, a financial period, a bank or mobile-money account and the start of a bank
// reconciliation. Each checks its form, sends one body through the accounting repository under the dialog's
// key (kept for every retry of the same content, so a lost answer never records twice; a corrected save
// after a refusal takes a new one), and calls `onDone` once the server has accepted the record; the opener
// then refreshes, closes and confirms. A refusal shows as a snack bar and the dialog keeps what was typed;
// an answer that was lost does too, and `onDone` reloads what is behind it.
//
//   auto saved = co_await showAccountingDialog<_JournalSheet>(*this, [this] { refresh(); });

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/accounting/banking_records.hpp"
#include "data/models/accounting/ledger_records.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

namespace accounting {

// ---- rules ----

// "Enter amount" unless the trimmed text is a decimal above zero that still is after rounding to cents.
std::string _journalAmountError(std::string_view text);

struct JournalInput {
  Timestamp date;
  std::string memo;
  std::string amount;  // as typed
  std::int64_t debitAccount = 0;
  std::int64_t creditAccount = 0;
  bool post = true;
};
// The body of a manual entry: the memo trimmed, the amount with two decimals on both lines.
nlohmann::json _journalBody(const JournalInput& input);

// "Liability" for "liability", "Fixed Asset" for "fixed_asset" (the status labels' rule).
std::string _valueLabel(std::string_view value);
// "debit" for assets and expenses, "credit" for liabilities, equity and income.
std::string _impliedBalance(std::string_view type);
// "" when the balance suits the type, else "Liability accounts normally use Credit".
std::string _normalBalanceError(std::string_view type, std::string_view balance);
// A required trimmed text of at most `limit` characters: `blank` or `tooLong`, or "".
std::string _lengthError(std::string_view text, std::size_t limit, std::string_view blank, std::string_view tooLong);

struct AccountInput {
  std::string name;
  std::string description;
  std::string type = "asset";
  std::string normalBalance = "debit";
  bool bank = false;
  bool cash = false;
};
nlohmann::json _accountBody(const AccountInput& input);

nlohmann::json _periodBody(std::string_view name, Date start, Date end);

struct BankAccountInput {
  std::string name;
  std::string bank;
  std::string number;
  std::int64_t ledgerAccount = 0;
  bool mobileMoney = false;
};
nlohmann::json _bankAccountBody(const BankAccountInput& input);
// The ledger accounts a bank account may link to: those marked as bank or cash accounts.
std::vector<Account> _bankLedgerAccounts(const std::vector<Account>& accounts);

// The account choices: "code - name", also found by the type and its label.
std::vector<ui::DropdownOption> _accountOptions(const std::vector<Account>& accounts);

// ---- the dialogs ----

// What each dialog is given: the completion callback (the opener reads its records again).
struct _EntryDialogProps {
  std::function<void()> onDone;
};

class _EntryDialogBase : public ui::ConsumerStatefulViewOf<_EntryDialogProps> {
 protected:
  // Says why the dialog did not save, inside it above its buttons (the page's messages lie under it).
  void fail(std::string message);
  // Sends `content` through `write`, under the dialog's key for it, then calls `onDone` and closes with
  // true; a failure is said in the dialog, which keeps what was entered. `readBack` is the list of the
  // dialog's records that the page behind reads again: only a read of it ends the hold of other content
  // after a lost answer.
  async::Task<void> send(nlohmann::json content, std::string readBack, std::function<async::Task<void>(std::string key)> write);
  ui::Node frame(ui::BuildContext& context, const std::string& keyPrefix, const std::string& title, double width,
                 ui::Node content, std::string saveLabel, std::function<void()> onSave, bool spinner = true, bool closeButton = false);

  bool saving_ = false;
  bool submitted_ = false;
  std::optional<std::string> failure_;
  WriteKey key_{"accounting-entry"};  // the dialog's record, kept for the retries of the same content
  ui::FormController form_;
};

class _JournalSheet final : public _EntryDialogBase {
 public:
  ui::Node build(ui::BuildContext& context) override;
  void _save();

 private:
  async::Task<void> _pickDate();
  Timestamp date_ = {};
  ui::TextController memo_;
  ui::TextController amount_;
  std::optional<std::int64_t> debit_;
  std::optional<std::int64_t> credit_;
  bool post_ = true;
  bool memoEdited_ = false;
  bool amountEdited_ = false;
};

class _AccountDialog final : public _EntryDialogBase {
 public:
  ui::Node build(ui::BuildContext& context) override;
  void _save();

 private:
  ui::TextController name_;
  ui::TextController description_;
  AccountInput input_;
  bool nameEdited_ = false;
  bool balanceEdited_ = false;
};

class _PeriodDialog final : public _EntryDialogBase {
 public:
  ui::Node build(ui::BuildContext& context) override;
  void _save();

 private:
  async::Task<void> _pickDate(bool start);
  ui::TextController name_;
  Date start_ = {};
  Date end_ = {};
  bool nameEdited_ = false;
};

class _BankAccountDialog final : public _EntryDialogBase {
 public:
  ui::Node build(ui::BuildContext& context) override;
  void _save();

 private:
  ui::TextController name_;
  ui::TextController bank_;
  ui::TextController number_;
  std::optional<std::int64_t> ledger_;
  bool mobile_ = false;
  bool edited_ = false;
};

class _ReconciliationDialog final : public _EntryDialogBase {
 public:
  ui::Node build(ui::BuildContext& context) override;
  void _save();

 private:
  async::Task<void> _pickDate();
  std::optional<std::int64_t> bankAccount_;
  Timestamp statementDate_ = {};
  ui::TextController balance_;
};

// Opens `Dialog` over `opener` with `options`; completes with true once it saved (after `onDone` ran),
// false when it was closed without saving.
async::Task<bool> _openEntryDialog(ui::StatefulView& opener, ui::ResponsiveDialogOptions options,
                                   std::function<ui::Node()> make);

// Where a dialog's messages go: the opener's snack bar host, while the opener is there.
std::function<void(ui::SnackBar)> _messagesTo(ui::StatefulView& opener);

template <typename Dialog>
async::Task<bool> showAccountingDialog(ui::StatefulView& opener, std::function<void()> onDone,
                                       ui::ResponsiveDialogOptions options = {}) {
  _EntryDialogProps props{std::move(onDone)};
  std::function<ui::Node()> make = [props] { return ui::view<Dialog>(props); };
  return _openEntryDialog(opener, std::move(options), std::move(make));
}

}  // namespace accounting
