/*
 * Declares the report records, most of them from a field list that gives the struct its members
 * here and the source file its reading table. Rows, lines and sections are defined before the
 * reports that hold them by value, and that order has to stay. Figures are copied as the server
 * worked them out: no total, margin or balance is recomputed from the lines. The defaults for
 * missing keys therefore matter to a reader of these records: amounts become 0, while the two
 * isBalanced flags become true.
 */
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

// The "by_status" reader contains commas, which works because they stand inside the parentheses of
// onValue; a bare one would split the macro argument.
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
// byStatus keeps raw JSON, so code that uses an item must check its keys and types itself. The
// defaulted == compares those values in depth.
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
// accountId has two possible keys, "account_id" and "id", so a row of the form {"id": 12} still
// gives accountId 12.
struct AccountingReportLine {
  TAVRIN_ACCOUNTING_REPORT_LINE_FIELDS(TAVRIN_RECORD_MEMBER, AccountingReportLine)

  static AccountingReportLine fromJson(const nlohmann::json& json);
  bool operator==(const AccountingReportLine&) const = default;
};

// The first and last day of a report's "period" object.
#define TAVRIN_REPORT_PERIOD_FIELDS(F, R) \
  F(R, std::optional<Timestamp>, startDate, {}, "start_date", inObject("period", field::date)) \
  F(R, std::optional<Timestamp>, endDate, {}, "end_date", inObject("period", field::date))

// Two keys are used twice at different depths: "cost_of_goods_sold" and "operating_expenses" are
// each a figure inside "summary" and a list of accounts at the top level. The members ending in
// Total hold the figure; swapping the readers would look for a number where the list stands.
#define TAVRIN_ACCOUNTING_INCOME_STATEMENT_FIELDS(F, R) \
  TAVRIN_REPORT_PERIOD_FIELDS(F, R) \
  F(R, double, salesRevenue, 0, "sales_revenue", summaryNumber) \
  F(R, double, otherIncome, 0, "other_income", summaryNumber) \
  F(R, double, totalIncome, 0, "total_income", summaryNumber) \
  F(R, double, costOfGoodsSoldTotal, 0, "cost_of_goods_sold", summaryNumber) \
  F(R, double, grossProfit, 0, "gross_profit", summaryNumber) \
  F(R, double, operatingExpensesTotal, 0, "operating_expenses", summaryNumber) \
  F(R, double, totalExpenses, 0, "total_expenses", summaryNumber) \
  F(R, double, netProfit, 0, "net_profit", summaryNumber) \
  F(R, double, grossMarginPercent, 0, "gross_margin_percent", summaryNumber) \
  F(R, double, netMarginPercent, 0, "net_margin_percent", summaryNumber) \
  F(R, double, expenseToIncomePercent, 0, "expense_to_income_percent", summaryNumber) \
  F(R, std::vector<AccountingReportLine>, income, {}, "income", field::list<AccountingReportLine>) \
  F(R, std::vector<AccountingReportLine>, costOfGoodsSold, {}, "cost_of_goods_sold", field::list<AccountingReportLine>) \
  F(R, std::vector<AccountingReportLine>, operatingExpenses, {}, "operating_expenses", field::list<AccountingReportLine>)
// The percentages come ready from the server, so no division by a zero income can happen here.
// Without a "summary" the figures are 0, while the account lists may still be filled.
struct AccountingIncomeStatement {
  TAVRIN_ACCOUNTING_INCOME_STATEMENT_FIELDS(TAVRIN_RECORD_MEMBER, AccountingIncomeStatement)

  static AccountingIncomeStatement fromJson(const nlohmann::json& json);
  bool operator==(const AccountingIncomeStatement&) const = default;
};

#define TAVRIN_BALANCE_SHEET_ROW_FIELDS(F, R) \
  F(R, std::int64_t, accountId, 0, "account_id", field::integer) \
  F(R, std::string, code, {}, "code", field::text) \
  F(R, std::string, name, {}, "name", field::text) \
  F(R, double, amount, 0, "amount", field::number)
// Unlike AccountingReportLine, this row reads the account from "account_id" alone and keeps no
// account type.
struct BalanceSheetRow {
  TAVRIN_BALANCE_SHEET_ROW_FIELDS(TAVRIN_RECORD_MEMBER, BalanceSheetRow)

