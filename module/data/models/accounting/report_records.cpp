#include "data/models/accounting/report_records.hpp"

#include <tuple>

#include "core/utils/json_fields.hpp"
#include "data/models/accounting/accounting_readers.hpp"
#include "data/models/json_field_table.hpp"

namespace report_field = accounting_read;
using nlohmann::json;

namespace {

namespace field = accounting_field;

const auto kSummaryFields = std::tuple{TAVRIN_ACCOUNTING_SUMMARY_FIELDS(TAVRIN_RECORD_FIELD, AccountingSummary)};

const auto kReportLineFields = std::tuple{TAVRIN_ACCOUNTING_REPORT_LINE_FIELDS(TAVRIN_RECORD_FIELD, AccountingReportLine)};

// The keys of the statement's "period" object, of its "summary" object, and of the statement itself.
const auto kIncomePeriodFields = std::tuple{
    jsonField("start_date", &AccountingIncomeStatement::startDate, field::date),
    jsonField("end_date", &AccountingIncomeStatement::endDate, field::date),
};
const auto kIncomeSummaryFields = std::tuple{TAVRIN_ACCOUNTING_INCOME_STATEMENT_FIELDS(TAVRIN_RECORD_FIELD, AccountingIncomeStatement)};
const auto kIncomeStatementFields = std::tuple{
    jsonField("income", &AccountingIncomeStatement::income, field::list<AccountingReportLine>),
    jsonField("cost_of_goods_sold", &AccountingIncomeStatement::costOfGoodsSold, field::list<AccountingReportLine>),
    jsonField("operating_expenses", &AccountingIncomeStatement::operatingExpenses, field::list<AccountingReportLine>),
};

// The keys of the sheet's "summary" object, and of the sheet itself.
const auto kBalanceSummaryFields = std::tuple{TAVRIN_BALANCE_SHEET_FIELDS(TAVRIN_RECORD_FIELD, BalanceSheet)};
const auto kBalanceSheetFields = std::tuple{
    jsonField("as_of", &BalanceSheet::asOf, field::date),
    jsonField("assets", &BalanceSheet::assets, field::list<BalanceSheetRow>),
    jsonField("liabilities", &BalanceSheet::liabilities, field::list<BalanceSheetRow>),
    jsonField("equity", &BalanceSheet::equity, field::list<BalanceSheetRow>),
};

const auto kCashFlowFields = std::tuple{TAVRIN_CASH_FLOW_REPORT_FIELDS(TAVRIN_RECORD_FIELD, CashFlowReport)};

const auto kMonthlyTrendFields = std::tuple{TAVRIN_MONTHLY_TREND_POINT_FIELDS(TAVRIN_RECORD_FIELD, MonthlyTrendPoint)};

const auto kAgingRowFields = std::tuple{TAVRIN_AGING_ROW_FIELDS(TAVRIN_RECORD_FIELD, AgingRow)};

const auto kLedgerLineFields = std::tuple{TAVRIN_ACCOUNT_LEDGER_LINE_FIELDS(TAVRIN_RECORD_FIELD, AccountLedgerLine)};

// The keys of the ledger's "account" object, and of the ledger itself.
const auto kLedgerAccountFields = std::tuple{
    jsonField("code", &AccountLedger::accountCode, field::text),
    jsonField("name", &AccountLedger::accountName, field::text),
};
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
  const JsonFields f(value);
  AccountingIncomeStatement statement;
  readFieldsInto(statement, report_field::object(f.value("period")), kIncomePeriodFields);
  readFieldsInto(statement, report_field::object(f.value("summary")), kIncomeSummaryFields);
  readFieldsInto(statement, value, kIncomeStatementFields);
  return statement;
}

BalanceSheetRow BalanceSheetRow::fromJson(const json& value) {
  const JsonFields f(value);
  return BalanceSheetRow{.accountId = report_field::integer(f.value("account_id")),
                         .code = report_field::text(f.value("code")),
                         .name = report_field::text(f.value("name")),
                         .amount = report_field::number(f.value("amount"))};
}

