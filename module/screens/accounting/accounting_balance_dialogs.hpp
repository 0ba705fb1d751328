#pragma once
// Two working dialogs of the ledger workspace.
//
// The opening balances of one financial period: lines of debit or credit per account, each saved on the
// server when it is added and deleted at once, the totals (balanced within half a cent), and the post to the
// ledger, optionally booking the difference to owner equity. Until the lines have loaded the dialog shows
// their loading or failure and takes no new line, so a failed load never passes for an empty, balanced list.
//
// The posting failures: the business transactions the server could not post, each retried or dismissed,
// one at a time across all rows.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/accounting/ledger_records.hpp"
#include "data/services/write_outcome.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace accounting {

struct _OpeningTotals {
  double debits = 0;
  double credits = 0;
  bool balanced = true;  // the totals differ by less than 0.005
};
_OpeningTotals _openingTotals(const std::vector<OpeningBalanceLine>& lines);
// "Debits " + debits + "  |  Credits " + credits.
std::string _openingTotalsText(const _OpeningTotals& totals);

struct _OpeningBalancesProps {
  FinancialPeriod period;
  std::function<void()> onDone;  // after a successful post
};

class _OpeningBalancesDialog final : public ui::ConsumerStatefulViewOf<_OpeningBalancesProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  void _add();

 private:
  // Runs `action` with the busy flag; a failure shows its text. What it left: nothing failed when it succeeded.
  async::Task<WriteFailure> _run(std::function<async::Task<void>()> action);
  async::Task<void> add(std::int64_t account, double debit, double credit);
  async::Task<void> remove(std::int64_t line);
  async::Task<void> post();

  ui::TextController amount_;
  std::optional<std::int64_t> account_;
  bool debitSide_ = true;
  bool toEquity_ = false;
  bool busy_ = false;
  bool linesLoaded_ = false;
  std::optional<std::string> failure_;  // why the last write failed, said in the dialog
  WriteKey addKey_{"accounting-opening-balance"};
  WriteKey postKey_{"accounting-opening-balances-post"};
  DecisionKeys deleteKeys_{[](const std::string&) { return newClientKey("accounting-opening-balance-delete"); }};
};

struct _PostingFailuresProps {
  std::function<void(ui::SnackBar)> showMessage;
};

class _PostingFailuresDialog final : public ui::ConsumerStatefulViewOf<_PostingFailuresProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> _run(PostingFailure failure, bool retry);
  std::optional<std::int64_t> processing_;
  std::optional<std::string> failure_;  // why the last retry or dismissal failed, said in the dialog
  // "retry:7", "dismiss:7": one key per decision on a failure, until it is recorded.
  DecisionKeys keys_{[](const std::string& decision) {
    return newClientKey(decision.starts_with("retry:") ? "accounting-posting-retry" : "accounting-posting-dismiss");
  }};
};

}  // namespace accounting
