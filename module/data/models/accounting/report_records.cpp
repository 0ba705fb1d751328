/*
 * Reads the report records from JSON. The header's field lists become tables here, and readFields
 * applies a table to one JSON value; rows, lines and sections are records themselves, with tables
 * of their own. Some fields sit one level deeper, inside "summary", "period" or "account", and are
 * reached through inObject. The helpers summaryNumber and unlessFalse must stay above the tables
 * that use them. AgingReport has no table and is put together by hand.
 */
#include "data/models/accounting/report_records.hpp"

#include <tuple>

#include "core/utils/json_fields.hpp"
#include "data/models/accounting/accounting_readers.hpp"
#include "data/models/json_field_table.hpp"

namespace report_field = accounting_read;
using nlohmann::json;

namespace {

namespace field = accounting_field;

// A figure of the report's "summary" object.
const auto summaryNumber = inObject("summary", field::number);
// True unless the value is the JSON value false.
const auto unlessFalse = onValue([](const json& value) { return !(value.is_boolean() && !value.get<bool>()); });

// The "by_status" reader in the list uses the short name json, so the alias above has to precede
// this expansion.
const auto kSummaryFields = std::tuple{TAVRIN_ACCOUNTING_SUMMARY_FIELDS(TAVRIN_RECORD_FIELD, AccountingSummary)};

const auto kReportLineFields = std::tuple{TAVRIN_ACCOUNTING_REPORT_LINE_FIELDS(TAVRIN_RECORD_FIELD, AccountingReportLine)};

// One table reads three places of the same JSON value: "period" for the dates, "summary" for the
// figures and the top level for the account lists.
const auto kIncomeStatementFields =
    std::tuple{TAVRIN_ACCOUNTING_INCOME_STATEMENT_FIELDS(TAVRIN_RECORD_FIELD, AccountingIncomeStatement)};

const auto kBalanceSheetRowFields = std::tuple{TAVRIN_BALANCE_SHEET_ROW_FIELDS(TAVRIN_RECORD_FIELD, BalanceSheetRow)};

const auto kBalanceSheetFields = std::tuple{TAVRIN_BALANCE_SHEET_FIELDS(TAVRIN_RECORD_FIELD, BalanceSheet)};

const auto kTrialBalanceFields =
    std::tuple{TAVRIN_TRIAL_BALANCE_SUMMARY_FIELDS(TAVRIN_RECORD_FIELD, TrialBalanceSummary)};

const auto kCashFlowRowFields = std::tuple{TAVRIN_CASH_FLOW_ROW_FIELDS(TAVRIN_RECORD_FIELD, CashFlowRow)};

const auto kCashFlowSectionFields = std::tuple{TAVRIN_CASH_FLOW_SECTION_FIELDS(TAVRIN_RECORD_FIELD, CashFlowSection)};

const auto kCashPositionPointFields =
    std::tuple{TAVRIN_CASH_POSITION_POINT_FIELDS(TAVRIN_RECORD_FIELD, CashPositionPoint)};

const auto kCashPositionFields = std::tuple{TAVRIN_CASH_POSITION_REPORT_FIELDS(TAVRIN_RECORD_FIELD, CashPositionReport)};

// The sections use CashFlowSection::fromJson as their reader, so one read of a report goes through
// this table, then the section table, then the row table for the rows.
const auto kCashFlowFields = std::tuple{TAVRIN_CASH_FLOW_REPORT_FIELDS(TAVRIN_RECORD_FIELD, CashFlowReport)};

const auto kMonthlyTrendFields = std::tuple{TAVRIN_MONTHLY_TREND_POINT_FIELDS(TAVRIN_RECORD_FIELD, MonthlyTrendPoint)};

const auto kAgingRowFields = std::tuple{TAVRIN_AGING_ROW_FIELDS(TAVRIN_RECORD_FIELD, AgingRow)};

const auto kLedgerLineFields = std::tuple{TAVRIN_ACCOUNT_LEDGER_LINE_FIELDS(TAVRIN_RECORD_FIELD, AccountLedgerLine)};

const auto kLedgerFields = std::tuple{TAVRIN_ACCOUNT_LEDGER_FIELDS(TAVRIN_RECORD_FIELD, AccountLedger)};

const auto kStatementLineFields = std::tuple{TAVRIN_STATEMENT_LINE_FIELDS(TAVRIN_RECORD_FIELD, StatementLine)};

const auto kPartyStatementFields = std::tuple{TAVRIN_PARTY_STATEMENT_FIELDS(TAVRIN_RECORD_FIELD, PartyStatement)};

}  // namespace