BalanceSheet BalanceSheet::fromJson(const json& value) {
  BalanceSheet sheet = readFields<BalanceSheet>(value, kBalanceSheetFields);
  readFieldsInto(sheet, report_field::object(JsonFields(value).value("summary")), kBalanceSummaryFields);
  return sheet;
}

TrialBalanceSummary TrialBalanceSummary::fromJson(const json& value) {
  const JsonFields summary(report_field::object(JsonFields(value).value("summary")));
  const json& balanced = summary.value("is_balanced");
  return TrialBalanceSummary{.totalDebit = report_field::number(summary.value("total_debit")),
                             .totalCredit = report_field::number(summary.value("total_credit")),
                             .difference = report_field::number(summary.value("difference")),
                             .isBalanced = !(balanced.is_boolean() && !balanced.get<bool>())};
}

CashFlowRow CashFlowRow::fromJson(const json& value) {
  const JsonFields f(value);
  return CashFlowRow{.label = report_field::text(f.value("label")), .amount = report_field::number(f.value("amount"))};
}

CashFlowSection CashFlowSection::fromJson(const json& value) {
  const JsonFields f(report_field::object(value));
  return CashFlowSection{.rows = _mapList(f.value("rows"), CashFlowRow::fromJson), .total = report_field::number(f.value("total"))};
}

CashFlowReport CashFlowReport::fromJson(const json& value) { return readFields<CashFlowReport>(value, kCashFlowFields); }

CashPositionPoint CashPositionPoint::fromJson(const json& value) {
  const JsonFields f(value);
  return CashPositionPoint{.date = report_field::dateOrNow(f.value("date"), currentTimestamp()),
                           .balance = report_field::number(f.value("balance"))};
}

CashPositionReport CashPositionReport::fromJson(const json& value) {
  const JsonFields f(value);
  const JsonFields period(report_field::object(f.value("period")));
  const JsonFields summary(report_field::object(f.value("summary")));
  return CashPositionReport{.startDate = _date(period.value("start_date")),
                            .endDate = _date(period.value("end_date")),
                            .openingBalance = report_field::number(summary.value("opening_balance")),
                            .closingBalance = report_field::number(summary.value("closing_balance")),
                            .netInflow = report_field::number(summary.value("net_inflow")),
                            .series = _mapList(f.value("series"), CashPositionPoint::fromJson)};
}

MonthlyTrendPoint MonthlyTrendPoint::fromJson(const json& value) {
  return readFields<MonthlyTrendPoint>(value, kMonthlyTrendFields);
}

AgingRow AgingRow::fromJson(const json& value) { return readFields<AgingRow>(value, kAgingRowFields); }

AgingReport AgingReport::fromJson(const json& value) {
  const JsonFields f(value);
  json totals = report_field::object(f.value("totals"));
  totals["party"] = "Total";
  return AgingReport{.rows = _mapList(f.value("rows"), AgingRow::fromJson),
                     .totals = AgingRow::fromJson(totals),
                     .ledgerBalance = report_field::number(f.value("ledger_balance")),
                     .difference = report_field::number(f.value("difference"))};
}

AccountLedgerLine AccountLedgerLine::fromJson(const json& value) {
  return readFields<AccountLedgerLine>(value, kLedgerLineFields);
}

AccountLedger AccountLedger::fromJson(const json& value) {
  AccountLedger ledger = readFields<AccountLedger>(value, kLedgerFields);
  readFieldsInto(ledger, report_field::object(JsonFields(value).value("account")), kLedgerAccountFields);
  return ledger;
}

StatementLine StatementLine::fromJson(const json& value) {
  return readFields<StatementLine>(value, kStatementLineFields);
}

PartyStatement PartyStatement::fromJson(const json& value) {
  return readFields<PartyStatement>(value, kPartyStatementFields);
}
