#include "data/models/accounting/report_records.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/accounting/accounting_readers.hpp"

namespace report_field = accounting_read;
using nlohmann::json;

AccountingSummary AccountingSummary::fromJson(const json& value) {
  const JsonFields f(value);
  AccountingSummary summary;
  summary.totalEntries = report_field::integer(f.value("total_entries"));
  summary.draftEntries = report_field::integer(f.value("draft_entries"));
  summary.postedEntries = report_field::integer(f.value("posted_entries"));
  summary.reversedEntries = report_field::integer(f.value("reversed_entries"));
  summary.postedDebitTotal = report_field::number(f.value("posted_debit_total"));
  summary.postedCreditTotal = report_field::number(f.value("posted_credit_total"));
  summary.accounts = report_field::integer(f.value("accounts"));
  summary.bankAccounts = report_field::integer(f.value("bank_accounts"));
  summary.openPeriods = report_field::integer(f.value("open_periods"));
  summary.byStatus = _mapList(f.value("by_status"), [](const json& item) { return item; });
  return summary;
}

AccountingReportLine AccountingReportLine::fromJson(const json& value) {
  const JsonFields f(value);
  AccountingReportLine line;
  line.accountId = report_field::integer(f.has("account_id") && !f.value("account_id").is_null() ? f.value("account_id")
                                                                                         : f.value("id"));
  line.code = report_field::text(f.value("code"));
  line.name = report_field::text(f.value("name"));
  line.accountType = report_field::text(f.value("account_type"));
  line.amount = report_field::number(f.value("amount"));
  return line;
}

AccountingIncomeStatement AccountingIncomeStatement::fromJson(const json& value) {
  const JsonFields f(value);
  const JsonFields period(report_field::object(f.value("period")));
  const JsonFields summary(report_field::object(f.value("summary")));
  AccountingIncomeStatement statement;
  statement.startDate = _date(period.value("start_date"));
  statement.endDate = _date(period.value("end_date"));
  statement.salesRevenue = report_field::number(summary.value("sales_revenue"));
  statement.otherIncome = report_field::number(summary.value("other_income"));
  statement.totalIncome = report_field::number(summary.value("total_income"));
  statement.costOfGoodsSoldTotal = report_field::number(summary.value("cost_of_goods_sold"));
  statement.grossProfit = report_field::number(summary.value("gross_profit"));
  statement.operatingExpensesTotal = report_field::number(summary.value("operating_expenses"));
  statement.totalExpenses = report_field::number(summary.value("total_expenses"));
  statement.netProfit = report_field::number(summary.value("net_profit"));
  statement.grossMarginPercent = report_field::number(summary.value("gross_margin_percent"));
  statement.netMarginPercent = report_field::number(summary.value("net_margin_percent"));
  statement.expenseToIncomePercent = report_field::number(summary.value("expense_to_income_percent"));
  statement.income = _mapList(f.value("income"), AccountingReportLine::fromJson);
  statement.costOfGoodsSold = _mapList(f.value("cost_of_goods_sold"), AccountingReportLine::fromJson);
  statement.operatingExpenses = _mapList(f.value("operating_expenses"), AccountingReportLine::fromJson);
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
  const JsonFields f(value);
  const JsonFields summary(report_field::object(f.value("summary")));
  BalanceSheet sheet;
  sheet.asOf = _date(f.value("as_of"));
  sheet.totalAssets = report_field::number(summary.value("total_assets"));
  sheet.totalLiabilities = report_field::number(summary.value("total_liabilities"));
  sheet.totalEquity = report_field::number(summary.value("total_equity"));
  sheet.currentEarnings = report_field::number(summary.value("current_earnings"));
  sheet.isBalanced = _bool(summary.value("is_balanced"), true);
  sheet.difference = report_field::number(summary.value("difference"));
  sheet.assets = _mapList(f.value("assets"), BalanceSheetRow::fromJson);
  sheet.liabilities = _mapList(f.value("liabilities"), BalanceSheetRow::fromJson);
  sheet.equity = _mapList(f.value("equity"), BalanceSheetRow::fromJson);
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

CashFlowReport CashFlowReport::fromJson(const json& value) {
  const JsonFields f(value);
  return CashFlowReport{.openingBalance = report_field::number(f.value("opening_balance")),
                        .operating = CashFlowSection::fromJson(f.value("operating")),
                        .investing = CashFlowSection::fromJson(f.value("investing")),
                        .financing = CashFlowSection::fromJson(f.value("financing")),
                        .netChange = report_field::number(f.value("net_change")),
                        .closingBalance = report_field::number(f.value("closing_balance"))};
}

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
  const JsonFields f(value);
  return MonthlyTrendPoint{.month = report_field::dateOrNow(f.value("month"), currentTimestamp()),
                           .income = report_field::number(f.value("income")),
                           .expenses = report_field::number(f.value("expenses")),
                           .netProfit = report_field::number(f.value("net_profit"))};
}

AgingRow AgingRow::fromJson(const json& value) {
  const JsonFields f(value);
  return AgingRow{.party = report_field::text(f.value("party")),
                  .partyId = report_field::optionalText(f.value("party_id")),
                  .total = report_field::number(f.value("total")),
                  .current = report_field::number(f.value("current")),
                  .days1To30 = report_field::number(f.value("days_1_30")),
                  .days31To60 = report_field::number(f.value("days_31_60")),
                  .days61To90 = report_field::number(f.value("days_61_90")),
                  .over90 = report_field::number(f.value("over_90"))};
}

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
  const JsonFields f(value);
  return AccountLedgerLine{.id = report_field::integer(f.value("id")),
                           .date = report_field::dateOrNow(f.value("date"), currentTimestamp()),
                           .entryNumber = report_field::text(f.value("entry_number")),
                           .memo = report_field::text(f.value("memo")),
                           .debit = report_field::number(f.value("debit")),
                           .credit = report_field::number(f.value("credit")),
                           .balance = report_field::number(f.value("balance"))};
}

AccountLedger AccountLedger::fromJson(const json& value) {
  const JsonFields f(value);
  const JsonFields account(report_field::object(f.value("account")));
  return AccountLedger{.accountCode = report_field::text(account.value("code")),
                       .accountName = report_field::text(account.value("name")),
                       .openingBalance = report_field::number(f.value("opening_balance")),
                       .totalDebit = report_field::number(f.value("total_debit")),
                       .totalCredit = report_field::number(f.value("total_credit")),
                       .closingBalance = report_field::number(f.value("closing_balance")),
                       .lines = _mapList(f.value("lines"), AccountLedgerLine::fromJson)};
}

StatementLine StatementLine::fromJson(const json& value) {
  const JsonFields f(value);
  return StatementLine{.date = report_field::dateOrNow(f.value("date"), currentTimestamp()),
                       .reference = report_field::text(f.value("reference")),
                       .description = report_field::text(f.value("description")),
                       .charge = report_field::number(f.value("charge")),
                       .payment = report_field::number(f.value("payment")),
                       .balance = report_field::number(f.value("balance"))};
}

PartyStatement PartyStatement::fromJson(const json& value) {
  const JsonFields f(value);
  return PartyStatement{.partyName = report_field::text(f.value("party_name")),
                        .openingBalance = report_field::number(f.value("opening_balance")),
                        .totalCharges = report_field::number(f.value("total_charges")),
                        .totalPayments = report_field::number(f.value("total_payments")),
                        .closingBalance = report_field::number(f.value("closing_balance")),
                        .lines = _mapList(f.value("lines"), StatementLine::fromJson)};
}
