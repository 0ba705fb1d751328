#pragma once
// The banking side of the ledger: bank and mobile-money accounts, their reconciliations, imported
// statement lines and the outcome of a statement import. Read-only mirrors of the server's records.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

#define TAVRIN_ACCOUNTING_BANK_ACCOUNT_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", field::integer) \
  F(R, std::string, name, {}, "name", field::text) \
  F(R, std::string, accountNumber, {}, "account_number", field::text) \
  F(R, std::string, bankName, {}, "bank_name", field::text) \
  F(R, std::optional<std::int64_t>, account, {}, "account", field::optInteger) /* the linked ledger account */ \
  F(R, std::string, accountCode, {}, "account_code", field::text) \
  F(R, std::string, accountName, {}, "account_name", field::text) \
  F(R, std::string, currency, {}, "currency", currencyOrConfigured) /* the money formatting's currency when the server names none */ \
  F(R, bool, isMobileMoney, false, "is_mobile_money", field::flag) \
  F(R, bool, isActive, true, "is_active", field::flagOrTrue)
struct AccountingBankAccount {
  TAVRIN_ACCOUNTING_BANK_ACCOUNT_FIELDS(TAVRIN_RECORD_MEMBER, AccountingBankAccount)

  static AccountingBankAccount fromJson(const nlohmann::json& json);
  bool operator==(const AccountingBankAccount&) const = default;
};

#define TAVRIN_ACCOUNTING_BANK_RECONCILIATION_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", field::integer) \
  F(R, std::int64_t, bankAccount, 0, "bank_account", field::integer) \
  F(R, std::string, bankAccountName, {}, "bank_account_name", field::text) \
  F(R, std::optional<Timestamp>, statementDate, {}, "statement_date", field::date) \
  F(R, double, statementBalance, 0, "statement_balance", field::number) \
  F(R, double, bookBalance, 0, "book_balance", field::number) \
  F(R, double, difference, 0, "difference", field::number) \
  F(R, std::string, status, "draft", "status", field::textOr("draft")) \
  F(R, std::string, statusDisplay, "Draft", "status_display", field::textOr("Draft"))
struct AccountingBankReconciliation {
  TAVRIN_ACCOUNTING_BANK_RECONCILIATION_FIELDS(TAVRIN_RECORD_MEMBER, AccountingBankReconciliation)

  static AccountingBankReconciliation fromJson(const nlohmann::json& json);
  bool operator==(const AccountingBankReconciliation&) const = default;
};

#define TAVRIN_BANK_STATEMENT_ENTRY_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", field::integer) \
  F(R, Timestamp, transactionDate, {}, "transaction_date", field::dateOrNow) /* the moment of reading when the server gives none */ \
  F(R, std::string, description, {}, "description", field::text) \
  F(R, std::string, reference, {}, "reference", field::text) \
  F(R, double, amount, 0, "amount", field::number) \
  F(R, bool, isReconciled, false, "is_reconciled", field::flag) \
  F(R, std::string, matchedJournalEntry, {}, "matched_journal_entry", field::text)
struct BankStatementEntry {
  TAVRIN_BANK_STATEMENT_ENTRY_FIELDS(TAVRIN_RECORD_MEMBER, BankStatementEntry)

  static BankStatementEntry fromJson(const nlohmann::json& json);
  bool operator==(const BankStatementEntry&) const = default;
};

// A recorded journal line that the server proposes for a statement line.
#define TAVRIN_LEDGER_CANDIDATE_FIELDS(F, R) \
  F(R, std::int64_t, journalLineId, 0, "journal_line_id", field::integer) \
  F(R, Timestamp, date, {}, "date", field::dateOrNow) /* the moment of reading when the server gives none */ \
  F(R, std::string, entryNumber, {}, "entry_number", field::text) \
  F(R, std::string, memo, {}, "memo", field::text) \
  F(R, double, amount, 0, "amount", field::number) /* signed: debit positive, credit negative, as the server sends it */
struct LedgerCandidate {
  TAVRIN_LEDGER_CANDIDATE_FIELDS(TAVRIN_RECORD_MEMBER, LedgerCandidate)

  static LedgerCandidate fromJson(const nlohmann::json& json);
  bool operator==(const LedgerCandidate&) const = default;
};

struct StatementImportResult {
  std::int64_t imported = 0;
  std::int64_t duplicates = 0;
  std::int64_t matched = 0;
  std::vector<std::string> problems;

  static StatementImportResult fromJson(const nlohmann::json& json);
  bool operator==(const StatementImportResult&) const = default;
};
