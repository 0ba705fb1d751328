#pragma once
// The statement of one bank or mobile-money account in a dialog: the lines not matched yet (or all of
// them), the import of a statement file, matching a line by hand to a recorded transaction the server
// proposes, undoing a match, and auto-matching. While a match, an undo or an auto-match runs, every
// "Match" / "Undo" button and both "Auto-match" and "Import" are disabled; "Close" and the filter stay.
//
// A match or an undo reads back only the line it changed and shows it in place of the listed one (the
// whole statement is read again only when that read fails); an auto-match or an import reads the
// statement again. Closing the dialog after such a change lets the statement be read again the next time.
//
//   co_await showBankStatementDialog(*this, account);

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/accounting/banking_records.hpp"
#include "ui/consumer_view.hpp"
#include "ui/snack_bar_messenger.hpp"
#include "ui/ui.hpp"

namespace accounting {

// A candidate's amount as money with its sign: "+" before a positive amount, the minus of a negative one,
// so that a match in the wrong direction shows.
std::string _candidateAmount(const LedgerCandidate& candidate);
// The memo, or the entry number when the memo is empty.
std::string _candidateTitle(const LedgerCandidate& candidate);
// "Mar 15, 2026 · JE-12".
std::string _candidateSubtitle(const LedgerCandidate& candidate);
// The date, the reference when not empty and "Matched " + the entry for a matched line with one, joined
// with " · ".
std::string _statementLineSubtitle(const BankStatementEntry& line);

struct BankStatementDialogProps {
  AccountingBankAccount account = {};
  // Where the snack bars show (the window's host when none is given).
  std::optional<ui::SnackBarMessenger> messages = {};
};

class BankStatementDialog final : public ui::ConsumerStatefulViewOf<BankStatementDialogProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  bool busy() const { return busy_; }
  bool unmatchedOnly() const { return unmatchedOnly_; }

 protected:
  void dispose() override;

 private:
  enum class Work { match, unmatch, autoMatch };
  ui::Node linesArea(ui::BuildContext& context);
  // A narrow row puts the amount under the date, so the description keeps the width to show itself.
  ui::Node lineRow(ui::BuildContext& context, const BankStatementEntry& line, bool narrow);
  async::Task<void> matchLine(BankStatementEntry line);
  async::Task<void> runGuarded(Work work, std::int64_t lineId, std::int64_t journalLineId, std::string success);
  async::Task<void> importStatement();
  void show(ui::SnackBar bar);
  // Says why a write or a read of the dialog failed, inside it above Close (the page's messages lie under it).
  void fail(std::string message);
  // The idempotency key of one logical write, kept until it succeeds.
  std::string keyFor(const std::string& write);

  bool unmatchedOnly_ = true;
  bool busy_ = false;
  bool picking_ = false;
  bool importing_ = false;
  bool changed_ = false;  // a line was read back: the listed statement is out of date
  std::optional<std::string> failure_;
  state::Container* providers_ = nullptr;  // of the dialog's scope, which outlives it
  std::map<std::int64_t, BankStatementEntry> readBack_;
  DecisionKeys keys_{[](const std::string&) { return newClientKey("bank-statement"); }};
};

// Opens the statement dialog of the account (at most 680 wide on a desktop).
async::Task<void> showBankStatementDialog(ui::StatefulView& opener, AccountingBankAccount account);

// The statement import, from this dialog and from the accounting screen's banking tab: a CSV or text file
// chosen by the user goes up for the account; the statement lines of every account are read again and
// "Statement imported" sums up what happened. A failure shows in an error snack bar of `messages` (a dialog's
// own context does not reach the window's snack bars), and after an outcome that is not known the lines are
// read again. Nothing happens when no file is chosen. The same file sent again after a lost answer goes under
// the key of the first attempt (the repository's shared key of the import).
async::Task<void> _importBankStatement(ui::StatefulView& opener, AccountingBankAccount account,
                                       ui::SnackBarMessenger messages);
// The lines of the "Statement imported" summary.
std::vector<std::string> _statementImportLines(const StatementImportResult& result);

}  // namespace accounting
