#include "data/models/accounting/report_records.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/accounting/accounting_readers.hpp"

namespace field = accounting_read;
using nlohmann::json;

AccountingSummary AccountingSummary::fromJson(const json& value) {
  const JsonFields f(value);
  AccountingSummary summary;
  summary.totalEntries = field::integer(f.value("total_entries"));
  summary.draftEntries = field::integer(f.value("draft_entries"));
  summary.postedEntries = field::integer(f.value("posted_entries"));
  summary.reversedEntries = field::integer(f.value("reversed_entries"));
  summary.postedDebitTotal = field::number(f.value("posted_debit_total"));
  summary.postedCreditTotal = field::number(f.value("posted_credit_total"));
  summary.accounts = field::integer(f.value("accounts"));
  summary.bankAccounts = field::integer(f.value("bank_accounts"));
  summary.openPeriods = field::integer(f.value("open_periods"));
  summary.byStatus = _mapList(f.value("by_status"), [](const json& item) { return item; });
  return summary;
}

AccountingReportLine AccountingReportLine::fromJson(const json& value) {
  const JsonFields f(value);
  AccountingReportLine line;
  line.accountId = field::integer(f.has("account_id") && !f.value("account_id").is_null() ? f.value("account_id")
                                                                                         : f.value("id"));
  line.code = field::text(f.value("code"));
  line.name = field::text(f.value("name"));
  line.accountType = field::text(f.value("account_type"));
  line.amount = field::number(f.value("amount"));
  return line;
}

AccountingIncomeStatement AccountingIncomeStatement::fromJson(const json& value) {
  const JsonFields f(value);
  const JsonFields period(field::object(f.value("period")));
  const JsonFields summary(field::object(f.value("summary")));
  AccountingIncomeStatement statement;
  statement.startDate = _date(period.value("start_date"));
  statement.endDate = _date(period.value("end_date"));
  statement.salesRevenue = field::number(summary.value("sales_revenue"));
  statement.otherIncome = field::number(summary.value("other_income"));
  statement.totalIncome = field::number(summary.value("total_income"));
  statement.costOfGoodsSoldTotal = field::number(summary.value("cost_of_goods_sold"));
  statement.grossProfit = field::number(summary.value("gross_profit"));
  statement.operatingExpensesTotal = field::number(summary.value("operating_expenses"));
  statement.totalExpenses = field::number(summary.value("total_expenses"));
  statement.netProfit = field::number(summary.value("net_profit"));
  statement.grossMarginPercent = field::number(summary.value("gross_margin_percent"));
  statement.netMarginPercent = field::number(summary.value("net_margin_percent"));
  statement.expenseToIncomePercent = field::number(summary.value("expense_to_income_percent"));
  statement.income = _mapList(f.value("income"), AccountingReportLine::fromJson);
  statement.costOfGoodsSold = _mapList(f.value("cost_of_goods_sold"), AccountingReportLine::fromJson);
  statement.operatingExpenses = _mapList(f.value("operating_expenses"), AccountingReportLine::fromJson);
  return statement;
}

BalanceSheetRow BalanceSheetRow::fromJson(const json& value) {
  const JsonFields f(value);
  return BalanceSheetRow{.accountId = field::integer(f.value("account_id")),
                         .code = field::text(f.value("code")),
                         .name = field::text(f.value("name")),
                         .amount = field::number(f.value("amount"))};
}

BalanceSheet BalanceSheet::fromJson(const json& value) {
  const JsonFields f(value);
  const JsonFields summary(field::object(f.value("summary")));
  BalanceSheet sheet;
  sheet.asOf = _date(f.value("as_of"));
  sheet.totalAssets = field::number(summary.value("total_assets"));
  sheet.totalLiabilities = field::number(summary.value("total_liabilities"));
  sheet.totalEquity = field::number(summary.value("total_equity"));
  sheet.currentEarnings = field::number(summary.value("current_earnings"));
  sheet.isBalanced = _bool(summary.value("is_balanced"), true);
  sheet.difference = field::number(summary.value("difference"));
  sheet.assets = _mapList(f.value("assets"), BalanceSheetRow::fromJson);
  sheet.liabilities = _mapList(f.value("liabilities"), BalanceSheetRow::fromJson);
  sheet.equity = _mapList(f.value("equity"), BalanceSheetRow::fromJson);
  return sheet;
}

TrialBalanceSummary TrialBalanceSummary::fromJson(const json& value) {
  const JsonFields summary(field::object(JsonFields(value).value("summary")));
  const json& balanced = summary.value("is_balanced");
  return TrialBalanceSummary{.totalDebit = field::number(summary.value("total_debit")),
                             .totalCredit = field::number(summary.value("total_credit")),
                             .difference = field::number(summary.value("difference")),
                             .isBalanced = !(balanced.is_boolean() && !balanced.get<bool>())};
}

CashFlowRow CashFlowRow::fromJson(const json& value) {
  const JsonFields f(value);
  return CashFlowRow{.label = field::text(f.value("label")), .amount = field::number(f.value("amount"))};
}

