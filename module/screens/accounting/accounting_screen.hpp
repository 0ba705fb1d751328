#pragma once
// The ledger workspace at "/accounting": the top bar with the books export and refresh, the page header,
// the tab strip that stays at the top while the page scrolls, the selected tab's content — the overview,
// profit and loss, balance sheet, reports (cash flow and ageing), budgets, journals, accounts, periods and
// banking — and the tab's floating action. Every action a tab starts runs here: the entry dialogs, the
// period, journal and account actions (one at a time per row, each write with one key kept until it
// succeeds), reconciliation completion and statement import. After a change every source is refreshed.
//
// A journal search waits 350 ms after the last keystroke before the list is asked for it; leaving the
// screen cancels a search still waiting.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>
#include <string>
#include <utility>

#include "async/coordination.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/write_key.hpp"
#include "core/utils/date_time.hpp"
#include "data/models/accounting/accounting_report_request.hpp"
#include "data/models/accounting/banking_records.hpp"
#include "data/models/accounting/ledger_records.hpp"
#include "data/models/accounting/report_records.hpp"
#include "ui/pickers.hpp"
#include "ui/consumer_view.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"

namespace accounting {

// The balance sheet as at a day (today at first).
class _BalanceSheetView final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;
  Timestamp asOf() const { return asOf_; }

 private:
  async::Task<void> pickDate();
  Timestamp asOf_;
  bool started_ = false;
};

// The cash flow from 1 January of this year to today, at first.
class _CashFlowView final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> pickRange();
  std::optional<std::pair<Timestamp, Timestamp>> range_;
};

struct _AgingViewProps {
  bool receivables = true;
};

class _AgingView final : public ui::ConsumerStatefulViewOf<_AgingViewProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> pickDate();
  async::Task<void> _openStatement(AgingRow row);
  std::optional<Timestamp> asOf_;
};

// "Cash Flow", "Receivables" and "Payables", and the chosen report under them.
class _ReportsView final : public ui::StatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;
  int selected() const { return selected_; }

 private:
  int selected_ = 0;
};

}  // namespace accounting

namespace accounting {
// The accounts whose code, name, type and type label hold every word of `query` (any case, any order);
// all of them, in their order, for a query without words.
std::vector<Account> _matchingAccounts(const std::vector<Account>& accounts, std::string_view query);
// "books_20250301_20250331.xlsx".
std::string _booksFileName(Date start, Date end);
}  // namespace accounting

class AccountingScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  int selectedTab() const { return tab_; }
  void selectTab(int index);
  // Whether a journal search is still waiting for its delay.
  bool journalSearchPending() const { return journalSearchDelay_.pending(); }
  bool exporting() const { return exporting_; }

  // Marks every accounting source stale and reloads the journal from its first page.
  void _refresh();

  // The actions the banking lists start: the statement file picker, upload and summary; completing a
  // reconciliation, asking about a difference the server names.
  void importStatement(const AccountingBankAccount& account);
  void completeReconciliation(const AccountingBankReconciliation& reconciliation);

 protected:
  void dispose() override;

 private:
  ui::Node _buildTabContent(ui::BuildContext& context);
  ui::Node _buildOverviewTab(ui::BuildContext& context);
  ui::Node _buildProfitLossTab(ui::BuildContext& context, double loadingHeight, ui::Key key);
  ui::Node _buildJournalsTab(ui::BuildContext& context);
  ui::Node _buildAccountsTab(ui::BuildContext& context);
  ui::Node _buildPeriodsTab(ui::BuildContext& context);
  ui::Node _buildBankingTab(ui::BuildContext& context);
  ui::Node bankAccountRows(const std::vector<AccountingBankAccount>& accounts);
  ui::Node reconciliationRows(const std::vector<AccountingBankReconciliation>& reconciliations);
  ui::Node _floatingActionButton();
  ui::Node topBar(ui::BuildContext& context);

  std::pair<Timestamp, Timestamp> _selectedProfitLossRange() const;
  AccountingReportRequest _profitLossRequest() const;
  async::Task<void> _pickProfitLossRange();
  async::Task<void> _exportBooks();

  async::Task<bool> _confirm(std::string title, std::string message, std::string confirmLabel);
  async::Task<void> _runPeriodAction(FinancialPeriod period, std::string action);
  async::Task<void> _showOpeningBalances(FinancialPeriod period);
  async::Task<void> _toggleAccountActive(Account account);
  async::Task<void> _showAccountLedger(Account account);
  void _onJournalSearch(const std::string& text);
  async::Task<void> _runJournalAction(JournalEntry entry, std::string action);
  async::Task<void> _showJournalDetail(JournalEntry entry);
  async::Task<void> _completeReconciliation(AccountingBankReconciliation reconciliation);
  async::Task<void> _importBankStatement(AccountingBankAccount account);
  async::Task<void> _showPostingFailures();
  // Opens an entry dialog; after its save: refresh, close, then `done` as a success message.
  template <typename Dialog>
  async::Task<void> openEntry(std::string done, double width);
  void showEntry(int which);

  // The question a row's write asks first: title, text and the confirming button's label.
  struct RowQuestion {
    std::string title;
    std::string message;
    std::string confirmLabel;
  };
  // One row's write under its kept key, unless the row is busy or the user answers `ask` with no; on
  // success a refresh and `done`.
  async::Task<void> runRowWrite(std::string row, std::string write, std::function<async::Task<void>(std::string)> call, std::string done,
                                std::optional<RowQuestion> ask = std::nullopt);
  // A record's named action ("<kind>:<id>" the row) through the repository's `method`, as `runRowWrite`
  // runs it; "<label> updated" on success.
  template <typename Method>
  async::Task<void> runRecordAction(std::string kind, std::int64_t id, std::string label, std::string action, Method method,
                                    std::optional<RowQuestion> ask);
  // After a row's write: the row free again and its key settled by `outcome`, then the failure shown (and
  // a refresh when `stale`: the outcome is unknown or the write was refused as a conflict), or a refresh and
  // `done` shown.
  void finishRowWrite(const std::string& row, const std::string& write, const std::optional<std::string>& failure,
                      const std::string& done, WriteOutcome outcome, bool stale);
  // One write per row at a time: false when `row` is already busy.
  bool beginRow(const std::string& row);
  void endRow(const std::string& row);

  int tab_ = 0;
  std::string journalStatus_ = "all";
  std::optional<std::pair<Timestamp, Timestamp>> range_;
  ui::TextController journalSearch_;
  async::Debouncer journalSearchDelay_{std::chrono::milliseconds(350)};
  ui::TextController accountSearch_;
  std::string accountQuery_;
  bool exporting_ = false;
  std::set<std::string> busyRows_;
  // One key per logical write ("account:3:off"), kept until it is recorded.
  DecisionKeys writeKeys_{[](const std::string& write) { return newClientKey("accounting-" + write.substr(0, write.find(':'))); }};
  ui::ScrollController scroll_;
  int scrollListener_ = -1;
  bool pinned_ = false;
};
