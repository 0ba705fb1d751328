#pragma once
// The banking side of the ledger: bank and mobile-money accounts, their reconciliations, imported
// statement lines and the outcome of a statement import. Read-only mirrors of the server's records.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

struct AccountingBankAccount {
  std::int64_t id = 0;
  std::string name;
  std::string accountNumber;
  std::string bankName;
  std::optional<std::int64_t> account;  // the linked ledger account
  std::string accountCode;
  std::string accountName;
  std::string currency;  // the money formatting's currency when the server names none
  bool isMobileMoney = false;
  bool isActive = true;

  static AccountingBankAccount fromJson(const nlohmann::json& json);
  bool operator==(const AccountingBankAccount&) const = default;
};

struct AccountingBankReconciliation {
  std::int64_t id = 0;
  std::int64_t bankAccount = 0;
  std::string bankAccountName;
  std::optional<Timestamp> statementDate;
  double statementBalance = 0;
  double bookBalance = 0;
  double difference = 0;
  std::string status = "draft";
  std::string statusDisplay = "Draft";

  static AccountingBankReconciliation fromJson(const nlohmann::json& json);
  bool operator==(const AccountingBankReconciliation&) const = default;
};

struct BankStatementEntry {
  std::int64_t id = 0;
  Timestamp transactionDate;  // the moment of reading when the server gives none
  std::string description;
  std::string reference;
  double amount = 0;
  bool isReconciled = false;
  std::string matchedJournalEntry;

  static BankStatementEntry fromJson(const nlohmann::json& json);
  bool operator==(const BankStatementEntry&) const = default;
};

// A recorded journal line that the server proposes for a statement line.
struct LedgerCandidate {
  std::int64_t journalLineId = 0;
  Timestamp date;  // the moment of reading when the server gives none
  std::string entryNumber;
  std::string memo;
  double amount = 0;  // signed: debit positive, credit negative, as the server sends it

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
