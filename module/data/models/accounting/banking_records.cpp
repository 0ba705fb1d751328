/*
 * Reads the banking records from JSON through field tables. Each table is expanded from the same
 * macro list that declares the record's members in the header, so a field added there is both
 * declared and read. The import result has no table and is read member by member.
 */
#include "data/models/accounting/banking_records.hpp"

#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/models/accounting/accounting_readers.hpp"

namespace {

namespace field = accounting_field;

// The configured currency is asked for at each read, so a change of it reaches the records read
// afterwards. Only null falls back to it; a currency sent as empty text stays empty.
constexpr auto currencyOrConfigured = onValue([](const nlohmann::json& currency) {
  return currency.is_null() ? PriceFormatter::currencyCode() : accounting_read::text(currency);
});

// The macro's entries name `field` and `currencyOrConfigured` as they are, so both must be
// declared above this line.
const auto kBankAccountFields = std::tuple{TAVRIN_ACCOUNTING_BANK_ACCOUNT_FIELDS(TAVRIN_RECORD_FIELD, AccountingBankAccount)};

const auto kReconciliationFields = std::tuple{TAVRIN_ACCOUNTING_BANK_RECONCILIATION_FIELDS(TAVRIN_RECORD_FIELD, AccountingBankReconciliation)};

const auto kStatementEntryFields = std::tuple{TAVRIN_BANK_STATEMENT_ENTRY_FIELDS(TAVRIN_RECORD_FIELD, BankStatementEntry)};

const auto kCandidateFields = std::tuple{TAVRIN_LEDGER_CANDIDATE_FIELDS(TAVRIN_RECORD_FIELD, LedgerCandidate)};

}  // namespace

AccountingBankAccount AccountingBankAccount::fromJson(const nlohmann::json& json) {
  return readFields<AccountingBankAccount>(json, kBankAccountFields);
}

AccountingBankReconciliation AccountingBankReconciliation::fromJson(const nlohmann::json& json) {
  return readFields<AccountingBankReconciliation>(json, kReconciliationFields);
}

BankStatementEntry BankStatementEntry::fromJson(const nlohmann::json& json) {
  return readFields<BankStatementEntry>(json, kStatementEntryFields);
}

LedgerCandidate LedgerCandidate::fromJson(const nlohmann::json& json) {
  return readFields<LedgerCandidate>(json, kCandidateFields);
}

StatementImportResult StatementImportResult::fromJson(const nlohmann::json& json) {
  const JsonFields f(json);
  StatementImportResult result;
  result.imported = accounting_read::integer(f.value("imported"));
  result.duplicates = accounting_read::integer(f.value("duplicates"));
  result.matched = accounting_read::integer(f.value("matched"));
  if (const auto& problems = f.value("problems"); problems.is_array()) {
    // A null item is kept as the text "null", so the list has one entry for each item sent.
    for (const auto& problem : problems) result.problems.push_back(accounting_read::text(problem, "null"));
  }
  return result;
}