AccountingSummary AccountingSummary::fromJson(const json& value) {
  return readFields<AccountingSummary>(value, kSummaryFields);
}

AccountingReportLine AccountingReportLine::fromJson(const json& value) {
  return readFields<AccountingReportLine>(value, kReportLineFields);
}

AccountingIncomeStatement AccountingIncomeStatement::fromJson(const json& value) {
  return readFields<AccountingIncomeStatement>(value, kIncomeStatementFields);
}

BalanceSheetRow BalanceSheetRow::fromJson(const json& value) {
  return readFields<BalanceSheetRow>(value, kBalanceSheetRowFields);
}

BalanceSheet BalanceSheet::fromJson(const json& value) { return readFields<BalanceSheet>(value, kBalanceSheetFields); }

TrialBalanceSummary TrialBalanceSummary::fromJson(const json& value) {
  return readFields<TrialBalanceSummary>(value, kTrialBalanceFields);
}

CashFlowRow CashFlowRow::fromJson(const json& value) { return readFields<CashFlowRow>(value, kCashFlowRowFields); }

CashFlowSection CashFlowSection::fromJson(const json& value) {
  return readFields<CashFlowSection>(value, kCashFlowSectionFields);
}

CashFlowReport CashFlowReport::fromJson(const json& value) { return readFields<CashFlowReport>(value, kCashFlowFields); }

CashPositionPoint CashPositionPoint::fromJson(const json& value) {
  return readFields<CashPositionPoint>(value, kCashPositionPointFields);
}

CashPositionReport CashPositionReport::fromJson(const json& value) {
  return readFields<CashPositionReport>(value, kCashPositionFields);
}

MonthlyTrendPoint MonthlyTrendPoint::fromJson(const json& value) {
  return readFields<MonthlyTrendPoint>(value, kMonthlyTrendFields);
}

AgingRow AgingRow::fromJson(const json& value) { return readFields<AgingRow>(value, kAgingRowFields); }

// The totals are an ordinary AgingRow: the server's "totals" object is given a party name and then
// read like any other row. The difference is taken as sent, not worked out from the totals and the
// ledger balance.
AgingReport AgingReport::fromJson(const json& value) {
  const JsonFields f(value);
  // A local copy, so the caller's JSON is left as it was. It has to be an object, because setting
  // a text key on a JSON array or string throws.
  json totals = report_field::object(f.value("totals"));
  // Replaces a party name sent by the server and must come before the row is read: {"total": 500}
  // becomes a row named "Total" with total 500.
  totals["party"] = "Total";
  // Designated initialisers must follow the order in which AgingReport declares its members.
  return AgingReport{.rows = _mapList(f.value("rows"), AgingRow::fromJson),
                     .totals = AgingRow::fromJson(totals),
                     .ledgerBalance = report_field::number(f.value("ledger_balance")),
                     .difference = report_field::number(f.value("difference"))};
}

AccountLedgerLine AccountLedgerLine::fromJson(const json& value) {
  return readFields<AccountLedgerLine>(value, kLedgerLineFields);
}

AccountLedger AccountLedger::fromJson(const json& value) { return readFields<AccountLedger>(value, kLedgerFields); }

StatementLine StatementLine::fromJson(const json& value) {
  return readFields<StatementLine>(value, kStatementLineFields);
}

PartyStatement PartyStatement::fromJson(const json& value) {
  return readFields<PartyStatement>(value, kPartyStatementFields);
}
