#pragma once
// The two lists of the workspace's banking tab: the bank and mobile-money accounts, whose menu leads to the
// statement import and to the statement matching dialog, and the reconciliations, whose drafts can be
// completed. They hold no state and report through callbacks.
//
//   BankAccountList{.accounts = banks, .onImport = importStatement, .onStatement = openStatement}
//   ReconciliationList{.reconciliations = recs, .onComplete = complete}

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "data/models/accounting/banking_records.hpp"
#include "ui/ui.hpp"

namespace accounting {

// The menu of a bank account: {value, label}.
std::vector<std::pair<std::string, std::string>> _bankAccountMenu();
// Bank name, linked account code and currency that are not empty, joined with " | ".
std::string _bankAccountSubtitle(const AccountingBankAccount& account);
// The account name, " - " and the statement date ("Mar 15, 2026"), nothing after the dash without a date.
std::string _reconciliationTitle(const AccountingBankReconciliation& reconciliation);
// "Statement …  |  Ledger …  |  Difference …" with the three amounts as money.
std::string _reconciliationSubtitle(const AccountingBankReconciliation& reconciliation);

struct BankAccountList {
  ui::Key key = {};
  std::vector<AccountingBankAccount> accounts = {};
  std::function<void(const AccountingBankAccount&)> onImport = {};
  std::function<void(const AccountingBankAccount&)> onStatement = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct ReconciliationList {
  ui::Key key = {};
  std::vector<AccountingBankReconciliation> reconciliations = {};
  std::function<void(const AccountingBankReconciliation&)> onComplete = {};
  ui::Node build(ui::BuildContext& context) const;
};

}  // namespace accounting
