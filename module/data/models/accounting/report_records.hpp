#pragma once
// The ledger's reports as the server computes them: the dashboard figures, profit and loss, balance sheet,
// trial balance, cash flow, cash position, the monthly trend, ageing, an account's ledger and a party's
// statement. Read-only mirrors; each `fromJson` takes any JSON value and falls back to the defaults.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

struct AccountingSummary {
  std::int64_t totalEntries = 0;
  std::int64_t draftEntries = 0;
  std::int64_t postedEntries = 0;
  std::int64_t reversedEntries = 0;
  double postedDebitTotal = 0;
  double postedCreditTotal = 0;
  std::int64_t accounts = 0;
  std::int64_t bankAccounts = 0;
  std::int64_t openPeriods = 0;
  std::vector<nlohmann::json> byStatus;  // the server's objects as they stand

  static AccountingSummary fromJson(const nlohmann::json& json);
  bool operator==(const AccountingSummary&) const = default;
};

// One account's amount in a section of a report.
struct AccountingReportLine {
  std::int64_t accountId = 0;
  std::string code;
  std::string name;
  std::string accountType;
  double amount = 0;

  static AccountingReportLine fromJson(const nlohmann::json& json);
  bool operator==(const AccountingReportLine&) const = default;
};

struct AccountingIncomeStatement {
  std::optional<Timestamp> startDate;
  std::optional<Timestamp> endDate;
  double salesRevenue = 0;
  double otherIncome = 0;
  double totalIncome = 0;
  double costOfGoodsSoldTotal = 0;  // "summary" / "cost_of_goods_sold"
  double grossProfit = 0;
  double operatingExpensesTotal = 0;  // "summary" / "operating_expenses"
  double totalExpenses = 0;
  double netProfit = 0;
  double grossMarginPercent = 0;
  double netMarginPercent = 0;
  double expenseToIncomePercent = 0;
  std::vector<AccountingReportLine> income;
  std::vector<AccountingReportLine> costOfGoodsSold;
  std::vector<AccountingReportLine> operatingExpenses;

  static AccountingIncomeStatement fromJson(const nlohmann::json& json);
  bool operator==(const AccountingIncomeStatement&) const = default;
};

struct BalanceSheetRow {
  std::int64_t accountId = 0;
  std::string code;
  std::string name;
  double amount = 0;

  static BalanceSheetRow fromJson(const nlohmann::json& json);
  bool operator==(const BalanceSheetRow&) const = default;
};

struct BalanceSheet {
  std::optional<Timestamp> asOf;
  double totalAssets = 0;
  double totalLiabilities = 0;
  double totalEquity = 0;
  double currentEarnings = 0;
  bool isBalanced = true;
  double difference = 0;
  std::vector<BalanceSheetRow> assets;
  std::vector<BalanceSheetRow> liabilities;
  std::vector<BalanceSheetRow> equity;

  static BalanceSheet fromJson(const nlohmann::json& json);
  bool operator==(const BalanceSheet&) const = default;
};

struct TrialBalanceSummary {
  double totalDebit = 0;
  double totalCredit = 0;
  double difference = 0;
  bool isBalanced = true;  // false only for the JSON value false

  static TrialBalanceSummary fromJson(const nlohmann::json& json);
  bool operator==(const TrialBalanceSummary&) const = default;
};

struct CashFlowRow {
  std::string label;
  double amount = 0;

  static CashFlowRow fromJson(const nlohmann::json& json);
  bool operator==(const CashFlowRow&) const = default;
};

struct CashFlowSection {
  std::vector<CashFlowRow> rows;
  double total = 0;

  static CashFlowSection fromJson(const nlohmann::json& json);
  bool operator==(const CashFlowSection&) const = default;
};

struct CashFlowReport {
  double openingBalance = 0;
  CashFlowSection operating;
  CashFlowSection investing;
  CashFlowSection financing;
  double netChange = 0;
  double closingBalance = 0;

  static CashFlowReport fromJson(const nlohmann::json& json);
  bool operator==(const CashFlowReport&) const = default;
};

struct CashPositionPoint {
  Timestamp date;
  double balance = 0;

  static CashPositionPoint fromJson(const nlohmann::json& json);
  bool operator==(const CashPositionPoint&) const = default;
};

struct CashPositionReport {
  std::optional<Timestamp> startDate;
  std::optional<Timestamp> endDate;
  double openingBalance = 0;
  double closingBalance = 0;
  double netInflow = 0;
  std::vector<CashPositionPoint> series;

  static CashPositionReport fromJson(const nlohmann::json& json);
  bool operator==(const CashPositionReport&) const = default;
};

struct MonthlyTrendPoint {
  Timestamp month;
  double income = 0;
  double expenses = 0;
  double netProfit = 0;

  static MonthlyTrendPoint fromJson(const nlohmann::json& json);
  bool operator==(const MonthlyTrendPoint&) const = default;
};

// One customer's or supplier's open balance by age.
struct AgingRow {
  std::string party;
  std::optional<std::string> partyId;
  double total = 0;
  double current = 0;
  double days1To30 = 0;
  double days31To60 = 0;
  double days61To90 = 0;
  double over90 = 0;

  static AgingRow fromJson(const nlohmann::json& json);
  bool operator==(const AgingRow&) const = default;
};

struct AgingReport {
  std::vector<AgingRow> rows;
  AgingRow totals{.party = "Total", .partyId = std::nullopt, .total = 0, .current = 0, .days1To30 = 0, .days31To60 = 0,
                  .days61To90 = 0, .over90 = 0};
  double ledgerBalance = 0;
  double difference = 0;

  static AgingReport fromJson(const nlohmann::json& json);
  bool operator==(const AgingReport&) const = default;
};

struct AccountLedgerLine {
  std::int64_t id = 0;
  Timestamp date;
  std::string entryNumber;
  std::string memo;
  double debit = 0;
  double credit = 0;
  double balance = 0;  // the running balance after the line

  static AccountLedgerLine fromJson(const nlohmann::json& json);
  bool operator==(const AccountLedgerLine&) const = default;
};

struct AccountLedger {
  std::string accountCode;
  std::string accountName;
  double openingBalance = 0;
  double totalDebit = 0;
  double totalCredit = 0;
  double closingBalance = 0;
  std::vector<AccountLedgerLine> lines;

  static AccountLedger fromJson(const nlohmann::json& json);
  bool operator==(const AccountLedger&) const = default;
};

struct StatementLine {
  Timestamp date;
  std::string reference;
  std::string description;
  double charge = 0;
  double payment = 0;
  double balance = 0;

  static StatementLine fromJson(const nlohmann::json& json);
  bool operator==(const StatementLine&) const = default;
};

struct PartyStatement {
  std::string partyName;
  double openingBalance = 0;
  double totalCharges = 0;
  double totalPayments = 0;
  double closingBalance = 0;
  std::vector<StatementLine> lines;

  static PartyStatement fromJson(const nlohmann::json& json);
  bool operator==(const PartyStatement&) const = default;
};