  static BalanceSheetRow fromJson(const nlohmann::json& json);
  bool operator==(const BalanceSheetRow&) const = default;
};

#define TAVRIN_BALANCE_SHEET_FIELDS(F, R) \
  F(R, std::optional<Timestamp>, asOf, {}, "as_of", field::date) \
  F(R, double, totalAssets, 0, "total_assets", summaryNumber) \
  F(R, double, totalLiabilities, 0, "total_liabilities", summaryNumber) \
  F(R, double, totalEquity, 0, "total_equity", summaryNumber) \
  F(R, double, currentEarnings, 0, "current_earnings", summaryNumber) \
  F(R, bool, isBalanced, true, "is_balanced", inObject("summary", field::flagOrTrue)) \
  F(R, double, difference, 0, "difference", summaryNumber) \
  F(R, std::vector<BalanceSheetRow>, assets, {}, "assets", field::list<BalanceSheetRow>) \
  F(R, std::vector<BalanceSheetRow>, liabilities, {}, "liabilities", field::list<BalanceSheetRow>) \
  F(R, std::vector<BalanceSheetRow>, equity, {}, "equity", field::list<BalanceSheetRow>)
// asOf sits at the top level, not in "summary" like the figures. isBalanced and difference are
// read apart: a sheet without the flag counts as balanced whatever the difference says.
struct BalanceSheet {
  TAVRIN_BALANCE_SHEET_FIELDS(TAVRIN_RECORD_MEMBER, BalanceSheet)

  static BalanceSheet fromJson(const nlohmann::json& json);
  bool operator==(const BalanceSheet&) const = default;
};

#define TAVRIN_TRIAL_BALANCE_SUMMARY_FIELDS(F, R) \
  F(R, double, totalDebit, 0, "total_debit", summaryNumber) \
  F(R, double, totalCredit, 0, "total_credit", summaryNumber) \
  F(R, double, difference, 0, "difference", summaryNumber) \
  F(R, bool, isBalanced, true, "is_balanced", inObject("summary", unlessFalse)) /* false only for the JSON value false */
// Only a real boolean can clear isBalanced: 0, null or the text "false" all leave it true. The
// balance sheet's flag uses another reader, so the two need not treat odd values alike.
struct TrialBalanceSummary {
  TAVRIN_TRIAL_BALANCE_SUMMARY_FIELDS(TAVRIN_RECORD_MEMBER, TrialBalanceSummary)

  static TrialBalanceSummary fromJson(const nlohmann::json& json);
  bool operator==(const TrialBalanceSummary&) const = default;
};

#define TAVRIN_CASH_FLOW_ROW_FIELDS(F, R) \
  F(R, std::string, label, {}, "label", field::text) \
  F(R, double, amount, 0, "amount", field::number)
// Carries no account number, so a row cannot be traced to an account by itself.
struct CashFlowRow {
  TAVRIN_CASH_FLOW_ROW_FIELDS(TAVRIN_RECORD_MEMBER, CashFlowRow)

  static CashFlowRow fromJson(const nlohmann::json& json);
  bool operator==(const CashFlowRow&) const = default;
};

// A section of the cash flow report (a value that is not an object reads as an empty section).
#define TAVRIN_CASH_FLOW_SECTION_FIELDS(F, R) \
  F(R, std::vector<CashFlowRow>, rows, {}, "rows", field::list<CashFlowRow>) \
  F(R, double, total, 0, "total", field::number)
// The total does not depend on the rows: {"total": 80} gives an empty list and a total of 80.
struct CashFlowSection {
  TAVRIN_CASH_FLOW_SECTION_FIELDS(TAVRIN_RECORD_MEMBER, CashFlowSection)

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
// The sections are plain members, so they exist even when the JSON lacks them; a missing section
// equals one without rows and with total 0.
struct CashFlowReport {
  TAVRIN_CASH_FLOW_REPORT_FIELDS(TAVRIN_RECORD_MEMBER, CashFlowReport)

  static CashFlowReport fromJson(const nlohmann::json& json);
  bool operator==(const CashFlowReport&) const = default;
};

#define TAVRIN_CASH_POSITION_POINT_FIELDS(F, R) \
  F(R, Timestamp, date, {}, "date", field::dateOrNow) \
  F(R, double, balance, 0, "balance", field::number)
// The date is not optional and is read with dateOrNow, so the point does not show whether the
// server sent a date.
struct CashPositionPoint {
  TAVRIN_CASH_POSITION_POINT_FIELDS(TAVRIN_RECORD_MEMBER, CashPositionPoint)

