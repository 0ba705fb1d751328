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
#include "data/models/record_fields.hpp"

#define TAVRIN_ACCOUNTING_SUMMARY_FIELDS(F, R) \
  F(R, std::int64_t, totalEntries, 0, "total_entries", field::integer) \
  F(R, std::int64_t, draftEntries, 0, "draft_entries", field::integer) \
  F(R, std::int64_t, postedEntries, 0, "posted_entries", field::integer) \
  F(R, std::int64_t, reversedEntries, 0, "reversed_entries", field::integer) \
  F(R, double, postedDebitTotal, 0, "posted_debit_total", field::number) \
  F(R, double, postedCreditTotal, 0, "posted_credit_total", field::number) \
  F(R, std::int64_t, accounts, 0, "accounts", field::integer) \
  F(R, std::int64_t, bankAccounts, 0, "bank_accounts", field::integer) \
  F(R, std::int64_t, openPeriods, 0, "open_periods", field::integer) \
  F(R, std::vector<nlohmann::json>, byStatus, {}, "by_status", onValue([](const json& list) { return _mapList(list, [](const json& item) { return item; }); })) /* the server's objects as they stand */
struct AccountingSummary {
  TAVRIN_ACCOUNTING_SUMMARY_FIELDS(TAVRIN_RECORD_MEMBER, AccountingSummary)

  static AccountingSummary fromJson(const nlohmann::json& json);
  bool operator==(const AccountingSummary&) const = default;
};

// One account's amount in a section of a report.
#define TAVRIN_ACCOUNTING_REPORT_LINE_FIELDS(F, R) \
  F(R, std::int64_t, accountId, 0, "account_id", orKey("id", field::integer)) \
  F(R, std::string, code, {}, "code", field::text) \
  F(R, std::string, name, {}, "name", field::text) \
  F(R, std::string, accountType, {}, "account_type", field::text) \
  F(R, double, amount, 0, "amount", field::number)
struct AccountingReportLine {
  TAVRIN_ACCOUNTING_REPORT_LINE_FIELDS(TAVRIN_RECORD_MEMBER, AccountingReportLine)

  static AccountingReportLine fromJson(const nlohmann::json& json);
  bool operator==(const AccountingReportLine&) const = default;
};

#define TAVRIN_ACCOUNTING_INCOME_STATEMENT_FIELDS(F, R) \
  F(R, std::optional<Timestamp>, startDate, {}) \
  F(R, std::optional<Timestamp>, endDate, {}) \
  F(R, double, salesRevenue, 0, "sales_revenue", field::number) \
  F(R, double, otherIncome, 0, "other_income", field::number) \
  F(R, double, totalIncome, 0, "total_income", field::number) \
  F(R, double, costOfGoodsSoldTotal, 0, "cost_of_goods_sold", field::number) /* "summary" / "cost_of_goods_sold" */ \
  F(R, double, grossProfit, 0, "gross_profit", field::number) \
  F(R, double, operatingExpensesTotal, 0, "operating_expenses", field::number) /* "summary" / "operating_expenses" */ \
  F(R, double, totalExpenses, 0, "total_expenses", field::number) \
  F(R, double, netProfit, 0, "net_profit", field::number) \
  F(R, double, grossMarginPercent, 0, "gross_margin_percent", field::number) \
  F(R, double, netMarginPercent, 0, "net_margin_percent", field::number) \
  F(R, double, expenseToIncomePercent, 0, "expense_to_income_percent", field::number) \
  F(R, std::vector<AccountingReportLine>, income, {}) \
  F(R, std::vector<AccountingReportLine>, costOfGoodsSold, {}) \
  F(R, std::vector<AccountingReportLine>, operatingExpenses, {})
struct AccountingIncomeStatement {
  TAVRIN_ACCOUNTING_INCOME_STATEMENT_FIELDS(TAVRIN_RECORD_MEMBER, AccountingIncomeStatement)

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

#define TAVRIN_BALANCE_SHEET_FIELDS(F, R) \
  F(R, std::optional<Timestamp>, asOf, {}) \
  F(R, double, totalAssets, 0, "total_assets", field::number) \
  F(R, double, totalLiabilities, 0, "total_liabilities", field::number) \
  F(R, double, totalEquity, 0, "total_equity", field::number) \
  F(R, double, currentEarnings, 0, "current_earnings", field::number) \
  F(R, bool, isBalanced, true, "is_balanced", field::flagOrTrue) \
  F(R, double, difference, 0, "difference", field::number) \
  F(R, std::vector<BalanceSheetRow>, assets, {}) \
  F(R, std::vector<BalanceSheetRow>, liabilities, {}) \
  F(R, std::vector<BalanceSheetRow>, equity, {})
struct BalanceSheet {
  TAVRIN_BALANCE_SHEET_FIELDS(TAVRIN_RECORD_MEMBER, BalanceSheet)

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

#define TAVRIN_CASH_FLOW_REPORT_FIELDS(F, R) \
  F(R, double, openingBalance, 0, "opening_balance", field::number) \
  F(R, CashFlowSection, operating, {}, "operating", onValue(CashFlowSection::fromJson)) \
  F(R, CashFlowSection, investing, {}, "investing", onValue(CashFlowSection::fromJson)) \
  F(R, CashFlowSection, financing, {}, "financing", onValue(CashFlowSection::fromJson)) \
  F(R, double, netChange, 0, "net_change", field::number) \
  F(R, double, closingBalance, 0, "closing_balance", field::number)
struct CashFlowReport {
  TAVRIN_CASH_FLOW_REPORT_FIELDS(TAVRIN_RECORD_MEMBER, CashFlowReport)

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

#define TAVRIN_MONTHLY_TREND_POINT_FIELDS(F, R) \
  F(R, Timestamp, month, {}, "month", field::dateOrNow) \
  F(R, double, income, 0, "income", field::number) \
  F(R, double, expenses, 0, "expenses", field::number) \
  F(R, double, netProfit, 0, "net_profit", field::number)
struct MonthlyTrendPoint {
  TAVRIN_MONTHLY_TREND_POINT_FIELDS(TAVRIN_RECORD_MEMBER, MonthlyTrendPoint)

