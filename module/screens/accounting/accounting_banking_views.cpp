/*
 * Turns bank account and reconciliation records into list rows. The free functions make the texts
 * and menu entries, and the two build methods combine them with shared row helpers. Nothing is
 * kept between builds: a menu choice or button press goes straight to the callback that was given,
 * together with a copy of the record of that row.
 */
#include "screens/accounting/accounting_banking_views.hpp"

#include "core/utils/price_formatter.hpp"
#include "core/utils/text_values.hpp"
#include "data/services/local_time.hpp"
#include "screens/accounting/accounting_ledger_views.hpp"
#include "screens/accounting/accounting_panels.hpp"

using namespace ui;

namespace accounting {

std::vector<std::pair<std::string, std::string>> _bankAccountMenu() {
  // The first of each pair is the value that BankAccountList::build compares against, so renaming
  // one here means changing the handler there.
  return {{"import", "Import statement (CSV)"}, {"lines", "View and match statement"}};
}

std::string _bankAccountSubtitle(const AccountingBankAccount& account) {
  return joinNonEmpty({account.bankName, account.accountCode, account.currency}, " | ");
}

std::string _reconciliationTitle(const AccountingBankReconciliation& reconciliation) {
  std::string title = reconciliation.bankAccountName + " - ";
  if (reconciliation.statementDate) title += formatLocalMediumDate(*reconciliation.statementDate);
  return title;
}

std::string _reconciliationSubtitle(const AccountingBankReconciliation& reconciliation) {
  // The difference is the record's own figure and is not worked out from the two balances here.
  return "Statement " + PriceFormatter::format(reconciliation.statementBalance) + "  |  Ledger " +
         PriceFormatter::format(reconciliation.bookBalance) + "  |  Difference " +
         PriceFormatter::format(reconciliation.difference);
}

Node BankAccountList::build(BuildContext& context) const {
  if (accounts.empty()) return _EmptyPanel{.icon = "account_balance", .message = "No bank accounts"};
  const Theme& theme = context.theme();
  Nodes panels;
  for (const auto& account : accounts) {
    // The callbacks and the record are copied into the handler because it runs after build has
    // returned, when this list value may no longer exist.
    const auto importCopy = onImport;
    const auto statementCopy = onStatement;
    const std::string id = std::to_string(account.id);
    panels.push_back(_listRow(
        context,
        Icon{.name = account.isMobileMoney ? "phone_android" : "account_balance", .size = 24, .color = kBlue},
        account.name, {.weight = 600, .color = _textColor(theme)}, _bankAccountSubtitle(account),
        {_menuOf("accounting-bank-menu-" + id, "Statement", _bankAccountMenu(),
                [importCopy, statementCopy, account](const std::string& value) {
                  // Only "import" is tested by name and every other value opens the statement, so
                  // a third menu entry would need its own branch. An unset callback makes the
                  // choice do nothing.
                  if (value == "import") {
                    if (importCopy) importCopy(account);
                  } else if (statementCopy) {
                    statementCopy(account);
                  }
                })},
        {}));
  }
  return _listOf(std::move(panels));
}

Node ReconciliationList::build(BuildContext& context) const {
  if (reconciliations.empty()) return _EmptyPanel{.icon = "fact_check", .message = "No reconciliations"};
  const Theme& theme = context.theme();
  Nodes panels;
  for (const auto& reconciliation : reconciliations) {
    // The icon and the trailing part are chosen by separate tests. A "completed" record gets the
    // green check and its status text, a "draft" the amber icon and the button, and any other
    // status the amber icon with its status text.
    const bool completed = reconciliation.status == "completed";
    const std::string id = std::to_string(reconciliation.id);
    Node trailing;
    if (reconciliation.status == "draft") {
      // Copied for the same reason as in the account list: the press comes after this build.
      const auto completeCopy = onComplete;
      trailing = Button{.key = "accounting-reconciliation-complete-" + id,
                        .label = "Complete",
                        .variant = ButtonVariant::text,
                        .onPressed = [completeCopy, reconciliation] {
                          if (completeCopy) completeCopy(reconciliation);
                        }};
    } else {
      trailing = Text{.text = reconciliation.statusDisplay, .style = {.size = 12, .color = _mutedColor(theme)}};
    }
    // `trailing` is moved into the row, so it has to be settled by the branches above first.
    panels.push_back(_listRow(context,
                             Icon{.name = completed ? "check_circle" : "pending", .size = 24,
                                  .color = completed ? kGreen : kAmber},
                             _reconciliationTitle(reconciliation), {.weight = 600, .color = _textColor(theme)},
                             _reconciliationSubtitle(reconciliation), {std::move(trailing)}, {}));
  }
  return _listOf(std::move(panels));
}

}  // namespace accounting
