#pragma once
// Two read-only dialogs over a date range the user can change: the ledger of one account (opening balance,
// the posted lines with their running balance, closing balance; the last three calendar months at first)
// and the statement of one customer or supplier (balance brought forward, bills and payments, what is owed
// at the end; the last six calendar months at first). The statement shows only the answer of its latest
// request, so a late older answer never replaces a newer one.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "data/models/accounting/ledger_records.hpp"
#include "data/models/accounting/report_records.hpp"
#include "ui/consumer_view.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

namespace accounting {

// The first day of the month `monthsBack` months before `today`'s, to `today`.
std::pair<ui::Date, ui::Date> _monthsBackRange(ui::Date today, int monthsBack);
// "Jan 1, 2025 - Mar 31, 2025".
std::string _rangeLabel(ui::Date start, ui::Date end);

// A summary row: the label and the compact amount, semi-bold or, with `bold`, extra-bold.
ui::Node _ledgerFigure(std::string label, double amount, bool bold = false);

struct _AccountLedgerProps {
  Account account;
};

class _AccountLedgerDialog final : public ui::ConsumerStatefulViewOf<_AccountLedgerProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;

 private:
  async::Task<void> _pickRange();
  ui::Date start_ = {};
  ui::Date end_ = {};
};

struct _StatementProps {
  std::string partyType;  // "customer" or "supplier"
  nlohmann::json partyId;
  std::string partyName;
};

class _StatementDialog final : public ui::ConsumerStatefulViewOf<_StatementProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;

 private:
  void _load();
  async::Task<void> fetch(int request, ui::Date start, ui::Date end);
  async::Task<void> _pick();
  ui::Date start_ = {};
  ui::Date end_ = {};
  int request_ = 0;  // the latest request; answers of older ones are dropped
  std::optional<PartyStatement> statement_;
  std::optional<std::string> error_;
};

}  // namespace accounting