  static MonthlyTrendPoint fromJson(const nlohmann::json& json);
  bool operator==(const MonthlyTrendPoint&) const = default;
};

// One customer's or supplier's open balance by age.
#define TAVRIN_AGING_ROW_FIELDS(F, R) \
  F(R, std::string, party, {}, "party", field::text) \
  F(R, std::optional<std::string>, partyId, {}, "party_id", field::optText) \
  F(R, double, total, 0, "total", field::number) \
  F(R, double, current, 0, "current", field::number) \
  F(R, double, days1To30, 0, "days_1_30", field::number) \
  F(R, double, days31To60, 0, "days_31_60", field::number) \
  F(R, double, days61To90, 0, "days_61_90", field::number) \
  F(R, double, over90, 0, "over_90", field::number)
struct AgingRow {
  TAVRIN_AGING_ROW_FIELDS(TAVRIN_RECORD_MEMBER, AgingRow)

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

#define TAVRIN_ACCOUNT_LEDGER_LINE_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", field::integer) \
  F(R, Timestamp, date, {}, "date", field::dateOrNow) \
  F(R, std::string, entryNumber, {}, "entry_number", field::text) \
  F(R, std::string, memo, {}, "memo", field::text) \
  F(R, double, debit, 0, "debit", field::number) \
  F(R, double, credit, 0, "credit", field::number) \
  F(R, double, balance, 0, "balance", field::number) /* the running balance after the line */
struct AccountLedgerLine {
  TAVRIN_ACCOUNT_LEDGER_LINE_FIELDS(TAVRIN_RECORD_MEMBER, AccountLedgerLine)

  static AccountLedgerLine fromJson(const nlohmann::json& json);
  bool operator==(const AccountLedgerLine&) const = default;
};

#define TAVRIN_ACCOUNT_LEDGER_FIELDS(F, R) \
  F(R, std::string, accountCode, {}) \
  F(R, std::string, accountName, {}) \
  F(R, double, openingBalance, 0, "opening_balance", field::number) \
  F(R, double, totalDebit, 0, "total_debit", field::number) \
  F(R, double, totalCredit, 0, "total_credit", field::number) \
  F(R, double, closingBalance, 0, "closing_balance", field::number) \
  F(R, std::vector<AccountLedgerLine>, lines, {}, "lines", field::list<AccountLedgerLine>)
struct AccountLedger {
  TAVRIN_ACCOUNT_LEDGER_FIELDS(TAVRIN_RECORD_MEMBER, AccountLedger)

  static AccountLedger fromJson(const nlohmann::json& json);
  bool operator==(const AccountLedger&) const = default;
};

#define TAVRIN_STATEMENT_LINE_FIELDS(F, R) \
  F(R, Timestamp, date, {}, "date", field::dateOrNow) \
  F(R, std::string, reference, {}, "reference", field::text) \
  F(R, std::string, description, {}, "description", field::text) \
  F(R, double, charge, 0, "charge", field::number) \
  F(R, double, payment, 0, "payment", field::number) \
  F(R, double, balance, 0, "balance", field::number)
struct StatementLine {
  TAVRIN_STATEMENT_LINE_FIELDS(TAVRIN_RECORD_MEMBER, StatementLine)

  static StatementLine fromJson(const nlohmann::json& json);
  bool operator==(const StatementLine&) const = default;
};

#define TAVRIN_PARTY_STATEMENT_FIELDS(F, R) \
  F(R, std::string, partyName, {}, "party_name", field::text) \
  F(R, double, openingBalance, 0, "opening_balance", field::number) \
  F(R, double, totalCharges, 0, "total_charges", field::number) \
  F(R, double, totalPayments, 0, "total_payments", field::number) \
  F(R, double, closingBalance, 0, "closing_balance", field::number) \
  F(R, std::vector<StatementLine>, lines, {}, "lines", field::list<StatementLine>)
struct PartyStatement {
  TAVRIN_PARTY_STATEMENT_FIELDS(TAVRIN_RECORD_MEMBER, PartyStatement)

  static PartyStatement fromJson(const nlohmann::json& json);
  bool operator==(const PartyStatement&) const = default;
};
