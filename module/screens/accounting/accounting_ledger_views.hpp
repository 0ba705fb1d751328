#pragma once
// The journal and chart-of-accounts views of the ledger workspace: the status chips, the search field, the
// journal list with its status dots and action menus, an entry's detail, the accounts as a card list (a
// table from 860 wide) with their type pills, the financial periods with the actions their status allows,
// and the date button. They show what they are given and report through callbacks.
//
//   _JournalList{.entries = state.entries, .onAction = act, .onOpen = openDetail}

#include <functional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "data/models/accounting/ledger_records.hpp"
#include "ui/ui.hpp"

namespace accounting {

// The list rows of the workspace's lists, shared by the journal, accounts, periods and banking lists.
// A row menu button with `tooltip` whose entries are {value, label}; choosing one calls `onChosen`.
ui::Node _menuOf(ui::Key key, std::string tooltip, const std::vector<std::pair<std::string, std::string>>& items,
                std::function<void(const std::string&)> onChosen);
// A bordered panel holding leading, title and subtitle on one line each, and trailing; tapping runs
// `onTap` when given.
ui::Node _listRow(ui::BuildContext& context, ui::Node leading, std::string title, ui::TextStyle titleStyle,
                 std::string subtitle, ui::Nodes trailing, std::function<void()> onTap);
// The panels one under the other, 8 apart.
ui::Node _listOf(ui::Nodes panels);

inline constexpr const char* kJournalStatuses[] = {"all", "draft", "posted", "reversed", "void"};

// "reversed" gives "Reversed", "part_paid" "Part Paid".
std::string _statusLabel(const std::string& status);
// A status's colour on its filter chip and on its dot; they differ on purpose.
ui::Color _statusChipColor(const std::string& status);
ui::Color _statusDotColor(const std::string& status);

struct _StatusFilter {
  ui::Key key = {};
  std::string selected = "all";
  std::function<void(const std::string&)> onChanged = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _AccountingSearchField {
  ui::Key key = {};
  ui::TextController* controller = nullptr;
  std::string hint = {};
  std::function<void(const std::string&)> onChanged = {};
  std::function<void()> onClear = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _StatusDot {
  ui::Key key = {};
  std::string status = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The memo, period and date of an entry that are not empty, joined with " | ".
std::string _journalSubtitle(const JournalEntry& entry);
// "post" for a draft, "reverse" for a posted entry, nothing otherwise: {value, label}.
std::vector<std::pair<std::string, std::string>> _journalActions(const JournalEntry& entry);
// A line's amount in its column: blank at zero, the amount with its sign otherwise.
std::string _journalAmount(double amount);

struct _JournalList {
  ui::Key key = {};
  std::vector<JournalEntry> entries = {};
  std::function<void(const JournalEntry&, const std::string&)> onAction = {};
  std::function<void(const JournalEntry&)> onOpen = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _JournalDetail {
  ui::Key key = {};
  JournalEntry entry = {};
  ui::Node build(ui::BuildContext& context) const;
};

// ---- accounts and periods ----

inline constexpr double kAccountTableWidth = 860;

std::string _accountTypeIcon(const std::string& type);
ui::Color _accountTypeColor(const std::string& type);
std::string _accountSubtitle(const Account& account);
// "Deactivate" or "Activate"; none for a system account.
std::vector<std::pair<std::string, std::string>> _accountActions(const Account& account);

struct _AccountTypePill {
  ui::Key key = {};
  Account account = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _AccountTable {
  ui::Key key = {};
  std::vector<Account> accounts = {};
  std::function<void(const Account&)> onToggle = {};
  std::function<void(const Account&)> onOpen = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _AccountList {
  ui::Key key = {};
  std::vector<Account> accounts = {};
  std::function<void(const Account&)> onToggle = {};
  std::function<void(const Account&)> onOpen = {};
  ui::Node build(ui::BuildContext& context) const;
};

std::string _periodSubtitle(const FinancialPeriod& period);
// The menu of a period that is not closed: {value, label}; empty for a closed period.
std::vector<std::pair<std::string, std::string>> _periodActions(const FinancialPeriod& period);

struct _PeriodList {
  ui::Key key = {};
  std::vector<FinancialPeriod> periods = {};
  std::function<void(const FinancialPeriod&, const std::string&)> onAction = {};
  std::function<void(const FinancialPeriod&)> onOpeningBalances = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _DateButton {
  ui::Key key = {};
  std::string label = {};
  Timestamp date = {};
  std::function<void()> onPressed = {};
  ui::Node build(ui::BuildContext& context) const;
};

}  // namespace accounting
