#pragma once
// The ledger's own records as the server sends them: journal entries with their lines, accounts, financial
// periods and opening balances. They mirror the server's state and are never sent back; each `fromJson`
// takes any JSON value and falls back to the defaults below for missing or mistyped keys.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

struct JournalLine {
  std::int64_t id = 0;
  std::int64_t account = 0;
  std::string accountCode;
  std::string accountName;
  std::string description;
  double debit = 0;
  double credit = 0;

  static JournalLine fromJson(const nlohmann::json& json);
  bool operator==(const JournalLine&) const = default;
};

struct JournalEntry {
  std::int64_t id = 0;
  std::string entryNumber;
  std::optional<Timestamp> entryDate;
  std::string memo;
  std::string sourceType;
  std::string sourceId;
  std::string status = "draft";  // "draft", "posted", "reversed", "void"
  std::string statusDisplay = "Draft";
  std::string periodName;
  double debitTotal = 0;
  double creditTotal = 0;
  bool isBalanced = false;
  std::vector<JournalLine> lines;
  std::optional<Timestamp> postedAt;

  static JournalEntry fromJson(const nlohmann::json& json);
  bool operator==(const JournalEntry&) const = default;
};

struct Account {
  std::int64_t id = 0;
  std::string code;
  std::string name;
  std::string accountType;
  std::string accountTypeDisplay;  // the server's label, else the type's label
  std::string normalBalance = "debit";
  std::string parentCode;
  bool isControlAccount = false;
  bool isBankAccount = false;
  bool isCashAccount = false;
  bool isSystem = false;
  bool isActive = true;
  double balance = 0;
  // "is_mobile_money" when the server sends it (none when absent or null).
  std::optional<bool> isMobileMoney = {};

  static Account fromJson(const nlohmann::json& json);
  // Field by field, leaving out `isMobileMoney`.
  bool operator==(const Account& other) const;
};

struct FinancialPeriod {
  std::int64_t id = 0;
  std::string name;
  std::optional<Timestamp> startsOn;
  std::optional<Timestamp> endsOn;
  std::string status = "open";
  std::string statusDisplay = "Open";

  static FinancialPeriod fromJson(const nlohmann::json& json);
  bool operator==(const FinancialPeriod&) const = default;
};

struct OpeningBalanceLine {
  std::int64_t id = 0;
  std::int64_t account = 0;
  std::string accountCode;
  std::string accountName;
  double debit = 0;
  double credit = 0;

  static OpeningBalanceLine fromJson(const nlohmann::json& json);
  bool operator==(const OpeningBalanceLine&) const = default;
};

// A transaction the server could not post to the ledger.
struct PostingFailure {
  std::int64_t id = 0;
  std::string action;
  std::string description;
  std::string error;
  std::int64_t attempts = 0;
  bool canRetry = false;
  std::optional<Timestamp> updatedAt;

  static PostingFailure fromJson(const nlohmann::json& json);
  bool operator==(const PostingFailure&) const = default;
};