CashFlowSection CashFlowSection::fromJson(const json& value) {
  const JsonFields f(field::object(value));
  return CashFlowSection{.rows = _mapList(f.value("rows"), CashFlowRow::fromJson), .total = field::number(f.value("total"))};
}

CashFlowReport CashFlowReport::fromJson(const json& value) {
  const JsonFields f(value);
  return CashFlowReport{.openingBalance = field::number(f.value("opening_balance")),
                        .operating = CashFlowSection::fromJson(f.value("operating")),
                        .investing = CashFlowSection::fromJson(f.value("investing")),
                        .financing = CashFlowSection::fromJson(f.value("financing")),
                        .netChange = field::number(f.value("net_change")),
                        .closingBalance = field::number(f.value("closing_balance"))};
}

CashPositionPoint CashPositionPoint::fromJson(const json& value) {
  const JsonFields f(value);
  return CashPositionPoint{.date = field::dateOrNow(f.value("date"), currentTimestamp()),
                           .balance = field::number(f.value("balance"))};
}

CashPositionReport CashPositionReport::fromJson(const json& value) {
  const JsonFields f(value);
  const JsonFields period(field::object(f.value("period")));
  const JsonFields summary(field::object(f.value("summary")));
  return CashPositionReport{.startDate = _date(period.value("start_date")),
                            .endDate = _date(period.value("end_date")),
                            .openingBalance = field::number(summary.value("opening_balance")),
                            .closingBalance = field::number(summary.value("closing_balance")),
                            .netInflow = field::number(summary.value("net_inflow")),
                            .series = _mapList(f.value("series"), CashPositionPoint::fromJson)};
}

MonthlyTrendPoint MonthlyTrendPoint::fromJson(const json& value) {
  const JsonFields f(value);
  return MonthlyTrendPoint{.month = field::dateOrNow(f.value("month"), currentTimestamp()),
                           .income = field::number(f.value("income")),
                           .expenses = field::number(f.value("expenses")),
                           .netProfit = field::number(f.value("net_profit"))};
}

AgingRow AgingRow::fromJson(const json& value) {
  const JsonFields f(value);
  return AgingRow{.party = field::text(f.value("party")),
                  .partyId = field::optionalText(f.value("party_id")),
                  .total = field::number(f.value("total")),
                  .current = field::number(f.value("current")),
                  .days1To30 = field::number(f.value("days_1_30")),
                  .days31To60 = field::number(f.value("days_31_60")),
                  .days61To90 = field::number(f.value("days_61_90")),
                  .over90 = field::number(f.value("over_90"))};
}

AgingReport AgingReport::fromJson(const json& value) {
  const JsonFields f(value);
  json totals = field::object(f.value("totals"));
  totals["party"] = "Total";
  return AgingReport{.rows = _mapList(f.value("rows"), AgingRow::fromJson),
                     .totals = AgingRow::fromJson(totals),
                     .ledgerBalance = field::number(f.value("ledger_balance")),
                     .difference = field::number(f.value("difference"))};
}

AccountLedgerLine AccountLedgerLine::fromJson(const json& value) {
  const JsonFields f(value);
  return AccountLedgerLine{.id = field::integer(f.value("id")),
                           .date = field::dateOrNow(f.value("date"), currentTimestamp()),
                           .entryNumber = field::text(f.value("entry_number")),
                           .memo = field::text(f.value("memo")),
                           .debit = field::number(f.value("debit")),
                           .credit = field::number(f.value("credit")),
                           .balance = field::number(f.value("balance"))};
}

AccountLedger AccountLedger::fromJson(const json& value) {
  const JsonFields f(value);
  const JsonFields account(field::object(f.value("account")));
  return AccountLedger{.accountCode = field::text(account.value("code")),
                       .accountName = field::text(account.value("name")),
                       .openingBalance = field::number(f.value("opening_balance")),
                       .totalDebit = field::number(f.value("total_debit")),
                       .totalCredit = field::number(f.value("total_credit")),
                       .closingBalance = field::number(f.value("closing_balance")),
                       .lines = _mapList(f.value("lines"), AccountLedgerLine::fromJson)};
}

StatementLine StatementLine::fromJson(const json& value) {
  const JsonFields f(value);
  return StatementLine{.date = field::dateOrNow(f.value("date"), currentTimestamp()),
                       .reference = field::text(f.value("reference")),
                       .description = field::text(f.value("description")),
                       .charge = field::number(f.value("charge")),
                       .payment = field::number(f.value("payment")),
                       .balance = field::number(f.value("balance"))};
}

PartyStatement PartyStatement::fromJson(const json& value) {
  const JsonFields f(value);
  return PartyStatement{.partyName = field::text(f.value("party_name")),
                        .openingBalance = field::number(f.value("opening_balance")),
                        .totalCharges = field::number(f.value("total_charges")),
                        .totalPayments = field::number(f.value("total_payments")),
                        .closingBalance = field::number(f.value("closing_balance")),
                        .lines = _mapList(f.value("lines"), StatementLine::fromJson)};
}
