#pragma once
// The ledger workspace at "/accounting": the page header, the tab strip that stays at the top while the
// page scrolls, and the selected tab's content — the overview, profit and loss, balance sheet, reports
// (cash flow and ageing), journals, accounts and periods.
//
// A journal search waits 350 ms after the last keystroke before the list is asked for it; leaving the
// screen cancels a search still waiting.

#include <optional>
#include <string>
#include <utility>

#include "async/coordination.hpp"
#include "core/utils/date_time.hpp"
#include "data/models/accounting/accounting_report_request.hpp"
#include "data/models/accounting/ledger_records.hpp"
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

class AccountingScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  int selectedTab() const { return tab_; }
  void selectTab(int index);
  // Whether a journal search is still waiting for its delay.
  bool journalSearchPending() const { return journalSearchDelay_.pending(); }

 protected:
  void dispose() override;

 private:
  ui::Node tabContent(ui::BuildContext& context);
  ui::Node overview(ui::BuildContext& context);
  ui::Node profitAndLoss(ui::BuildContext& context, double loadingHeight, ui::Key key);
  ui::Node journals(ui::BuildContext& context);
  ui::Node accounts(ui::BuildContext& context);
  ui::Node periods(ui::BuildContext& context);
  AccountingReportRequest profitLossRequest() const;
  async::Task<void> pickRange();
  async::Task<void> openJournal(JournalEntry entry);
  void refresh();

  int tab_ = 0;
  std::string journalStatus_ = "all";
  std::optional<std::pair<Timestamp, Timestamp>> range_;
  ui::TextController journalSearch_;
  async::Debouncer journalSearchDelay_{std::chrono::milliseconds(350)};
  ui::TextController accountSearch_;
  std::string accountQuery_;
  ui::ScrollController scroll_;
  int scrollListener_ = -1;
  bool pinned_ = false;
};
