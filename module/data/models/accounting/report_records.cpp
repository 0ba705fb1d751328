#include "data/models/accounting/report_records.hpp"

#include <tuple>

#include "core/utils/json_fields.hpp"
#include "data/models/accounting/accounting_readers.hpp"
#include "data/models/json_field_table.hpp"

namespace report_field = accounting_read;
using nlohmann::json;

namespace {

namespace field = accounting_field;

const auto kSummaryFields = std::tuple{
    jsonField("total_entries", &AccountingSummary::totalEntries, field::integer),
    jsonField("draft_entries", &AccountingSummary::draftEntries, field::integer),
    jsonField("posted_entries", &AccountingSummary::postedEntries, field::integer),
    jsonField("reversed_entries", &AccountingSummary::reversedEntries, field::integer),
    jsonField("posted_debit_total", &AccountingSummary::postedDebitTotal, field::number),
    jsonField("posted_credit_total", &AccountingSummary::postedCreditTotal, field::number),
    jsonField("accounts", &AccountingSummary::accounts, field::integer),
    jsonField("bank_accounts", &AccountingSummary::bankAccounts, field::integer),
    jsonField("open_periods", &AccountingSummary::openPeriods, field::integer),
    jsonField("by_status", &AccountingSummary::byStatus,
              onValue([](const json& list) { return _mapList(list, [](const json& item) { return item; }); })),
};

const auto kReportLineFields = std::tuple{
    jsonField("account_id", &AccountingReportLine::accountId, orKey("id", field::integer)),
    jsonField("code", &AccountingReportLine::code, field::text),
    jsonField("name", &AccountingReportLine::name, field::text),
    jsonField("account_type", &AccountingReportLine::accountType, field::text),
    jsonField("amount", &AccountingReportLine::amount, field::number),
};

// The keys of the statement's "period" object, of its "summary" object, and of the statement itself.
const auto kIncomePeriodFields = std::tuple{
    jsonField("start_date", &AccountingIncomeStatement::startDate, field::date),
    jsonField("end_date", &AccountingIncomeStatement::endDate, field::date),
};
const auto kIncomeSummaryFields = std::tuple{
    jsonField("sales_revenue", &AccountingIncomeStatement::salesRevenue, field::number),
    jsonField("other_income", &AccountingIncomeStatement::otherIncome, field::number),
    jsonField("total_income", &AccountingIncomeStatement::totalIncome, field::number),
    jsonField("cost_of_goods_sold", &AccountingIncomeStatement::costOfGoodsSoldTotal, field::number),
    jsonField("gross_profit", &AccountingIncomeStatement::grossProfit, field::number),
    jsonField("operating_expenses", &AccountingIncomeStatement::operatingExpensesTotal, field::number),
    jsonField("total_expenses", &AccountingIncomeStatement::totalExpenses, field::number),
    jsonField("net_profit", &AccountingIncomeStatement::netProfit, field::number),
    jsonField("gross_margin_percent", &AccountingIncomeStatement::grossMarginPercent, field::number),
    jsonField("net_margin_percent", &AccountingIncomeStatement::netMarginPercent, field::number),
    jsonField("expense_to_income_percent", &AccountingIncomeStatement::expenseToIncomePercent, field::number),
};
const auto kIncomeStatementFields = std::tuple{
    jsonField("income", &AccountingIncomeStatement::income, field::list<AccountingReportLine>),
    jsonField("cost_of_goods_sold", &AccountingIncomeStatement::costOfGoodsSold, field::list<AccountingReportLine>),
    jsonField("operating_expenses", &AccountingIncomeStatement::operatingExpenses, field::list<AccountingReportLine>),
};

// The keys of the sheet's "summary" object, and of the sheet itself.
const auto kBalanceSummaryFields = std::tuple{
    jsonField("total_assets", &BalanceSheet::totalAssets, field::number),
    jsonField("total_liabilities", &BalanceSheet::totalLiabilities, field::number),
    jsonField("total_equity", &BalanceSheet::totalEquity, field::number),
    jsonField("current_earnings", &BalanceSheet::currentEarnings, field::number),
    jsonField("is_balanced", &BalanceSheet::isBalanced, field::flagOrTrue),
    jsonField("difference", &BalanceSheet::difference, field::number),
};
const auto kBalanceSheetFields = std::tuple{
    jsonField("as_of", &BalanceSheet::asOf, field::date),
    jsonField("assets", &BalanceSheet::assets, field::list<BalanceSheetRow>),
    jsonField("liabilities", &BalanceSheet::liabilities, field::list<BalanceSheetRow>),
    jsonField("equity", &BalanceSheet::equity, field::list<BalanceSheetRow>),
};

const auto kCashFlowFields = std::tuple{
    jsonField("opening_balance", &CashFlowReport::openingBalance, field::number),
    jsonField("operating", &CashFlowReport::operating, onValue(CashFlowSection::fromJson)),
    jsonField("investing", &CashFlowReport::investing, onValue(CashFlowSection::fromJson)),
    jsonField("financing", &CashFlowReport::financing, onValue(CashFlowSection::fromJson)),
    jsonField("net_change", &CashFlowReport::netChange, field::number),
    jsonField("closing_balance", &CashFlowReport::closingBalance, field::number),
};

const auto kMonthlyTrendFields = std::tuple{
    jsonField("month", &MonthlyTrendPoint::month, field::dateOrNow),
    jsonField("income", &MonthlyTrendPoint::income, field::number),
    jsonField("expenses", &MonthlyTrendPoint::expenses, field::number),
    jsonField("net_profit", &MonthlyTrendPoint::netProfit, field::number),
};

const auto kAgingRowFields = std::tuple{
    jsonField("party", &AgingRow::party, field::text),
    jsonField("party_id", &AgingRow::partyId, field::optText),
    jsonField("total", &AgingRow::total, field::number),
    jsonField("current", &AgingRow::current, field::number),
    jsonField("days_1_30", &AgingRow::days1To30, field::number),
    jsonField("days_31_60", &AgingRow::days31To60, field::number),
    jsonField("days_61_90", &AgingRow::days61To90, field::number),
    jsonField("over_90", &AgingRow::over90, field::number),
};

const auto kLedgerLineFields = std::tuple{
    jsonField("id", &AccountLedgerLine::id, field::integer),
    jsonField("date", &AccountLedgerLine::date, field::dateOrNow),
    jsonField("entry_number", &AccountLedgerLine::entryNumber, field::text),
    jsonField("memo", &AccountLedgerLine::memo, field::text),
    jsonField("debit", &AccountLedgerLine::debit, field::number),
    jsonField("credit", &AccountLedgerLine::credit, field::number),
    jsonField("balance", &AccountLedgerLine::balance, field::number),
};

// The keys of the ledger's "account" object, and of the ledger itself.
const auto kLedgerAccountFields = std::tuple{
    jsonField("code", &AccountLedger::accountCode, field::text),
    jsonField("name", &AccountLedger::accountName, field::text),
};
const auto kLedgerFields = std::tuple{
    jsonField("opening_balance", &AccountLedger::openingBalance, field::number),
    jsonField("total_debit", &AccountLedger::totalDebit, field::number),
    jsonField("total_credit", &AccountLedger::totalCredit, field::number),
    jsonField("closing_balance", &AccountLedger::closingBalance, field::number),
    jsonField("lines", &AccountLedger::lines, field::list<AccountLedgerLine>),
};

const auto kStatementLineFields = std::tuple{
    jsonField("date", &StatementLine::date, field::dateOrNow),
    jsonField("reference", &StatementLine::reference, field::text),
    jsonField("description", &StatementLine::description, field::text),
    jsonField("charge", &StatementLine::charge, field::number),
    jsonField("payment", &StatementLine::payment, field::number),
    jsonField("balance", &StatementLine::balance, field::number),
};

const auto kPartyStatementFields = std::tuple{
    jsonField("party_name", &PartyStatement::partyName, field::text),
    jsonField("opening_balance", &PartyStatement::openingBalance, field::number),
    jsonField("total_charges", &PartyStatement::totalCharges, field::number),
    jsonField("total_payments", &PartyStatement::totalPayments, field::number),
    jsonField("closing_balance", &PartyStatement::closingBalance, field::number),
    jsonField("lines", &PartyStatement::lines, field::list<StatementLine>),
};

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
