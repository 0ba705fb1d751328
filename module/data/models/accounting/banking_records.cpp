#include "data/models/accounting/banking_records.hpp"

#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/models/accounting/accounting_readers.hpp"

namespace field = accounting_read;

AccountingBankAccount AccountingBankAccount::fromJson(const nlohmann::json& json) {
  const JsonFields f(json);
  AccountingBankAccount bank;
  bank.id = field::integer(f.value("id"));
  bank.name = field::text(f.value("name"));
  bank.accountNumber = field::text(f.value("account_number"));
  bank.bankName = field::text(f.value("bank_name"));
  bank.account = field::optionalInteger(f.value("account"));
  bank.accountCode = field::text(f.value("account_code"));
  bank.accountName = field::text(f.value("account_name"));
  const auto& currency = f.value("currency");
  bank.currency = currency.is_null() ? PriceFormatter::currencyCode() : field::text(currency);
  bank.isMobileMoney = _bool(f.value("is_mobile_money"));
  bank.isActive = _bool(f.value("is_active"), true);
  return bank;
}

AccountingBankReconciliation AccountingBankReconciliation::fromJson(const nlohmann::json& json) {
  const JsonFields f(json);
  AccountingBankReconciliation reconciliation;
  reconciliation.id = field::integer(f.value("id"));
  reconciliation.bankAccount = field::integer(f.value("bank_account"));
  reconciliation.bankAccountName = field::text(f.value("bank_account_name"));
  reconciliation.statementDate = _date(f.value("statement_date"));
  reconciliation.statementBalance = field::number(f.value("statement_balance"));
  reconciliation.bookBalance = field::number(f.value("book_balance"));
  reconciliation.difference = field::number(f.value("difference"));
  reconciliation.status = field::text(f.value("status"), "draft");
  reconciliation.statusDisplay = field::text(f.value("status_display"), "Draft");
  return reconciliation;
}

BankStatementEntry BankStatementEntry::fromJson(const nlohmann::json& json) {
  const JsonFields f(json);
  BankStatementEntry entry;
  entry.id = field::integer(f.value("id"));
  entry.transactionDate = field::dateOrNow(f.value("transaction_date"), currentTimestamp());
  entry.description = field::text(f.value("description"));
  entry.reference = field::text(f.value("reference"));
  entry.amount = field::number(f.value("amount"));
  entry.isReconciled = _bool(f.value("is_reconciled"));
  entry.matchedJournalEntry = field::text(f.value("matched_journal_entry"));
  return entry;
}

LedgerCandidate LedgerCandidate::fromJson(const nlohmann::json& json) {
  const JsonFields f(json);
  LedgerCandidate candidate;
  candidate.journalLineId = field::integer(f.value("journal_line_id"));
  candidate.date = field::dateOrNow(f.value("date"), currentTimestamp());
  candidate.entryNumber = field::text(f.value("entry_number"));
  candidate.memo = field::text(f.value("memo"));
  candidate.amount = field::number(f.value("amount"));
  return candidate;
}

StatementImportResult StatementImportResult::fromJson(const nlohmann::json& json) {
  const JsonFields f(json);
  StatementImportResult result;
  result.imported = field::integer(f.value("imported"));
  result.duplicates = field::integer(f.value("duplicates"));
  result.matched = field::integer(f.value("matched"));
  if (const auto& problems = f.value("problems"); problems.is_array()) {
    for (const auto& problem : problems) result.problems.push_back(field::text(problem, "null"));
  }
  return result;
}
