/*
 * Declares each ledger record through a field list, a macro giving a member's type, name, default
 * and, where a table reads it, its JSON key and reader. TAVRIN_RECORD_MEMBER turns the list into
 * the struct's members, and the source file expands the same list into the table that fromJson
 * reads. The readers are not declared here, so their names gain a meaning only in that second
 * expansion. List order is member order, and so the order in which a defaulted == compares.
 */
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
#include "data/models/record_fields.hpp"

// No argument may hold a bare comma: the preprocessor would split a type such as std::map<int,
// int> in two.
#define TAVRIN_JOURNAL_LINE_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", field::integer) \
  F(R, std::int64_t, account, 0, "account", field::integer) \
  F(R, std::string, accountCode, {}, "account_code", field::text) \
  F(R, std::string, accountName, {}, "account_name", field::text) \
  F(R, std::string, description, {}, "description", field::text) \
  F(R, double, debit, 0, "debit", field::number) \
  F(R, double, credit, 0, "credit", field::number)
// An absent side reads as 0, so a line with only "debit": 250 gives debit 250 and credit 0.
struct JournalLine {
  TAVRIN_JOURNAL_LINE_FIELDS(TAVRIN_RECORD_MEMBER, JournalLine)

  static JournalLine fromJson(const nlohmann::json& json);
  bool operator==(const JournalLine&) const = default;
};

// The draft defaults stand twice, as the member's default and in textOr. They must agree, or an
// entry read from an empty object would differ from a default-built one.
#define TAVRIN_JOURNAL_ENTRY_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", field::integer) \
  F(R, std::string, entryNumber, {}, "entry_number", field::text) \
  F(R, std::optional<Timestamp>, entryDate, {}, "entry_date", field::date) \
  F(R, std::string, memo, {}, "memo", field::text) \
  F(R, std::string, sourceType, {}, "source_type", field::text) \
  F(R, std::string, sourceId, {}, "source_id", field::text) \
  F(R, std::string, status, "draft", "status", field::textOr("draft")) /* "draft", "posted", "reversed", "void" */ \
  F(R, std::string, statusDisplay, "Draft", "status_display", field::textOr("Draft")) \
  F(R, std::string, periodName, {}, "period_name", field::text) \
  F(R, double, debitTotal, 0, "debit_total", field::number) \
  F(R, double, creditTotal, 0, "credit_total", field::number) \
  F(R, bool, isBalanced, false, "is_balanced", field::flag) \
  F(R, std::vector<JournalLine>, lines, {}, "lines", field::list<JournalLine>) \
  F(R, std::optional<Timestamp>, postedAt, {}, "posted_at", field::date)
// isBalanced is the server's flag, not a comparison of the totals: 100 debit and 100 credit
// without "is_balanced" still read as not balanced. The lines are held by value, so JournalLine
// has to be defined above.
struct JournalEntry {
  TAVRIN_JOURNAL_ENTRY_FIELDS(TAVRIN_RECORD_MEMBER, JournalEntry)

  static JournalEntry fromJson(const nlohmann::json& json);
  bool operator==(const JournalEntry&) const = default;
};

// accountTypeDisplay has no key or reader here, as its fallback depends on accountType;
// Account::fromJson fills it.
#define TAVRIN_ACCOUNT_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", field::integer) \
  F(R, std::string, code, {}, "code", field::text) \
  F(R, std::string, name, {}, "name", field::text) \
  F(R, std::string, accountType, {}, "account_type", field::text) \
  F(R, std::string, accountTypeDisplay, {}) /* the server's label, else the type's label */ \
  F(R, std::string, normalBalance, "debit", "normal_balance", field::textOr("debit")) \
  F(R, std::string, parentCode, {}, "parent_code", field::text) \
  F(R, bool, isControlAccount, false, "is_control_account", field::flag) \
  F(R, bool, isBankAccount, false, "is_bank_account", field::flag) \
  F(R, bool, isCashAccount, false, "is_cash_account", field::flag) \
  F(R, bool, isSystem, false, "is_system", field::flag) \
  F(R, bool, isActive, true, "is_active", field::flagOrTrue) \
  F(R, double, balance, 0, "balance", field::number) \
  /* "is_mobile_money" when the server sends it (none when absent or null). */ \
  F(R, std::optional<bool>, isMobileMoney, {}, "is_mobile_money", mobileMoney)
// A plain flag missing from the JSON reads as false, except isActive: an account sent without that
// key counts as active.
struct Account {
  TAVRIN_ACCOUNT_FIELDS(TAVRIN_RECORD_MEMBER, Account)

  static Account fromJson(const nlohmann::json& json);
  // Field by field, leaving out `isMobileMoney`.
  bool operator==(const Account& other) const;
};

#define TAVRIN_FINANCIAL_PERIOD_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", field::integer) \
  F(R, std::string, name, {}, "name", field::text) \
  F(R, std::optional<Timestamp>, startsOn, {}, "starts_on", field::date) \
  F(R, std::optional<Timestamp>, endsOn, {}, "ends_on", field::date) \
  F(R, std::string, status, "open", "status", field::textOr("open")) \
  F(R, std::string, statusDisplay, "Open", "status_display", field::textOr("Open"))
// Both ends are optional, so test them before use. The status and its label come from separate
// keys, and neither is worked out from the other.
struct FinancialPeriod {
  TAVRIN_FINANCIAL_PERIOD_FIELDS(TAVRIN_RECORD_MEMBER, FinancialPeriod)

  static FinancialPeriod fromJson(const nlohmann::json& json);
  bool operator==(const FinancialPeriod&) const = default;
};

#define TAVRIN_OPENING_BALANCE_LINE_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", field::integer) \
  F(R, std::int64_t, account, 0, "account", field::integer) \
  F(R, std::string, accountCode, {}, "account_code", field::text) \
  F(R, std::string, accountName, {}, "account_name", field::text) \
  F(R, double, debit, 0, "debit", field::number) \
  F(R, double, credit, 0, "credit", field::number)
struct OpeningBalanceLine {
  TAVRIN_OPENING_BALANCE_LINE_FIELDS(TAVRIN_RECORD_MEMBER, OpeningBalanceLine)

  static OpeningBalanceLine fromJson(const nlohmann::json& json);
  // Amounts must match exactly: a computed 0.1 + 0.2 does not equal a 0.3 read from the server.
  bool operator==(const OpeningBalanceLine&) const = default;
};

// A transaction the server could not post to the ledger.
#define TAVRIN_POSTING_FAILURE_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", field::integer) \
  F(R, std::string, action, {}, "action", field::text) \
  F(R, std::string, description, {}, "description", field::text) \
  F(R, std::string, error, {}, "error", field::text) \
  F(R, std::int64_t, attempts, 0, "attempts", field::integer) \
  F(R, bool, canRetry, false, "can_retry", field::flag) \
  F(R, std::optional<Timestamp>, updatedAt, {}, "updated_at", field::date)
// A record without "can_retry" counts as not retryable.
struct PostingFailure {
  TAVRIN_POSTING_FAILURE_FIELDS(TAVRIN_RECORD_MEMBER, PostingFailure)

  static PostingFailure fromJson(const nlohmann::json& json);
  bool operator==(const PostingFailure&) const = default;
};