  static CashPositionPoint fromJson(const nlohmann::json& json);
  bool operator==(const CashPositionPoint&) const = default;
};

// Starts with the shared period list, so a field added there also appears in the income statement
// and comes before the other members in both.
#define TAVRIN_CASH_POSITION_REPORT_FIELDS(F, R) \
  TAVRIN_REPORT_PERIOD_FIELDS(F, R) \
  F(R, double, openingBalance, 0, "opening_balance", summaryNumber) \
  F(R, double, closingBalance, 0, "closing_balance", summaryNumber) \
  F(R, double, netInflow, 0, "net_inflow", summaryNumber) \
  F(R, std::vector<CashPositionPoint>, series, {}, "series", field::list<CashPositionPoint>)
// closingBalance comes from "summary", not from the last point of the series, so it can be set
// while the series is empty.
struct CashPositionReport {
  TAVRIN_CASH_POSITION_REPORT_FIELDS(TAVRIN_RECORD_MEMBER, CashPositionReport)

  static CashPositionReport fromJson(const nlohmann::json& json);
  bool operator==(const CashPositionReport&) const = default;
};

#define TAVRIN_MONTHLY_TREND_POINT_FIELDS(F, R) \
  F(R, Timestamp, month, {}, "month", field::dateOrNow) \
  F(R, double, income, 0, "income", field::number) \
  F(R, double, expenses, 0, "expenses", field::number) \
  F(R, double, netProfit, 0, "net_profit", field::number)
// netProfit has its own key: income 900 and expenses 600 without "net_profit" give 0, not 300.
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
// The total is the server's figure, not a sum of the five age bands. partyId may be empty, so test
// it before following a row to its party.
struct AgingRow {
  TAVRIN_AGING_ROW_FIELDS(TAVRIN_RECORD_MEMBER, AgingRow)

  static AgingRow fromJson(const nlohmann::json& json);
  bool operator==(const AgingRow&) const = default;
};

// The totals use the row type, so the same columns serve both, but they are kept out of the rows;
// a sum over the rows does not count them twice.
struct AgingReport {
  std::vector<AgingRow> rows;
  // Gives a default-built report the same totals row as one read from an empty object. The names
  // must keep the order of TAVRIN_AGING_ROW_FIELDS, or this stops compiling.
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
// The balance is read for each line and not added up here, so filtering or reordering the lines
// leaves the balances as sent.
struct AccountLedgerLine {
  TAVRIN_ACCOUNT_LEDGER_LINE_FIELDS(TAVRIN_RECORD_MEMBER, AccountLedgerLine)

  static AccountLedgerLine fromJson(const nlohmann::json& json);
  bool operator==(const AccountLedgerLine&) const = default;
};

#define TAVRIN_ACCOUNT_LEDGER_FIELDS(F, R) \
  F(R, std::string, accountCode, {}, "code", inObject("account", field::text)) \
  F(R, std::string, accountName, {}, "name", inObject("account", field::text)) \
  F(R, double, openingBalance, 0, "opening_balance", field::number) \
  F(R, double, totalDebit, 0, "total_debit", field::number) \
  F(R, double, totalCredit, 0, "total_credit", field::number) \
  F(R, double, closingBalance, 0, "closing_balance", field::number) \
  F(R, std::vector<AccountLedgerLine>, lines, {}, "lines", field::list<AccountLedgerLine>)
// The account's code and name come from the keys "code" and "name" inside the "account" object,
// while the totals and lines sit at the top level.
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
// Charge and payment are separate amounts, and an absent one is 0: {"charge": 40} gives charge 40
// and payment 0.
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
// With an opening balance of 100, charges of 40 and payments of 30, closingBalance is what the
// server sent, or 0 without the key; nothing here derives 110.
struct PartyStatement {
  TAVRIN_PARTY_STATEMENT_FIELDS(TAVRIN_RECORD_MEMBER, PartyStatement)

  static PartyStatement fromJson(const nlohmann::json& json);
  bool operator==(const PartyStatement&) const = default;
};
